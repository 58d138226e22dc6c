#pragma once
// The search and all-prices view: one row per price record with its sequence number, name,
// model/specification, unit, packing quantity and list price.

#include <memory>

#include "catalogue/PriceTable.h"
#include "views/CListViewWnd.h"

class CSearchWnd : public CListViewWnd {
    Q_OBJECT
public:
    explicit CSearchWnd(QWidget* parent = nullptr);

    // Replaces the rows: they are records rows[i] of prices, in list order. The view keeps the
    // table alive, so it shows these records until it is given others, whatever loads meanwhile.
    // Whoever replaces the rows sets the item count (SetItemCount, or m_list's own).
    void SetRows(std::shared_ptr<const PriceTable> prices, RowIndices rows);

    // The record list row nRow shows (after the filter and the sort); null beyond the rows.
    const PriceRecord* RowRecord(int nRow) const;

protected:
    std::string OnGetDispInfo(int nRow, int nSubItem) const override;
    void FilterRows(const RowFilter& filter, int nKind, const RowIndices& in, RowIndices& out) const override;
    void SortRows(int nSubItem, bool bDescending, RowIndices& rows) const override;
    void PrepareFilter() const override;

private:
    std::shared_ptr<const PriceTable> m_pPrices;
};
