// Price tables whose columns have other types than the usual Long Integer, Text and Single,
// written in-process by the price-database writer.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/catalogue/LoadHelpers.h"
#include "tools/pricedb/JetDatabaseWriter.h"

using namespace loadtest;
using pricedb::AccessDate;
using pricedb::JetCell;
using pricedb::JetColumn;
using pricedb::JetType;
using testsupport::TempDir;

namespace {

struct TableSpec {
    std::string name;
    std::vector<JetColumn> columns;
    std::vector<std::vector<JetCell>> rows;  // texts point at literals
};

std::string WriteDatabase(const TempDir& dir, const std::vector<TableSpec>& tables, const char* name = "price.mdb")
{
    pricedb::JetDatabaseWriter db;
    std::string error;
    for (const TableSpec& spec : tables) {
        pricedb::JetTable* table = db.AddTable(spec.name, spec.columns, &error);
        if (!table)
            throw std::runtime_error(error);
        for (const auto& row : spec.rows)
            if (!table->AddRow(row, &error))
                throw std::runtime_error(error);
    }
    std::string path = dir.File(name);
    if (!db.WriteFile(path, &error))
        throw std::runtime_error(error);
    return path;
}

std::vector<JetColumn> PriceColumns(JetType seq = JetType::Long, JetType name = JetType::Text,
                                    JetType unit = JetType::Text, JetType qty = JetType::Long,
                                    JetType price = JetType::Single)
{
    return {{"seq", seq}, {"name", name}, {"model", JetType::Text}, {"unit", unit}, {"qty", qty}, {"price", price}};
}

TableSpec UsualPrices(const char* table = "tNewPrice")
{
    return {table, PriceColumns(), {{JetCell::Int(1), JetCell::Text("n"), JetCell::Text("M"), JetCell::Text("u"), JetCell::Int(1), JetCell::Single(1.0f)}}};
}

TableSpec UsualTexts()
{
    return {"tText", {{"kind", JetType::Long}, {"line", JetType::Long}, {"text", JetType::Text}},
            {{JetCell::Int(4), JetCell::Int(1), JetCell::Text("2026-12-01")}}};
}

std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

TEST(PriceDatabaseSchema, OtherNumericTypesAreConvertedToTheNearest)
{
    TempDir dir;
    TableSpec prices{"tNewPrice", PriceColumns(JetType::Integer, JetType::Memo, JetType::DateTime, JetType::Double, JetType::Double),
                     {
                         {JetCell::Int(-5), JetCell::Null(), JetCell::Text("A"), JetCell::Double(AccessDate(2026, 12, 1)), JetCell::Double(2.5), JetCell::Double(0.1)},
                         {JetCell::Int(7), JetCell::Null(), JetCell::Text("B"), JetCell::Double(AccessDate(1999, 1, 31) + 0.75), JetCell::Double(3.5), JetCell::Double(1e10)},
                         {JetCell::Int(8), JetCell::Null(), JetCell::Text("C"), JetCell::Null(), JetCell::Double(-2.5), JetCell::Double(-0.0)},
                         {JetCell::Int(9), JetCell::Null(), JetCell::Text("D"), JetCell::Null(), JetCell::Double(-2147483648.4), JetCell::Double(16777217.0)},
                     }};
    // A previous list whose price is a whole number and whose model is a number.
    TableSpec history{"tHisPrice",
                      {{"seq", JetType::Single}, {"name", JetType::Double}, {"model", JetType::Long}, {"unit", JetType::Single}, {"qty", JetType::Integer}, {"price", JetType::Long}},
                      {{JetCell::Single(2.5f), JetCell::Double(0.1), JetCell::Int(12345), JetCell::Single(128.5f), JetCell::Int(-3), JetCell::Int(123)}}};
    Loaded load(WriteDatabase(dir, {prices, UsualTexts(), history}));
    ASSERT_TRUE(load.complete) << load.sink.Error();
    ASSERT_EQ(load.Prices().size(), 4u);
    struct Expected { std::int32_t seq; const char* unit; std::int32_t qty; float price; };
    const Expected expected[] = {
        {-5, "2026-12-01", 2, 0.1f},        // ties go to the even neighbour, as Access converts
        {7, "1999-01-31 18:00:00", 4, 1e10f},
        {8, "1999-01-31 18:00:00", -2, -0.0f},  // a NULL date keeps the one before
        {9, "1999-01-31 18:00:00", INT32_MIN, 16777216.0f},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const PriceRecord& rec = load.Prices()[i];
        EXPECT_EQ(rec.nSeq, expected[i].seq);
        EXPECT_EQ(rec.strName, "");  // a NULL Memo in every row: nothing to keep but the start value
        EXPECT_EQ(rec.strUnit, expected[i].unit);
        EXPECT_EQ(rec.nPackQty, expected[i].qty);
        EXPECT_EQ(Bits(rec.fPrice), Bits(expected[i].price));
    }
    ASSERT_EQ(load.History().size(), 1u);
    ASSERT_TRUE(load.Previous("12345"));
    const PriceRecord old = *load.Previous("12345");
    EXPECT_EQ(old.nSeq, 2);
    EXPECT_EQ(old.strName, "0.1");
    EXPECT_EQ(old.strUnit, "128.5");
    EXPECT_EQ(old.nPackQty, -3);
    EXPECT_EQ(old.fPrice, 123.0f);
}

TEST(PriceDatabaseSchema, ColumnsAreTakenByPositionNotByName)
{
    TempDir dir;
    TableSpec prices{"TNEWPRICE",  // table names match without regard to case
                     {{"price", JetType::Long}, {"unit", JetType::Text}, {"name", JetType::Text}, {"x", JetType::Text},
                      {"y", JetType::Long}, {"z", JetType::Single}, {"extra", JetType::Text}, {"more", JetType::Double}},
                     {{JetCell::Int(3), JetCell::Text("阀"), JetCell::Text("M-1"), JetCell::Text("个"), JetCell::Int(6),
                       JetCell::Single(9.5f), JetCell::Text("ignored"), JetCell::Double(1.0)}}};
    Loaded load(WriteDatabase(dir, {prices, UsualTexts(), UsualPrices("tHisPrice")}));
    ASSERT_TRUE(load.complete) << load.sink.Error();
    ASSERT_EQ(load.Prices().size(), 1u);
    EXPECT_EQ(load.Prices()[0], (PriceRecord{3, G("阀"), "M-1", G("个"), 6, 9.5f}));
}

TEST(PriceDatabaseSchema, ValuesThatCanNotBeReadEndTheLoadWithAClearMessage)
{
    auto rowsOf = [](std::vector<std::vector<JetCell>> rows) { return rows; };
    struct Case {
        const char* what;
        std::vector<TableSpec> tables;
        std::vector<std::string> calls;
        std::string message;
        std::size_t prices;  // current prices the owner holds afterwards
    };
    const Case cases[] = {
        {"text where a number belongs",
         {{"tNewPrice", PriceColumns(JetType::Long, JetType::Text, JetType::Text, JetType::Text),
           rowsOf({{JetCell::Int(1), JetCell::Text("n"), JetCell::Text("M1"), JetCell::Text("u"), JetCell::Text("12"), JetCell::Single(1)}})}},
         {"failed"},
         "导入数据库出错：SELECT * FROM tNewPrice,表 tNewPrice 第 5 列“qty”是文本类型，这里需要数字", 0},
        {"text as a kind of display text",
         {UsualPrices(), {"tText", {{"kind", JetType::Text}, {"line", JetType::Long}, {"text", JetType::Text}}, {}}},
         {"current", "failed"},
         "导入数据库出错：SELECT * FROM tText,表 tText 第 1 列“kind”是文本类型，这里需要数字", 1},
        {"binary data where a text belongs",
         {{"tNewPrice", PriceColumns(JetType::Long, JetType::Binary), {}}},
         {"failed"},
         "导入数据库出错：SELECT * FROM tNewPrice,表 tNewPrice 第 2 列“name”是二进制类型，不能作为文本读取", 0},
        {"too few columns",
         {{"tNewPrice", {{"seq", JetType::Long}, {"name", JetType::Text}, {"model", JetType::Text}, {"unit", JetType::Text}, {"qty", JetType::Long}}, {}}},
         {"failed"},
         "导入数据库出错：SELECT * FROM tNewPrice,表 tNewPrice 只有 5 列，至少需要 6 列", 0},
        {"a whole number out of range in the third row",
         {{"tNewPrice", PriceColumns(JetType::Long, JetType::Text, JetType::Text, JetType::Double),
           rowsOf({{JetCell::Int(1), JetCell::Text("n"), JetCell::Text("M1"), JetCell::Text("u"), JetCell::Double(1), JetCell::Single(1)},
                   {JetCell::Int(2), JetCell::Text("n"), JetCell::Text("M2"), JetCell::Text("u"), JetCell::Double(2), JetCell::Single(1)},
                   {JetCell::Int(3), JetCell::Text("n"), JetCell::Text("M3"), JetCell::Text("u"), JetCell::Double(3e9), JetCell::Single(1)}})}},
         {"current(partial)", "failed"},
         "导入数据库出错：SELECT * FROM tNewPrice,表 tNewPrice 第 3 行第 5 列“qty”的值 3000000000 超出 32 位整数范围", 2},
        {"a price beyond single precision",
         {UsualPrices(), UsualTexts(),
          {"tHisPrice", PriceColumns(JetType::Long, JetType::Text, JetType::Text, JetType::Long, JetType::Double),
           rowsOf({{JetCell::Int(1), JetCell::Text("n"), JetCell::Text("M1"), JetCell::Text("u"), JetCell::Int(1), JetCell::Double(1)},
                   {JetCell::Int(2), JetCell::Text("n"), JetCell::Text("M2"), JetCell::Text("u"), JetCell::Int(1), JetCell::Double(1e300)}})}},
         {"current", "texts", "history(partial)", "failed"},
         "导入数据库出错：SELECT * FROM tHisPrice,表 tHisPrice 第 2 行第 6 列“price”的值 1e+300 超出单精度数范围", 1},
        {"no current prices at all",
         {UsualTexts(), UsualPrices("tHisPrice")},
         {"failed"},
         "导入数据库出错：SELECT * FROM tNewPrice,找不到表 tNewPrice", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Loaded load(WriteDatabase(dir, c.tables));
        ASSERT_TRUE(load.opened);
        EXPECT_FALSE(load.complete);
        EXPECT_EQ(load.sink.Calls(), c.calls);
        EXPECT_EQ(load.sink.Error(), c.message);
        EXPECT_EQ(load.Prices().size(), c.prices);
        if (c.calls.front() == "current(partial)") {
            EXPECT_EQ(load.catalogue.m_nPriceCount, 0);  // the count follows complete reads only
        }
        if (c.calls.size() > 2) {
            EXPECT_EQ(load.History().size(), 1u);  // the rows read before the bad one
        }
    }
}

// A Memo column whose value is kept in the row. The writer stores Memo values only as NULL, so the
// test writes a Text value and turns it into an in-row Memo value of the same length in place.
TEST(PriceDatabaseSchema, MemoTextKeptInTheRowIsRead)
{
    TempDir dir;
    const char* placeholder = "ABCDEFGHIJKLMNOPQRSTUV";  // stored compressed: FF FE and 22 bytes
    const char* datePlaceholder = "VUTSRQPONMLKJIHGFEDCBA";  // the price date's row, a memo too
    std::string path = WriteDatabase(dir, {UsualPrices(), {"tText", {{"kind", JetType::Long}, {"line", JetType::Long}, {"memotext", JetType::Text}},
                                                          {{JetCell::Int(1), JetCell::Int(1), JetCell::Text(placeholder)},
                                                           {JetCell::Int(4), JetCell::Int(1), JetCell::Text(datePlaceholder)}}},
                                           UsualPrices("tHisPrice")});
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The value: length 12 with the in-row flag, two zero words, then compressed text.
    // Once the column is a memo column every value of it is read as one, the date's too.
    for (const auto& [held, text] : {std::pair{placeholder, "Memo text "}, std::pair{datePlaceholder, "2026-12-01"}}) {
        std::string stored = std::string("\xFF\xFE") + held;
        std::string memo("\x0C\x00\x00\x80", 4);
        memo += std::string(8, '\0') + "\xFF\xFE" + text;  // 12 bytes of text, e.g. with a trailing space
        ASSERT_EQ(memo.size(), stored.size());
        std::size_t at = bytes.find(stored);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, stored.size(), memo);
    }
    // The column's type in tText's definition page, found by the column's name: the third of the
    // 25-byte column entries that start at byte 63 of a page of a table without indexes.
    const std::string name("m\0e\0m\0o\0t\0e\0x\0t\0", 16);
    std::size_t page = bytes.find(name) / 4096 * 4096;
    ASSERT_EQ(bytes[page], '\x02');
    std::size_t type = page + 63 + 2 * 25;
    ASSERT_EQ(bytes[type], '\x0A');
    bytes[type] = '\x0C';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    Loaded load(path);
    ASSERT_TRUE(load.complete) << load.sink.Error();
    EXPECT_EQ(load.catalogue.m_strAbout[0], "Memo text");
    EXPECT_EQ(load.catalogue.m_strPriceDate, "2026-12-01");
}
