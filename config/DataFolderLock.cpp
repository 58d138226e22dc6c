/*
 * Takes the folder's write lock by opening the lock file and polling a non-blocking flock until
 * the lock is held or the wait runs out. The returned object owns the descriptor, and closing it
 * releases the lock, whether on destruction or when another lock is moved in.
 */
#include "config/DataFolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

std::optional<DataFolderLock> DataFolderLock::Acquire(const std::string& folder, std::string* why,
                                                      std::chrono::milliseconds wait)
{
    const std::string path = folder + "/" + kLockFileName;
    // O_NOFOLLOW refuses a lock file that is a symbolic link; O_CLOEXEC keeps the descriptor, and
    // so the lock, out of programs started by exec.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (why)
            *why = "无法打开锁文件“" + path + "”：" + std::strerror(errno);
        return std::nullopt;
    }
    // A blocking flock cannot be given up after a while; polling every few milliseconds can.
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return DataFolderLock(fd);
        const int error = errno;
        // An interrupted call is retried at once, without sleeping or checking the deadline.
        if (error == EINTR)
            continue;
        // Any error other than a busy lock fails at once. A busy lock fails only at the deadline,
        // which with the default 10 s is after at most about 2000 tries 5 ms apart.
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUp) {
            ::close(fd);
            if (why)
                *why = error == EWOULDBLOCK ? "数据文件夹“" + folder + "”正被另一个 Quorvel 程序写入，请稍后再试"
                                            : "无法锁定“" + path + "”：" + std::strerror(error);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        // The moved-from object must give up the descriptor, or its destructor would close it and
        // drop the lock.
        other.m_fd = -1;
    }
    return *this;
}

DataFolderLock::~DataFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // releases the lock
}
