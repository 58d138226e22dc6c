#include "query/CatalogueQueries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "query/ResultColumns.h"

namespace {

std::string G(const char* utf8) { return codepage::Utf8ToGbk(utf8); }

PriceRecord Rec(std::int32_t seq, std::string model, float price = 1.0f)
{
    return {seq, G("断路器"), std::move(model), G("台"), 10, price};
}

std::vector<std::int32_t> Seqs(const std::vector<PriceRecord>& rows)
{
    std::vector<std::int32_t> out;
    for (const auto& r : rows)
        out.push_back(r.nSeq);
    return out;
}

float NextUp(float f) { return std::nextafter(f, std::numeric_limits<float>::infinity()); }

}  // namespace

TEST(CatalogueQueries, SearchFoldsCaseAndMatchesOnlyAtCharacterBoundaries)
{
    const std::vector<PriceRecord> prices = {
        Rec(1, "NXB-63 C16"),
        Rec(2, "nxb-63 c32"),
        Rec(3, G("ＮＸＢ－１２５")),   // full-width capitals
        Rec(4, "DZ47" + G("型") + "NXB"), // match after a double-byte character
        Rec(5, "NX B"),
        Rec(6, "\x81" "A" "xyz"),        // a GBK character whose trail byte is 'A'
        Rec(7, "CJX2 "),                 // (trailing blank never survives a load, but may be typed)
        Rec(8, "a*b"),
    };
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
        {"*", {1, 2, 3, 4, 5, 6, 7, 8}},  // the whole list, in catalogue order
        {"zzz", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Seqs(SearchRows(prices, c.text)), c.seqs) << codepage::GbkToUtf8(c.text);
}

TEST(CatalogueQueries, SearchCopiesWholeRecordsAndLeavesTheCatalogueAlone)
{
    std::vector<PriceRecord> prices = {Rec(7, "ABC-1", 12.5f), Rec(9, "abc-1", 3.0f)};
    const auto before = prices;
    const auto rows = SearchRows(prices, "Abc");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], prices[0]);  // model keeps its capitals; own sequence numbers stay
    EXPECT_EQ(rows[1], prices[1]);
    EXPECT_EQ(prices, before);
    EXPECT_TRUE(SearchRows({}, "*").empty());

    // Into an array that already holds rows (longer and shorter results): only the result stays.
    std::vector<PriceRecord> into(5, Rec(99, std::string(40, 'x')));
    SearchRows(prices, "abc-1", into);
    EXPECT_EQ(into, prices);
    SearchRows(prices, "*", into);
    EXPECT_EQ(into, prices);
    SearchRows(prices, "none", into);
    EXPECT_TRUE(into.empty());
    AllPrices(prices, into);
    EXPECT_EQ(into, prices);
}

// The rows of an earlier query are overwritten in place: texts of the same length, shorter and
// longer ones, short ones kept in the string and long ones on the heap, more rows and fewer.
TEST(CatalogueQueries, RowsOfAnEarlierQueryAreOverwrittenWhole)
{
    const std::vector<PriceRecord> prices = {
        {1, G("断路器"), "NXB-63 C16", G("台"), 10, 1.5f},
        {2, G("交流接触器"), std::string(30, 'm'), "", 20, -0.0f},
        {3, "", "m", G("只"), 30, std::numeric_limits<float>::quiet_NaN()},
        {4, std::string(40, 'n'), "NXB-63 C16" + G("型号") + std::string(20, 'z'), std::string(17, 'u'), 40, 4.0f},
    };
    const std::vector<std::vector<PriceRecord>> earlier = {
        {},
        {{9, G("接触器断"), "NXB-63 C32", G("只"), 1, 2.5f}},  // same lengths, other bytes
        std::vector<PriceRecord>(3, {8, std::string(40, 'x'), std::string(30, 'y'), std::string(17, 'w'), 2, 0.0f}),
        std::vector<PriceRecord>(9, {7, "", "", "", 0, 1.0f}),
        prices,
    };
    auto same = [](const std::vector<PriceRecord>& a, const std::vector<PriceRecord>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
                   return x.nSeq == y.nSeq && x.strName == y.strName && x.strModel == y.strModel
                       && x.strUnit == y.strUnit && x.nPackQty == y.nPackQty
                       && std::memcmp(&x.fPrice, &y.fPrice, sizeof x.fPrice) == 0;
               });
    };
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<PriceRecord> rows = earlier[i];
        AllPrices(prices, rows);
        EXPECT_TRUE(same(rows, prices));
        rows = earlier[i];
        SearchRows(prices, "nxb-63", rows);
        EXPECT_TRUE(same(rows, {prices[0], prices[3]}));
    }
}

TEST(CatalogueQueries, PriceChangesListChangedAndNewProductsNumberedWithoutGaps)
{
    const float p = 12.34f;
    HistoryMap history;
    auto hist = [&](std::string model, float price) { history[model] = Rec(0, model, price); };
    hist("SAME", p);
    hist("LASTBIT", p);
    hist("CHANGED", 10.0f);
    hist("DUP", 5.0f);
    hist("GONE", 1.0f);                 // only in the previous list: never shown
    hist("nan", std::nanf(""));
    hist("ZERO", 0.0f);
    hist("case", 2.0f);                 // keys match by exact bytes

    std::vector<PriceRecord> prices = {
        Rec(11, "SAME", p),
        Rec(12, "LASTBIT", NextUp(p)),
        Rec(13, "NEW", 7.5f),
        Rec(14, "CHANGED", 11.0f),
        Rec(15, "DUP", 5.0f),           // same model twice: the equal one is passed over,
        Rec(16, "DUP", 6.0f),           // the other one listed
        Rec(17, "nan", std::nanf("")),  // NaN never equals, not even NaN
        Rec(18, "ZERO", -0.0f),         // -0 and 0 are the same value
        Rec(19, "CASE", 2.0f),
    };
    const auto rows = BuildPriceChanges(prices, history);
    struct Want { const char* model; float oldPrice; float newPrice; };
    const Want want[] = {
        {"LASTBIT", p, NextUp(p)}, {"NEW", 0.0f, 7.5f}, {"CHANGED", 10.0f, 11.0f},
        {"DUP", 5.0f, 6.0f}, {"nan", std::nanf(""), std::nanf("")}, {"CASE", 0.0f, 2.0f},
    };
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(want[i].model);
        EXPECT_EQ(rows[i].nSeq, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(rows[i].strModel, want[i].model);
        EXPECT_EQ(rows[i].strName, G("断路器"));
        EXPECT_EQ(std::memcmp(&rows[i].fOldPrice, &want[i].oldPrice, sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&rows[i].fNewPrice, &want[i].newPrice, sizeof(float)), 0);
    }
}

TEST(CatalogueQueries, PriceChangesWithoutHistoryListEverything)
{
    std::vector<PriceRecord> prices = {Rec(5, "A", 1.0f), Rec(3, "B", 0.0f), Rec(5, "A", 1.0f)};
    const auto rows = BuildPriceChanges(prices, {});
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].nSeq, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(rows[i].fOldPrice, 0.0f);
        EXPECT_EQ(rows[i].fNewPrice, prices[i].fPrice);
    }
    EXPECT_TRUE(BuildPriceChanges({}, {{"A", Rec(1, "A")}}).empty());
}

TEST(ResultColumns, CellTextsUseTheListFormats)
{
    PriceRecord rec{-7, G("名称"), G("型号"), G("只"), 0, 12.5f};
    const std::string search[] = {"", "-7", G("名称"), G("型号"), G("只"), "0", "12.50"};
    for (int sub = 0; sub < 7; ++sub)
        EXPECT_EQ(SearchCellText(rec, sub), search[sub]) << sub;
    EXPECT_EQ(SearchCellText(rec, 7), "");
    EXPECT_EQ(SearchCellText(rec, -1), "");

    PriceChangeRecord change{3, "n", "m", 0.0f, 1234567.0f};
    const std::string check[] = {"", "3", "n", "m", "0.00", "1234567.00"};
    for (int sub = 0; sub < 6; ++sub)
        EXPECT_EQ(CheckCellText(change, sub), check[sub]) << sub;
    EXPECT_EQ(CheckCellText(change, 6), "");

    struct Case { float value; const char* text; } prices[] = {
        {0.0f, "0.00"}, {0.005f, "0.00"}, {0.375f, "0.38"}, {2.675f, "2.67"},  // the float's own value decides rounding
        {-1.5f, "-1.50"}, {1e9f, "1000000000.00"}, {std::numeric_limits<float>::max(),
        "340282346638528859811704183484516925440.00"},
    };
    for (const auto& c : prices)
        EXPECT_EQ(FormatPrice(c.value), c.text);
    EXPECT_EQ(FormatInt(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}
