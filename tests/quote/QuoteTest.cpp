// The quote's lines: adding, raising, editing and removing them, the totals after each edit, the
// limit of 10^10 yuan, and how a quote meets a newer price list.
#include "quote/Quote.h"
#include "quote/QuoteFile.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quote;

namespace {

PriceRecord Record(const char* name, const char* model, float price)
{
    PriceRecord r;
    r.strName = codepage::Utf8ToGbk(name);
    r.strModel = codepage::Utf8ToGbk(model);
    r.strUnit = codepage::Utf8ToGbk("个");
    r.fPrice = price;
    return r;
}

QuoteProduct Product(const char* model, Cents listPrice)
{
    return {"球阀", model, "个", listPrice};
}

}  // namespace

TEST(Quote, AddingAModelAgainRaisesItsQuantityAndTotalsFollowEveryEdit)
{
    Quote q;
    std::string error;
    ASSERT_EQ(q.Add(Product("Q41F-16P DN50", 12850), 2, std::nullopt, error), 0u);
    ASSERT_EQ(q.Add(Product("Z41H-16C DN100", 99999), 1, 8500, error), 1u);
    // Again, with other texts: the line keeps its own product and rate.
    ASSERT_EQ(q.Add(Product("Q41F-16P DN50", 1), 3, 5000, error), 0u);
    ASSERT_EQ(q.Size(), 2u);
    EXPECT_EQ(q.Lines()[0].nQuantity, 5);
    EXPECT_EQ(q.Lines()[0].product.listPrice, 12850);
    EXPECT_EQ(q.LineRate(0), kFullRate);
    EXPECT_EQ(q.UnitPrice(1), 84999);  // 849.9915 yuan
    EXPECT_EQ(q.Totals().nQuantity, 6);
    EXPECT_EQ(q.Totals().amount, 5 * 12850 + 84999);

    ASSERT_TRUE(q.SetRate(9000, error));  // lines without a rate of their own follow
    EXPECT_EQ(q.UnitPrice(0), 11565);
    EXPECT_EQ(q.UnitPrice(1), 84999);
    ASSERT_TRUE(q.SetLineRate(1, std::nullopt, error));
    EXPECT_EQ(q.UnitPrice(1), 89999);  // 899.991 yuan
    ASSERT_TRUE(q.SetQuantity(1, 10, error));
    EXPECT_EQ(q.Totals().amount, 5 * 11565 + 10 * 89999);
    EXPECT_EQ(q.Totals().nQuantity, 15);

    q.Remove({0, 0, 7});
    ASSERT_EQ(q.Size(), 1u);
    EXPECT_EQ(q.Lines()[0].product.strModel, "Z41H-16C DN100");
    EXPECT_EQ(q.Totals().amount, 10 * 89999);

    // Several rows at once: a model already quoted, and one that comes twice, are raised.
    const auto lines = q.AddEach({Product("Z41H-16C DN100", 1), Product("J41H DN25", 3000), Product("J41H DN25", 1)}, error);
    ASSERT_TRUE(lines) << error;
    EXPECT_EQ(*lines, (std::vector<std::size_t>{0, 1, 1}));
    EXPECT_EQ(q.Lines()[0].nQuantity, 11);
    EXPECT_EQ(q.Lines()[1].nQuantity, 2);
    EXPECT_EQ(q.Lines()[1].product.listPrice, 3000);
}

TEST(Quote, EditsThatCannotStandAreRefusedAndChangeNothing)
{
    Quote q;
    std::string error;
    ASSERT_TRUE(q.Add(Product("A", 100'000'000'00), 50, std::nullopt, error));  // 5 × 10^9 yuan
    ASSERT_TRUE(q.Add(Product("B", 100), 1, std::nullopt, error));
    const Quote before = q;
    struct Case {
        const char* what;
        std::function<bool(Quote&, std::string&)> edit;
    } cases[] = {
        {"quantity 0", [](Quote& x, std::string& e) { return x.SetQuantity(1, 0, e); }},
        {"quantity above the most", [](Quote& x, std::string& e) { return x.SetQuantity(1, kMaxQuantity + 1, e); }},
        {"a total above 10^10 yuan", [](Quote& x, std::string& e) { return x.SetQuantity(0, 101, e); }},
        {"raised above 10^10 yuan", [](Quote& x, std::string& e) { return x.Add(Product("A", 1), 51, std::nullopt, e).has_value(); }},
        {"a new line above 10^10 yuan", [](Quote& x, std::string& e) { return x.Add(Product("C", 100'000'000'00), 51, std::nullopt, e).has_value(); }},
        {"quantity added to 0", [](Quote& x, std::string& e) { return x.Add(Product("C", 1), 0, std::nullopt, e).has_value(); }},
        {"several rows above 10^10 yuan",
         [](Quote& x, std::string& e) { return x.AddEach({Product("B", 100), Product("D", 600'000'000'000)}, e).has_value(); }},
        {"a rate above 100", [](Quote& x, std::string& e) { return x.SetLineRate(1, 10001, e); }},
        {"a negative quote rate", [](Quote& x, std::string& e) { return x.SetRate(-1, e); }},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(c.edit(q, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(q, before) << c.what;
    }
    // Exactly at the limit is fine.
    ASSERT_TRUE(q.SetQuantity(0, 99, error)) << error;
    ASSERT_TRUE(q.SetQuantity(1, 100'000'000, error)) << error;
    EXPECT_EQ(q.Totals().amount, kMaxCents);
}

TEST(Quote, ANewerListMarksChangedAndGoneLinesAndRepricesOnlyWhenAsked)
{
    const PriceTable old({Record("球阀", "Q41F-16P DN50", 128.5f), Record("闸阀", "Z41H-16C DN100", 999.99f),
                          Record("截止阀", "J41H-16C DN25", 51.1f)});
    Quote q;
    std::string error;
    for (std::size_t r = 0; r < old.size(); ++r)
        ASSERT_TRUE(q.Add(*ProductFromRecord(old[r], error), 2, std::nullopt, error)) << error;
    EXPECT_EQ(q.Lines()[2].product.listPrice, 5110);
    EXPECT_EQ(q.Lines()[1].product.strName, "闸阀");

    // The first row of a model counts, as a search lists it first.
    const PriceTable newer({Record("球阀", "Q41F-16P DN50", 130.0f), Record("球阀", "Q41F-16P DN50", 1.0f),
                            Record("截止阀", "J41H-16C DN25", 51.1f)});
    const Quote before = q;
    const std::vector<LineCheck> checks = q.Compare(newer);
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0].kind, LineCheck::Kind::PriceChanged);
    EXPECT_EQ(checks[0].newListPrice, 13000);
    EXPECT_EQ(checks[1].kind, LineCheck::Kind::Gone);
    EXPECT_EQ(checks[2].kind, LineCheck::Kind::Same);
    EXPECT_EQ(q, before);  // looking changes nothing

    EXPECT_EQ(q.Reprice(newer, error), 1u);
    EXPECT_EQ(q.Lines()[0].product.listPrice, 13000);
    EXPECT_EQ(q.Lines()[1], before.Lines()[1]);  // gone, kept as it was
    EXPECT_EQ(q.Totals().amount, 2 * (13000 + 99999 + 5110));

    // A re-price that would break the limit is refused whole.
    ASSERT_TRUE(q.SetQuantity(0, 7'000'000, error));
    const Quote big = q;
    const PriceTable dear({Record("球阀", "Q41F-16P DN50", 2000.0f), Record("截止阀", "J41H-16C DN25", 60.0f)});
    EXPECT_EQ(q.Reprice(dear, error), std::nullopt);
    EXPECT_EQ(error, kAmountTooLarge);
    EXPECT_EQ(q, big);
}

TEST(Quote, APriceTheListCannotQuoteIsRefusedWithTheModel)
{
    std::string error;
    EXPECT_FALSE(ProductFromRecord(Record("球阀", "Q41F", -1.0f), error));
    EXPECT_NE(error.find("Q41F"), std::string::npos);
    EXPECT_FALSE(ProductFromRecord(Record("球阀", "Q41F", 2e10f), error));
}

// A model whose bytes are no GB18030 text (a lone lead byte, a bad trail byte) reads as text
// with '?' in it, which gives other bytes back; the line still finds its own row, reload after
// reload and through the quote file, and never the row of another model that reads the same.
TEST(Quote, AModelWithBytesThatDoNotDecodeIsComparedByItsOwnBytes)
{
    PriceRecord lone = Record("球阀", "Q41F", 128.5f);
    lone.strModel += '\xff';
    PriceRecord badTrail = Record("闸阀", "Z41H", 99.0f);
    badTrail.strModel += "\x81\x20";
    const PriceTable prices({lone, badTrail, Record("截止阀", "Q41F?", 51.1f)});
    Quote q;
    std::string error;
    ASSERT_TRUE(q.Add(*ProductFromRecord(prices[0], error), 1, std::nullopt, error)) << error;
    ASSERT_TRUE(q.Add(*ProductFromRecord(prices[1], error), 1, std::nullopt, error)) << error;
    EXPECT_EQ(q.Lines()[0].product.strModel, "Q41F?");
    EXPECT_EQ(ModelBytes(q.Lines()[0].product), lone.strModel);

    const PriceTable reloaded({Record("截止阀", "Q41F?", 51.1f), lone, badTrail});
    const std::vector<LineCheck> checks = q.Compare(reloaded);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].kind, LineCheck::Kind::Same);
    EXPECT_EQ(checks[1].kind, LineCheck::Kind::Same);

    // The row that only reads the same is not the quoted model.
    EXPECT_EQ(q.Compare(PriceTable({Record("截止阀", "Q41F?", 51.1f), badTrail}))[0].kind, LineCheck::Kind::Gone);

    // Through the quote file the bytes come back; a model that decodes is written as text only.
    Quote saved;
    ASSERT_TRUE(QuoteFromJson(QuoteToJson(q), saved, error)) << error;
    EXPECT_EQ(saved, q);
    EXPECT_EQ(saved.Compare(reloaded)[0].kind, LineCheck::Kind::Same);
    Quote plain;
    ASSERT_TRUE(plain.Add(*ProductFromRecord(reloaded[0], error), 1, std::nullopt, error)) << error;
    EXPECT_FALSE(QuoteToJson(plain).contains("modelBytes"));
}

// A quote's tax totals are the sums of its lines' splits, so 不含税金额 + 税额 = 价税合计 holds to
// the cent for any lines, in both modes and at each rate; tax on top that would take 价税合计
// beyond the limit is refused.
TEST(Quote, TaxTotalsAreSumsOfTheLinesAndAlwaysAddUp)
{
    std::string error;
    // Three lines of 0.50 at 13 % before tax: 0.065 each, 0.07 per line, 0.21 in all, where tax
    // of the sum would have been 0.20.
    Quote small;
    for (const char* model : {"A", "B", "C"})
        ASSERT_TRUE(small.Add(Product(model, 50), 1, std::nullopt, error));
    ASSERT_TRUE(small.SetTax(TaxMode::Excluded, 1300, error));
    const QuoteTotals t = small.Totals();
    EXPECT_EQ(t.amount, 150);
    EXPECT_EQ(t.net, 150);
    EXPECT_EQ(t.tax, 21);
    EXPECT_EQ(t.gross, 171);

    // Many lines of awkward prices, quantities and rates.
    Quote many;
    std::uint64_t seed = 20261214;
    auto next = [&seed](std::uint64_t bound) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::int64_t>((seed >> 33) % bound);
    };
    for (int i = 0; i < 2000; ++i) {
        const std::string model = "M" + std::to_string(i);
        ASSERT_TRUE(many.Add({"阀", model, "个", next(1'000'000) + 1}, next(500) + 1,
                             next(3) == 0 ? std::nullopt : std::optional<Rate>(static_cast<Rate>(next(10001))), error))
            << error;
    }
    for (const TaxMode mode : {TaxMode::Included, TaxMode::Excluded}) {
        for (const Rate rate : {0, 600, 900, 1300}) {
            ASSERT_TRUE(many.SetTax(mode, rate, error)) << error;
            const QuoteTotals totals = many.Totals();
            Cents net = 0, tax = 0, gross = 0;
            for (std::size_t i = 0; i < many.Size(); ++i) {
                const TaxSplit s = many.Tax(i);
                EXPECT_EQ(s.net + s.tax, s.gross);
                net += s.net;
                tax += s.tax;
                gross += s.gross;
            }
            EXPECT_EQ(totals.net, net);
            EXPECT_EQ(totals.tax, tax);
            EXPECT_EQ(totals.gross, gross);
            EXPECT_EQ(totals.net + totals.tax, totals.gross) << rate;
            EXPECT_EQ(mode == TaxMode::Included ? totals.gross : totals.net, totals.amount);
            EXPECT_EQ(many.HasTax(), rate > 0);
        }
    }

    // Large totals: 价税合计 may reach the limit but not pass it.
    Quote large;
    ASSERT_TRUE(large.Add(Product("L", 884955752212), 1, std::nullopt, error));
    ASSERT_TRUE(large.SetTax(TaxMode::Excluded, 1300, error)) << error;
    EXPECT_EQ(large.Totals().gross, kMaxCents);
    EXPECT_FALSE(large.SetQuantity(0, 2, error));
    ASSERT_TRUE(large.SetTax(TaxMode::Included, 1300, error));
    ASSERT_TRUE(large.Add(Product("M", 115044247788), 1, std::nullopt, error));
    EXPECT_EQ(large.Totals().gross, kMaxCents);
    const Quote before = large;
    EXPECT_FALSE(large.SetTax(TaxMode::Excluded, 600, error));
    EXPECT_EQ(error, kAmountTooLarge);
    EXPECT_FALSE(large.SetTax(TaxMode::Included, 10001, error));
    EXPECT_EQ(large, before);
}
