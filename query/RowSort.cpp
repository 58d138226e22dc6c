#include "query/RowSort.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/LargeBlocks.h"
#include "query/ResultColumns.h"
#include "query/RowFilterIndex.h"

namespace {

// Every column sorts by one unsigned key per row: a text by its place in pinyin order, a number
// by its bits rearranged so that they order as the numbers do (NaN after everything).
using Key = std::uint64_t;

Key NumberKey(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<Key>::max();
    if (value == 0)
        value = 0;  // -0 and +0 are the same number
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & (Key{1} << 63)) != 0 ? ~bits : bits | (Key{1} << 63);
}

struct Item {
    Key key;
    std::uint32_t row;
};

// One stable counting pass over byte `shift / 8` of the keys, from items into sorted.
void RadixPass(const LargeVector<Item>& items, LargeVector<Item>& sorted, unsigned shift)
{
    std::array<std::size_t, 257> start{};
    for (const Item& item : items)
        ++start[((item.key >> shift) & 0xFF) + 1];
    for (std::size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    for (const Item& item : items)
        sorted[start[(item.key >> shift) & 0xFF]++] = item;
}

// Sorts rows by key(row), smallest first or, descending, largest first; a least-significant-
// byte-first radix sort, stable by its nature, so that equal keys keep the list's order either
// way. Bytes that every key has alike take no pass.
template <class KeyOf>
void SortByKey(RowIndices& rows, bool descending, KeyOf key)
{
    LargeVector<Item> items, sorted(rows.size());
    items.reserve(rows.size());
    for (std::uint32_t row : rows)
        items.push_back({descending ? ~key(row) : key(row), row});
    Key differing = 0;  // the bits in which some key differs from the first
    for (const Item& item : items)
        differing |= item.key ^ items.front().key;
    for (unsigned shift = 0; shift < 64; shift += 8) {
        if (((differing >> shift) & 0xFF) == 0)
            continue;
        RadixPass(items, sorted, shift);
        items.swap(sorted);
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = items[i].row;
}

}  // namespace

void SortSearchRows(const PriceTable& table, int subItem, bool descending, RowIndices& rows)
{
    switch (subItem) {
    case 1: SortByKey(rows, descending, [&](std::uint32_t r) { return NumberKey(table[r].nSeq); }); return;
    case 5: SortByKey(rows, descending, [&](std::uint32_t r) { return NumberKey(table[r].nPackQty); }); return;
    case 6: SortByKey(rows, descending, [&](std::uint32_t r) { return NumberKey(table[r].fPrice); }); return;
    case 2:
    case 3:
    case 4: break;
    default: return;
    }
    const RowFilterIndex& index = RowFilterIndex::Of(table);
    const auto field = subItem == 2   ? RowFilterIndex::kName
                       : subItem == 3 ? RowFilterIndex::kModel
                                      : RowFilterIndex::kUnit;
    const auto& rank = index.TextRanks(field);
    SortByKey(rows, descending, [&](std::uint32_t r) -> Key {
        const RowFilterIndex::RowTexts& texts = index.Row(r);
        return rank[field == RowFilterIndex::kName    ? texts.name
                    : field == RowFilterIndex::kModel ? texts.model
                                                      : texts.unit];
    });
}

void SortChangeRows(const PriceChangeList& changes, int subItem, bool descending, RowIndices& rows)
{
    auto current = [&](std::uint32_t k) -> const PriceRecord& { return changes.Current(k); };
    switch (subItem) {
    case 1: SortByKey(rows, descending, [](std::uint32_t k) { return NumberKey(k); }); return;
    case 4: SortByKey(rows, descending, [&](std::uint32_t k) { return NumberKey(changes.OldPrice(k)); }); return;
    case 5: SortByKey(rows, descending, [&](std::uint32_t k) { return NumberKey(current(k).fPrice); }); return;
    case 6:
        SortByKey(rows, descending,
                  [&](std::uint32_t k) { return NumberKey(PriceDifference(changes.OldPrice(k), current(k).fPrice)); });
        return;
    case 7:
        // A new product has no percentage: it comes after every rise.
        SortByKey(rows, descending, [&](std::uint32_t k) {
            const std::optional<double> percent = PriceChangePercent(changes.OldPrice(k), current(k).fPrice);
            return NumberKey(percent ? *percent : std::numeric_limits<double>::infinity());
        });
        return;
    case 2:
    case 3: break;
    default: return;
    }
    const RowFilterIndex& index = RowFilterIndex::Of(changes.Table());
    const bool byName = subItem == 2;
    const auto& rank = index.TextRanks(byName ? RowFilterIndex::kName : RowFilterIndex::kModel);
    SortByKey(rows, descending, [&](std::uint32_t k) -> Key {
        const RowFilterIndex::RowTexts& texts = index.Row(changes.TableRow(k));
        return rank[byName ? texts.name : texts.model];
    });
}
