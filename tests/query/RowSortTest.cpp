// Sorting the result lists by a column, and the two columns of the price-adjustment list that
// say how a price moved.
#include "query/RowSort.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "query/ResultColumns.h"

namespace {

std::string G(const char* utf8)
{
    return codepage::Utf8ToGbk(utf8);
}

const float kNan = std::numeric_limits<float>::quiet_NaN();

const PriceTable& Fixture()
{
    static const PriceTable table({
        {10, G("断路器"), "C16", G("只"), 12, 25.5f},
        {20, G("安全帽"), "b2", G("个"), 5, 10.0f},
        {30, G("调节阀"), "A1", G("台"), 12, 10.0f},
        {40, G("电缆"), "a1", G("米"), 1, -3.3f},
        {50, "DZ47", G("Ｂ1"), G("只"), 40, 9.9f},
        {60, G("重合闸"), "c16", G("台"), 5, 25.5f},
        {70, G("断路器"), "C16", G("只"), 12, 0.0f},
        {80, G("熔断器"), G("熔断器"), G("只"), 12, kNan},
    });
    return table;
}

std::vector<std::int32_t> Sorted(int subItem, bool descending, RowIndices rows = {0, 1, 2, 3, 4, 5, 6, 7})
{
    const PriceTable& table = Fixture();
    SortSearchRows(table, subItem, descending, rows);
    std::vector<std::int32_t> seqs;
    for (std::uint32_t row : rows)
        seqs.push_back(table[row].nSeq / 10);
    return seqs;
}

}  // namespace

TEST(RowSort, SortsByEachColumnWithTiesInListOrder)
{
    using Seqs = std::vector<std::int32_t>;
    const struct {
        int subItem;
        Seqs ascending, descending;
    } cases[] = {
        {1, {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
        // pinyin order: an, d z, dian, diao, duan, duan, rong, zhong
        {2, {2, 5, 4, 3, 1, 7, 8, 6}, {6, 8, 1, 7, 3, 4, 5, 2}},
        // letters folded first (Ａ = a = A), then by code point; Latin before Chinese
        {3, {3, 4, 5, 2, 1, 7, 6, 8}, {8, 6, 1, 7, 2, 5, 4, 3}},
        // ge, mi, tai, zhi
        {4, {2, 4, 3, 6, 1, 5, 7, 8}, {1, 5, 7, 8, 3, 6, 4, 2}},
        {5, {4, 2, 6, 1, 3, 7, 8, 5}, {5, 1, 3, 7, 8, 2, 6, 4}},
        // numbers as numbers, a price that is no number last
        {6, {4, 7, 5, 2, 3, 1, 6, 8}, {8, 1, 6, 2, 3, 5, 7, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sorted(c.subItem, false), c.ascending) << c.subItem;
        EXPECT_EQ(Sorted(c.subItem, true), c.descending) << c.subItem;
    }
}

TEST(RowSort, TiesKeepTheListsOwnOrderNotTheTables)
{
    EXPECT_EQ(Sorted(6, false, {5, 2, 0, 1}), (std::vector<std::int32_t>{3, 2, 6, 1}));
    EXPECT_EQ(Sorted(6, true, {5, 2, 0, 1}), (std::vector<std::int32_t>{6, 1, 3, 2}));
    EXPECT_EQ(Sorted(2, false, {6, 0}), (std::vector<std::int32_t>{7, 1}));
    // columns that hold nothing leave the list as it is
    EXPECT_EQ(Sorted(0, false, {3, 1, 2}), (std::vector<std::int32_t>{4, 2, 3}));
    EXPECT_EQ(Sorted(7, true, {3, 1, 2}), (std::vector<std::int32_t>{4, 2, 3}));
    EXPECT_EQ(Sorted(2, false, {}), std::vector<std::int32_t>{});
}

TEST(ResultColumns, HowAPriceMovedAsTheListShowsIt)
{
    const struct {
        float oldPrice, newPrice;
        const char* difference;
        const char* percent;
    } cases[] = {
        {9.5f, 10.0f, "+0.50", "+5.3%"},
        {50.0f, 51.0f, "+1.00", "+2.0%"},
        {165.0f, 15.0f, "-150.00", "-90.9%"},
        {11.0f, 10.0f, "-1.00", "-9.1%"},
        {10.0f, 20.0f, "+10.00", "+100.0%"},
        {0.0f, 9.9f, "+9.90", "新增"},
        // the difference of the two texts: 10.10 and 10.60 as floats differ by 0.4999...
        {10.1f, 10.6f, "+0.50", "+5.0%"},
        // prices that show alike differ by nothing
        {9.999f, 10.001f, "+0.00", "+0.0%"},
        {kNan, 10.0f, "", ""},
        {-2.0f, -1.0f, "+1.00", "+50.0%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codepage::GbkToUtf8(FormatPriceDifference(c.oldPrice, c.newPrice)), c.difference) << c.oldPrice;
        EXPECT_EQ(codepage::GbkToUtf8(FormatPriceChangePercent(c.oldPrice, c.newPrice)), c.percent) << c.oldPrice;
    }
    EXPECT_STREQ(kCheckColumns[6].title, "差额(元)");
    EXPECT_STREQ(kCheckColumns[7].title, "涨幅");
}
