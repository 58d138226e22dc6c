#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/PriceRecord.h"

// One product of the previous price list as PreviousPrices hands it out. Its texts point into
// the list that holds it, so it lives no longer than that list.
struct HistoryRecord {
    std::int32_t nSeq = 0;
    std::string_view strName;
    std::string_view strModel;
    std::string_view strUnit;
    std::int32_t nPackQty = 0;
    float fPrice = 0.0f;

    PriceRecord ToPriceRecord() const
    {
        return {nSeq, std::string(strName), std::string(strModel), std::string(strUnit), nPackQty, fPrice};
    }
    bool operator==(const HistoryRecord&) const = default;
};
