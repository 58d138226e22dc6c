#pragma once
// Work that other threads hand to the user-interface thread (the thread of the QCoreApplication):
// widgets and the live catalogue are touched there only. The program opens the hand-over at
// start and closes it when it shuts down, before it waits for its worker threads, so that a
// worker blocked in Call is released instead of waiting for a loop that no longer runs.

#include <functional>

namespace uithread {

// Whether the caller runs on the user-interface thread.
bool IsUiThread();

// Starts the hand-over (on the user-interface thread, with a QCoreApplication). Calling it again
// while open does nothing.
void Open();

// Drops the work still queued (its callers stop waiting), and makes later Post and Call return
// false. On the user-interface thread.
void Close();

// Queues fn to run on the user-interface thread after everything queued there before it (posted
// events included, so the order of posts from one thread is kept). False when the hand-over is
// closed: fn is dropped.
bool Post(std::function<void()> fn);

// Runs fn on the user-interface thread and returns when it has run; on that thread it runs at
// once. False when fn did not run because the hand-over is or became closed.
bool Call(std::function<void()> fn);

}  // namespace uithread
