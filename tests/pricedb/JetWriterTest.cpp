// The writer library used in-process, read back through libmdb's C API (the loader's reader)
// and mdbtools' command-line reader.

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pricedb/ExportCsv.h"
#include "tests/support/Fixture.h"
#include "tests/support/MdbTableReader.h"
#include "tools/pricedb/DemoCatalogue.h"
#include "tools/pricedb/JetDatabaseWriter.h"

using namespace pricedb;
using namespace testsupport;

namespace {

// Copies the float's storage into an integer, so a stored Single is compared bit for bit rather
// than by floating-point equality.
std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Writes the database into a heap buffer through POSIX open_memstream. data and size are only
// final after fclose, which is why the copy comes after it. free releases the buffer that the
// stream allocated.
std::vector<std::uint8_t> Bytes(JetDatabaseWriter& db)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    std::string error;
    EXPECT_TRUE(db.WriteTo(f, &error)) << error;
    std::fclose(f);
    std::vector<std::uint8_t> bytes(data, data + size);
    std::free(data);
    return bytes;
}

// Checks columns by position: 0 sequence number, which must not be NULL, then 1 name, 2 model, 3
// unit, 4 pack quantity and 5 price. The price is checked as raw bits.
void ExpectRowsMatch(const MdbTableDump& dump, const std::vector<ProductRow>& rows)
{
    ASSERT_EQ(dump.rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& c = dump.rows[i];
        const ProductRow& r = rows[i];
        // One combined check per row keeps a 200,000-row comparison fast and its failure readable.
        const bool same = !c[0].isNull && c[0].AsLong() == r.nSeq && c[1].text == r.strName && c[2].text == r.strModel
                          && c[3].text == r.strUnit && c[4].AsLong() == r.nPackQty && c[5].Raw32() == Bits(r.fPrice);
        if (!same) {
            ADD_FAILURE() << "row " << i + 1 << " differs: " << c[1].text << " | " << c[2].text << " | " << c[3].text
                          << " | " << c[4].AsLong() << " | " << c[5].AsSingle() << "  expected " << r.strName << " | "
                          << r.strModel << " | " << r.strUnit << " | " << r.nPackQty << " | " << r.fPrice;
            // Stops at the first differing row, reported 1-based, so one fault does not flood the
            // output with thousands of failures.
            return;
        }
    }
}

}  // namespace

TEST(JetWriter, TwoHundredThousandProductsReadBackOverManyPages)
{
    DemoOptions options;
    options.products = 200000;
    options.seed = 42;
    const DemoCatalogue cat = GenerateDemoCatalogue(options);
    TempDir dir;
    const std::string path = dir.File("big.mdb");
    std::string error;
    ASSERT_TRUE(WriteCatalogueDatabase(path, cat, options.date, &error)) << error;
    // Far more data pages than an inline usage map (512 pages) can list.
    EXPECT_GT(std::filesystem::file_size(path) / 4096, 2u * 2000u);

    // Both price tables are checked, tNewPrice against the current list and tHisPrice against the
    // previous one.
    ExpectRowsMatch(ReadMdbTable(path, "tNewPrice"), cat.current);
    ExpectRowsMatch(ReadMdbTable(path, "tHisPrice"), cat.previous);
    const ExportedTable exported = MdbExport(path, "tNewPrice");
    // One header line plus one line per product gives 200,000 + 1 = 200,001. This also shows that
    // no printed field held a line break.
    EXPECT_EQ(exported.lines, 200001u);
    ASSERT_EQ(exported.rows.size(), cat.current.size());
    // Column 2 is the model. Matching the last row shows the final page was read and kept its
    // place.
    EXPECT_EQ(exported.rows.back().at(2), cat.current.back().strModel);
}

TEST(JetWriter, RowsKeepTheirOrderAcrossPagesOfEveryFill)
{
    // Tiny rows hit the limit of rows a page may hold; huge ones fill a page each.
    TempDir dir;
    JetDatabaseWriter db;
    std::string error;
    JetTable* tiny = db.AddTable("tiny", {{"n", JetType::Long}}, &error);
    ASSERT_TRUE(tiny) << error;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(tiny->AddRow(std::array{i % 7 == 3 ? JetCell::Null() : JetCell::Int(i)}, &error)) << error;
    // 1000 rows at 255 a page need 4 pages: 3 × 255 = 765, leaving 235 for the fourth.
    EXPECT_EQ(tiny->pageCount(), 4u);  // 255 rows a page

    std::vector<JetColumn> wideColumns;
    for (int c = 0; c < 7; ++c)
        wideColumns.push_back({"t" + std::to_string(c), JetType::Text, 255});
    JetTable* wide = db.AddTable("wide", wideColumns, &error);
    ASSERT_TRUE(wide) << error;
    std::string full;
    // 255 copies of 阀 is the field's full size in characters, 765 bytes in UTF-8.
    for (int i = 0; i < 255; ++i)
        full += "阀";
    for (int i = 0; i < 3; ++i) {
        std::array<JetCell, 7> cells;
        for (auto& c : cells)
            c = JetCell::Text(full);
        const std::string marker = std::to_string(i);
        // Row i carries a short marker in column i, so each row can be told apart when read back.
        cells[static_cast<std::size_t>(i)] = JetCell::Text(marker);
        ASSERT_TRUE(wide->AddRow(cells, &error)) << error;
    }
    EXPECT_EQ(wide->pageCount(), 3u);
    // A table with no rows must still be written and found again.
    ASSERT_TRUE(db.AddTable("empty", {{"x", JetType::Text, 10}}, &error)) << error;
    ASSERT_TRUE(db.WriteFile(dir.File("t.mdb"), &error)) << error;

    const MdbTableDump t = ReadMdbTable(dir.File("t.mdb"), "tiny");
    ASSERT_EQ(t.rows.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(t.rows[i][0].isNull, i % 7 == 3) << i;
        if (i % 7 != 3) {
            ASSERT_EQ(t.rows[i][0].AsLong(), i);
        }
    }
    const MdbTableDump w = ReadMdbTable(dir.File("t.mdb"), "wide");
    ASSERT_EQ(w.rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.rows[i][i].text, std::to_string(i));
        // For i from 0 to 2 the index is always 6, a column that never holds a marker. Its text
        // must come back at its full 765-byte length.
        EXPECT_EQ(w.rows[i][6 - (i == 6)].text.size(), full.size());
    }
    EXPECT_TRUE(ReadMdbTable(dir.File("t.mdb"), "empty").rows.empty());
    // Only the three user tables are listed, in the order they were added.
    EXPECT_EQ(MdbTableNames(dir.File("t.mdb")), (std::vector<std::string>{"tiny", "wide", "empty"}));
}

TEST(JetWriter, TextsOfEveryStoredFormReadBack)
{
    // One-byte and two-byte runs in every order, and characters U+xx00 (一 U+4E00, Ā U+0100,
    // the ideographic space U+3000) that forbid the one-byte form.
    const std::vector<std::string> texts = {
        "a",          "ab",       "abc",           "a一b",         "中a中a中",   "aaaaaaaa中",      "中aaaaaaaa",
        "ĀĀĀ",        "aĀaaaaaa", "一二三abcdefg", "abc\u3000def", "éèêëç",      "€100",            "Ωμ≤≥",
        "ＤＮ５０",   "ｱｲｳ",      "tab\there",     "line\nbreak",  " lead",      "trail  ",         "\"quoted\"",
        "😀 outside", "",
    };
    TempDir dir;
    JetDatabaseWriter db;
    std::string error;
    JetTable* t = db.AddTable("t", {{"id", JetType::Long}, {"s", JetType::Text, 64}}, &error);
    ASSERT_TRUE(t) << error;
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_TRUE(t->AddRow(std::array{JetCell::Int(static_cast<std::int32_t>(i)), JetCell::Text(texts[i])}, &error))
            << error;
    ASSERT_TRUE(db.WriteFile(dir.File("t.mdb"), &error)) << error;

    const MdbTableDump dump = ReadMdbTable(dir.File("t.mdb"), "t");
    ASSERT_EQ(dump.rows.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Names the text in any failure that follows, so a broken stored form is easy to identify.
        SCOPED_TRACE(texts[i]);
        EXPECT_FALSE(dump.rows[i][1].isNull);
        // libmdb turns each half of a character beyond U+FFFF into '?' (its loss: the file holds
        // the pair).
        const std::string expected = texts[i].rfind("😀", 0) == 0 ? "?? outside" : texts[i];
        EXPECT_EQ(dump.rows[i][1].text, expected);
    }
    EXPECT_EQ(dump.rows.back()[1].raw.size(), 0u);
}

TEST(JetWriter, ValuesThatDoNotFitAreRefusedAndLeaveTheTableAsItWas)
{
    JetDatabaseWriter db;
    std::string error;
    JetTable* t = db.AddTable("t", {{"n", JetType::Long}, {"f", JetType::Single}, {"s", JetType::Text, 3},
                                    {"i", JetType::Integer}},
                              &error);
    ASSERT_TRUE(t) << error;
    struct Case {
        const char* what;
        std::vector<JetCell> cells;
        const char* column;  // named in the message
    };
    const std::vector<Case> cases = {
        {"text in a Long column", {JetCell::Text("1"), JetCell::Null(), JetCell::Null(), JetCell::Null()}, "n"},
        {"whole number in a Single column", {JetCell::Null(), JetCell::Int(1), JetCell::Null(), JetCell::Null()}, "f"},
        {"number in a Text column", {JetCell::Null(), JetCell::Null(), JetCell::Int(5), JetCell::Null()}, "s"},
        {"text too long", {JetCell::Null(), JetCell::Null(), JetCell::Text("四个字符"), JetCell::Null()}, "s"},
        {"overlong UTF-8", {JetCell::Null(), JetCell::Null(), JetCell::Text("\xC0\xAF"), JetCell::Null()}, "s"},
        {"UTF-8 surrogate", {JetCell::Null(), JetCell::Null(), JetCell::Text("\xED\xA0\x80"), JetCell::Null()}, "s"},
        {"cut-off UTF-8", {JetCell::Null(), JetCell::Null(), JetCell::Text("a\xE4\xB8"), JetCell::Null()}, "s"},
        {"NUL character", {JetCell::Null(), JetCell::Null(), JetCell::Text(std::string_view("a\0b", 3)), JetCell::Null()}, "s"},
        {"Integer out of range", {JetCell::Null(), JetCell::Null(), JetCell::Null(), JetCell::Int(40000)}, "i"},
    };
    // Each bad row must be refused, and the message must name the offending column.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        error.clear();
        EXPECT_FALSE(t->AddRow(c.cells, &error));
        EXPECT_NE(error.find(std::string("column ") + c.column), std::string::npos) << error;
    }
    // A row with one cell for a four-column table is refused as well.
    EXPECT_FALSE(t->AddRow(std::array{JetCell::Int(1)}, &error)) << "too few cells";
    EXPECT_EQ(t->rowCount(), 0u);
    // The refused rows left nothing behind: no row counted and no page started.
    EXPECT_EQ(t->pageCount(), 0u);
    // Surrogate pairs count two characters against the field size, as Access counts them.
    EXPECT_TRUE(t->AddRow(std::array{JetCell::Int(1), JetCell::Single(2.0f), JetCell::Text("😀a"), JetCell::Int(-32768)},
                          &error)) << error;
    // "😀ab" counts 2 + 1 + 1 = 4 characters against a size of 3, so it is refused. "😀a" counts 3
    // and fits.
    EXPECT_FALSE(t->AddRow(std::array{JetCell::Null(), JetCell::Null(), JetCell::Text("😀ab"), JetCell::Null()}, &error));
    // Only the row accepted above remains.
    EXPECT_EQ(t->rowCount(), 1u);
}

TEST(JetWriter, UnusableDefinitionsAreRefused)
{
    struct Case {
        const char* what;
        std::string table;
        std::vector<JetColumn> columns;
    };
    const std::vector<Case> cases = {
        {"empty table name", "", {{"a", JetType::Long}}},
        {"dot in a name", "t.x", {{"a", JetType::Long}}},
        {"bracket in a column name", "t", {{"a[1]", JetType::Long}}},
        {"leading space", " t", {{"a", JetType::Long}}},
        {"name of 65 characters", std::string(65, 'n'), {{"a", JetType::Long}}},
        {"system name", "MSysThing", {{"a", JetType::Long}}},
        {"no columns", "t", {}},
        {"same column twice", "t", {{"Price", JetType::Long}, {"PRICE", JetType::Text}}},
        {"empty column name", "t", {{"", JetType::Long}}},
        {"text field of 0", "t", {{"a", JetType::Text, 0}}},
        {"text field of 256", "t", {{"a", JetType::Text, 256}}},
        {"taken table name", "TAKEN", {{"a", JetType::Long}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JetDatabaseWriter db;
        std::string error;
        // Each case gets a fresh writer that already holds "taken", so "TAKEN" must clash with it
        // despite the different case.
        ASSERT_TRUE(db.AddTable("taken", {{"a", JetType::Long}}, &error));
        EXPECT_EQ(db.AddTable(c.table, c.columns, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST(JetWriter, SameContentGivesTheSameBytes)
{
    auto build = [](int year) {
        JetDatabaseWriter db;
        db.SetCreationDate(year, 6, 1);
        std::string error;
        JetTable* t = db.AddTable("t", {{"s", JetType::Text, 20}, {"f", JetType::Single}}, &error);
        // 600 rows, enough to span more than one page, so page layout is part of what gets
        // compared.
        for (int i = 0; i < 600; ++i) {
            const std::string model = "型号" + std::to_string(i);
            t->AddRow(std::array{JetCell::Text(model), JetCell::Single(i * 0.25f)}, &error);
        }
        return Bytes(db);
    };
    const auto a = build(2026);
    // Two builds from the same content and date must match byte for byte.
    EXPECT_EQ(a, build(2026));
    EXPECT_NE(a, build(2025));  // the creation date is in the header
    // The file length is a whole number of 4096-byte pages.
    EXPECT_EQ(a.size() % 4096, 0u);
}
