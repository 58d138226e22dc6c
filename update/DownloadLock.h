#pragma once
// Keeps two downloads into the same folder apart, whether they come from two threads of the
// window or from the window and the command line: both would write the same temporary file and
// replace the same database.

#include <optional>
#include <string>

class DownloadLock {
public:
    // Takes the folder's download lock, or returns nothing (with the reason in *why, and *busy
    // telling whether another download holds it) when another download holds it or the folder
    // cannot be opened. Never waits.
    static std::optional<DownloadLock> TryAcquire(const std::string& directory, std::string* why,
                                                  bool* busy = nullptr);

    DownloadLock(DownloadLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    DownloadLock& operator=(DownloadLock&& other) noexcept;
    DownloadLock(const DownloadLock&) = delete;
    DownloadLock& operator=(const DownloadLock&) = delete;
    ~DownloadLock();

    // The locked folder, open for reading; used to flush the folder after the swap.
    int DirectoryFd() const { return m_fd; }

private:
    explicit DownloadLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};
