/*
 * Tests for the previous-price list. Lookups by model compare exact bytes. A repeated model
 * replaces the earlier row in that row's place. FindEach reports every query by ascending index,
 * whatever order the queries come in. A copy stands alone once the original is gone. Equality
 * ignores row order. The helpers turn HistoryRecord results back into PriceRecord, so the expected
 * values can be written as plain rows.
 */
#include "catalogue/PreviousPrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

PriceRecord Rec(std::int32_t seq, std::string model, float price, std::string name = "name")
{
    // The fifth field is derived as seq * 10 (Rec(3, …) gives 30), so rows with different seq
    // never compare equal even when their model and price match.
    return {seq, std::move(name), std::move(model), "unit", seq * 10, price};
}

std::vector<PriceRecord> InOrder(const PreviousPrices& list)
{
    std::vector<PriceRecord> rows;
    // Walks the list in its own iteration order, which the tests compare with the order in which
    // rows were added.
    for (const HistoryRecord& rec : list)
        rows.push_back(rec.ToPriceRecord());
    return rows;
}

std::optional<PriceRecord> Found(const PreviousPrices& list, std::string_view model)
{
    const std::optional<HistoryRecord> rec = list.Find(model);
    return rec ? std::optional<PriceRecord>(rec->ToPriceRecord()) : std::nullopt;
}

}  // namespace

TEST(PreviousPrices, ModelsMatchByTheirExactBytes)
{
    const std::string withNul("N\0UL", 4);
    const std::string gbk = "\xd0\xcd\xba\xc5";  // two Chinese characters
    const PreviousPrices list{Rec(1, "AB-1", 1.0f), Rec(2, "ab-1 x", 2.0f), Rec(3, "", 3.0f), Rec(4, withNul, 4.0f),
                              Rec(5, gbk, 5.0f)};
    struct Case {
        std::string model;
        // Every record here has a seq from 1 up, which leaves 0 free to mean no match.
        std::int32_t seq;  // 0: not found
    } cases[] = {
        {"AB-1", 1}, {"ab-1", 0}, {"AB -1", 0}, {"AB-1 ", 0}, {" AB-1", 0}, {"AB-", 0}, {"ab-1 x", 2},
        {"", 3},     {withNul, 4}, {"N", 0},    {gbk, 5},     {gbk.substr(0, 2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const std::optional<HistoryRecord> rec = list.Find(c.model);
        // A case change, an extra space, a prefix, or only the bytes before the NUL or half of the
        // GBK bytes must each find nothing.
        EXPECT_EQ(rec ? rec->nSeq : 0, c.seq);
        if (rec) {
            // A hit must carry the stored bytes unchanged, including the NUL inside withNul.
            EXPECT_EQ(rec->strModel, c.model);
        }
    }
}

TEST(PreviousPrices, ALaterRowOfAModelWinsInThePlaceOfTheFirst)
{
    const PriceRecord first{1, "first", "A", "pc", 10, 1.0f};
    const PriceRecord other{2, "b", "B", "u", 1, 2.0f};
    const PriceRecord later{3, "second, with a longer name", "A", "box", 20, 1.5f};
    const PreviousPrices list{first, other, later};
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(Found(list, "A"), later);
    // later takes first's place ahead of other rather than going to the end.
    EXPECT_EQ(InOrder(list), (std::vector<PriceRecord>{later, other}));
}

// Far more rows than announced, names from empty to larger than a block of texts, looked up one
// by one and all at once in another order; a copy outlives the list it was made from.
TEST(PreviousPrices, AGrowingListKeepsEveryRowAndItsTexts)
{
    std::vector<PriceRecord> rows;
    for (std::int32_t i = 0; i < 5000; ++i)
        rows.push_back(Rec(i, "M-" + std::to_string(i), float(i) / 4, std::string(std::size_t(i % 40), 'x')));
    rows[1234].strName.assign(100000, 'y');
    std::optional<PreviousPrices> list(std::in_place);
    // Reserving room for 10 rows and then adding 5000 makes the list grow many times, including
    // past the 100000-byte name of row 1234.
    list->Reserve(10);
    for (const PriceRecord& rec : rows)
        list->Add(rec);

    ASSERT_EQ(list->size(), rows.size());
    EXPECT_EQ(InOrder(*list), rows);
    for (const PriceRecord& rec : rows)
        ASSERT_EQ(Found(*list, rec.strModel), rec);

    std::vector<PriceRecord> queries = rows;
    for (std::int32_t i = 0; i < 500; ++i)
        queries.push_back(Rec(i, "m-" + std::to_string(i), 0.0f));  // none of these
    std::shuffle(queries.begin(), queries.end(), std::mt19937(5));
    std::vector<std::size_t> visited;
    list->FindEach(queries, [&](std::size_t i, const std::optional<HistoryRecord>& rec) {
        visited.push_back(i);
        EXPECT_EQ(rec, list->Find(queries[i].strModel)) << queries[i].strModel;
        EXPECT_EQ(rec.has_value(), queries[i].strModel[0] == 'M');
    });
    EXPECT_EQ(visited.size(), queries.size());
    // The callback must arrive by ascending index even though the queries were shuffled.
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));

    const PreviousPrices copy = *list;
    EXPECT_EQ(copy, *list);
    // Destroying the original must leave the copy readable, so the copy cannot depend on the
    // original's storage.
    list.reset();
    EXPECT_EQ(InOrder(copy), rows);
    EXPECT_EQ(Found(copy, "M-1234"), rows[1234]);

    std::size_t found = 0;
    // A default-constructed list answers every query with no record.
    PreviousPrices().FindEach(queries, [&](std::size_t, const std::optional<HistoryRecord>& rec) { found += rec.has_value(); });
    EXPECT_EQ(found, 0u);
}

TEST(PreviousPrices, ListsAreEqualWithTheSameProductsInAnyOrder)
{
    struct Case {
        const char* what;
        PreviousPrices other;
        bool equal;
    } cases[] = {
        {"same order", {Rec(1, "A", 1.0f), Rec(2, "B", 2.0f)}, true},
        {"other order", {Rec(2, "B", 2.0f), Rec(1, "A", 1.0f)}, true},
        {"a price differs", {Rec(1, "A", 1.0f), Rec(2, "B", 2.5f)}, false},
        {"a name differs", {Rec(1, "A", 1.0f), Rec(2, "B", 2.0f, "other")}, false},
        {"a model differs in case", {Rec(1, "A", 1.0f), Rec(2, "b", 2.0f)}, false},
        {"one product fewer", {Rec(1, "A", 1.0f)}, false},
    };
    const PreviousPrices list{Rec(1, "A", 1.0f), Rec(2, "B", 2.0f)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list == c.other, c.equal);
        // Checking both directions shows that equality is symmetric, also when one side has a
        // product fewer.
        EXPECT_EQ(c.other == list, c.equal);
    }
}
