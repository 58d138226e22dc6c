#include "catalogue/PriceCatalogue.h"

#include "catalogue/CatalogueSnapshot.h"

#include <gtest/gtest.h>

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

namespace {

PriceRecord Rec(std::int32_t seq, std::string model, float price)
{
    return {seq, "name", std::move(model), "unit", 1, price};
}

}  // namespace

// A load's successive snapshots: each replaces one part and shares the rest, and the snapshot a
// reader holds never changes under it.
TEST(CatalogueSnapshot, SuccessorsReplaceOnePartAndLeaveTheirPredecessorAsItWas)
{
    PriceCatalogue loaded;
    loaded.m_vecPrices = {Rec(1, "A", 1.0f), Rec(2, "B", 2.0f)};
    loaded.m_nPriceCount = 2;
    loaded.m_mapHistory = {Rec(9, "A", 1.5f)};
    loaded.m_strPriceDate = "2020-01-01";
    loaded.m_strAbout = {"a1", "a2", "a3", "a4", "a5"};
    const CatalogueSnapshotPtr first = CatalogueSnapshot::FromCatalogue(loaded);

    // A read of the current prices that failed part-way: its rows, the old count.
    const CatalogueSnapshotPtr partial = first->WithCurrentPrices({Rec(3, "C", 3.0f)}, false);
    EXPECT_EQ(partial->Prices().Records(), std::vector<PriceRecord>{Rec(3, "C", 3.0f)});
    EXPECT_EQ(partial->PriceCount(), 2);
    const CatalogueSnapshotPtr prices = first->WithCurrentPrices({Rec(3, "C", 3.0f)}, true);
    EXPECT_EQ(prices->PriceCount(), 1);
    EXPECT_EQ(&prices->History(), &first->History());  // shared, not copied

    // Texts: the lines and the date a database gives replace, the others stay.
    const std::vector<DisplayTextRow> rows = {{TEXT_ABOUT, 2, "new2"}, {TEXT_PRICE_DATE, 1, "2030-01-01"},
                                              {TEXT_CONTACT_PHONE, 1, "phone"}, {TEXT_ABOUT, 2, "newer2"}};
    const CatalogueSnapshotPtr texts = prices->WithDisplayTexts(rows);
    EXPECT_EQ(texts->PriceDate(), "2030-01-01");
    EXPECT_EQ(std::vector<std::string>(texts->TextLines(TEXT_ABOUT).begin(), texts->TextLines(TEXT_ABOUT).end()),
              (std::vector<std::string>{"a1", "newer2", "a3", "a4", "a5"}));
    EXPECT_EQ(texts->SharedPrices(), prices->SharedPrices());

    const CatalogueSnapshotPtr history = texts->WithPreviousPrices({});
    EXPECT_TRUE(history->History().empty());
    EXPECT_EQ(history->PriceDate(), "2030-01-01");
    EXPECT_EQ(history->WithPriceDate("d")->PriceDate(), "d");

    // What the first snapshot held, it still holds.
    EXPECT_EQ(first->Prices().Records(), loaded.m_vecPrices);
    EXPECT_EQ(first->PriceCount(), 2);
    EXPECT_EQ(first->History().size(), 1u);
    EXPECT_EQ(first->PriceDate(), "2020-01-01");
    EXPECT_EQ(first->TextLines(TEXT_ABOUT)[1], "a2");
    EXPECT_EQ(CatalogueSnapshot::Empty()->Prices().size(), 0u);
}

TEST(CatalogueSnapshot, PriceAdjustmentListIsBuiltOncePerSnapshot)
{
    PriceCatalogue loaded;
    loaded.m_vecPrices = {Rec(1, "A", 1.0f), Rec(2, "B", 2.0f)};
    loaded.m_mapHistory = {Rec(9, "A", 1.0f)};
    const CatalogueSnapshotPtr snapshot = CatalogueSnapshot::FromCatalogue(loaded);
    const auto& changes = snapshot->PriceChanges();
    EXPECT_EQ(snapshot->PriceChanges(), changes);
    ASSERT_EQ(changes->size(), 1u);
    EXPECT_EQ(changes->Current(0).strModel, "B");
    // Another previous list, another adjustment list; the first one stays as it was.
    const auto again = snapshot->WithPreviousPrices({})->PriceChanges();
    EXPECT_EQ(again->size(), 2u);
    EXPECT_EQ(changes->size(), 1u);
}
