#include "update/DownloadLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::optional<DownloadLock> DownloadLock::TryAcquire(const std::string& directory, std::string* why, bool* busy)
{
    if (busy)
        *busy = false;
    // flock belongs to the open file description, so a second open of the folder (another thread
    // or another process) is refused while this one holds it, and a crash releases it.
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = "cannot open the folder " + directory + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        if (busy)
            *busy = error == EWOULDBLOCK;
        if (why)
            *why = error == EWOULDBLOCK ? "another update of this database is running"
                                        : std::string("cannot lock the folder: ") + std::strerror(error);
        return std::nullopt;
    }
    return DownloadLock(fd);
}

DownloadLock& DownloadLock::operator=(DownloadLock&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

DownloadLock::~DownloadLock()
{
    if (m_fd >= 0)
        close(m_fd);  // releases the lock
}
