#pragma once
// Price databases whose load ends in an error part-way, made from a demo database of
// quorvel-pricedb: one cut short (the current prices read in part, the rest missing) and one
// whose previous-price table cannot be read (the current prices and texts whole).

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Fixture.h"

namespace testsupport {

struct DamagedDatabase {
    const char* name;
    std::string path;
    const char* says;  // part of the load's error message
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A demo database of 2000 products in dir, and the two damaged copies of it.
inline std::vector<DamagedDatabase> MakeDamagedDatabases(const std::string& dir, std::string* sound = nullptr)
{
    constexpr std::size_t kPage = 4096;
    const std::string full = dir + "/full.mdb";
    if (RunPriceDb({"demo", full, "--products", "2000"}).exitCode != 0)
        throw std::runtime_error("quorvel-pricedb demo failed");
    if (sound != nullptr)
        *sound = full;
    const std::string bytes = ReadWholeFile(full);

    // Cut in the middle of tNewPrice's data pages.
    const std::string cut = dir + "/cut.mdb";
    WriteWholeFile(cut, bytes.substr(0, bytes.size() * 4 / 10 / kPage * kPage));

    // The writer lays out the table definitions (page type 2) in the order MSysObjects,
    // tNewPrice, tHisPrice, tText: the third one blanked leaves tHisPrice unreadable.
    std::vector<std::size_t> definitions;
    for (std::size_t page = 0; page * kPage < bytes.size(); ++page)
        if (bytes[page * kPage] == 2)
            definitions.push_back(page);
    if (definitions.size() < 3)
        throw std::runtime_error("the demo database has fewer table definitions than expected");
    std::string damaged = bytes;
    damaged.replace(definitions[2] * kPage, kPage, kPage, '\0');
    const std::string bad = dir + "/damaged.mdb";
    WriteWholeFile(bad, damaged);

    return {{"CutShort", cut, "导入数据库出错：SELECT * FROM tNewPrice"},
            {"PreviousPricesUnreadable", bad, "导入数据库出错：SELECT * FROM tHisPrice"}};
}

}  // namespace testsupport
