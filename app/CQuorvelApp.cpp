#include "app/CQuorvelApp.h"

#include <QFont>
#include <cassert>
#include <chrono>

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "platform/CodePage.h"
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
    // Release any worker that waits for the user-interface thread before waiting for it.
    uithread::Close();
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
    std::lock_guard lock(m_frameMutex);
    if (m_pMainWnd == pFrame)
        m_pMainWnd = nullptr;
}
