#include "catalogue/PriceCatalogue.h"

#include <gtest/gtest.h>

TEST(PriceCatalogue, HistoryKeysMatchByExactBytes)
{
    PriceCatalogue cat;
    HistoryRecord rec{1, "n", "AB-1", "u", 2, 3.5f};
    cat.m_mapHistory[rec.strModel] = rec;
    rec.fPrice = 4.0f;
    cat.m_mapHistory[rec.strModel] = rec;  // a later row replaces the earlier one
    EXPECT_EQ(cat.m_mapHistory.size(), 1u);
    EXPECT_EQ(cat.m_mapHistory.at("AB-1").fPrice, 4.0f);
    EXPECT_FALSE(cat.m_mapHistory.contains("ab-1"));
    EXPECT_FALSE(cat.m_mapHistory.contains("AB -1"));
}

TEST(PriceCatalogue, TextArraysHaveFixedSizesByKind)
{
    PriceCatalogue cat;
    EXPECT_EQ(cat.TextLines(TEXT_ABOUT).size(), 5u);
    EXPECT_EQ(cat.TextLines(TEXT_CONTACT).size(), 20u);
    EXPECT_EQ(cat.TextLines(TEXT_MANUAL).size(), 10u);
    EXPECT_TRUE(cat.TextLines(TEXT_PRICE_DATE).empty());
    EXPECT_TRUE(cat.TextLines(0).empty());
}

TEST(PriceCatalogue, JoinStopsAtTheFirstEmptyLineAfterTheFirst)
{
    struct Case { std::vector<std::string> lines; std::string text; } cases[] = {
        {{"a", "b", "", "d", "e"}, "a\nb"},
        {{"", "x", "", "", ""}, "\nx"},
        {{"", "", "z"}, ""},
        {{"a", "b", "c"}, "a\nb\nc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinDisplayText(c.lines), c.text);
}
