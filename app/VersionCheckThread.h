#pragma once
// The window's side of the data-version check: the header's link starts it, a worker asks the
// server, and the main frame's OnVersionReply talks to the user.

#include <atomic>

#include "update/ReleaseCheck.h"
#include "update/VersionCheck.h"

class CMainFrame;

// Starts a check unless one is running (the checking dialog is up): the worker first, then the
// dialog, shown above every other window. The worker gets the server's address, CA file and
// keys from the application's settings as they are now, and the newest release statement seen.
void StartVersionCheck(CMainFrame& frame);

// The check worker: asks the server and posts UM_VERSION_REPLY to the main frame, with wParam 1
// and the reply line as the message's text when the server answered, else wParam 0. After an
// answer it checks the release statement too (release), and hands the result to the application
// (its m_releaseCheck) just before the message. Returns 0 after an answer, -1 otherwise. stop
// ends the exchange early (the program closes).
int VersionCheckThreadProc(VersionCheckOptions options, ReleaseCheckOptions release, const std::atomic<bool>& stop);
