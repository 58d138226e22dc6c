/*
 * Reads a file whole within a size limit, and replaces a file's contents so that its name points
 * at either the old or the new bytes. ReadWholeFile opens the file, checks its type with fstat and
 * reads it in 64 KiB chunks, holding to limits.maxBytes by both the announced size and the bytes
 * actually read. ReplaceFileContents writes a hidden temporary file beside the target, gives it
 * the target's mode, syncs it, renames it over the target and then syncs the directory.
 */
#include "export/FileReplace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace workbook {
namespace {

std::string ErrnoText(int err)
{
    return std::strerror(err);
}

// Closes a descriptor on every way out.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    // Close sets the descriptor to -1, so the destructor does nothing after an explicit Close. It
    // returns close's result so that callers can check it.
    int Close()
    {
        int rc = 0;
        if (m_fd >= 0)
            rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, std::size_t size, int& err)
{
    // write may take fewer bytes than asked; the loop goes on from where it stopped and retries on
    // EINTR.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string DirectoryOf(const std::string& path)
{
    // "a/b.xls" gives "a", "/b.xls" gives "/", and "b.xls" gives ".".
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t CurrentUmask()
{
    // The umask can only be read by setting it, so it is set to 0 and put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

ReadResult ReadWholeFile(const std::string& path, std::string& bytes, std::string& reason)
{
    return ReadWholeFile(path, bytes, reason, ReadLimits{});
}

ReadResult ReadWholeFile(const std::string& path, std::string& bytes, std::string& reason, const ReadLimits& limits)
{
    bytes.clear();
    // Not blocking: opening a FIFO would otherwise wait for a writer before we could look at it.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (limits.regularOnly ? O_NONBLOCK : 0)));
    if (fd.Get() < 0) {
        // Only a file missing at open is Missing; any other open error is Failed, with its text.
        if (errno == ENOENT)
            return ReadResult::Missing;
        reason = ErrnoText(errno);
        return ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        reason = ErrnoText(errno);
        return ReadResult::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = ErrnoText(EISDIR);
        return ReadResult::Failed;
    }
    if (limits.regularOnly && !S_ISREG(st.st_mode)) {
        reason = "不是普通文件";
        return ReadResult::NotRegular;
    }
    // Once the file is known to be regular, blocking is restored for the reads.
    if (limits.regularOnly)
        ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    auto tooLarge = [&] {
        bytes.clear();
        bytes.shrink_to_fit();
        reason = "文件过大";
        return ReadResult::TooLarge;
    };
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > limits.maxBytes)
        return tooLarge();
    if (st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            reason = ErrnoText(errno);
            bytes.clear();
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        // The file may grow while it is read, or be a pipe that tells no size.
        if (bytes.size() + static_cast<std::size_t>(n) > limits.maxBytes)
            return tooLarge();
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return ReadResult::Ok;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes, std::string& reason)
{
    // Replace the file a link points to, not the link.
    std::string target = path;
    struct stat lst {};
    // For a link, realpath gives the final file, so the rename replaces that file and keeps the
    // link. If realpath fails, the path itself is used.
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr)
            target = resolved;
    }

    struct stat st {};
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        reason = ErrnoText(EISDIR);
        return false;
    }
    // Renaming over a device or a FIFO would take its name from whatever uses it.
    if (exists && !S_ISREG(st.st_mode)) {
        reason = "不是普通文件";
        return false;
    }
    // An existing file keeps its permission bits; a new one gets 0666 less the umask, so umask 022
    // gives 0644.
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());

    // The temporary file is in the target's directory, so rename stays on one file system and
    // replaces the target in one step.
    std::string tmpl = DirectoryOf(target) + "/." + BaseNameOf(target) + ".XXXXXX";
    int raw = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (raw < 0) {
        reason = ErrnoText(errno);
        return false;
    }
    Fd fd(raw);
    auto fail = [&](int err) {
        reason = ErrnoText(err);
        fd.Close();
        ::unlink(tmpl.c_str());
        return false;
    };

    int err = 0;
    if (!WriteAll(fd.Get(), bytes.data(), bytes.size(), err))
        return fail(err);
    // A failed fchmod matters only when an existing file's mode must be kept; a new file keeps the
    // mode mkostemp gave it.
    if (::fchmod(fd.Get(), mode) != 0 && exists)
        return fail(errno);
    // The data reaches the disk before the rename, so after a crash the name never points at a
    // partly written file.
    if (::fsync(fd.Get()) != 0)
        return fail(errno);
    if (fd.Close() != 0) {
        int e = errno;
        ::unlink(tmpl.c_str());
        reason = ErrnoText(e);
        return false;
    }
    if (::rename(tmpl.c_str(), target.c_str()) != 0) {
        int e = errno;
        ::unlink(tmpl.c_str());
        reason = ErrnoText(e);
        return false;
    }
    // Make the rename itself durable; the data is already safe, so a failure here is not one
    // of the save.
    Fd dir(::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
    return true;
}

}  // namespace workbook
