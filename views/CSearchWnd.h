#pragma once
// The search and all-prices view: one row per price record with its sequence number, name,
// model/specification, unit, packing quantity and list price.

#include <vector>

#include "catalogue/PriceRecord.h"
#include "views/CListViewWnd.h"

class CSearchWnd : public CListViewWnd {
    Q_OBJECT
public:
    explicit CSearchWnd(QWidget* parent = nullptr);

    // The rows; list row i shows element i. Whoever replaces them sets the item count of m_list.
    std::vector<PriceRecord> m_vecRows;

protected:
    std::string OnGetDispInfo(int nRow, int nSubItem) const override;
};
