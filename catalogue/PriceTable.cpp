/*
 * Holds the records; Models() folds them on its first call only, guarded by call_once.
 */
#include "catalogue/PriceTable.h"

PriceTable::PriceTable(std::vector<PriceRecord> prices) : m_vecPrices(std::move(prices)) {}

const FoldedModels& PriceTable::Models() const
{
    std::call_once(m_modelsFolded, [this] { m_models = FoldedModels(m_vecPrices); });
    return m_models;
}
