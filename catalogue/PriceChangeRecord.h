#pragma once
#include <cstdint>
#include <string>

// One row of the price-adjustment list.
struct PriceChangeRecord {
    std::int32_t nSeq = 0;   // running number, 1 for the first row
    std::string strName;     // copied from the current record
    std::string strModel;    // copied from the current record
    float fOldPrice = 0.0f;  // previous price, 0 for a product new in this list
    float fNewPrice = 0.0f;  // current price

    bool operator==(const PriceChangeRecord&) const = default;
};
