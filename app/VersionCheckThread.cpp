#include "app/VersionCheckThread.h"

#include "app/CDlgMsg.h"
#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "platform/PrivateMessages.h"

void StartVersionCheck(CMainFrame& frame)
{
    // The dialog's visibility marks a running check.
    if (frame.m_pDlgMsg->isVisible())
        return;
    VersionCheckOptions options;
    options.strUrl = frame.App().Settings().strCheckUrl;
    options.strCaFile = frame.App().Settings().strCaFile;
    if (!frame.App().m_updateWorkers.StartCheck(
            [options](const std::atomic<bool>& stop) { VersionCheckThreadProc(options, stop); }))
        return;  // the program is closing
    frame.m_pDlgMsg->show();
    frame.m_pDlgMsg->raise();
}

int VersionCheckThreadProc(VersionCheckOptions options, const std::atomic<bool>& stop)
{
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
