/*
 * Writes a file by filling a uniquely named temporary beside the target, forcing it to disk, then
 * renaming it over the target, so readers see either the old file or the whole new one. The
 * caller's callback does the actual writing through a stdio stream. Each failure removes the
 * temporary and reports one reason.
 */
#include "tools/pricedb/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pricedb {
namespace {

std::string SystemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Returns the directory to fsync after the rename: "a/b.mdb" gives "a", "/b.mdb" gives "/", and a
// bare name gives ".".
std::string DirectoryOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& write,
                         std::string* error)
{
    std::string reason;
    std::vector<char> name(path.begin(), path.end());
    const std::string suffix = ".XXXXXX.tmp";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    // The last 4 characters (".tmp") stay, and mkstemps replaces the six X before them while
    // creating the file exclusively, so the vector must be writable and NUL-terminated.
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        if (error)
            *error = SystemError("cannot create a file beside " + path);
        return false;
    }
    const std::string tmp(name.data());

    // A replaced file keeps its permissions; a new one gets the usual rw-r--r--.
    struct stat st {};
    // mkstemps creates the file readable only by its owner, so the mode is set here before the
    // rename makes the file visible.
    mode_t mode = (::stat(path.c_str(), &st) == 0) ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);

    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        reason = SystemError("cannot write " + tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        if (error)
            *error = reason;
        return false;
    }
    std::vector<char> buffer(1 << 20);
    // The stream uses buffer until fclose, which runs on every path before buffer goes out of
    // scope.
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());

    bool ok = write(f, &reason);
    if (ok && (std::fflush(f) != 0 || std::ferror(f))) {
        reason = SystemError("cannot write " + tmp);
        ok = false;
    }
    if (ok && ::fsync(fileno(f)) != 0) {
        reason = SystemError("cannot flush " + tmp);
        ok = false;
    }
    // fclose runs on every path to release the stream, and its failure only replaces the reason
    // when nothing earlier failed.
    if (std::fclose(f) != 0 && ok) {
        reason = SystemError("cannot write " + tmp);
        ok = false;
    }
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
        reason = SystemError("cannot rename " + tmp + " to " + path);
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        if (error)
            *error = reason;
        return false;
    }
    // Make the rename itself durable.
    int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace pricedb
