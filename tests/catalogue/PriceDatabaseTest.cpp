// The loading rules, on databases written by quorvel-pricedb and read back through libmdb.
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "catalogue/PriceDatabase.h"
#include "tests/catalogue/LoadHelpers.h"
#include "tests/support/MdbTableReader.h"

using namespace loadtest;
using testsupport::MakeDatabase;
using testsupport::TempDir;

namespace {

// Builds an expected record. Only name, model and unit go through G, so it can be compared
// directly with what the loader stored; seq, qty and price are taken as given.
PriceRecord Rec(std::int32_t seq, const char* name, const char* model, const char* unit, std::int32_t qty, float price)
{
    return PriceRecord{seq, G(name), G(model), G(unit), qty, price};
}

// Compares floats by their bit pattern rather than with ==. Then -0 and +0 count as different, and
// a price that is off by one unit in the last place fails. memcpy copies the bytes without
// breaking aliasing rules.
std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

// Traces the NULL-carry rule. Example: row 3 "6,,A-2,,," keeps 阀门, 个, 10 and 1.5 from row 2.
// tHisPrice's first row ",,,,," starts from the last current row (6,"",A-3,"",20,1.5).
// "9,旧,,,,2.5" then keeps model A-3, unit "" and qty 20.
TEST(PriceDatabase, NullFieldKeepsThePreviousRowsValueAcrossBothPriceTables)
{
    TempDir dir;
    std::string db = MakeDatabase(dir.path(),
                                  std::string(kPriceHeader) +
                                      ",,,,,\n"                       // nothing before it: zeros and empty texts
                                      "5,阀门,A-1,个,10,1.5\n"
                                      "6,,A-2,,,\n"                   // NULLs keep row 2's values
                                      ",\"\",A-3,\"\",20,\n",        // "" is the empty text, not NULL
                                  std::string(kPriceHeader) +
                                      ",,,,,\n"                       // the last current row, whole
                                      "9,旧,,,,2.5\n"                 // same model A-3: replaces the row before
                                      ",,B-1,,,\n",
                                  std::string(kTextHeader) + "1,1,x\n4,1,2026-12-01\n");
    Loaded load(db);
    ASSERT_TRUE(load.opened);
    ASSERT_TRUE(load.complete) << load.sink.Error();
    // The all-NULL first row is still stored as a record, which is why there are four records and
    // not three.
    const std::vector<PriceRecord> expected = {
        Rec(0, "", "", "", 0, 0.0f),
        Rec(5, "阀门", "A-1", "个", 10, 1.5f),
        Rec(6, "阀门", "A-2", "个", 10, 1.5f),
        Rec(6, "", "A-3", "", 20, 1.5f),
    };
    EXPECT_EQ(load.Prices(), expected);
    // The count includes the all-NULL row, so it equals the number of table rows read.
    EXPECT_EQ(load.catalogue.m_nPriceCount, 4);
    // Two entries, not three: the second history row carries model A-3 and so replaces the first
    // under the same key.
    ASSERT_EQ(load.History().size(), 2u);
    EXPECT_EQ(load.Previous("A-3"), Rec(9, "旧", "A-3", "", 20, 2.5f));
    // B-1 inherits seq 9, name 旧, the empty unit, qty 20 and price 2.5 from the row before it.
    EXPECT_EQ(load.Previous("B-1"), Rec(9, "旧", "B-1", "", 20, 2.5f));
    // The sink is called in the order current, texts, history. This differs from the order the
    // tables are passed to MakeDatabase.
    EXPECT_EQ(load.sink.Calls(), (std::vector<std::string>{"current", "texts", "history"}));
}

// Rows of kinds 1 to 3 fill numbered display lines and kind 4 sets the price date. Each kind 5 row
// is passed on as a telephone number. The cases show the line limits per kind: 5 for kind 1, 20
// for kind 2 and 10 for kind 3.
TEST(PriceDatabase, DisplayTextRows)
{
    struct Case {
        const char* what;
        const char* rows;                          // tText rows after the header
        // Only non-empty lines are listed, because the check loop skips empty entries. A case that
        // writes an empty text therefore lists nothing for it.
        std::map<std::pair<int, int>, const char*> lines;  // every non-empty line of kinds 1 to 3
        const char* date;
        std::vector<std::string> phones;
    };
    const Case cases[] = {
        {"an unknown kind stops the table", "1,1,a\n1,2,b\n6,1,x\n1,3,c\n", {{{1, 1}, "a"}, {{1, 2}, "b"}}, "", {}},
        {"kind 0 stops it too", "2,1,a\n0,1,x\n2,2,b\n", {{{2, 1}, "a"}}, "", {}},
        {"line 0 stops it whatever the kind", "1,1,a\n4,0,2026-12-01\n1,2,b\n", {{{1, 1}, "a"}}, "", {}},
        {"a negative line stops it", "3,1,a\n5,-1,400\n3,2,b\n", {{{3, 1}, "a"}}, "", {}},
        {"a line beyond its text is passed over, later rows still count",
         "1,6,x\n1,5,e\n2,21,x\n2,20,t\n3,11,x\n3,10,m\n",
         {{{1, 5}, "e"}, {{2, 20}, "t"}, {{3, 10}, "m"}}, "", {}},
        {"a later row for the same line wins", "3,1,first\n3,1,second\n", {{{3, 1}, "second"}}, "", {}},
        {"a NULL text takes the text of the row before", "1,1,hello\n2,1,\n", {{{1, 1}, "hello"}, {{2, 1}, "hello"}}, "", {}},
        {"NULL kind and line take the row before's", "2,3,x\n,,y\n", {{{2, 3}, "y"}}, "", {}},
        {"a NULL kind in the first row has nothing to take: it stops", ",1,x\n1,1,a\n", {}, "", {}},
        {"dates and telephones take any line and each row is passed on",
         "4,99,2026-12-01\n5,7,400-1\n5,1,400-2\n", {}, "2026-12-01", {"400-1", "400-2"}},
        {"texts lose trailing white space only", "1,1,\"  x \t\"\n1,2,\"\"\n", {{{1, 1}, "  x"}}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // No history table is given (nullopt), so every case ends in "failed". The texts are still
        // read and handed over first.
        std::string db = MakeDatabase(dir.path(), std::string(kPriceHeader) + "1,n,m,u,1,1\n", std::nullopt,
                                      std::string(kTextHeader) + c.rows);
        Loaded load(db);
        // No tHisPrice: the texts are handed over before the load fails there.
        ASSERT_EQ(load.sink.Calls(), (std::vector<std::string>{"current", "texts", "failed"}));
        std::map<std::pair<int, int>, std::string> lines;
        for (int kind : {TEXT_ABOUT, TEXT_CONTACT, TEXT_MANUAL}) {
            std::span<const std::string> text = load.catalogue.TextLines(kind);
            for (std::size_t i = 0; i < text.size(); ++i)
                if (!text[i].empty())
                    lines[{kind, int(i) + 1}] = text[i];
        }
        std::map<std::pair<int, int>, std::string> expected;
        for (const auto& [at, text] : c.lines)
            expected[at] = G(text);
        EXPECT_EQ(lines, expected);
        // When no kind 4 row survives, the date is expected to be G of the empty string.
        EXPECT_EQ(load.catalogue.m_strPriceDate, G(c.date));
        EXPECT_EQ(load.sink.Phones(), c.phones);
    }
}

// The history key is the model with trailing white space removed. Case, inner spaces, leading
// spaces and the full-width space U+3000 all stay part of the key.
TEST(PriceDatabase, PreviousPricesAreKeyedByTheTrimmedModel)
{
    TempDir dir;
    std::string db = MakeDatabase(dir.path(), std::string(kPriceHeader) + "1,n,AB-1,u,1,1\n",
                                  std::string(kPriceHeader) +
                                      "1,old,\"AB-1 \",u1,1,1.25\n"
                                      "2,older,\"AB-1\t\r\n\v\f\",u2,2,2.5\n"  // same model once trimmed: replaces row 1
                                      "3,c,ab-1,u,3,3\n"                      // case counts
                                      "4,d,AB -1,u,4,4\n"                     // inner space counts
                                      "5,e,\" AB-1\",u,5,5\n"                 // leading space stays
                                      "6,f,AB-1　,u,6,6\n",                   // a full-width space is no white space here
                                  std::string(kDatedTexts));
    Loaded load(db);
    ASSERT_TRUE(load.complete) << load.sink.Error();
    // Five keys: AB-1, ab-1, AB -1, " AB-1" and the one ending in a full-width space. Rows 1 and 2
    // share AB-1 once trimmed.
    EXPECT_EQ(load.History().size(), 5u);
    // Row 2's values win, and the stored model is the trimmed "AB-1" rather than the raw text of
    // either row.
    EXPECT_EQ(load.Previous("AB-1"), Rec(2, "older", "AB-1", "u2", 2, 2.5f));
    // The replacing row takes over the first row's position in History() instead of being
    // appended.
    EXPECT_EQ(load.History()[0].strModel, "AB-1");  // where its first row was
    for (const char* model : {"ab-1", "AB -1", " AB-1", "AB-1　"}) {
        SCOPED_TRACE(model);
        // The key is looked up under its G form, just as the loader stores it.
        EXPECT_TRUE(load.Previous(G(model)));
    }
}

// The names cover characters outside the basic GBK range, full-width Latin letters, Greek and
// Cyrillic, leading and inner white space, and a backslash. They check that the stored bytes
// round-trip exactly.
TEST(PriceDatabase, TextsArriveAsGbkBytes)
{
    // 一 (U+4E00) can not be stored compressed; € and 𠀀 exist only in GB18030's extensions.
    const char* names[] = {"球阀", "一二三", "价格€", "𠀀字", "ＡＢＣ", "  lead", "in\tner", "ΑΩЁЯ", "a\\b"};
    std::string csv = kPriceHeader;
    for (std::size_t i = 0; i < std::size(names); ++i)
        csv += std::to_string(i) + ",\"" + names[i] + "\",M" + std::to_string(i) + ",个,1,1\n";
    TempDir dir;
    Loaded load(MakeDatabase(dir.path(), csv, csv, std::string(kDatedTexts)));
    ASSERT_TRUE(load.complete) << load.sink.Error();
    ASSERT_EQ(load.Prices().size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(load.Prices()[i].strName, G(names[i]));
        // Converting the stored bytes back must give the original UTF-8. This shows the
        // GB18030-only characters are not lost.
        EXPECT_EQ(codepage::GbkToUtf8(load.Prices()[i].strName), names[i]);
        EXPECT_EQ(load.Prices()[i].strUnit, "\xB8\xF6");  // 个 in GBK
    }
}

// The same CSV fills both price tables. Each row pairs a 32-bit extreme for seq with the opposite
// extreme for qty. For example, row 0 has seq 2147483647, qty -2147483648 and price 0.1.
TEST(PriceDatabase, NumbersKeepEveryBit)
{
    // Prices whose shortest text needs nine digits, the extremes of the float range, -0 and
    // subnormals; whole numbers at the ends of the 32-bit range.
    const char* prices[] = {"0.1", "128.5", "16777217", "0.3", "99999.99", "1234567.89", "3.40282347e38",
                            "1.17549435e-38", "1e-45", "-0", "-17.0000019"};
    std::string csv = kPriceHeader;
    for (std::size_t i = 0; i < std::size(prices); ++i)
        csv += std::string(i % 2 ? "-2147483648" : "2147483647") + ",n,m" + std::to_string(i) + ",u,"
            + (i % 2 ? "2147483647" : "-2147483648") + "," + prices[i] + "\n";
    TempDir dir;
    Loaded load(MakeDatabase(dir.path(), csv, csv, std::string(kDatedTexts)));
    ASSERT_TRUE(load.complete) << load.sink.Error();
    ASSERT_EQ(load.Prices().size(), std::size(prices));
    for (std::size_t i = 0; i < std::size(prices); ++i) {
        SCOPED_TRACE(prices[i]);
        const PriceRecord& rec = load.Prices()[i];
        // The loaded price must be exactly the float strtof gives for the same text. This covers
        // subnormals and -0.
        EXPECT_EQ(Bits(rec.fPrice), Bits(std::strtof(prices[i], nullptr)));
        // Both tables hold the same rows, so each model m<i> must be found in the history with the
        // identical price bits.
        ASSERT_TRUE(load.Previous(rec.strModel));
        EXPECT_EQ(Bits(load.Previous(rec.strModel)->fPrice), Bits(rec.fPrice));
        EXPECT_EQ(rec.nSeq, i % 2 ? INT32_MIN : INT32_MAX);
        EXPECT_EQ(rec.nPackQty, i % 2 ? INT32_MAX : INT32_MIN);
    }
}

// Tables with only a header still produce all three sink calls. The containers are empty and the
// count is 0.
TEST(PriceDatabase, EmptyTablesHandOverEmptyContainers)
{
    TempDir dir;
    Loaded load(MakeDatabase(dir.path(), kPriceHeader, std::string(kPriceHeader), std::string(kDatedTexts)));
    ASSERT_TRUE(load.complete) << load.sink.Error();
    EXPECT_EQ(load.sink.Calls(), (std::vector<std::string>{"current", "texts", "history"}));
    EXPECT_TRUE(load.Prices().empty());
    EXPECT_EQ(load.catalogue.m_nPriceCount, 0);
    EXPECT_TRUE(load.History().empty());
}

// The load stops at the first missing table. With tText missing, only "current" precedes "failed".
// With tHisPrice missing, "texts" is handed over first.
TEST(PriceDatabase, MissingTableEndsTheLoadAtItsStatement)
{
    struct Case {
        bool history;
        bool texts;
        std::vector<std::string> calls;
        const char* message;
    };
    const Case cases[] = {
        {true, false, {"current", "failed"}, "导入数据库出错：SELECT * FROM tText,找不到表 tText"},
        {false, true, {"current", "texts", "failed"}, "导入数据库出错：SELECT * FROM tHisPrice,找不到表 tHisPrice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        std::string prices = std::string(kPriceHeader) + "1,n,m,u,1,1\n2,n,m2,u,1,2\n";
        std::string db = MakeDatabase(dir.path(), prices, c.history ? std::optional<std::string>(prices) : std::nullopt,
                                      c.texts ? std::optional<std::string>(std::string(kTextHeader) + "4,1,d\n")
                                              : std::nullopt);
        PriceCatalogue cat;
        // This history entry is seeded before the load. It must survive because a failed load
        // never reaches the history hand-over.
        cat.m_mapHistory = {PriceRecord{0, "", "kept", "", 0, 0.0f}};  // what an earlier load left
        RecordingSink sink(cat);
        PriceDatabase pdb;
        ASSERT_TRUE(pdb.Open(db));
        EXPECT_FALSE(pdb.LoadCatalogue(sink));
        pdb.Close();
        EXPECT_EQ(sink.Calls(), c.calls);
        EXPECT_EQ(sink.Error(), c.message);
        // The current prices are complete and counted; the previous prices were never read.
        EXPECT_EQ(cat.m_nPriceCount, 2);
        EXPECT_EQ(cat.m_vecPrices.size(), 2u);
        EXPECT_EQ(cat.m_mapHistory.size(), 1u);
        EXPECT_TRUE(cat.m_mapHistory.Find("kept"));
    }
}

TEST(PriceDatabase, ReloadKeepsDisplayTextsTheNewDatabaseDoesNotGive)
{
    TempDir dir;
    std::string first = MakeDatabase(dir.path(), std::string(kPriceHeader) + "1,a,A,u,1,1\n",
                                     std::string(kPriceHeader) + "1,a,A,u,1,0.5\n",
                                     std::string(kTextHeader) + "1,1,one\n1,2,two\n4,1,2026-01-01\n", "first.mdb");
    std::string second = MakeDatabase(dir.path(), std::string(kPriceHeader) + "2,b,B,u,1,2\n",
                                      std::string(kPriceHeader), std::string(kTextHeader) + "1,1,uno\n4,1,2026-02-01\n", "second.mdb");
    PriceCatalogue cat;
    RecordingSink sink(cat);
    for (const std::string& path : {first, second}) {
        PriceDatabase db;
        ASSERT_TRUE(db.Open(path));
        ASSERT_TRUE(db.LoadCatalogue(sink)) << sink.Error();
        db.Close();
    }
    EXPECT_EQ(cat.m_strAbout[0], "uno");
    EXPECT_EQ(cat.m_strAbout[1], "two");
    EXPECT_EQ(cat.m_strPriceDate, "2026-02-01");
    ASSERT_EQ(cat.m_vecPrices.size(), 1u);
    EXPECT_EQ(cat.m_vecPrices[0].strModel, "B");
    // The second history is empty but does exist. It still replaces the previous map, whereas a
    // missing text line leaves the old one in place.
    EXPECT_TRUE(cat.m_mapHistory.empty());  // the second database's empty previous list replaces the first's
}

// Each non-database path is tried with both isolation modes, and every attempt must make Open
// return false.
TEST(PriceDatabase, OpenRefusesWhatIsNoDatabase)
{
    TempDir dir;
    std::string real = MakeDatabase(dir.path(), std::string(kPriceHeader) + "1,n,m,u,1,1\n");
    std::string bytes;
    {
        std::ifstream in(real, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::create_directory(dir.File("folder.mdb"));
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing", dir.File("none.mdb")},
        {"a directory", dir.File("folder.mdb")},
        {"empty", testsupport::WriteTextFile(dir.path(), "empty.mdb", "")},
        {"text", testsupport::WriteTextFile(dir.path(), "text.mdb", "seq,name\n1,x\n")},
        {"the first 100 bytes", testsupport::WriteTextFile(dir.path(), "head.mdb", bytes.substr(0, 100))},
        {"an unknown version", testsupport::WriteTextFile(dir.path(), "ver.mdb",
                                                          bytes.substr(0, 0x14) + "\x7F" + bytes.substr(0x15))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both modes are checked, since the child-process reader and the in-process reader each do
        // their own validation of the file.
        for (auto isolation : {PriceDatabase::Isolation::ChildProcess, PriceDatabase::Isolation::InProcess}) {
            PriceDatabase db(isolation);
            EXPECT_FALSE(db.Open(c.path));
        }
    }
}

// Closing twice must not fail. After Close, LoadCatalogue reports "not opened" and the statement
// for tNewPrice without touching the sink further.
TEST(PriceDatabase, CloseTwiceAndLoadWithoutOpen)
{
    TempDir dir;
    std::string path = MakeDatabase(dir.path(), std::string(kPriceHeader) + "1,n,m,u,1,1\n");
    PriceDatabase db;
    ASSERT_TRUE(db.Open(path));
    db.Close();
    db.Close();
    PriceCatalogue cat;
    RecordingSink sink(cat);
    EXPECT_FALSE(db.LoadCatalogue(sink));
    EXPECT_EQ(sink.Calls(), (std::vector<std::string>{"failed"}));
    EXPECT_EQ(sink.Error(), "导入数据库出错：SELECT * FROM tNewPrice,数据库没有打开");
    // Open, then close without loading: the database opens and loads again afterwards.
    ASSERT_TRUE(db.Open(path));
    db.Close();
    ASSERT_TRUE(db.Open(path));
    PriceCatalogue again;
    RecordingSink sink2(again);
    // The database was made with prices only. The load reads one current price, then fails at the
    // missing tText.
    EXPECT_FALSE(db.LoadCatalogue(sink2));  // the database has no tText
    EXPECT_EQ(sink2.Calls(), (std::vector<std::string>{"current", "failed"}));
    EXPECT_EQ(again.m_vecPrices.size(), 1u);
    db.Close();
}

TEST(PriceDatabase, ChildProcessAndInProcessReadTheSame)
{
    std::string csv = kPriceHeader;
    // The 3000 rows mix NULLs in a fixed pattern: seq when i%7==0, unit when i%3==0 and price when
    // i%11==0. Every fifth model ends in two spaces. i*7919%1000 scatters repeated names.
    for (int i = 0; i < 3000; ++i)
        csv += (i % 7 ? std::to_string(i) : "") + ",\"产品 " + std::to_string(i * 7919 % 1000) + " 号\","
            + "M-" + std::to_string(i) + (i % 5 ? "" : "  ") + "," + (i % 3 ? "个" : "") + "," + std::to_string(i % 50)
            + "," + (i % 11 ? std::to_string(i) + ".3" : "") + "\n";
    TempDir dir;
    std::string db = MakeDatabase(dir.path(), csv, csv,
                                  std::string(kTextHeader) + "1,1,关于\n2,3,联系\n3,10,说明\n4,1,2026-12-01\n5,1,400\n");
    Loaded child(db, PriceDatabase::Isolation::ChildProcess);
    Loaded here(db, PriceDatabase::Isolation::InProcess);
    ASSERT_TRUE(child.complete) << child.sink.Error();
    ASSERT_TRUE(here.complete) << here.sink.Error();
    // Both modes must give identical records, histories, text lines, date and telephone calls for
    // the same file.
    EXPECT_EQ(child.Prices(), here.Prices());
    EXPECT_EQ(child.History(), here.History());
    EXPECT_EQ(child.catalogue.m_strAbout, here.catalogue.m_strAbout);
    EXPECT_EQ(child.catalogue.m_strContact, here.catalogue.m_strContact);
    EXPECT_EQ(child.catalogue.m_strManual, here.catalogue.m_strManual);
    EXPECT_EQ(child.catalogue.m_strPriceDate, here.catalogue.m_strPriceDate);
    EXPECT_EQ(child.sink.Phones(), here.sink.Phones());
    EXPECT_EQ(child.Prices().size(), 3000u);
}

// The reader reads tHisPrice at the same time as tNewPrice, in a process of its own; a NULL in
// the first previous prices still takes what the last current price left in the row buffer.
TEST(PriceDatabase, PreviousPricesReadAtTheSameTimeKeepTheRowBufferRule)
{
    struct Case {
        const char* what;
        std::string current;
        std::string previous;
    } cases[] = {
        {"no current prices", "", ",,A,,,\n,b,,,2,\n"},
        {"the last current price carries NULLs itself", "1,a,A,u,1,1.5\n2,,B,,,\n", ",,,,,\n,,C,,,9\n"},
        {"the model of the first previous price is NULL", "1,a,A,u,1,1.5\n", "7,b,,u,3,2\n8,c,D,,,\n"},
        {"no NULL in the first previous price", "1,a,A,u,1,1.5\n", "7,b,B,v,3,2\n,,C,,,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // kPriceHeader is concatenated directly with each case's rows. An empty current string
        // leaves tNewPrice with just its header.
        std::string db = MakeDatabase(dir.path(), kPriceHeader + c.current, kPriceHeader + c.previous,
                                      std::string(kTextHeader) + "4,1,d\n");
        Loaded child(db, PriceDatabase::Isolation::ChildProcess);
        Loaded here(db, PriceDatabase::Isolation::InProcess);
        ASSERT_TRUE(child.complete) << child.sink.Error();
        ASSERT_TRUE(here.complete) << here.sink.Error();
        EXPECT_EQ(child.sink.Calls(), (std::vector<std::string>{"current", "texts", "history"}));
        EXPECT_EQ(child.Prices(), here.Prices());
        EXPECT_EQ(child.History(), here.History());
        // Each case only checks that both modes agree and that the history is not empty. The exact
        // carried values are not spelled out.
        EXPECT_FALSE(child.History().empty());
    }
}

// A table of more than 512 pages (its page list then lives on pages of its own), compared field
// by field with what libmdb gives through its own row API.
TEST(PriceDatabase, LargeTableMatchesLibmdbFieldByField)
{
    std::string csv = kPriceHeader;
    // Each row's name and model are long and unique, which pushes the table past 512 pages. A unit
    // of i%4==0 is written empty and so arrives as NULL, starting with row 0.
    for (int i = 0; i < 45000; ++i)
        csv += std::to_string(i) + ",\"不锈钢球阀 Q41F-16P 第" + std::to_string(i) + "号\",DN" + std::to_string(i) + "-"
            + std::to_string(i * 31 % 977) + "," + (i % 4 ? "个" : "") + "," + std::to_string(i % 120) + ","
            + std::to_string(i % 1000) + "." + std::to_string(i % 97) + "\n";
    TempDir dir;
    std::string db = MakeDatabase(dir.path(), csv, std::string(kPriceHeader), std::string(kDatedTexts));
    // Guards the premise: unless the file exceeds 512 pages of 4096 bytes, the table's page list
    // would not need pages of its own.
    ASSERT_GT(std::filesystem::file_size(db), 512u * 4096u);
    Loaded load(db);
    ASSERT_TRUE(load.complete) << load.sink.Error();
    testsupport::MdbTableDump dump = testsupport::ReadMdbTable(db, "tNewPrice");
    ASSERT_EQ(load.Prices().size(), dump.rows.size());
    ASSERT_EQ(dump.rows.size(), 45000u);
    // Declared outside the loop so it carries each field across rows, the way the loader does. Row
    // 0's NULL unit is compared with PriceRecord's default value.
    PriceRecord expected;
    for (std::size_t i = 0; i < dump.rows.size(); ++i) {
        const auto& row = dump.rows[i];
        // Applies the NULL-keeps-previous rule to libmdb's raw fields, so both readers must agree
        // on every carried value.
        if (!row[0].isNull) expected.nSeq = row[0].AsLong();
        if (!row[1].isNull) expected.strName = G(row[1].text);
        if (!row[2].isNull) expected.strModel = G(row[2].text);
        if (!row[3].isNull) expected.strUnit = G(row[3].text);
        if (!row[4].isNull) expected.nPackQty = row[4].AsLong();
        if (!row[5].isNull) expected.fPrice = row[5].AsSingle();
        ASSERT_EQ(load.Prices()[i], expected) << "row " << i;
    }
}
