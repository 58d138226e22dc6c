#pragma once
// The price database's tables as the program reads them: tNewPrice and tHisPrice (sequence
// number, name, model/specification, unit, packing quantity, price) and tText (kind, line,
// text). The loader takes columns by position, so only their order and types matter; the
// names here are the ones our own files use.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pricedb/JetDatabaseWriter.h"

namespace pricedb {

inline constexpr const char* kNewPriceTable = "tNewPrice";
inline constexpr const char* kHisPriceTable = "tHisPrice";
inline constexpr const char* kTextTable = "tText";

std::vector<JetColumn> PriceTableColumns();
std::vector<JetColumn> TextTableColumns();

// One product of a price list, texts in UTF-8.
struct ProductRow {
    std::int32_t nSeq = 0;
    std::string strName;
    std::string strModel;
    std::string strUnit;
    std::int32_t nPackQty = 0;
    float fPrice = 0.0f;

    bool operator==(const ProductRow&) const = default;
};

// One row of tText.
struct TextRow {
    std::int32_t nKind = 0;
    std::int32_t nLine = 0;
    std::string strText;

    bool operator==(const TextRow&) const = default;
};

// Adds a price table (tNewPrice or tHisPrice) or tText filled with rows. False, with the
// reason in error, when a value does not fit.
bool AddPriceTable(JetDatabaseWriter& db, const std::string& name, const std::vector<ProductRow>& rows,
                   std::string* error);
bool AddTextTable(JetDatabaseWriter& db, const std::vector<TextRow>& rows, std::string* error);

}  // namespace pricedb
