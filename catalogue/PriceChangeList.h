#pragma once
// The price-adjustment list of one current price list against one previous list, built once
// and never changed: in current-list order, every record whose model has no previous price (old
// price 0) or whose previous price differs from its current one. Prices compare as
// single-precision values, exactly: a difference in the last bit lists the product, and a price
// that is not a number never equals anything. The list keeps the current prices it points into.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "catalogue/PriceCatalogue.h"
#include "catalogue/PriceChangeRecord.h"
#include "catalogue/PreviousPrices.h"
#include "catalogue/PriceTable.h"

// Said instead of a list after a load that ended in an error: the previous prices may not have
// been read (whole), and a list built from them would show most products as new at 0.00.
inline constexpr char kMsgPriceChangesUnavailable[] = "上期价格未能读取，无法生成调价列表";

class PriceChangeList {
public:
    PriceChangeList(std::shared_ptr<const PriceTable> prices, const PreviousPrices& history);

    std::size_t size() const { return m_vecRows.size(); }
    bool empty() const { return m_vecRows.empty(); }

    // Row k of the list: its running number (k + 1, no gaps), the current record it lists and
    // the previous price (0 for a product new in this list).
    std::int32_t Seq(std::size_t k) const { return static_cast<std::int32_t>(k + 1); }
    const PriceRecord& Current(std::size_t k) const { return (*m_pPrices)[m_vecRows[k]]; }
    float OldPrice(std::size_t k) const { return m_vecOldPrices[k]; }
    // The table the list points into, and the row of it that row k lists.
    const PriceTable& Table() const { return *m_pPrices; }
    std::uint32_t TableRow(std::size_t k) const { return m_vecRows[k]; }
    // The row as one record (copies the texts).
    PriceChangeRecord Record(std::size_t k) const;

private:
    std::shared_ptr<const PriceTable> m_pPrices;
    RowIndices m_vecRows;               // into m_pPrices
    std::vector<float> m_vecOldPrices;  // beside m_vecRows
};
