#include "update/DownloadedDatabaseCheck.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mdbtools.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "catalogue/CatalogueReader.h"
#include "catalogue/LoaderProcess.h"
#include "catalogue/MdbDatabase.h"

namespace {

// The page size a Jet header announces, or 0 when the file does not start like an Access
// database. Cheap, and keeps libmdb away from whatever else a server might send (an error page).
long JetPageSize(const std::string& path, long long& fileSize, std::string& why)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a readable file";
        return 0;
    }
    fileSize = info.st_size;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    unsigned char header[0x15] = {};
    if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
        why = "too short for an Access database";
        return 0;
    }
    static const unsigned char kMagic[] = {0x00, 0x01, 0x00, 0x00};
    if (std::memcmp(header, kMagic, 4) != 0 ||
        (std::memcmp(header + 4, "Standard Jet DB", 16) != 0 &&
         std::memcmp(header + 4, "Standard ACE DB", 16) != 0)) {
        why = "not an Access database";
        return 0;
    }
    return header[0x14] == 0 ? 2048 : 4096;
}

// Counts what a load reads: a price table must deliver every row its definition announces (a
// file cut at a page boundary otherwise just looks like a shorter list).
class CountingRows : public CatalogueRows {
public:
    void StepBegun(LoadStep step, std::size_t rowHint) override
    {
        m_step = step;
        m_announced[step] = rowHint;
    }
    void PriceRow(const PriceRecord&) override { ++m_read[m_step]; }
    void TextRow(const DisplayTextRow&) override {}
    void StepEnded(LoadStep step) override { m_ended[step] = true; }
    void StepFailed(LoadStep step, const std::string& description) override
    {
        m_failure = std::string(LoadStatement(step)) + ": " + description;
    }

    bool Complete(std::string& why) const
    {
        if (!m_failure.empty()) {
            why = m_failure;
            return false;
        }
        for (LoadStep step : {STEP_CURRENT_PRICES, STEP_DISPLAY_TEXTS, STEP_PREVIOUS_PRICES}) {
            if (!m_ended[step]) {
                why = std::string(LoadStatement(step)) + ": not read";
                return false;
            }
        }
        for (LoadStep step : {STEP_CURRENT_PRICES, STEP_PREVIOUS_PRICES}) {
            if (m_read[step] != m_announced[step]) {
                why = std::string(LoadStatement(step)) + ": " + std::to_string(m_read[step]) + " of " +
                      std::to_string(m_announced[step]) + " rows readable";
                return false;
            }
        }
        return true;
    }

private:
    LoadStep m_step = STEP_CURRENT_PRICES;
    std::size_t m_announced[3] = {};
    std::size_t m_read[3] = {};
    bool m_ended[3] = {};
    std::string m_failure;
};

// In a child process: exits 0 when each table yields exactly the rows its definition announces,
// 1 when one yields fewer (its pages are missing), 2 when the tables cannot be read at all. The
// load below applies the tText stop rules, so it cannot tell a cut tText from a short one.
[[noreturn]] void CountRowsInChild(const std::string& path)
{
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0)
        dup2(devNull, STDERR_FILENO);  // libmdb's warnings about missing pages
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb || !mdb_read_catalog(mdb, MDB_TABLE))
        _exit(2);
    for (const char* name : {"tNewPrice", "tText", "tHisPrice"}) {
        MdbTableDef* table = mdb_read_table_by_name(mdb, const_cast<char*>(name), MDB_TABLE);
        if (!table || !mdb_read_columns(table))
            _exit(2);
        mdb_rewind_table(table);
        unsigned long rows = 0;
        while (rows <= table->num_rows && mdb_fetch_row(table))
            ++rows;
        if (rows != table->num_rows)
            _exit(1);
    }
    _exit(0);
}

bool EveryRowPresent(const std::string& path, std::string& why)
{
    std::fflush(nullptr);  // the child must not write our buffered output a second time
    pid_t pid = fork();
    if (pid < 0)
        return true;  // no child to count with: the load below still checks the price tables
    if (pid == 0)
        CountRowsInChild(path);
    // A damaged file can make libmdb loop for ever: give the count a generous time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        why = "its tables cannot be counted in time";
        return false;
    }
    if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = WIFEXITED(status) && WEXITSTATUS(status) == 1 ? "a table lacks rows its definition announces"
                                                            : "its tables cannot be read";
        return false;
    }
    return true;
}

}  // namespace

bool IsUsablePriceDatabase(const std::string& path, std::string& why)
{
    long long fileSize = 0;
    long pageSize = JetPageSize(path, fileSize, why);
    if (pageSize == 0)
        return false;
    // A download cut short almost never ends on a page boundary.
    if (fileSize < 3 * pageSize || fileSize % pageSize != 0) {
        why = "its size is not a whole number of database pages";
        return false;
    }
    if (!EveryRowPresent(path, why))
        return false;
    // Read the whole file the way the program will, in a child process as the program does:
    // a damaged download must not take the program down while it is being checked.
    CountingRows rows;
    LoaderProcess process(std::chrono::seconds(10));  // as long as the program allows a load to stall
    switch (process.Start(path)) {
    case LoaderProcess::StartResult::Opened:
        process.Replay(rows);
        break;
    case LoaderProcess::StartResult::NotOpened:
        why = "libmdb cannot open it";
        return false;
    case LoaderProcess::StartResult::NoProcess: {
        std::unique_ptr<MdbDatabase> db = MdbDatabase::Open(path);
        if (!db) {
            why = "libmdb cannot open it";
            return false;
        }
        ReadCatalogue(*db, rows);
        break;
    }
    }
    return rows.Complete(why);
}
