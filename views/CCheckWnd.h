#pragma once
// The price-adjustment view: one row per changed or new product with its running number, name,
// model/specification, previous and current list price, and how the price moved.

#include <memory>

#include "catalogue/PriceChangeList.h"
#include "views/CListViewWnd.h"

class CCheckWnd : public CListViewWnd {
    Q_OBJECT
public:
    explicit CCheckWnd(QWidget* parent = nullptr);

    // Replaces the rows: they are rows rows[i] of changes, which the view keeps alive until it is
    // given another list. Whoever replaces the rows sets the item count.
    void SetRows(std::shared_ptr<const PriceChangeList> changes, RowIndices rows);

    // The current record list row nRow shows (after the filter and the sort); null beyond the rows.
    const PriceRecord* RowRecord(int nRow) const;

protected:
    std::string OnGetDispInfo(int nRow, int nSubItem) const override;
    void FilterRows(const RowFilter& filter, int nKind, const RowIndices& in, RowIndices& out) const override;
    void SortRows(int nSubItem, bool bDescending, RowIndices& rows) const override;
    void PrepareFilter() const override;

private:
    std::shared_ptr<const PriceChangeList> m_pChanges;
};
