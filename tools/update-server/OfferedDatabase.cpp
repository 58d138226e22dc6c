#include "tools/update-server/OfferedDatabase.h"

#include <cstdio>
#include <sys/stat.h>

#include "catalogue/CatalogueSink.h"
#include "catalogue/DisplayTexts.h"
#include "catalogue/PriceDatabase.h"
#include "platform/CodePage.h"

namespace {

// Keeps only what the date needs; the price tables are read and dropped.
class DateSink : public CatalogueSink {
public:
    void CurrentPricesLoaded(std::vector<PriceRecord>, bool) override {}
    void DisplayTextsLoaded(std::vector<DisplayTextRow> rows) override { m_rows = std::move(rows); }
    void PreviousPricesLoaded(HistoryMap, bool) override {}
    void LoadFailed(std::string message) override { m_strError = std::move(message); }

    std::vector<DisplayTextRow> m_rows;
    std::string m_strError;
};

}  // namespace

std::optional<std::string> ReadPriceDate(const std::string& path, std::string& why)
{
    PriceDatabase db;
    if (!db.Open(path)) {
        why = path + ": not a readable price database";
        return std::nullopt;
    }
    DateSink sink;
    bool loaded = db.LoadCatalogue(sink);
    db.Close();
    if (!loaded) {
        why = path + ": " + sink.m_strError;
        return std::nullopt;
    }
    // The same rules as the program's own load, so both sides agree on the version.
    PriceCatalogue catalogue;
    std::string date;
    ApplyDisplayTexts(catalogue, sink.m_rows, [&date](const std::string& text) { date = text; },
                      [](const std::string&) {});
    return date;
}

std::string FormatVersionReply(const std::string& priceDate, std::uint64_t bytes)
{
    std::string version;
    for (char c : priceDate)
        if (c != '-')
            version += c;
    char size[64];
    std::snprintf(size, sizeof size, "%.2f", static_cast<double>(bytes) / 1048576.0);
    return version + "&" + size;
}

std::optional<std::string> OfferedDatabase::VersionReply(std::string& why)
{
    std::lock_guard lock(m_mutex);
    struct stat info {};
    if (stat(m_strPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = m_strPath + ": no such file";
        return std::nullopt;
    }
    Stamp stamp{info.st_dev, info.st_ino, info.st_size,
                std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    if (m_stamp && *m_stamp == stamp)
        return m_strReply;
    std::optional<std::string> date = ReadPriceDate(m_strPath, why);
    if (!date)
        return std::nullopt;
    m_strReply = FormatVersionReply(*date, static_cast<std::uint64_t>(info.st_size));
    m_stamp = stamp;
    return m_strReply;
}
