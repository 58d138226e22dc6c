#include "app/VersionCheckThread.h"

#include "app/CDlgMsg.h"
#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "config/Settings.h"
#include "platform/PrivateMessages.h"
#include "platform/UiThread.h"

#include <ctime>

void StartVersionCheck(CMainFrame& frame)
{
    // The dialog's visibility marks a running check.
    if (frame.m_pDlgMsg->isVisible())
        return;
    VersionCheckOptions options;
    options.strUrl = frame.App().Settings().strCheckUrl;
    options.strCaFile = frame.App().Settings().strCaFile;
    ReleaseCheckOptions release;
    release.strUrl = ReleaseStatementUrl(frame.App().Settings().strDownloadUrl);
    release.strCaFile = options.strCaFile;
    release.strPublicKeys = frame.App().Settings().strPublicKeys;
    release.nNewestSeen = settings::NewestReleaseSigned();
    if (!frame.App().m_updateWorkers.StartCheck([options, release](const std::atomic<bool>& stop) {
            VersionCheckThreadProc(options, release, stop);
        }))
        return;  // the program is closing
    frame.m_pDlgMsg->show();
    frame.m_pDlgMsg->raise();
}

int VersionCheckThreadProc(VersionCheckOptions options, ReleaseCheckOptions release, const std::atomic<bool>& stop)
{
    options.pCancel = &stop;
    VersionCheckResult result = RequestVersionReply(options);
    CQuorvelApp& app = QuorvelApp();
    if (!result.bAnswered) {
        app.PostMainFrameMessage(UM_VERSION_REPLY, 0, VersionCheckFailureDetail(result));
        return -1;
    }
    release.nNow = static_cast<std::int64_t>(std::time(nullptr));
    release.pCancel = &stop;
    ReleaseCheck checked = CheckRelease(release);
    // Queued before the message, so it is there when the frame reads the reply.
    uithread::Post([&app, checked = std::move(checked)] { app.m_releaseCheck = checked; });
    // The reply travels inside the message: wParam 1 says that the server answered.
    app.PostMainFrameMessage(UM_VERSION_REPLY, 1, std::move(result.strReply));
    return 0;
}
