#pragma once
// The price-adjustment view: one row per changed or new product with its running number, name,
// model/specification, previous and current list price.

#include <vector>

#include "catalogue/PriceChangeRecord.h"
#include "views/CListViewWnd.h"

class CCheckWnd : public CListViewWnd {
    Q_OBJECT
public:
    explicit CCheckWnd(QWidget* parent = nullptr);

    // The rows; list row i shows element i. Whoever replaces them sets the item count of m_list.
    std::vector<PriceChangeRecord> m_vecRows;

protected:
    std::string OnGetDispInfo(int nRow, int nSubItem) const override;
};
