#include "app/CQuorvelApp.h"

#include <cassert>
#include <chrono>

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/DatabasePath.h"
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

void CQuorvelApp::LoadThreadProc()
{
    if (m_db.Open(CurrentDatabasePath())) {
        m_db.LoadCatalogue(*this);  // reports its own errors through LoadFailed
        // Queued behind the tables handed over, so no command sees the flag before the data.
        uithread::Post([this] { m_bDataLoaded = true; });
        m_db.Close();
    } else {
        ShowMessageBox(QStringLiteral("初始化数据库接口失败!"));
    }
    m_bLoaderRunning = false;
}

void CQuorvelApp::CurrentPricesLoaded(std::vector<PriceRecord> prices, bool complete)
{
    auto rows = std::make_shared<std::vector<PriceRecord>>(std::move(prices));
    uithread::Post([this, rows, complete] {
        m_vecPrices = std::move(*rows);
        // A read that failed part-way keeps its rows but not its count, and shows nothing new.
        if (complete)
            m_nPriceCount = static_cast<std::int32_t>(m_vecPrices.size());
    });
    if (complete)
        PostMainFrameMessage(UM_SHOW_ALL);
}

void CQuorvelApp::DisplayTextsLoaded(std::vector<DisplayTextRow> rows)
{
    // Waits until the header has taken the date and the telephone.
    uithread::Call([this, &rows] {
        ApplyDisplayTexts(
            *this, rows, [this](const std::string& date) { SetPriceDate(date); },
            [this](const std::string& phone) { SetContactPhone(phone); });
    });
}

void CQuorvelApp::PreviousPricesLoaded(HistoryMap history, bool complete)
{
    auto previous = std::make_shared<HistoryMap>(std::move(history));
    uithread::Post([this, previous, complete] {
        m_mapHistory = std::move(*previous);
        // A list built once stays as it is, also after a reload.
        if (complete && !m_mapHistory.empty())
            EnsurePriceChangeList();
    });
}

void CQuorvelApp::LoadFailed(std::string message)
{
    ShowMessageBox(QString::fromStdString(message));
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

void CQuorvelApp::PostMainFrameMessage(int nMessage, std::uintptr_t wParam)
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
