// Damaged price databases: truncated, with bytes flipped, and two made to trip libmdb itself
// (a crash and an endless loop while it reads the catalogue). Every load must end in Open
// returning false or the load error message, in bounded time, with the child reaped.
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "tests/catalogue/LoadHelpers.h"
#include "tools/pricedb/JetDatabaseWriter.h"

using namespace loadtest;
using testsupport::TempDir;

namespace {

constexpr std::size_t kPage = 4096;
constexpr auto kSilenceLimit = std::chrono::seconds(3);

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string WriteBytes(const TempDir& dir, const std::string& name, const std::string& bytes)
{
    return testsupport::WriteTextFile(dir.path(), name, bytes);
}

std::uint32_t Get16(const std::string& b, std::size_t at)
{
    return std::uint8_t(b[at]) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}

std::uint32_t Get32(const std::string& b, std::size_t at)
{
    return Get16(b, at) | Get16(b, at + 2) << 16;
}

void Put16(std::string& b, std::size_t at, std::uint32_t v)
{
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}

// A real fixture: the three tables with a few hundred rows and Chinese text.
std::string Fixture(const TempDir& dir)
{
    std::string csv = kPriceHeader;
    for (int i = 0; i < 400; ++i)
        csv += std::to_string(i) + ",球阀 " + std::to_string(i) + ",Q41F-" + std::to_string(i) + ",个,"
            + std::to_string(i % 20) + "," + std::to_string(i) + ".5\n";
    return testsupport::MakeDatabase(dir.path(), csv, csv,
                                     std::string(kTextHeader) + "1,1,关于\n4,1,2026-12-01\n5,1,400-000-0000\n",
                                     "fixture.mdb");
}

struct Outcome {
    bool opened = false;
    bool complete = false;
    std::string error;
};

Outcome LoadWithLimit(const std::string& path, PriceDatabase::Isolation isolation = PriceDatabase::Isolation::ChildProcess)
{
    PriceCatalogue cat;
    RecordingSink sink(cat);
    PriceDatabase db(isolation, kSilenceLimit);
    Outcome out;
    out.opened = db.Open(path);
    if (out.opened)
        out.complete = db.LoadCatalogue(sink);
    db.Close();
    out.error = sink.Error();
    return out;
}

// Open false, a complete load, or a failed one that says so in the user's terms.
void ExpectOrderlyEnd(const Outcome& out)
{
    if (!out.opened || out.complete)
        return;
    EXPECT_TRUE(out.error.starts_with("导入数据库出错：SELECT * FROM t")) << out.error;
}

void ExpectNoChildLeft()
{
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace

TEST(PriceDatabaseBadFile, TruncatedCopies)
{
    TempDir dir;
    const std::string bytes = ReadBytes(Fixture(dir));
    ASSERT_GT(bytes.size(), 8 * kPage);
    const std::size_t cuts[] = {0, 1, 0x14, 100, 2048, kPage - 1, kPage, kPage + 1, 2 * kPage + 55, 3 * kPage,
                                bytes.size() / 4, bytes.size() / 2, bytes.size() - kPage, bytes.size() - 1};
    for (std::size_t cut : cuts) {
        SCOPED_TRACE(cut);
        Outcome out = LoadWithLimit(WriteBytes(dir, "cut.mdb", bytes.substr(0, cut)));
        ExpectOrderlyEnd(out);
        if (cut < kPage) {
            EXPECT_FALSE(out.opened);  // not even the database page is whole
        }
    }
    ExpectNoChildLeft();
}

TEST(PriceDatabaseBadFile, CopiesWithFlippedBytes)
{
    TempDir dir;
    const std::string bytes = ReadBytes(Fixture(dir));
    std::mt19937 random(20261201);
    int opened = 0;
    int failed = 0;
    for (int copy = 0; copy < 200; ++copy) {
        std::string damaged = bytes;
        // Mostly in the first pages, where the catalogue and the table definitions are.
        const std::size_t span = copy % 3 ? 12 * kPage : damaged.size();
        const int flips = 1 + int(random() % 8);
        for (int f = 0; f < flips; ++f)
            damaged[random() % span] ^= char(1u << (random() % 8));
        SCOPED_TRACE(copy);
        Outcome out = LoadWithLimit(WriteBytes(dir, "flipped.mdb", damaged));
        ExpectOrderlyEnd(out);
        opened += out.opened;
        failed += out.opened && !out.complete;
    }
    // Some copies still read, some fail: the damage reaches both outcomes.
    EXPECT_GT(opened, 0);
    EXPECT_GT(failed, 0);
    ExpectNoChildLeft();
}

// libmdb follows the catalogue's page list without looking at it: an empty one crashes it.
TEST(PriceDatabaseBadFile, CatalogueThatCrashesTheReader)
{
    TempDir dir;
    std::string bytes = ReadBytes(Fixture(dir));
    // The catalogue's definition is page 2; its page list is the row named at byte 55.
    const std::uint32_t pageRow = Get32(bytes, 2 * kPage + 55);
    const std::size_t page = (pageRow >> 8) * kPage;
    const std::uint32_t row = pageRow & 0xFF;
    ASSERT_GT(row, 0u);
    // Give the row the start of the row before it: a row of no bytes.
    Put16(bytes, page + 0x0E + 2 * row, Get16(bytes, page + 0x0E + 2 * (row - 1)));
    const auto start = std::chrono::steady_clock::now();
    Outcome out = LoadWithLimit(WriteBytes(dir, "crash.mdb", bytes));
    EXPECT_FALSE(out.opened);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kSilenceLimit);  // the child died; no waiting
    ExpectNoChildLeft();
}

// The same damage in a price table's page list is caught before libmdb walks it, also when the
// file is read in this process.
TEST(PriceDatabaseBadFile, PriceTableWithAnEmptyPageList)
{
    TempDir dir;
    std::string bytes = ReadBytes(Fixture(dir));
    // tNewPrice's definition is the first table definition after the catalogue's.
    std::size_t def = 3 * kPage;
    while (def < bytes.size() && bytes[def] != '\x02')
        def += kPage;
    ASSERT_LT(def, bytes.size());
    const std::uint32_t pageRow = Get32(bytes, def + 55);
    const std::size_t page = (pageRow >> 8) * kPage;
    const std::uint32_t row = pageRow & 0xFF;
    ASSERT_GT(row, 0u);
    Put16(bytes, page + 0x0E + 2 * row, Get16(bytes, page + 0x0E + 2 * (row - 1)));
    const std::string path = WriteBytes(dir, "table.mdb", bytes);
    for (auto isolation : {PriceDatabase::Isolation::ChildProcess, PriceDatabase::Isolation::InProcess}) {
        Outcome out = LoadWithLimit(path, isolation);
        EXPECT_TRUE(out.opened);
        EXPECT_EQ(out.error, "导入数据库出错：SELECT * FROM tNewPrice,表 tNewPrice 的页面表已损坏");
    }
    ExpectNoChildLeft();
}

// libmdb parses the property lists of the catalogue and loops for ever on a record of length 0.
// The writer stores no property lists, so the catalogue is rearranged: its Name column becomes
// an OLE column called LvProp (which libmdb reads as property lists), and one table's name
// carries the bytes of such a list.
TEST(PriceDatabaseBadFile, CatalogueThatMakesTheReaderLoop)
{
    TempDir dir;
    pricedb::JetDatabaseWriter writer;
    std::string error;
    // 一 (U+4E00) keeps the name in plain two-byte form; 12 characters give the 24 bytes needed.
    const std::string name = "一二三四五六七八九十百千";
    ASSERT_NE(writer.AddTable(name, {{"x", pricedb::JetType::Long}}, &error), nullptr) << error;
    const std::string path = dir.File("loop.mdb");
    ASSERT_TRUE(writer.WriteFile(path, &error)) << error;
    std::string bytes = ReadBytes(path);

    // The name's bytes in the catalogue row: an in-row OLE value holding "KKD", then a record of length 0.
    std::u16string utf16 = codepage::GbkToUtf16(G(name));
    std::string stored(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    std::size_t at = bytes.find(stored);
    ASSERT_NE(at, std::string::npos);
    std::string value("\x0C\x00\x00\x80" "\0\0\0\0" "\0\0\0\0" "KKD\0" "\0\0\0\0" "\x80\0\0\0", 24);
    bytes.replace(at, value.size(), value);

    // The catalogue's definition (page 2): 25-byte column entries from byte 63, then the names.
    const std::size_t def = 2 * kPage;
    const std::size_t columns = Get16(bytes, def + 45);
    std::size_t pos = def + 63 + columns * 25;
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < columns; ++i) {
        std::size_t size = Get16(bytes, pos);
        names.emplace_back(reinterpret_cast<const char16_t*>(bytes.data() + pos + 2), size / 2);
        pos += 2 + size;
    }
    auto nameColumn = std::find(names.begin(), names.end(), u"Name") - names.begin();
    auto propColumn = std::find(names.begin(), names.end(), u"LvProp") - names.begin();
    ASSERT_LT(std::size_t(nameColumn), columns);
    ASSERT_LT(std::size_t(propColumn), columns);
    std::swap(names[nameColumn], names[propColumn]);
    bytes[def + 63 + nameColumn * 25] = '\x0B';  // OLE
    pos = def + 63 + columns * 25;
    for (const std::u16string& n : names) {
        Put16(bytes, pos, std::uint32_t(n.size() * 2));
        for (std::size_t i = 0; i < n.size(); ++i)
            Put16(bytes, pos + 2 + 2 * i, n[i]);
        pos += 2 + n.size() * 2;
    }
    const auto start = std::chrono::steady_clock::now();
    Outcome out = LoadWithLimit(WriteBytes(dir, "loop.mdb", bytes));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(out.opened);
    EXPECT_GE(took, kSilenceLimit);  // it was the time limit that ended it
    EXPECT_LT(took, kSilenceLimit + std::chrono::seconds(5));
    ExpectNoChildLeft();
}

namespace {

// What a load handed over, counted.
class CountingSink : public CatalogueSink {
public:
    void CurrentPricesLoaded(std::vector<PriceRecord> prices, bool) override { m_nPrices = prices.size(); }
    void DisplayTextsLoaded(std::vector<DisplayTextRow> rows) override
    {
        m_nTexts = rows.size();
        for (const DisplayTextRow& row : rows)
            if (row.nKind == TEXT_PRICE_DATE)
                m_strDate = row.strText;
    }
    void PreviousPricesLoaded(PreviousPrices history, bool) override { m_nHistory = history.size(); }
    void LoadFailed(std::string message) override { m_strError = std::move(message); }

    std::size_t m_nPrices = 0, m_nTexts = 0, m_nHistory = 0;
    std::string m_strDate, m_strError;
};

struct Counted {
    bool opened = false;
    bool complete = false;
    CountingSink sink;
};

void LoadCounted(const std::string& path, Counted& out)
{
    PriceDatabase db(PriceDatabase::Isolation::ChildProcess, kSilenceLimit);
    out.opened = db.Open(path);
    if (out.opened)
        out.complete = db.LoadCatalogue(out.sink);
}

}  // namespace

// A damaged disk loses pages: each zeroed page and each cut of a demo list must either load the
// whole list or end in an error that names the table, never load a shorter list in silence.
// Whether a load's error names the table and its counts, as in "…,tNewPrice: 1930 of 2000 rows
// read" or "…,tText: 1 of 1 pages lie beyond the end of the file (67 pages)".
bool NamesTheCounts(const std::string& error)
{
    const std::size_t at = error.find(": ");
    if (at == std::string::npos)
        return false;
    const std::string rest = error.substr(at + 2);
    unsigned read = 0, announced = 0;
    int used = 0;
    if (std::sscanf(rest.c_str(), "%u of %u %n", &read, &announced, &used) != 2 || used == 0)
        return false;
    const std::string what = rest.substr(static_cast<std::size_t>(used));
    return what == "rows read" || what.starts_with("pages lie ");
}

TEST(PriceDatabaseBadFile, EveryZeroedPageAndEveryCutLoadsWholeOrReports)
{
    TempDir dir;
    const std::string full = dir.File("demo.mdb");
    ASSERT_EQ(testsupport::RunPriceDb({"demo", full, "--products", "2000"}).exitCode, 0);
    const std::string bytes = ReadBytes(full);
    const std::size_t pages = bytes.size() / kPage;
    Counted sound;
    LoadCounted(full, sound);
    ASSERT_TRUE(sound.complete) << sound.sink.m_strError;
    ASSERT_EQ(sound.sink.m_nPrices, 2000u);
    ASSERT_GT(sound.sink.m_nHistory, 0u);

    struct Damage {
        std::string what;
        std::string content;
        bool zeroed = false;
    };
    std::vector<Damage> damages;
    for (std::size_t page = 0; page < pages; ++page) {
        std::string zeroed = bytes;
        zeroed.replace(page * kPage, kPage, kPage, '\0');
        damages.push_back({"page " + std::to_string(page) + " zeroed", std::move(zeroed), true});
    }
    for (std::size_t page = 1; page < pages; ++page)
        damages.push_back({"cut at page " + std::to_string(page), bytes.substr(0, page * kPage)});
    damages.push_back({"cut inside the last page", bytes.substr(0, bytes.size() - 100)});

    int silent = 0, silentZeroed = 0, reported = 0, whole = 0, counted = 0;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Counted out;
        LoadCounted(WriteBytes(dir, "damaged.mdb", d.content), out);
        if (!out.opened || !out.complete) {
            ++reported;
            if (out.opened) {
                EXPECT_TRUE(out.sink.m_strError.starts_with("导入数据库出错：SELECT * FROM t")) << out.sink.m_strError;
                counted += NamesTheCounts(out.sink.m_strError);
            }
            continue;
        }
        const bool all = out.sink.m_nPrices == sound.sink.m_nPrices && out.sink.m_nHistory == sound.sink.m_nHistory &&
                         out.sink.m_nTexts == sound.sink.m_nTexts && out.sink.m_strDate == sound.sink.m_strDate;
        EXPECT_TRUE(all) << out.sink.m_nPrices << " prices, " << out.sink.m_nHistory << " previous, "
                         << out.sink.m_nTexts << " texts, date " << out.sink.m_strDate;
        ++(all ? whole : silent);
        silentZeroed += !all && d.zeroed;
    }
    std::printf("silent shortfalls: %d of %zu single-page zeroings, %d of all %zu damaged copies; %d reported (%d "
                "with the table's counts), %d loaded whole\n",
                silentZeroed, pages, silent, damages.size(), reported, counted, whole);
    EXPECT_EQ(silent, 0);
    EXPECT_GT(counted, 0);
    ExpectNoChildLeft();
}

// A list whose previous prices are empty is sound: it loads as any other.
TEST(PriceDatabaseBadFile, AnEmptyPreviousListLoadsWhole)
{
    TempDir dir;
    const std::string path =
        testsupport::MakeDatabase(dir.path(), std::string(kPriceHeader) + "1,球阀,Q41F,个,10,128.5\n",
                                  std::string(kPriceHeader), std::string(kTextHeader) + "4,1,2026-12-01\n");
    Counted out;
    LoadCounted(path, out);
    EXPECT_TRUE(out.complete) << out.sink.m_strError;
    EXPECT_EQ(out.sink.m_nPrices, 1u);
    EXPECT_EQ(out.sink.m_nHistory, 0u);

    // Without the date the list cannot be told apart from an older one: an error.
    const std::string undated = testsupport::MakeDatabase(
        dir.path(), std::string(kPriceHeader) + "1,球阀,Q41F,个,10,128.5\n", std::string(kPriceHeader),
        std::string(kTextHeader) + "5,1,400-000-0000\n", "undated.mdb");
    Counted none;
    LoadCounted(undated, none);
    EXPECT_FALSE(none.complete);
    EXPECT_EQ(none.sink.m_strError, "导入数据库出错：SELECT * FROM tText,tText: no price date (kind 4)");
}
