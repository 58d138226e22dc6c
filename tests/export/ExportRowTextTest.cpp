#include "export/ExportRowText.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <stdlib.h>

TEST(ExportRowText, PackingQuantityReadsLikeAtoi)
{
    struct Case { const char* text; std::int32_t value; } cases[] = {
        {"24", 24},          {"  24", 24},   {"\t+7", 7},      {"-3", -3},
        {"12箱", 12},        {"3.9", 3},     {"", 0},          {"abc", 0},
        {"- 5", 0},          {"0024", 24},   {"2147483647", 2147483647},
        {"2147483648", 2147483647},           {"-2147483648", -2147483647 - 1},
        {"99999999999999999999", 2147483647}, {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePackQtyText(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ParsePackQtyText(nullptr), 0);
}

TEST(ExportRowText, PriceIsTheDecimalTextNarrowedToFloat)
{
    struct Case { const char* text; float value; } cases[] = {
        {"12.30", 12.3f}, {"0.00", 0.0f}, {" 5.5", 5.5f}, {"-1.25", -1.25f}, {"7", 7.0f},
        {"1.5元", 1.5f},  {"abc", 0.0f},  {"", 0.0f},     {"1e3", 1000.0f}, {"3.40282347e38", 3.40282347e38f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePriceText(c.text), c.value) << '"' << c.text << '"';
    // 12.30 is kept as the float nearest 12.3, whose exact value is 12.300000190734863.
    EXPECT_EQ(static_cast<double>(ParsePriceText("12.30")), 12.300000190734863);
    EXPECT_TRUE(std::isinf(ParsePriceText("1e39")));
    EXPECT_TRUE(std::isinf(ParsePriceText("-1e300")));
}

// The list prints with the C library, which takes its decimal point from the locale; a user
// locale with a decimal comma must not turn 12.30 into 12. The locale is built for the test.
TEST(ExportRowText, PriceFollowsTheDecimalPointTheListPrintsWith)
{
    char tmpl[] = "/tmp/quorvel-locale-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string command = "localedef -c -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    const int built = std::system(command.c_str());
    (void)built;  // localedef complains about the source and still writes the locale
    setenv("LOCPATH", dir.c_str(), 1);
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        unsetenv("LOCPATH");
        std::system(("rm -rf " + dir).c_str());
        GTEST_SKIP() << "no de_DE locale could be built (localedef and the locales package)";
    }
    const float dotted = ParsePriceText("12.30");
    const float comma = ParsePriceText("12,30");
    const float negative = ParsePriceText("-0,05");
    PriceRecord rec{1, "n", "m", "u", 2, 45.5f};
    const PriceRecord row = ExportRowFromRecord(rec, 1);
    std::setlocale(LC_NUMERIC, saved.c_str());
    unsetenv("LOCPATH");
    std::system(("rm -rf " + dir).c_str());
    EXPECT_EQ(dotted, 12.3f);
    EXPECT_EQ(comma, 12.3f);
    EXPECT_EQ(negative, -0.05f);
    EXPECT_EQ(row.fPrice, 45.5f);
}

TEST(ExportRowText, RowIsWhatTheListShows)
{
    // 60 Chinese characters after one ASCII letter: 121 bytes, cut to 99 on a character
    // boundary (the ASCII letter and 49 characters).
    std::string chinese;
    for (int i = 0; i < 60; ++i)
        chinese += "价";
    const std::string longName = codepage::Utf8ToGbk("A" + chinese);
    ASSERT_EQ(longName.size(), 121u);

    PriceRecord rec{42, longName, "MX-1", codepage::Utf8ToGbk("个"), 24, 12.3456f};
    PriceRecord row = ExportRowFromRecord(rec, 3);
    EXPECT_EQ(row.nSeq, 3);  // the position in the list, not the stored number
    EXPECT_EQ(row.strName.size(), 99u);
    EXPECT_EQ(row.strName, longName.substr(0, 99));
    EXPECT_EQ(row.strModel, "MX-1");
    EXPECT_EQ(row.nPackQty, 24);
    EXPECT_EQ(row.fPrice, 12.35f);  // what "%.02f" shows

    struct Case { float price; float exported; } prices[] = {
        {0.0f, 0.0f}, {12.3f, 12.3f}, {0.004f, 0.0f}, {0.006f, 0.01f}, {-3.333f, -3.33f}, {1e30f, 1e30f},
    };
    for (const auto& c : prices) {
        rec.fPrice = c.price;
        // Huge prices print more digits than float keeps; the round trip still lands on them.
        EXPECT_EQ(ExportRowFromRecord(rec, 1).fPrice, c.exported) << c.price;
    }
}
