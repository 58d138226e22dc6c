#include "app/CQuorvelApp.h"

#include <cassert>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/VersionCheckThread.h"
#include "config/DatabasePath.h"
#include "config/GlobalStrings.h"
#include "config/Settings.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/PrivateMessages.h"
#include "platform/UiThread.h"
#include "skin/CNavWnd.h"
#include "skin/SkinFont.h"
#include "update/DatabaseDownload.h"
#include "update/DownloadLock.h"
#include "update/InstalledSignature.h"
#include "views/CCheckWnd.h"

namespace {

CQuorvelApp* g_pApp = nullptr;

constexpr char kMsgOfferDownload[] = "未找到价格数据库，是否从服务器下载？";
constexpr char kMsgSignatureMismatch[] = "价格数据与厂家签名不符，请点击“数据版本检测”重新下载";
// What the phones get instead of a list.
constexpr char kPhoneNotOpened[] = "电脑上的价格数据库未能打开，请在电脑上查看原因。";
constexpr char kPhoneIncomplete[] = "价格数据不完整：读取价格数据库时出错，请在电脑上重新更新数据。";
constexpr char kPhoneDamaged[] = "价格数据已损坏（与厂家签名不符），请在电脑上点击“数据版本检测”重新下载。";

bool IsMissing(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

CQuorvelApp& QuorvelApp()
{
    assert(g_pApp);
    return *g_pApp;
}

CQuorvelApp::CQuorvelApp() : m_settings(ReadRunSettings())
{
    g_pApp = this;
}

CQuorvelApp::~CQuorvelApp()
{
    // Quitting never waits for a load: its reader is killed and what it read is dropped. Release
    // a loader that waits for the user-interface thread before waiting for the loader: what it
    // still hands over is dropped.
    m_loadAbort.Raise();
    uithread::Close();
    if (m_loadThread.joinable())
        m_loadThread.join();
    m_updateWorkers.StopAll();
    delete m_pMainWnd;
    if (g_pApp == this)
        g_pApp = nullptr;
}

bool CQuorvelApp::InitInstance()
{
    InstallSongSubstitute();
    uithread::Open();
    auto* frame = new CMainFrame(*this);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    {
        std::lock_guard lock(m_frameMutex);
        m_pMainWnd = frame;
    }
    m_bLoaderRunning = true;
    m_loadThread = std::thread([this] { LoadThreadProc(); });
    frame->ShowAtStart();  // as the user left it; maximised the first time
    frame->setFocus();  // the frame keeps the focus and hands it to no child
    return true;
}

int CQuorvelApp::ExitInstance()
{
    return 0;
}

// One load's side of the hand-over. Each finished table makes the load's next snapshot, here on
// the loading thread, as a successor of the one before; the first one follows the catalogue that
// was in place when the load began (texts and counts a database does not give carry over). Each
// snapshot is queued for the user-interface thread under the load's number and dropped there
// when a newer load has begun.
class CQuorvelApp::LoadHandOver : public CatalogueSink {
public:
    LoadHandOver(CQuorvelApp& app, std::uint64_t n, CatalogueSnapshotPtr pBase)
        : m_app(app), m_n(n), m_pCatalogue(std::move(pBase))
    {
    }

    void CurrentPricesLoaded(std::vector<PriceRecord> prices, bool complete) override
    {
        m_pCatalogue = m_pCatalogue->WithCurrentPrices(std::move(prices), complete);
        uithread::Post([app = &m_app, n = m_n, next = m_pCatalogue, complete] {
            app->TakeCurrentPrices(n, next, complete);
        });
    }
    void DisplayTextsLoaded(std::vector<DisplayTextRow> rows) override
    {
        m_pCatalogue = m_pCatalogue->WithDisplayTexts(rows);
        // Waits until the header has taken the date and the telephone.
        uithread::Call([this, &rows] { m_app.TakeDisplayTexts(m_n, m_pCatalogue, rows); });
    }
    void PreviousPricesLoaded(PreviousPrices history, bool complete) override
    {
        m_pCatalogue = m_pCatalogue->WithPreviousPrices(std::move(history));
        if (complete && !m_app.m_loadAbort.Raised())
            m_pCatalogue->PriceChanges();  // built here, not on the user-interface thread
        uithread::Post([app = &m_app, n = m_n, next = m_pCatalogue, complete] {
            app->TakePreviousPrices(n, next, complete);
        });
    }
    void LoadFailed(std::string message) override
    {
        // The header shows the data as incomplete before the message is answered.
        uithread::Post([app = &m_app, n = m_n] { app->TakeLoadOutcome(n, false); });
        ShowMessageBox(QString::fromStdString(message));
    }

    // Builds here what the first search would otherwise build on the user-interface thread.
    void PrepareSearch() const
    {
        if (!m_app.m_loadAbort.Raised())
            m_pCatalogue->Prices().Models();
    }

private:
    CQuorvelApp& m_app;
    const std::uint64_t m_n;
    CatalogueSnapshotPtr m_pCatalogue;  // the latest one this load made
};

void CQuorvelApp::LoadThreadProc()
{
    LoadDatabase(m_db, CurrentDatabasePath(), m_bOfferDownloadWhenMissing);
    m_bLoaderRunning = false;
}

// A crash between a download's swap and the rename of its signature leaves the list beside the
// old signature, which the check after the load would take for damage; put the pair together
// first. A download running now holds the lock and does the same itself.
void CQuorvelApp::RejoinSignature(const std::string& path)
{
    const std::filesystem::path file(path);
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    if (std::optional<DownloadLock> lock = DownloadLock::TryAcquire(folder, nullptr))
        FinishInterruptedSwap(folder, file.filename().string(), kTempFileName);
}

bool CQuorvelApp::LoadDatabase(PriceDatabase& db, const std::string& path, bool bOfferDownload)
{
    std::uint64_t n = 0;
    CatalogueSnapshotPtr base;
    bool bWasLoaded = false;
    std::string strPublicKeys;
    if (!uithread::Call([&] {
            bWasLoaded = m_bDataLoaded;
            n = BeginLoad();
            base = m_pCatalogue;
            strPublicKeys = settings::UpdatePublicKey();  // read here: never on the loading thread
        }))
        return false;  // the program is closing
    RejoinSignature(path);
    db.SetAbort(&m_loadAbort);
    if (!db.Open(path)) {
        if (m_loadAbort.Raised())
            return false;  // the program is closing
        const std::string failure = path + ": " + db.GetOpenReason();
        uithread::Call([&] {
            if (!IsCurrentLoad(n))
                return;
            m_strOpenFailure = failure;
            // Nothing of the catalogue was touched: what the previous load left stays in use.
            m_bDataLoaded = bWasLoaded;
            if (!bWasLoaded)
                m_phoneLookup.ServeError(kPhoneNotOpened);
        });
        // Only a file that is not there is offered: a damaged or unreadable one is the user's to
        // look at, and a download would replace it. Declined, the start goes on as without the
        // offer.
        if (!(bOfferDownload && IsMissing(path) && OfferDownload()))
            ShowMessageBox(QStringLiteral("初始化数据库接口失败!\n") + QString::fromStdString(failure));
        return false;
    }
    LoadHandOver handOver(*this, n, std::move(base));
    const bool complete = db.LoadCatalogue(handOver);  // reports its own errors through LoadFailed
    if (m_loadAbort.Raised()) {
        db.Close();
        return false;
    }
    handOver.PrepareSearch();
    // Queued behind the tables handed over, so no command sees the flag before the data.
    uithread::Post([this, n, complete] {
        if (!IsCurrentLoad(n))
            return;
        if (complete)
            TakeLoadOutcome(n, true);
        m_bDataLoaded = true;
    });
    db.Close();
    // Only now, with the rows on screen and the commands free: reading the whole file again
    // takes its time, and the list is usable meanwhile. A load that failed has said so already.
    // Once begun the check cannot be cut short: a quit meanwhile waits for it.
    if (complete && !strPublicKeys.empty() && !m_loadAbort.Raised()) {
        std::string why;
        if (CheckInstalledSignature(path, strPublicKeys, why) == InstalledSignature::Mismatch)
            uithread::Post([this, n] { TakeSignatureMismatch(n); });
    }
    return true;
}

bool CQuorvelApp::OfferDownload()
{
    // No answer (the program closes) counts as no.
    // Our own offer, and what a new user wants: Enter says yes.
    if (ShowMessageBox(QString::fromUtf8(kMsgOfferDownload), MessageButtons::YesNoDefaultYes) != MessageAnswer::Ok)
        return false;
    uithread::Post([this] {
        if (!m_pMainWnd)
            return;
        // The user has said yes once: the check's reply goes straight on to the download.
        m_bUpdateAgreed = true;
        StartVersionCheck(*m_pMainWnd);
    });
    return true;
}

std::uint64_t CQuorvelApp::BeginLoad()
{
    m_bDataLoaded = false;
    m_strOpenFailure.clear();
    return ++m_nLoadNumber;
}

void CQuorvelApp::SetCatalogue(CatalogueSnapshotPtr pCatalogue)
{
    m_pCatalogue = std::move(pCatalogue);
}

void CQuorvelApp::TakeCurrentPrices(std::uint64_t n, CatalogueSnapshotPtr pCatalogue, bool complete)
{
    if (!IsCurrentLoad(n))
        return;
    // A read that failed part-way keeps its rows but not its count, and shows nothing new.
    m_pCatalogue = std::move(pCatalogue);
    if (complete)
        PostMainFrameMessage(UM_SHOW_ALL);
}

void CQuorvelApp::TakeDisplayTexts(std::uint64_t n, CatalogueSnapshotPtr pCatalogue,
                                   const std::vector<DisplayTextRow>& rows)
{
    if (!IsCurrentLoad(n))
        return;
    m_pCatalogue = std::move(pCatalogue);
    // The labels take the rows in table order, as each row would set them: the last one stays.
    for (const DisplayTextRow& row : rows) {
        if (row.nKind == TEXT_PRICE_DATE)
            ShowPriceDate(row.strText);
        else if (row.nKind == TEXT_CONTACT_PHONE)
            ShowContactPhone(row.strText);
    }
}

void CQuorvelApp::TakePreviousPrices(std::uint64_t n, CatalogueSnapshotPtr pCatalogue, bool complete)
{
    if (!IsCurrentLoad(n))
        return;
    m_pCatalogue = std::move(pCatalogue);
    if (!complete || !m_pMainWnd)
        return;
    // The list follows every load: one built from an earlier file would show prices that are no
    // longer true. With no previous prices and no list yet it is left for the command to build.
    if (!m_pCatalogue->History().empty() || m_pMainWnd->m_pCheckWnd->m_list.GetItemCount() > 0)
        PostMainFrameMessage(UM_PRICE_CHANGES);
}

void CQuorvelApp::TakeLoadOutcome(std::uint64_t n, bool complete)
{
    if (!IsCurrentLoad(n))
        return;
    const bool wasFailed = m_bLoadFailed;
    m_bLoadFailed = !complete;
    // Every table of a complete load has arrived before this: the phones get the whole list.
    if (complete)
        m_phoneLookup.Serve(m_pCatalogue);
    else
        m_phoneLookup.ServeError(kPhoneIncomplete);
    if (!m_pMainWnd)
        return;
    m_pMainWnd->m_pNavWnd->SetDataState(complete ? CNavWnd::DataState::Sound : CNavWnd::DataState::Incomplete);
    // A list on screen was built from an earlier load, or from previous prices this one did not
    // read whole: it goes.
    if (!complete && !wasFailed && m_pMainWnd->m_pCheckWnd->m_list.GetItemCount() > 0)
        PostMainFrameMessage(UM_PRICE_CHANGES);
}

void CQuorvelApp::TakeSignatureMismatch(std::uint64_t n)
{
    if (!IsCurrentLoad(n))
        return;
    // The window marks the list in its header; a phone has no header to mark it in.
    m_phoneLookup.ServeError(kPhoneDamaged);
    if (m_pMainWnd)
        m_pMainWnd->m_pNavWnd->SetDataState(CNavWnd::DataState::Damaged);
    ShowMessageBox(QString::fromUtf8(kMsgSignatureMismatch));
}

QString CQuorvelApp::NotLoadedMessage() const
{
    if (!m_strOpenFailure.empty())
        return QStringLiteral("初始化数据库接口失败!\n") + QString::fromStdString(m_strOpenFailure);
    return QStringLiteral("数据还在加载中，请稍等！");
}

void CQuorvelApp::SetPriceDate(const std::string& strDate)
{
    uithread::Call([&] {
        m_pCatalogue = m_pCatalogue->WithPriceDate(strDate);
        ShowPriceDate(strDate);
    });
}

void CQuorvelApp::SetContactPhone(const std::string& strPhone)
{
    uithread::Call([&] { ShowContactPhone(strPhone); });
}

void CQuorvelApp::ShowPriceDate(const std::string& strDate)
{
    if (m_pMainWnd)
        m_pMainWnd->m_pNavWnd->SetPriceDate(strDate);
}

void CQuorvelApp::ShowContactPhone(const std::string& strPhone)
{
    if (m_pMainWnd)
        m_pMainWnd->m_pNavWnd->SetContactPhone(strPhone);
}

void CQuorvelApp::EnsurePriceChangeList()
{
    if (m_pMainWnd && m_pMainWnd->m_pCheckWnd->m_list.GetItemCount() <= 0)
        PostMainFrameMessage(UM_PRICE_CHANGES);
}

void CQuorvelApp::ReloadSettings()
{
    InitGlobalStrings();
    m_settings = ReadRunSettings();
    if (m_pMainWnd)
        m_pMainWnd->update();  // the footer's notice
}

void CQuorvelApp::OnAppAbout()
{
    CAboutDlg dlg(QString::fromStdString(codepage::GbkToUtf8(m_settings.strCopyright)), m_pMainWnd);
    dlg.exec();
}

void CQuorvelApp::PostMainFrameMessage(int nMessage, std::uintptr_t wParam, std::string strText)
{
    std::lock_guard lock(m_frameMutex);
    if (m_pMainWnd)
        PostPrivateMessage(m_pMainWnd, nMessage, wParam, std::move(strText));
}

void CQuorvelApp::MainFrameDestroyed(CMainFrame* pFrame)
{
    {
        std::lock_guard lock(m_frameMutex);
        if (m_pMainWnd == pFrame)
            m_pMainWnd = nullptr;
    }
    // A running load closes the database itself when it ends; closing it under its feet would
    // pull the file from a reader still at work.
    if (!m_bLoaderRunning)
        m_db.Close();
}
