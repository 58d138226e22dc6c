#pragma once
// One writer at a time for the files of a data folder: the window and the command line (or two
// threads) that both change the open quote, the quote numbers, the history or the customer book
// take this lock around each change, read and write alike, so that neither works on what the
// other is halfway through writing.
//
//     std::string why;
//     std::optional<DataFolderLock> lock = DataFolderLock::Acquire(folder, &why);
//     if (!lock) { ...tell the user why, write nothing... }
//     ...read, change and replace the file...            // released when lock goes
//
// The lock is flock(2) on the file ".quorvel-write.lock" in the folder (made when missing, never
// removed): it belongs to the open file, so a second thread or process waits, and a process that
// dies releases it. It is not the download's lock on the folder itself, so writing a quote never
// waits for a download of price.mdb.

#include <chrono>
#include <optional>
#include <string>

class DataFolderLock {
public:
    static constexpr const char* kLockFileName = ".quorvel-write.lock";

    // Waits up to wait for the folder's lock. Nothing, with the reason in *why, when the folder
    // cannot take the lock file or another writer kept the lock all that time.
    static std::optional<DataFolderLock> Acquire(const std::string& folder, std::string* why = nullptr,
                                                 std::chrono::milliseconds wait = std::chrono::seconds(10));

    DataFolderLock(DataFolderLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    ~DataFolderLock();

private:
    explicit DataFolderLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};
