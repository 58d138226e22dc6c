#include "update/DownloadedDatabaseCheck.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/LoaderProcess.h"
#include "catalogue/PriceCatalogue.h"

namespace {

constexpr const char* kNoReaderWhy = "the database reader program quorvel-mdb-reader cannot be started";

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
    // As the window takes the texts: the last price-date row wins.
    void TextRow(const DisplayTextRow& row) override
    {
        if (row.nKind == TEXT_PRICE_DATE)
            m_strPriceDate = row.strText;
    }
    const std::string& PriceDate() const { return m_strPriceDate; }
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
    std::string m_strPriceDate;
};

// Each price table must yield the rows its definition announces; the load applies the tText
// stop rules, so it cannot tell a cut tText from a short one.
bool EveryRowPresent(const std::string& path, std::string& why)
{
    switch (LoaderProcess::CountRows(path, std::chrono::seconds(60))) {  // generous: large files
    case LoaderProcess::RowCount::AllPresent: return true;
    case LoaderProcess::RowCount::RowsMissing: why = "a table lacks rows its definition announces"; return false;
    case LoaderProcess::RowCount::Unreadable: why = "its tables cannot be read"; return false;
    case LoaderProcess::RowCount::TimedOut: why = "its tables cannot be counted in time"; return false;
    case LoaderProcess::RowCount::NoProcess: why = kNoReaderWhy; return false;
    }
    return false;
}

}  // namespace

bool IsUsablePriceDatabase(const std::string& path, std::string& why, std::string* priceDate)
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
    case LoaderProcess::StartResult::NoProcess:
        // Never read here instead: the file comes from the network, and libmdb trusts it.
        why = kNoReaderWhy;
        return false;
    }
    if (!rows.Complete(why))
        return false;
    if (priceDate)
        *priceDate = rows.PriceDate();
    return true;
}
