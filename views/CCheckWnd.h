#pragma once
// The price-adjustment view: one row per changed or new product with its running number, name,
// model/specification, previous and current list price.

#include <memory>

#include "catalogue/PriceChangeList.h"
#include "views/CListViewWnd.h"

class CCheckWnd : public CListViewWnd {
    Q_OBJECT
public:
    explicit CCheckWnd(QWidget* parent = nullptr);

    // Replaces the rows: list row i shows row rows[i] of changes, which the view keeps alive
    // until it is given another list. Whoever replaces the rows sets the item count of m_list.
    void SetRows(std::shared_ptr<const PriceChangeList> changes, RowIndices rows);

    const RowIndices& Rows() const { return m_vecRows; }

protected:
    std::string OnGetDispInfo(int nRow, int nSubItem) const override;

private:
    std::shared_ptr<const PriceChangeList> m_pChanges;
    RowIndices m_vecRows;
};
