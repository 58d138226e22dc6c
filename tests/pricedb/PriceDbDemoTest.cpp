// quorvel-pricedb demo: a realistic, seeded catalogue.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pricedb/ExportCsv.h"
#include "tests/support/Fixture.h"
#include "tests/support/MdbTableReader.h"

using namespace testsupport;

namespace {

// Reads the whole file as raw bytes so two outputs can be compared byte for byte.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Strips trailing blanks only, so a history model with added trailing blanks can be looked up
// among current models.
std::string TrimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Testing the first two bytes is wider than the range named inside: any character from U+FF00 to
// U+FF7F counts.
bool HasFullWidth(const std::string& s)
{
    // U+FF01..U+FF5E are EF BC 81 .. EF BD 9E in UTF-8.
    return s.find("\xEF\xBC") != std::string::npos || s.find("\xEF\xBD") != std::string::npos;
}

}  // namespace

// The same seed must give the identical file and another seed a different one; the date is the
// same in every run, so only the seed varies.
TEST(PriceDbDemo, SameSeedSameFileOtherSeedOtherFile)
{
    TempDir dir;
    auto demo = [&](const std::string& name, const std::string& seed) {
        const ToolRun run = RunPriceDb({"demo", dir.File(name), "--products", "300", "--seed", seed, "--date", "2026-12-01"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadAll(dir.File(name));
    };
    const std::string a = demo("a.mdb", "7");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, demo("b.mdb", "7"));
    EXPECT_NE(a, demo("c.mdb", "8"));
}

// Every current row must be filled, numbered 1 upward, with a name of at least 6 bytes (two CJK
// characters in UTF-8), a positive qty and price, and a model no other row uses.
TEST(PriceDbDemo, CatalogueLooksLikeAMakersPriceList)
{
    TempDir dir;
    const std::string path = dir.File("demo.mdb");
    const ToolRun run = RunPriceDb({"demo", path, "--products", "2000", "--seed", "3", "--date", "2027-03-15"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const MdbTableDump current = ReadMdbTable(path, "tNewPrice");
    const MdbTableDump previous = ReadMdbTable(path, "tHisPrice");
    ASSERT_EQ(current.rows.size(), 2000u);
    std::map<std::string, float> now;
    int fullWidth = 0, latin = 0;
    for (std::size_t i = 0; i < current.rows.size(); ++i) {
        const auto& r = current.rows[i];
        for (const auto& cell : r)
            ASSERT_FALSE(cell.isNull);
        EXPECT_EQ(r[0].AsLong(), static_cast<std::int32_t>(i + 1));
        EXPECT_GE(r[1].text.size(), 6u) << "a Chinese name";
        EXPECT_GT(r[4].AsLong(), 0);
        EXPECT_GT(r[5].AsSingle(), 0.0f);
        // emplace returns false for a model already seen, which flags duplicates.
        EXPECT_TRUE(now.emplace(r[2].text, r[5].AsSingle()).second) << "model twice: " << r[2].text;
        fullWidth += HasFullWidth(r[2].text);
        // Counts models holding at least one ASCII capital.
        latin += std::any_of(r[2].text.begin(), r[2].text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    }
    EXPECT_GT(fullWidth, 20);
    EXPECT_GT(latin, 1500);

    // History rows are matched by model after trimming trailing blanks; a price unequal by !=
    // counts as changed, a missing model as dropped, and models only in the current table as
    // added.
    int changed = 0, dropped = 0, trailing = 0;
    std::set<std::string> before;
    for (const auto& r : previous.rows) {
        const std::string model = TrimRight(r[2].text);
        trailing += model != r[2].text;
        before.insert(model);
        auto it = now.find(model);
        if (it == now.end())
            ++dropped;
        else if (it->second != r[5].AsSingle())
            ++changed;
    }
    const auto added = std::count_if(now.begin(), now.end(), [&](const auto& p) { return !before.contains(p.first); });
    EXPECT_GT(changed, 100);
    EXPECT_GT(dropped, 10);
    EXPECT_GT(added, 20);
    EXPECT_GT(trailing, 0);

    // Line numbers must run 1, 2, 3 within each kind in table order; kind 4 holds the value given
    // with --date.
    const MdbTableDump texts = ReadMdbTable(path, "tText");
    std::map<int, int> linesOfKind;
    std::string date;
    for (const auto& r : texts.rows) {
        const int kind = r[0].AsLong();
        EXPECT_EQ(r[1].AsLong(), ++linesOfKind[kind]);
        EXPECT_FALSE(r[2].text.empty());
        if (kind == 4)
            date = r[2].text;
    }
    EXPECT_EQ(date, "2027-03-15");
    EXPECT_EQ(linesOfKind.size(), 5u);
    EXPECT_LE(linesOfKind[1], 5);
    EXPECT_LE(linesOfKind[2], 20);
    EXPECT_LE(linesOfKind[3], 10);
    EXPECT_EQ(linesOfKind[5], 1);
}

// mdb-export prints a header line plus one line per row, hence 200001 for 200000 products.
TEST(PriceDbDemo, TwoHundredThousandProductsExportInFull)
{
    TempDir dir;
    const std::string path = dir.File("x.mdb");
    const ToolRun run = RunPriceDb({"demo", path, "--products", "200000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(MdbExport(path, "tNewPrice").lines, 200001u);
    EXPECT_GT(MdbExport(path, "tHisPrice").lines, 190000u);
}

// Each bad option must exit with code 2; the cases cover 5000001 products, signs and junk in
// numbers, a seed of 2^64, an impossible day, dates not written as four-two-two digits, and an
// unknown option.
TEST(PriceDbDemo, BadOptionsAreUsageErrors)
{
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"--products", "-1"},
        {"--products", "12x"},
        {"--products", "5000001"},
        {"--seed", "x"},
        {"--seed", "-3"},
        {"--seed", "18446744073709551616"},
        {"--date", "2026-02-30"},
        {"--date", "2026-1-1"},
        {"--date", "01.12.2026"},
        {"--count", "3"},
    };
    for (const auto& extra : cases) {
        std::vector<std::string> args = {"demo", dir.File("d.mdb")};
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolRun run = RunPriceDb(args);
        EXPECT_EQ(run.exitCode, 2) << extra[0] << " " << extra[1];
    }
    // No rejected run may leave even a partial file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // The boundaries that must pass: zero products, a leap day and the largest 64-bit seed, 2^64 −
    // 1.
    EXPECT_EQ(RunPriceDb({"demo", dir.File("leap.mdb"), "--products", "0", "--date", "2028-02-29", "--seed",
                          "18446744073709551615"})
                  .exitCode,
              0);
    EXPECT_TRUE(ReadMdbTable(dir.File("leap.mdb"), "tNewPrice").rows.empty());
}
