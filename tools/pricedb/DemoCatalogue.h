#pragma once
// A generated, realistic price catalogue for demos, tests and benchmarks: Chinese product names,
// models/specifications with Latin letters, digits and now and then full-width characters,
// units, packing quantities and prices; a previous price list in which some prices differ, some
// products are missing (new in the current list) and some are extra (dropped since); and the
// display texts. The same options always give the same catalogue.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pricedb/PriceDbSchema.h"

namespace pricedb {

struct DemoOptions {
    std::int32_t products = 2000;    // rows of tNewPrice, 0 to kMaxDemoProducts
    std::uint64_t seed = 1;
    std::string date = "2026-01-01"; // the price date (display text of kind 4), YYYY-MM-DD
};

inline constexpr std::int32_t kMaxDemoProducts = 5'000'000;

struct DemoCatalogue {
    std::vector<ProductRow> current;   // tNewPrice
    std::vector<ProductRow> previous;  // tHisPrice
    std::vector<TextRow> texts;        // tText
};

DemoCatalogue GenerateDemoCatalogue(const DemoOptions& options);

// Writes a catalogue as tNewPrice, tHisPrice and tText, dated dateIso, complete or not at all.
bool WriteCatalogueDatabase(const std::string& path, const DemoCatalogue& catalogue, std::string_view dateIso,
                            std::string* error);

// Generates and writes in one go. False, with the reason, for unusable options or a failed write.
bool WriteDemoDatabase(const std::string& path, const DemoOptions& options, std::string* error);

// Parses a calendar date written YYYY-MM-DD.
bool ParseIsoDate(std::string_view text, int& year, int& month, int& day);

}  // namespace pricedb
