#pragma once
// Money in a quotation is counted in whole cents (fen) and discount rates in hundredths of a
// percent, both as integers: a quote adds thousands of amounts, and a sum of doubles drifts off
// the cents the customer checks with a calculator.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quote {

using Cents = std::int64_t;
// Hundredths of a percent of the list price: 10000 charges the list price, 8500 is 八五折.
using Rate = std::int32_t;

inline constexpr Rate kFullRate = 10000;
// The largest amount a quote holds, its total included: 10^10 yuan. A line or an edit that would
// go beyond is refused with kAmountTooLarge instead of wrapping round. Far below what 64 bits
// hold, so that list price × rate and unit price × quantity never overflow on the way.
inline constexpr Cents kMaxCents = 1'000'000'000'000;
// Whole pieces per line, at most.
inline constexpr std::int64_t kMaxQuantity = 999'999'999;

inline constexpr const char* kAmountTooLarge = "金额超过 100 亿元，报价单无法计算";

// "12.30", "5552.55", "0.00".
std::string FormatCents(Cents cents);
// A rate as a percentage without trailing zeros: "100", "85", "87.5", "87.55".
std::string FormatRate(Rate rate);

// A price as the list shows it, "%.02f" of the float ("51.10"), in cents. Nothing for a text
// that is not a non-negative amount with two decimals at most, or one above kMaxCents.
std::optional<Cents> ParseCents(std::string_view text);
// The list price the catalogue shows for a float price, in cents: the shown text taken
// digit by digit, never the float itself.
std::optional<Cents> ListPriceCents(float price);

// A percentage from 0 to 100 with up to two decimals ("85", "87.5", "100.00").
std::optional<Rate> ParseRate(std::string_view text);
// A quantity as typed: digits only, 1 to kMaxQuantity ("3", "007"; not "1.0", "+3" or "1e3").
std::optional<std::int64_t> ParseQuantity(std::string_view text);

// List price × rate, rounded half up to a cent.
Cents UnitPriceCents(Cents listPrice, Rate rate);
// Unit price × quantity; nothing when it would exceed kMaxCents.
std::optional<Cents> AmountCents(Cents unitPrice, std::int64_t quantity);

// How a quote's prices stand to tax (增值税): not counted, including it (含税), or before it (不含税).
enum class TaxMode { None, Included, Excluded };

inline constexpr Rate kDefaultTaxRate = 1300;  // 13 %, in the hundredths of a percent of Rate

// One line's amount split by tax. Tax is worked out per line and rounded half up to the cent,
// and the other part is what remains, so that net + tax == gross always holds, and totals that
// are sums of lines keep it too.
struct TaxSplit {
    Cents net = 0;    // 不含税金额
    Cents tax = 0;    // 税额
    Cents gross = 0;  // 价税合计

    bool operator==(const TaxSplit&) const = default;
};

// 含税: net = amount / (1 + rate), tax = amount − net. 不含税: tax = amount × rate,
// gross = amount + tax. No tax (or rate 0): net = gross = amount. amount from 0 to kMaxCents,
// rate from 0 to kFullRate (100 %).
TaxSplit SplitTax(Cents amount, TaxMode mode, Rate rate);

}  // namespace quote
