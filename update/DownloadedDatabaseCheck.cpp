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

// What a load of the file makes of it. The load itself holds every table to the rows its
// definition announces and to the pages within the file, and tText to giving the date: what
// refuses a damaged price.mdb at start refuses a damaged download here.
class LoadOutcome : public CatalogueRows {
public:
    void StepBegun(LoadStep, std::size_t) override {}
    void PriceRow(const PriceRecord&) override {}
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
        return true;
    }

private:
    bool m_ended[3] = {};
    std::string m_failure;
    std::string m_strPriceDate;
};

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
    // Read the whole file the way the program will, in a child process as the program does:
    // a damaged download must not take the program down while it is being checked.
    LoadOutcome rows;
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
