#pragma once
// The quotation's settings: the tax rate a new quote starts with and the prefix of quote numbers.
// Like every setting, each has a compiled default that the settings store (config/Settings.h)
// may override, and a stored value that fails its check is passed over for the default. Read
// them on the user-interface thread.
#include <optional>
#include <string>
#include <string_view>

namespace settings {

inline constexpr char kTaxRateKey[] = "TaxRate";
inline constexpr char kQuoteNumberPrefixKey[] = "QuoteNumberPrefix";
inline constexpr char kDefaultTaxRate[] = "13";
inline constexpr char kDefaultQuoteNumberPrefix[] = "BJ";

// The tax rate a new quote starts with (税率), in hundredths of a percent (1300 is 13 %).
int TaxRate();
// False, storing nothing, for a text ParseTaxRate refuses.
bool SetTaxRate(std::string_view text);
// A percentage from 0 to 100 with up to two decimals ("13", "6.5"), in hundredths of a percent.
std::optional<int> ParseTaxRate(std::string_view text);

// The prefix of quote numbers (报价单号, "BJ" in BJ20261214-001), UTF-8.
std::string QuoteNumberPrefix();
// False, storing nothing, for a text NormaliseQuoteNumberPrefix refuses.
bool SetQuoteNumberPrefix(std::string_view text);
// text trimmed, when it can stand in a file name: 1 to 16 characters, none of them a control
// character, a blank or one of / \ : * ? " < > |. The number names the quote's files.
std::optional<std::string> NormaliseQuoteNumberPrefix(std::string_view text);

}  // namespace settings
