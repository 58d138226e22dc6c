#include "query/CatalogueQueries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "catalogue/PriceChangeList.h"
#include "platform/CodePage.h"
#include "query/ModelSearch.h"
#include "query/ResultColumns.h"

namespace {

std::string G(const char* utf8) { return codepage::Utf8ToGbk(utf8); }

PriceRecord Rec(std::int32_t seq, std::string model, float price = 1.0f)
{
    return {seq, G("断路器"), std::move(model), G("台"), 10, price};
}

std::vector<std::int32_t> Seqs(const PriceTable& table, const RowIndices& rows)
{
    std::vector<std::int32_t> out;
    for (std::uint32_t row : rows)
        out.push_back(table[row].nSeq);
    return out;
}

float NextUp(float f) { return std::nextafter(f, std::numeric_limits<float>::infinity()); }

// The rule searched by, one model at a time: fold both, find at a character boundary.
RowIndices SearchEachModel(const std::vector<PriceRecord>& prices, std::string_view text)
{
    const std::string needle = codepage::FoldLower(text);
    RowIndices rows;
    for (std::size_t i = 0; i < prices.size(); ++i)
        if (codepage::Contains(codepage::FoldLower(prices[i].strModel), needle))
            rows.push_back(static_cast<std::uint32_t>(i));
    return rows;
}

}  // namespace

TEST(CatalogueQueries, SearchFoldsCaseAndMatchesOnlyAtCharacterBoundaries)
{
    const PriceTable table({
        Rec(1, "NXB-63 C16"),
        Rec(2, "nxb-63 c32"),
        Rec(3, G("ＮＸＢ－１２５")),   // full-width capitals
        Rec(4, "DZ47" + G("型") + "NXB"), // match after a double-byte character
        Rec(5, "NX B"),
        Rec(6, "\x81" "A" "xyz"),        // a GBK character whose trail byte is 'A'
        Rec(7, "CJX2 "),                 // (trailing blank never survives a load, but may be typed)
        Rec(8, "a*b"),
        Rec(9, "Q\x81"),                 // a lead byte cut off by the end of its model ...
        Rec(10, "Rq"),                   // ... does not pair with the next model's first byte
        Rec(11, ""),
        Rec(12, "K" + G("型") + "8\x81" "0\x81" "0"),  // "8", a four-byte character
    });
    struct Case { std::string text; std::vector<std::int32_t> seqs; } cases[] = {
        {"nxb", {1, 2, 4}},
        {"NXB", {1, 2, 4}},
        {"b-63 c", {1, 2}},
        {G("ｎｘｂ"), {3}},        // small full-width letters find the capitals
        {G("ＮＸＢ"), {3}},
        {"nx b", {5}},             // a blank between two letters does not find them adjacent
        {"xb ", {}},               // a trailing blank must be in the model
        {"2 ", {7}},
        {"a", {8}},                // the 'A' inside the double-byte character of record 6 is no match
        {"ax", {}},
        {" *", {}},
        {"*b", {8}},
        {"*", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},  // the whole list, in catalogue order
        {"zzz", {}},
        {"bq", {}},                // the end of one model and the start of the next are no match
        {"\x81r", {}},
        {"r", {10}},
        {"q", {9, 10}},
        {"0", {}},                 // the digits inside a four-byte character are no characters
        {"0\x81" "0", {}},
        {"8\x81", {12}},           // a match only has to start on a boundary
        {"8", {12}},
        {"\x81" "0\x81" "0", {12}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Seqs(table, SearchRows(table, c.text)), c.seqs) << codepage::GbkToUtf8(c.text);
    EXPECT_TRUE(SearchRows(PriceTable(), "*").empty());
    EXPECT_TRUE(SearchRows(PriceTable(), "a").empty());
}

// Catalogues of random models from the bytes that matter (letters of both cases, digits, blanks,
// GBK lead and trail bytes, GB18030 four-byte parts) and searches for random pieces of them,
// against the rule applied to each model on its own.
TEST(CatalogueQueries, SearchOverAllModelsFindsWhatEachModelOnItsOwnWould)
{
    const std::string alphabet = std::string("aAbB01 -\x81\xA3\xC1\xE1\x30\xFE") + G("型号ＡＢａｂ");
    std::mt19937 rng(12);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    for (int round = 0; round < 60; ++round) {
        std::vector<PriceRecord> prices;
        const std::size_t count = 1 + pick(300);
        for (std::size_t i = 0; i < count; ++i) {
            std::string model;
            for (std::size_t len = pick(round % 3 == 0 ? 60 : 12); len > 0; --len)
                model += alphabet[pick(alphabet.size())];
            prices.push_back(Rec(static_cast<std::int32_t>(i), model));
        }
        const PriceTable table(prices);
        RowIndices rows = {7, 7, 7};  // an earlier result: only the new one stays
        for (int search = 0; search < 40; ++search) {
            const std::string& from = prices[pick(prices.size())].strModel;
            std::string text = from.substr(pick(from.size() + 1), 1 + pick(search % 4 == 0 ? 40 : 4));
            if (text.empty() || search % 7 == 0)
                text += alphabet[pick(alphabet.size())];
            const RowIndices want = SearchEachModel(prices, text);
            FindByModel(table, text, rows);
            ASSERT_EQ(rows, want) << round << ": " << text;
            // The scanner's narrower ways find the same.
            const std::string needle = codepage::FoldLower(text);
            for (auto width : {ModelScanner::Width::Sse2, ModelScanner::Width::Bytes}) {
                FindModelsWith(table.Models(), needle, ModelScanner(needle, width), rows);
                ASSERT_EQ(rows, want) << round << ": " << text << " width " << static_cast<int>(width);
            }
        }
    }
}

TEST(CatalogueQueries, SearchRowsPointIntoTheTableAndReplaceEarlierRows)
{
    const PriceTable table({Rec(7, "ABC-1", 12.5f), Rec(9, "abc-1", 3.0f), Rec(7, "ABC-1", 12.5f)});
    EXPECT_EQ(SearchRows(table, "Abc"), (RowIndices{0, 1, 2}));  // each record, also the same one twice
    EXPECT_EQ(table[0].strModel, "ABC-1");                         // the model keeps its capitals

    RowIndices rows(5, 4);
    SearchRows(table, "abc-1", rows);
    EXPECT_EQ(rows, (RowIndices{0, 1, 2}));
    SearchRows(table, "none", rows);
    EXPECT_TRUE(rows.empty());
    SearchRows(table, "*", rows);
    EXPECT_EQ(rows, (RowIndices{0, 1, 2}));
    AllRows(1, rows);
    EXPECT_EQ(rows, (RowIndices{0}));
    FindByModel(table, "", rows);  // an empty text is in every model
    EXPECT_EQ(rows, (RowIndices{0, 1, 2}));
}

TEST(CatalogueQueries, PriceChangesListChangedAndNewProductsNumberedWithoutGaps)
{
    const float p = 12.34f;
    PreviousPrices history;
    auto hist = [&](std::string model, float price) { history.Add(Rec(0, model, price)); };
    hist("SAME", p);
    hist("LASTBIT", p);
    hist("CHANGED", 10.0f);
    hist("DUP", 5.0f);
    hist("GONE", 1.0f);                 // only in the previous list: never shown
    hist("nan", std::nanf(""));
    hist("ZERO", 0.0f);
    hist("case", 2.0f);                 // keys match by exact bytes

    auto prices = std::make_shared<const PriceTable>(std::vector<PriceRecord>{
        Rec(11, "SAME", p),
        Rec(12, "LASTBIT", NextUp(p)),
        Rec(13, "NEW", 7.5f),
        Rec(14, "CHANGED", 11.0f),
        Rec(15, "DUP", 5.0f),           // same model twice: the equal one is passed over,
        Rec(16, "DUP", 6.0f),           // the other one listed
        Rec(17, "nan", std::nanf("")),  // NaN never equals, not even NaN
        Rec(18, "ZERO", -0.0f),         // -0 and 0 are the same value
        Rec(19, "CASE", 2.0f),
    });
    const PriceChangeList list(prices, history);
    struct Want { const char* model; float oldPrice; float newPrice; };
    const Want want[] = {
        {"LASTBIT", p, NextUp(p)}, {"NEW", 0.0f, 7.5f}, {"CHANGED", 10.0f, 11.0f},
        {"DUP", 5.0f, 6.0f}, {"nan", std::nanf(""), std::nanf("")}, {"CASE", 0.0f, 2.0f},
    };
    ASSERT_EQ(list.size(), std::size(want));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(want[i].model);
        const PriceChangeRecord row = list.Record(i);
        EXPECT_EQ(row.nSeq, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(row.strModel, want[i].model);
        EXPECT_EQ(row.strName, G("断路器"));
        EXPECT_EQ(std::memcmp(&row.fOldPrice, &want[i].oldPrice, sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&row.fNewPrice, &want[i].newPrice, sizeof(float)), 0);
    }
}

TEST(CatalogueQueries, PriceChangesWithoutHistoryListEverything)
{
    std::vector<PriceRecord> records = {Rec(5, "A", 1.0f), Rec(3, "B", 0.0f), Rec(5, "A", 1.0f)};
    const PriceChangeList list(std::make_shared<const PriceTable>(records), {});
    ASSERT_EQ(list.size(), 3u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list.Seq(i), static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(list.OldPrice(i), 0.0f);
        EXPECT_EQ(list.Current(i), records[i]);
    }
    EXPECT_TRUE(PriceChangeList(std::make_shared<const PriceTable>(), {Rec(1, "A")}).empty());
}

TEST(ResultColumns, CellTextsUseTheListFormats)
{
    PriceRecord rec{-7, G("名称"), G("型号"), G("只"), 0, 12.5f};
    const std::string search[] = {"", "-7", G("名称"), G("型号"), G("只"), "0", "12.50"};
    for (int sub = 0; sub < 7; ++sub)
        EXPECT_EQ(SearchCellText(rec, sub), search[sub]) << sub;
    EXPECT_EQ(SearchCellText(rec, 7), "");
    EXPECT_EQ(SearchCellText(rec, -1), "");

    const PreviousPrices history{{0, "", "x", "", 0, 1.0f}, {0, "", "m", "", 0, 7.0f}};
    const PriceChangeList changes(std::make_shared<const PriceTable>(std::vector<PriceRecord>{
                                      {1, "x", "x", "", 0, 1.0f}, {2, "n", "k", "", 0, 0.5f}, {9, "n", "m", "", 0, 1234567.0f}}),
                                  history);
    ASSERT_EQ(changes.size(), 2u);
    const std::string check[] = {"", "2", "n", "m", "7.00", "1234567.00", "+1234560.00", "+17636571.4%"};
    for (int sub = 0; sub < 8; ++sub)
        EXPECT_EQ(CheckCellText(changes, 1, sub), check[sub]) << sub;
    EXPECT_EQ(CheckCellText(changes, 1, 8), "");

    struct Case { float value; const char* text; } prices[] = {
        {0.0f, "0.00"}, {0.005f, "0.00"}, {0.375f, "0.38"}, {2.675f, "2.67"},  // the float's own value decides rounding
        {-1.5f, "-1.50"}, {1e9f, "1000000000.00"}, {std::numeric_limits<float>::max(),
        "340282346638528859811704183484516925440.00"},
    };
    for (const auto& c : prices)
        EXPECT_EQ(FormatPrice(c.value), c.text);
    EXPECT_EQ(FormatInt(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}
