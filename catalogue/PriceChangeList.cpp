#include "catalogue/PriceChangeList.h"

PriceChangeList::PriceChangeList(std::shared_ptr<const PriceTable> prices, const HistoryMap& history)
    : m_pPrices(std::move(prices))
{
    const std::vector<PriceRecord>& records = m_pPrices->Records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PriceRecord& rec = records[i];
        const auto it = history.find(rec.strModel);
        const bool known = it != history.end();
        // Plain float equality on purpose: equal values are passed over, NaN never is.
        if (known && it->second.fPrice == rec.fPrice)
            continue;
        m_vecRows.push_back(static_cast<std::uint32_t>(i));
        m_vecOldPrices.push_back(known ? it->second.fPrice : 0.0f);
    }
}

PriceChangeRecord PriceChangeList::Record(std::size_t k) const
{
    const PriceRecord& rec = Current(k);
    return {Seq(k), rec.strName, rec.strModel, OldPrice(k), rec.fPrice};
}
