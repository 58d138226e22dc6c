// Money of a quote: list prices as the list shows them, rates, unit prices rounded half up,
// amounts within the limit, and amounts in words as financial documents write them.
#include "quote/AmountInWords.h"
#include "quote/Money.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace quote;

TEST(QuoteMoney, UnitPriceIsListPriceTimesRateRoundedHalfUp)
{
    struct Case {
        const char* listPrice;
        const char* rate;
        const char* unitPrice;
    } cases[] = {
        {"5552.55", "100", "5552.55"},
        {"5552.55", "0", "0.00"},
        {"0.01", "50", "0.01"},      // half a cent goes up
        {"0.01", "49.99", "0.00"},   // just below half a cent goes down
        {"0.03", "50", "0.02"},      // 1.5 cents
        {"10.05", "50", "5.03"},     // 502.5 cents
        {"99.99", "85", "84.99"},    // 8499.15 cents
        {"128.50", "87.5", "112.44"},  // 11243.75 cents
        {"128.50", "87.55", "112.50"},  // 11250.175 cents
        {"1.00", "0.01", "0.00"},
        {"10000000000.00", "100", "10000000000.00"},
        {"10000000000.00", "33.33", "3333000000.00"},
    };
    for (const Case& c : cases) {
        const std::optional<Cents> list = ParseCents(c.listPrice);
        const std::optional<Rate> rate = ParseRate(c.rate);
        ASSERT_TRUE(list && rate) << c.listPrice << " " << c.rate;
        EXPECT_EQ(FormatCents(UnitPriceCents(*list, *rate)), c.unitPrice) << c.listPrice << " × " << c.rate << "%";
    }
}

TEST(QuoteMoney, RatesAndAmountsAreReadExactlyOrRefused)
{
    struct Case {
        const char* text;
        std::optional<Rate> rate;
    } rates[] = {
        {"100", 10000}, {"100.00", 10000}, {"0", 0}, {"85", 8500}, {"87.5", 8750}, {"87.55", 8755},
        {"007", 700}, {"100.01", std::nullopt}, {"101", std::nullopt}, {"-1", std::nullopt},
        {"87.555", std::nullopt}, {"85.", std::nullopt}, {".5", std::nullopt}, {"", std::nullopt},
        {"8 5", std::nullopt}, {"85%", std::nullopt}, {"1e2", std::nullopt}, {"+85", std::nullopt},
    };
    for (const Case& c : rates)
        EXPECT_EQ(ParseRate(c.text), c.rate) << '"' << c.text << '"';

    EXPECT_EQ(ParseCents("51.1"), 5110);
    EXPECT_EQ(ParseCents("10000000000.00"), kMaxCents);
    EXPECT_EQ(ParseCents("10000000000.01"), std::nullopt);
    EXPECT_EQ(ParseCents("-1.00"), std::nullopt);
    EXPECT_EQ(ParseCents("1.005"), std::nullopt);
    for (Rate r : {0, 1, 10, 8500, 8750, 8755, 10000})
        EXPECT_EQ(ParseRate(FormatRate(r)), r) << FormatRate(r);

    struct Quantity {
        const char* text;
        std::optional<std::int64_t> quantity;
    } quantities[] = {
        {"1", 1}, {"007", 7}, {"999999999", kMaxQuantity}, {"1000000000", std::nullopt}, {"0", std::nullopt},
        {"", std::nullopt}, {"1.0", std::nullopt}, {"+3", std::nullopt}, {"-3", std::nullopt}, {"1e3", std::nullopt},
        {"3 ", std::nullopt},
    };
    for (const Quantity& c : quantities)
        EXPECT_EQ(ParseQuantity(c.text), c.quantity) << '"' << c.text << '"';
}

TEST(QuoteMoney, ListPriceIsTheTwoDecimalTextTheListShows)
{
    struct Case {
        float price;
        std::optional<Cents> cents;
    } cases[] = {
        {51.1f, 5110},        // the float is 51.099998…, the list shows 51.10
        {0.125f, 12},         // exactly half a cent: printf rounds to even, and so does the list
        {1234567.8f, 123456775},  // the float nearest shows 1234567.75
        {0.0f, 0},
        {-0.0f, 0},
        {-0.001f, 0},         // shows "-0.00"
        {-5.0f, std::nullopt},
        {1e11f, std::nullopt},  // above 10^10 yuan
        {FLT_MAX, std::nullopt},
        {NAN, std::nullopt},
        {INFINITY, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListPriceCents(c.price), c.cents) << c.price;
}

TEST(QuoteMoney, AmountsStayExactUpToTheLimitAndAreRefusedBeyond)
{
    EXPECT_EQ(AmountCents(555255, 3), 1665765);
    EXPECT_EQ(AmountCents(kMaxCents, 1), kMaxCents);
    EXPECT_EQ(AmountCents(1, kMaxCents), kMaxCents);
    EXPECT_EQ(AmountCents(0, kMaxQuantity), 0);
    EXPECT_EQ(AmountCents(100000001, 10000), std::nullopt);  // 10^10 yuan and 100 more
    EXPECT_EQ(AmountCents(kMaxCents, kMaxQuantity), std::nullopt);  // would wrap round in 64 bits unchecked
    // Every cent of the largest amount survives the way to text and back.
    EXPECT_EQ(FormatCents(999999999999), "9999999999.99");
    EXPECT_EQ(ParseCents(FormatCents(999999999999)), 999999999999);
}

TEST(QuoteMoney, AmountInWordsFollowsFinancialDocuments)
{
    struct Case {
        const char* amount;
        const char* words;
    } cases[] = {
        {"5552.55", "伍仟伍佰伍拾贰元伍角伍分"},
        {"100.00", "壹佰元整"},
        {"1005.00", "壹仟零伍元整"},
        {"100000.01", "壹拾万元零壹分"},
        {"0.50", "伍角"},
        {"10.00", "壹拾元整"},
        {"0.00", "零元整"},
        {"0.05", "伍分"},
        {"0.55", "伍角伍分"},
        {"10.50", "壹拾元伍角"},
        {"1680.32", "壹仟陆佰捌拾元叁角贰分"},  // a zero in the yuan place before jiao: not read
        {"1001.01", "壹仟零壹元零壹分"},
        {"100005.00", "壹拾万零伍元整"},
        {"107000.53", "壹拾万柒仟元伍角叁分"},  // zeros that end the 万 group are not read
        {"100010000.00", "壹亿零壹万元整"},
        {"100000001.00", "壹亿零壹元整"},        // a run of zeros across the 万 group: one 零
        {"120003400.00", "壹亿贰仟万叁仟肆佰元整"},
        {"120000340.00", "壹亿贰仟万零叁佰肆拾元整"},
        {"1000000.00", "壹佰万元整"},
        {"10000000000.00", "壹佰亿元整"},
        {"9999999999.99", "玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AmountInWords(*ParseCents(c.amount)), c.words) << c.amount;
    EXPECT_EQ(AmountInWords(-1), "");
    EXPECT_EQ(AmountInWords(kMaxCents + 1), "");
}

// Tax of one line, both ways, at the rates in use (0, 6, 9, 13 %), around half cents and at the
// largest amount a quote holds.
TEST(QuoteMoney, TaxIsSplitPerLineRoundedHalfUpAndAlwaysAddsUp)
{
    constexpr TaxMode In = TaxMode::Included, Ex = TaxMode::Excluded;
    struct Case {
        Cents amount;
        TaxMode mode;
        Rate rate;
        TaxSplit split;  // net, tax, gross
    } cases[] = {
        {11300, In, 1300, {10000, 1300, 11300}},
        {10900, In, 900, {10000, 900, 10900}},
        {10600, In, 600, {10000, 600, 10600}},
        {100, In, 1300, {88, 12, 100}},    // 88.496 cents of net
        {5, In, 1300, {4, 1, 5}},          // 4.425
        {1, In, 600, {1, 0, 1}},           // 0.943: a cent too small to carry tax
        {0, In, 1300, {0, 0, 0}},
        {50, Ex, 1300, {50, 7, 57}},       // 6.5 cents of tax goes up
        {25, Ex, 600, {25, 2, 27}},        // 1.5
        {50, Ex, 900, {50, 5, 55}},        // 4.5
        {150, Ex, 900, {150, 14, 164}},    // 13.5
        {1, Ex, 1300, {1, 0, 1}},          // 0.13
        {3, Ex, 1300, {3, 0, 3}},          // 0.39
        {4, Ex, 1300, {4, 1, 5}},          // 0.52
        {100000, Ex, 1300, {100000, 13000, 113000}},
        {12345, In, 0, {12345, 0, 12345}},
        {12345, Ex, 0, {12345, 0, 12345}},
        {12345, TaxMode::None, 1300, {12345, 0, 12345}},
        {kMaxCents, In, 1300, {884955752212, 115044247788, kMaxCents}},
        {kMaxCents, In, 900, {917431192661, 82568807339, kMaxCents}},
        {999999999999, In, 600, {943396226414, 56603773585, 999999999999}},
        {884955752212, Ex, 1300, {884955752212, 115044247788, kMaxCents}},
        {917431192660, Ex, 900, {917431192660, 82568807339, 999999999999}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitTax(c.amount, c.mode, c.rate), c.split)
            << c.amount << " at " << c.rate << (c.mode == In ? " 含税" : " 不含税");

    // Every amount from 0 to 3 yuan and a spread of large ones, both modes, four rates: the parts
    // add up to the cent, the entered amount is kept whole on its side, and the rounded part is
    // within half a cent of the exact one.
    std::vector<Cents> amounts;
    for (Cents a = 0; a <= 300; ++a)
        amounts.push_back(a);
    for (Cents a = 1; a < kMaxCents / 2; a = a * 7 + 3)
        amounts.push_back(a);
    for (const TaxMode mode : {In, Ex}) {
        for (const Rate rate : {0, 600, 900, 1300}) {
            for (const Cents a : amounts) {
                const TaxSplit s = SplitTax(a, mode, rate);
                ASSERT_EQ(s.net + s.tax, s.gross) << a << " " << rate;
                ASSERT_GE(s.tax, 0);
                if (mode == In) {
                    ASSERT_EQ(s.gross, a);
                    // |net − a / (1 + rate)| ≤ ½ cent, with no division
                    ASSERT_LE(2 * std::abs(s.net * (kFullRate + rate) - a * kFullRate), kFullRate + rate) << a;
                } else {
                    ASSERT_EQ(s.net, a);
                    ASSERT_LE(2 * std::abs(s.tax * kFullRate - a * rate), kFullRate) << a;
                }
            }
        }
    }
}
