#pragma once
// The worker threads of the data update: the version check and the download (with its reload).
// They are kept, not left to run on their own, so that a closing program can ask them to stop
// and wait for them before the state they use goes away.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class UpdateWorkers {
public:
    // Each piece of work receives the flag that StopAll raises; it passes it on to the transfers.
    using Work = std::function<void(const std::atomic<bool>& stop)>;

    UpdateWorkers() = default;
    UpdateWorkers(const UpdateWorkers&) = delete;
    UpdateWorkers& operator=(const UpdateWorkers&) = delete;
    ~UpdateWorkers() { StopAll(); }

    // Starts a check. A previous check has posted its answer by the time a new one may start;
    // its thread is collected here. False once StopAll has run.
    bool StartCheck(Work work);
    // Starts a download; false while one still runs, or once StopAll has run.
    bool StartDownload(Work work);
    bool DownloadRunning() const { return m_download.running; }

    // Raises the stop flag and waits for both workers. Further starts are refused.
    void StopAll();

private:
    struct Slot {
        std::thread thread;
        std::atomic<bool> running{false};
    };
    bool Start(Slot& slot, Work work, bool refuseWhileRunning);

    std::mutex m_mutex;  // guards the starts against StopAll
    std::atomic<bool> m_stop{false};
    Slot m_check;
    Slot m_download;
};
