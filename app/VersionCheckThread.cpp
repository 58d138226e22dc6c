#include "app/VersionCheckThread.h"

#include "app/CDlgMsg.h"
#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "config/GlobalStrings.h"
#include "config/Settings.h"
#include "platform/PrivateMessages.h"
#include "update/VersionCheck.h"

void StartVersionCheck(CMainFrame& frame)
{
    // The dialog's visibility marks a running check.
    if (frame.m_pDlgMsg->isVisible())
        return;
    if (!frame.App().m_updateWorkers.StartCheck([](const std::atomic<bool>& stop) { VersionCheckThreadProc(stop); }))
        return;  // the program is closing
    frame.m_pDlgMsg->show();
    frame.m_pDlgMsg->raise();
}

int VersionCheckThreadProc(const std::atomic<bool>& stop)
{
    VersionCheckOptions options;
    options.strUrl = g_strCheckUrl;
    options.strCaFile = settings::UpdateCaFile();
    options.pCancel = &stop;
    VersionCheckResult result = RequestVersionReply(options);
    CQuorvelApp& app = QuorvelApp();
    if (!result.bAnswered) {
        app.PostMainFrameMessage(UM_VERSION_REPLY, 0, VersionCheckFailureDetail(result));
        return -1;
    }
    // The reply travels inside the message: wParam 1 says that the server answered.
    app.PostMainFrameMessage(UM_VERSION_REPLY, 1, std::move(result.strReply));
    return 0;
}
