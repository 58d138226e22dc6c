#include "quote/Money.h"

#include "query/ResultColumns.h"

#include <cmath>

namespace quote {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits and at most two decimals, scaled by 100: "87.5" is 8750. Nothing when the whole part
// has more digits than maxWhole.
std::optional<std::int64_t> ParseHundredths(std::string_view text, std::size_t maxWhole)
{
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || whole.size() > maxWhole || fraction.size() > 2)
        return std::nullopt;
    if (point != std::string_view::npos && fraction.empty())
        return std::nullopt;  // "85." is a typing slip, not a number
    std::int64_t value = 0;
    for (char c : whole) {
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const char c = i < fraction.size() ? fraction[i] : '0';
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string FormatCents(Cents cents)
{
    const bool negative = cents < 0;
    // Unsigned, so that the most negative value has a magnitude too.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    std::string text = std::to_string(magnitude / 100);
    const unsigned fraction = static_cast<unsigned>(magnitude % 100);
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    text += static_cast<char>('0' + fraction % 10);
    return negative ? "-" + text : text;
}

std::string FormatRate(Rate rate)
{
    std::string text = std::to_string(rate / 100);
    const int fraction = rate % 100;
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

std::optional<Cents> ParseCents(std::string_view text)
{
    // 10^10 yuan has eleven digits; one more lets "99999999999.99" be refused by value.
    const std::optional<std::int64_t> value = ParseHundredths(text, 12);
    if (!value || *value > kMaxCents)
        return std::nullopt;
    return *value;
}

std::optional<Cents> ListPriceCents(float price)
{
    if (!std::isfinite(price))
        return std::nullopt;
    const std::string shown = FormatPrice(price);
    // A price just below zero shows as "-0.00": the list says nothing is charged.
    if (shown == "-0.00")
        return 0;
    return ParseCents(shown);
}

std::optional<Rate> ParseRate(std::string_view text)
{
    const std::optional<std::int64_t> value = ParseHundredths(text, 3);
    if (!value || *value > kFullRate)
        return std::nullopt;
    return static_cast<Rate>(*value);
}

std::optional<std::int64_t> ParseQuantity(std::string_view text)
{
    const std::size_t digits = std::to_string(kMaxQuantity).size();
    if (text.empty() || text.size() > digits)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxQuantity)
        return std::nullopt;
    return value;
}

Cents UnitPriceCents(Cents listPrice, Rate rate)
{
    // Both factors are bounded (kMaxCents, kFullRate), so the product stays below 2^54.
    return (listPrice * rate + kFullRate / 2) / kFullRate;
}

std::optional<Cents> AmountCents(Cents unitPrice, std::int64_t quantity)
{
    if (unitPrice < 0 || quantity < 0)
        return std::nullopt;
    if (unitPrice != 0 && quantity > kMaxCents / unitPrice)
        return std::nullopt;
    return unitPrice * quantity;
}

TaxSplit SplitTax(Cents amount, TaxMode mode, Rate rate)
{
    TaxSplit split{amount, 0, amount};
    if (rate <= 0 || mode == TaxMode::None)
        return split;
    // amount ≤ 10^12 and rate ≤ 10^4: every product below stays under 2^62.
    if (mode == TaxMode::Included) {
        const Cents divisor = kFullRate + rate;
        split.net = (amount * kFullRate * 2 + divisor) / (divisor * 2);
        split.tax = amount - split.net;
    } else {
        split.tax = (amount * rate + kFullRate / 2) / kFullRate;
        split.gross = amount + split.tax;
    }
    return split;
}

}  // namespace quote
