#include "app/CQuorvelApp.h"

#include <cassert>
#include <chrono>

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "config/DatabasePath.h"
#include "catalogue/DisplayTexts.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/PrivateMessages.h"
#include "platform/UiThread.h"
#include "skin/CNavWnd.h"
#include "skin/SkinFont.h"
#include "views/CCheckWnd.h"

namespace {

CQuorvelApp* g_pApp = nullptr;

}  // namespace

CQuorvelApp& QuorvelApp()
{
    assert(g_pApp);
    return *g_pApp;
}

CQuorvelApp::CQuorvelApp()
{
    g_pApp = this;
}

CQuorvelApp::~CQuorvelApp()
{
    // Release a loader that waits for the user-interface thread before waiting for the loader:
    // what it still hands over is dropped.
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
    // The loader reads the file in a child process forked from its thread. A child forked while
    // this thread is opening a code-page converter would wait for the converter lock for ever,
    // so this thread opens every converter it uses before the loader starts.
    const std::string gbk = codepage::Utf8ToGbk("价");
    codepage::Utf16ToGbk(codepage::GbkToUtf16(gbk));
    codepage::GbkToUtf8(gbk);
    m_bLoaderRunning = true;
    m_loadThread = std::thread([this] { LoadThreadProc(); });
    frame->showMaximized();
    frame->setFocus();  // the frame keeps the focus and hands it to no child
    return true;
}

int CQuorvelApp::ExitInstance()
{
    if (!m_bDataLoaded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return 0;
}

// One load's side of the hand-over: every piece is queued for the user-interface thread under
// the load's number and dropped there when a newer load has begun.
class CQuorvelApp::LoadHandOver : public CatalogueSink {
public:
    LoadHandOver(CQuorvelApp& app, std::uint64_t n) : m_app(app), m_n(n) {}

    void CurrentPricesLoaded(std::vector<PriceRecord> prices, bool complete) override
    {
        auto rows = std::make_shared<std::vector<PriceRecord>>(std::move(prices));
        uithread::Post([this_app = &m_app, n = m_n, rows, complete] {
            this_app->TakeCurrentPrices(n, std::move(*rows), complete);
        });
    }
    void DisplayTextsLoaded(std::vector<DisplayTextRow> rows) override
    {
        // Waits until the header has taken the date and the telephone.
        uithread::Call([this, &rows] { m_app.TakeDisplayTexts(m_n, rows); });
    }
    void PreviousPricesLoaded(HistoryMap history, bool complete) override
    {
        auto previous = std::make_shared<HistoryMap>(std::move(history));
        uithread::Post([this_app = &m_app, n = m_n, previous, complete] {
            this_app->TakePreviousPrices(n, std::move(*previous), complete);
        });
    }
    void LoadFailed(std::string message) override { ShowMessageBox(QString::fromStdString(message)); }

private:
    CQuorvelApp& m_app;
    const std::uint64_t m_n;
};

void CQuorvelApp::LoadThreadProc()
{
    LoadDatabase(m_db, CurrentDatabasePath());
    m_bLoaderRunning = false;
}

bool CQuorvelApp::LoadDatabase(PriceDatabase& db, const std::string& path)
{
    std::uint64_t n = 0;
    if (!uithread::Call([&] { n = BeginLoad(); }))
        return false;  // the program is closing
    if (!db.Open(path)) {
        const std::string failure = path + ": " + db.GetOpenError();
        uithread::Call([&] {
            if (IsCurrentLoad(n))
                m_strOpenFailure = failure;
        });
        ShowMessageBox(QStringLiteral("初始化数据库接口失败!\n") + QString::fromStdString(failure));
        return false;
    }
    LoadHandOver handOver(*this, n);
    db.LoadCatalogue(handOver);  // reports its own errors through LoadFailed
    // Queued behind the tables handed over, so no command sees the flag before the data.
    uithread::Post([this, n] {
        if (IsCurrentLoad(n))
            m_bDataLoaded = true;
    });
    db.Close();
    return true;
}

std::uint64_t CQuorvelApp::BeginLoad()
{
    m_bDataLoaded = false;
    m_strOpenFailure.clear();
    return ++m_nLoadNumber;
}

void CQuorvelApp::TakeCurrentPrices(std::uint64_t n, std::vector<PriceRecord> prices, bool complete)
{
    if (!IsCurrentLoad(n))
        return;
    m_vecPrices = std::move(prices);
    // A read that failed part-way keeps its rows but not its count, and shows nothing new.
    if (!complete)
        return;
    m_nPriceCount = static_cast<std::int32_t>(m_vecPrices.size());
    PostMainFrameMessage(UM_SHOW_ALL);
}

void CQuorvelApp::TakeDisplayTexts(std::uint64_t n, const std::vector<DisplayTextRow>& rows)
{
    if (!IsCurrentLoad(n))
        return;
    ApplyDisplayTexts(
        *this, rows, [this](const std::string& date) { SetPriceDate(date); },
        [this](const std::string& phone) { SetContactPhone(phone); });
}

void CQuorvelApp::TakePreviousPrices(std::uint64_t n, HistoryMap history, bool complete)
{
    if (!IsCurrentLoad(n))
        return;
    m_mapHistory = std::move(history);
    if (!complete || !m_pMainWnd)
        return;
    // The list follows every load: one built from an earlier file would show prices that are no
    // longer true. With no previous prices and no list yet it is left for the command to build.
    if (!m_mapHistory.empty() || m_pMainWnd->m_pCheckWnd->m_list.GetItemCount() > 0)
        PostMainFrameMessage(UM_PRICE_CHANGES);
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
        m_strPriceDate = strDate;
        if (m_pMainWnd)
            m_pMainWnd->m_pNavWnd->m_stcUpdateDate.setText(
                QStringLiteral("价格更新日期：") + QString::fromStdString(codepage::GbkToUtf8(strDate)));
    });
}

void CQuorvelApp::SetContactPhone(const std::string& strPhone)
{
    uithread::Call([&] {
        if (m_pMainWnd)
            m_pMainWnd->m_pNavWnd->m_stcContact.setText(
                QStringLiteral("价格如有疑问，请来电咨询：") + QString::fromStdString(codepage::GbkToUtf8(strPhone)));
    });
}

void CQuorvelApp::EnsurePriceChangeList()
{
    if (m_pMainWnd && m_pMainWnd->m_pCheckWnd->m_list.GetItemCount() <= 0)
        PostMainFrameMessage(UM_PRICE_CHANGES);
}

void CQuorvelApp::OnAppAbout()
{
    CAboutDlg dlg(m_pMainWnd);
    dlg.exec();
}

void CQuorvelApp::PostMainFrameMessage(int nMessage, std::uintptr_t wParam, std::string strText)
{
    std::lock_guard lock(m_frameMutex);
    if (m_pMainWnd)
        PostPrivateMessage(m_pMainWnd, nMessage, wParam);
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
