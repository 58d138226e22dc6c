#include "export/ExportRowText.h"
#include "platform/CodePage.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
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

TEST(ExportRowText, PriceIsTheDoubleNearestTheShownText)
{
    struct Case { const char* text; double value; } cases[] = {
        {"12.30", 12.3},  {"51.10", 51.1}, {"38.90", 38.9}, {"0.00", 0.0}, {" 5.5", 5.5},
        {"-1.25", -1.25}, {"7", 7.0},      {"1.5元", 1.5},  {"abc", 0.0},  {"", 0.0},
        {"1e3", 1000.0},  {"1234567.88", 1234567.88},
        {"340282346638528859811704183484516925440.00", 3.4028234663852886e38},  // the largest float
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePriceText(c.text), c.value) << '"' << c.text << '"';
    // Not the float nearest 12.3 (12.300000190734863), which a sheet shows with its extra digits.
    EXPECT_NE(ParsePriceText("12.30"), static_cast<double>(12.3f));
    // A negative price too small to show is 0, not a negative zero.
    EXPECT_FALSE(std::signbit(ParsePriceText("-0.00")));
    EXPECT_TRUE(std::isinf(ParsePriceText("inf")));  // how the list shows an infinite price
    EXPECT_EQ(ParsePriceText(nullptr), 0.0);
}

// The list prints with the C library, which takes its decimal point from the locale; a user
// locale with a decimal comma must not turn 12.30 into 12. The locale is built for the test.
TEST(ExportRowText, PriceFollowsTheDecimalPointTheListPrintsWith)
{
    char tmpl[] = "/tmp/quorvel-locale-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // localedef complains about the source and still writes the locale, so its status says
    // nothing; whether the locale can be set does (without localedef the test is skipped).
    try {
        testsupport::RunTool("/usr/bin/localedef", {"-c", "-i", "de_DE", "-f", "UTF-8", dir + "/de_DE.UTF-8"});
    } catch (const std::runtime_error&) {
    }
    setenv("LOCPATH", dir.c_str(), 1);
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        unsetenv("LOCPATH");
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no de_DE locale could be built (localedef and the locales package)";
    }
    const double dotted = ParsePriceText("12.30");
    const double comma = ParsePriceText("12,30");
    const double negative = ParsePriceText("-0,05");
    PriceRecord rec{1, "n", "m", "u", 2, 45.1f};
    const ExportRow row = ExportRowFromRecord(rec, 1);
    std::setlocale(LC_NUMERIC, saved.c_str());
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(dotted, 12.3);
    EXPECT_EQ(comma, 12.3);
    EXPECT_EQ(negative, -0.05);
    EXPECT_EQ(row.dPrice, 45.1);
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
    ExportRow row = ExportRowFromRecord(rec, 3);
    EXPECT_EQ(row.nSeq, 3);  // the position in the list, not the stored number
    EXPECT_EQ(row.strName.size(), 99u);
    EXPECT_EQ(row.strName, longName.substr(0, 99));
    EXPECT_EQ(row.strModel, "MX-1");
    EXPECT_EQ(row.nPackQty, 24);
    EXPECT_EQ(row.dPrice, 12.35);  // what "%.02f" shows

    struct Case { float price; double exported; } prices[] = {
        {0.0f, 0.0},      {12.3f, 12.3},      {51.1f, 51.1},        {0.004f, 0.0},
        {-0.004f, 0.0},   {0.006f, 0.01},     {-3.333f, -3.33},     {1234567.89f, 1234567.88},
        // Huge prices print every digit of the float, so the text is the float's own value.
        {1e30f, static_cast<double>(1e30f)},
    };
    for (const auto& c : prices) {
        rec.fPrice = c.price;
        const ExportRow exported = ExportRowFromRecord(rec, 1);
        EXPECT_EQ(exported.dPrice, c.exported) << c.price;
        if (c.exported == 0.0) {
            EXPECT_FALSE(std::signbit(exported.dPrice)) << c.price;
        }
    }
}
