/*
 * Adapts the price table to row lists. Each query fills the caller's RowIndices and reuses its
 * storage, and each returning form wraps that.
 */
#include "query/CatalogueQueries.h"

#include <numeric>

#include "platform/CodePage.h"
#include "query/ModelSearch.h"

void AllRows(std::size_t count, RowIndices& rows)
{
    rows.resize(count);
    // Example: a count of 3 gives rows 0, 1, 2; a count of 0 leaves rows empty.
    std::iota(rows.begin(), rows.end(), std::uint32_t{0});
}

RowIndices AllRows(std::size_t count)
{
    RowIndices rows;
    AllRows(count, rows);
    return rows;
}

void FindByModel(const PriceTable& prices, std::string_view text, RowIndices& rows)
{
    // Only the text is folded here; the models arrive already folded from prices.Models().
    FindModels(prices.Models(), codepage::FoldLower(text), rows);
}

void SearchRows(const PriceTable& prices, std::string_view text, RowIndices& rows)
{
    if (IsSearchAllText(text))
        AllRows(prices.size(), rows);
    else
        FindByModel(prices, text, rows);
}

RowIndices SearchRows(const PriceTable& prices, std::string_view text)
{
    RowIndices rows;
    SearchRows(prices, text, rows);
    return rows;
}
