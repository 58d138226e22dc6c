/*
 * Lists the current rows whose price differs from the previous list, or whose model is new, with
 * each row's old price.
 */
#include "catalogue/PriceChangeList.h"

// Rows are kept as indices into this table, so it is held alive here.
PriceChangeList::PriceChangeList(std::shared_ptr<const PriceTable> prices, const PreviousPrices& history)
    : m_pPrices(std::move(prices))
{
    const std::vector<PriceRecord>& records = m_pPrices->Records();
    history.FindEach(records, [&](std::size_t i, const std::optional<HistoryRecord>& old) {
        // Plain float equality on purpose: equal values are passed over, NaN never is.
        if (old && old->fPrice == records[i].fPrice)
            return;
        m_vecRows.push_back(static_cast<std::uint32_t>(i));
        // A new model and one previously priced 0 both show an old price of 0.
        m_vecOldPrices.push_back(old ? old->fPrice : 0.0f);
    });
}

PriceChangeRecord PriceChangeList::Record(std::size_t k) const
{
    const PriceRecord& rec = Current(k);
    return {Seq(k), rec.strName, rec.strModel, OldPrice(k), rec.fPrice};
}
