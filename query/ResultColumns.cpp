#include "query/ResultColumns.h"

#include <cmath>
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

namespace {

// The price in cents as "%.02f" shows it: the float times 100 is exact in a double, and the
// default rounding (to nearest, ties to even) is the one printf applies.
double ShownCents(float price)
{
    return std::nearbyint(static_cast<double>(price) * 100.0);
}

std::string Format(const char* format, double value)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, value);
    return n > 0 && static_cast<std::size_t>(n) < sizeof buf ? std::string(buf, static_cast<std::size_t>(n))
                                                             : std::string();
}

}  // namespace

double PriceDifference(float oldPrice, float newPrice)
{
    return (ShownCents(newPrice) - ShownCents(oldPrice)) / 100.0;
}

std::optional<double> PriceChangePercent(float oldPrice, float newPrice)
{
    if (oldPrice == 0)
        return std::nullopt;
    const double oldCents = ShownCents(oldPrice);
    // An old price below half a cent shows as 0.00: only the prices themselves give a percentage.
    if (oldCents == 0)
        return (static_cast<double>(newPrice) - oldPrice) / std::fabs(static_cast<double>(oldPrice)) * 100.0;
    // Of the old price's size, so that the sign says the same as the difference.
    return (ShownCents(newPrice) - oldCents) / std::fabs(oldCents) * 100.0;
}

std::string FormatPriceDifference(float oldPrice, float newPrice)
{
    const double difference = PriceDifference(oldPrice, newPrice);
    return std::isfinite(difference) ? Format("%+.2f", difference) : std::string();
}

std::string FormatPriceChangePercent(float oldPrice, float newPrice)
{
    const std::optional<double> percent = PriceChangePercent(oldPrice, newPrice);
    if (!percent)
        return "\xD0\xC2\xD4\xF6";  // 新增
    return std::isfinite(*percent) ? Format("%+.1f%%", *percent) : std::string();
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
    case 6: return FormatPriceDifference(changes.OldPrice(k), changes.Current(k).fPrice);
    case 7: return FormatPriceChangePercent(changes.OldPrice(k), changes.Current(k).fPrice);
    default: return {};
    }
}
