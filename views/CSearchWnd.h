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

    // Replaces the rows: list row i shows record rows[i] of prices. The view keeps the table
    // alive, so it shows these records until it is given others, whatever loads meanwhile.
    // Whoever replaces the rows sets the item count of m_list.
    void SetRows(std::shared_ptr<const PriceTable> prices, RowIndices rows);

    const RowIndices& Rows() const { return m_vecRows; }
    // The record list row nRow shows; null for a row beyond the rows.
    const PriceRecord* RowRecord(int nRow) const;

protected:
    std::string OnGetDispInfo(int nRow, int nSubItem) const override;

private:
    std::shared_ptr<const PriceTable> m_pPrices;
    RowIndices m_vecRows;
};
