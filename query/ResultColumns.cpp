#include "query/ResultColumns.h"

#include <cstdio>

std::string FormatInt(std::int32_t value)
{
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string FormatPrice(float value)
{
    // A float reaches at most 3.4e38: 39 digits, a sign, a point and two decimals.
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.02f", static_cast<double>(value));
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string SearchCellText(const PriceRecord& rec, int subItem)
{
    switch (subItem) {
    case 1: return FormatInt(rec.nSeq);
    case 2: return rec.strName;
    case 3: return rec.strModel;
    case 4: return rec.strUnit;
    case 5: return FormatInt(rec.nPackQty);
    case 6: return FormatPrice(rec.fPrice);
    default: return {};
    }
}

std::string CheckCellText(const PriceChangeList& changes, std::size_t k, int subItem)
{
    switch (subItem) {
    case 1: return FormatInt(changes.Seq(k));
    case 2: return changes.Current(k).strName;
    case 3: return changes.Current(k).strModel;
    case 4: return FormatPrice(changes.OldPrice(k));
    case 5: return FormatPrice(changes.Current(k).fPrice);
    default: return {};
    }
}
