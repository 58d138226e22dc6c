// quorvel-mdb-reader FD PATH
// quorvel-mdb-reader FD FD2 PATH
//
// Reads the price database PATH and writes the load's events to the open descriptor FD (see
// catalogue/LoaderPipe.h). With FD2, tHisPrice goes to FD2 instead, read at the same time by a
// copy of this process.
//
// LoaderProcess starts it for every load: libmdb trusts the file, and a damaged or hostile
// price.mdb that makes it crash, loop or allocate without end takes down only this process. The
// exit status is 0 after the whole stream was written, 1 when the stream could not be written or
// the reader gave up, 2 on a wrong command line.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "catalogue/CatalogueReader.h"
#include "catalogue/LoaderPipe.h"
#include "catalogue/MdbDatabase.h"

#include <mdbtools.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void LimitResources(const char* path)
{
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // A runaway allocation in the reader should end the reader, not exhaust the machine. The file
    // is read into memory whole, so the limit grows with it. The sanitizers reserve vast address
    // ranges, so their builds go without this limit.
    if (kSanitized)
        return;
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    struct stat st {};
    rlim_t fileSize = stat(path, &st) == 0 && st.st_size > 0 ? rlim_t(st.st_size) : 0;
    if (pages > 0) {
        rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30) + fileSize;
        rlimit as{limit, limit};
        setrlimit(RLIMIT_AS, &as);
    }
}

bool ParseFd(const char* text, int& fd)
{
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, fd);
    return ec == std::errc() && ptr == end && fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

// The copy that reads tHisPrice into fd2. It must not outlive the reader: LoaderProcess stops
// a reader by killing it, and knows nothing of this copy.
[[noreturn]] void ReadPreviousPricesInCopy(MdbDatabase& db, int fd, int fd2, pid_t reader)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != reader)  // the reader died before the line above
        _exit(1);
    close(fd);  // the first stream ends with the reader alone
    loaderpipe::PipeWriter out(fd2);
    try {
        ReadPreviousPrices(db, out);
        out.Flush();
    } catch (...) {
        _exit(1);
    }
    _exit(0);
}

// Reads tNewPrice and tText into fd while a copy of this process reads tHisPrice into fd2.
void ReadSplit(MdbDatabase& db, loaderpipe::PipeWriter& out, int fd, int fd2)
{
    // Built once here, the text table is shared with the copy instead of built twice.
    MdbTableReader::PrepareTextDecoding();
    pid_t reader = getpid();
    pid_t copy = fork();
    if (copy == 0)
        ReadPreviousPricesInCopy(db, fd, fd2, reader);
    if (copy > 0)
        close(fd2);  // the second stream ends with the copy alone
    bool current = ReadCurrentPricesAndTexts(db, out);
    out.Flush();
    if (copy < 0) {
        // No copy to be had: tHisPrice follows here, as it would in one stream.
        if (current) {
            loaderpipe::PipeWriter previous(fd2);
            ReadPreviousPrices(db, previous);
            previous.Flush();
        }
        return;
    }
    // The copy ends with this process: wait until it has written all it has.
    if (current)
        while (waitpid(copy, nullptr, 0) < 0 && errno == EINTR) {
        }
}

}  // namespace

int main(int argc, char** argv)
{
    int fd = -1, fd2 = -1;
    bool usable = (argc == 3 && ParseFd(argv[1], fd))
        || (argc == 4 && ParseFd(argv[1], fd) && ParseFd(argv[2], fd2) && fd2 != fd);
    if (!usable) {
        std::fprintf(stderr,
                     "usage: %s FD [FD2] PATH\n"
                     "  reads the price database PATH and streams its rows to descriptor FD (tHisPrice to FD2)\n",
                     argc > 0 ? argv[0] : "quorvel-mdb-reader");
        return 2;
    }
    const char* path = argv[argc - 1];
    signal(SIGPIPE, SIG_DFL);
    LimitResources(path);
    loaderpipe::PipeWriter out(fd);
    try {
        std::unique_ptr<MdbDatabase> db = MdbDatabase::Open(path);
        out.Opened(db != nullptr);
        if (db && fd2 >= 0)
            ReadSplit(*db, out, fd, fd2);
        else if (db)
            ReadCatalogue(*db, out);
        out.Flush();
    } catch (...) {
        return 1;
    }
    return 0;
}
