#pragma once
#include <atomic>

// A request, from any thread, that every load under way end now: its reader process is killed
// and nothing more of it is handed over or told. Raised when the program quits, so that quitting
// never waits for a load of a large price list to finish. It stays raised.
class LoadAbort {
public:
    LoadAbort();
    ~LoadAbort();
    LoadAbort(const LoadAbort&) = delete;
    LoadAbort& operator=(const LoadAbort&) = delete;

    void Raise();
    bool Raised() const { return m_bRaised.load(); }
    // Readable once raised: a reader waiting in poll() for its pipe wakes at once. -1 when the
    // system gave no descriptor; Raised() still tells then.
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    std::atomic<bool> m_bRaised{false};
};
