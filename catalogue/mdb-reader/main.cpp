// quorvel-mdb-reader FD PATH
// quorvel-mdb-reader --count-rows PATH
//
// Reads the price database PATH and writes the load's events to the open descriptor FD (see
// catalogue/LoaderPipe.h). With --count-rows it only checks that each price table yields the
// rows its definition announces (exit 0; 1 when one yields fewer, 3 when the tables cannot be
// read), which a downloaded file must pass before it may replace price.mdb. LoaderProcess starts it for every load: libmdb trusts the file, and a
// damaged or hostile price.mdb that makes it crash, loop or allocate without end takes down only
// this process. The exit status is 0 after the whole stream was written, 1 when the stream could
// not be written or the reader gave up, 2 on a wrong command line.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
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

int CountRows(const char* path)
{
    MdbHandle* mdb = mdb_open(path, MDB_NOFLAGS);
    if (!mdb)
        return 3;
    int result = 0;
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        result = 3;
    for (const char* name : {"tNewPrice", "tText", "tHisPrice"}) {
        if (result != 0)
            break;
        MdbTableDef* table = mdb_read_table_by_name(mdb, const_cast<char*>(name), MDB_TABLE);
        if (!table || !mdb_read_columns(table)) {
            if (table)
                mdb_free_tabledef(table);
            result = 3;
            break;
        }
        mdb_rewind_table(table);
        unsigned long rows = 0;
        while (rows <= table->num_rows && mdb_fetch_row(table))
            ++rows;
        if (rows != table->num_rows)
            result = 1;
        mdb_free_tabledef(table);
    }
    mdb_close(mdb);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--count-rows") == 0) {
        signal(SIGPIPE, SIG_DFL);
        LimitResources(argv[2]);
        return CountRows(argv[2]);
    }
    int fd = -1;
    if (argc != 3 || !ParseFd(argv[1], fd)) {
        std::fprintf(stderr, "usage: %s FD PATH | --count-rows PATH\n  reads the price database PATH and streams its rows to descriptor FD,\n  or checks that its price tables hold every row they announce\n",
                     argc > 0 ? argv[0] : "quorvel-mdb-reader");
        return 2;
    }
    signal(SIGPIPE, SIG_DFL);
    LimitResources(argv[2]);
    loaderpipe::PipeWriter out(fd);
    try {
        std::unique_ptr<MdbDatabase> db = MdbDatabase::Open(argv[2]);
        out.Opened(db != nullptr);
        if (db)
            ReadCatalogue(*db, out);
        out.Flush();
    } catch (...) {
        return 1;
    }
    return 0;
}
