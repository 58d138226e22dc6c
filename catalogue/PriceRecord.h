#pragma once
#include <cstdint>
#include <string>

// One product of a price list. Texts are GBK bytes with no trailing single-byte white space.
struct PriceRecord {
    std::int32_t nSeq = 0;     // sequence number as kept in the database
    std::string strName;       // product name
    std::string strModel;      // model/specification: the search key and the link to the previous price
    std::string strUnit;       // unit of sale
    std::int32_t nPackQty = 0; // pieces per case
    float fPrice = 0.0f;       // list price in yuan

    bool operator==(const PriceRecord&) const = default;
};
