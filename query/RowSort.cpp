#include "query/RowSort.h"

#include <algorithm>

#include "query/ResultColumns.h"

void SortSearchRows(const PriceTable& table, int subItem, bool descending, RowIndices& rows)
{
    if (subItem <= 0 || subItem >= static_cast<int>(kSearchColumns.size()))
        return;
    auto less = [&](std::uint32_t a, std::uint32_t b) {
        const PriceRecord& x = table[a];
        const PriceRecord& y = table[b];
        switch (subItem) {
        case 1: return x.nSeq < y.nSeq;
        case 2: return x.strName < y.strName;
        case 3: return x.strModel < y.strModel;
        case 4: return x.strUnit < y.strUnit;
        case 5: return x.nPackQty < y.nPackQty;
        default: return x.fPrice < y.fPrice;
        }
    };
    if (descending)
        std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    else
        std::stable_sort(rows.begin(), rows.end(), less);
}

void SortChangeRows(const PriceChangeList& changes, int subItem, bool descending, RowIndices& rows)
{
    if (subItem <= 0 || subItem >= static_cast<int>(kCheckColumns.size()))
        return;
    auto less = [&](std::uint32_t a, std::uint32_t b) {
        const PriceRecord& x = changes.Current(a);
        const PriceRecord& y = changes.Current(b);
        switch (subItem) {
        case 1: return a < b;
        case 2: return x.strName < y.strName;
        case 3: return x.strModel < y.strModel;
        case 4: return changes.OldPrice(a) < changes.OldPrice(b);
        default: return x.fPrice < y.fPrice;
        }
    };
    if (descending)
        std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    else
        std::stable_sort(rows.begin(), rows.end(), less);
}
