#pragma once
// The current price list as one load read it, with its models folded for the search. Built
// once, off the user-interface thread, and never changed after: every snapshot that carries it
// and every view that shows rows of it share the one copy.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "catalogue/FoldedModels.h"
#include "catalogue/PriceRecord.h"

// Rows of a table as a view lists them: positions into the table, in list order.
using RowIndices = std::vector<std::uint32_t>;

class PriceTable {
public:
    PriceTable() = default;
    explicit PriceTable(std::vector<PriceRecord> prices);
    PriceTable(const PriceTable&) = delete;
    PriceTable& operator=(const PriceTable&) = delete;

    // In the order in which the database returned them.
    const std::vector<PriceRecord>& Records() const { return m_vecPrices; }
    std::size_t size() const { return m_vecPrices.size(); }
    const PriceRecord& operator[](std::size_t i) const { return m_vecPrices[i]; }

    // Model i folded to lower case is Models().Model(i). Folded on first use, so that the
    // first rows reach the screen without waiting for it (a load folds them before it ends);
    // safe from any thread.
    const FoldedModels& Models() const;

    // What the result lists' filter derives from the whole table (its folded texts): build()
    // makes it (a pointer to a new T) on first use, the table keeps it; safe from any thread.
    // Every caller asks for the same type T.
    template <class T, class Build>
    const T& FilterData(Build build) const
    {
        std::call_once(m_filterDataBuilt, [&] { m_pFilterData = std::shared_ptr<const T>(build()); });
        return *static_cast<const T*>(m_pFilterData.get());
    }

private:
    std::vector<PriceRecord> m_vecPrices;
    mutable std::once_flag m_modelsFolded;
    mutable FoldedModels m_models;
    mutable std::once_flag m_filterDataBuilt;
    mutable std::shared_ptr<const void> m_pFilterData;
};
