#include "views/CSearchWnd.h"

#include "query/ResultColumns.h"

CSearchWnd::CSearchWnd(QWidget* parent) : CListViewWnd(kSearchColumns, parent) {}

void CSearchWnd::SetRows(std::shared_ptr<const PriceTable> prices, RowIndices rows)
{
    m_pPrices = std::move(prices);
    m_vecRows = std::move(rows);
}

const PriceRecord* CSearchWnd::RowRecord(int nRow) const
{
    if (nRow < 0 || static_cast<std::size_t>(nRow) >= m_vecRows.size())
        return nullptr;
    return &(*m_pPrices)[m_vecRows[static_cast<std::size_t>(nRow)]];
}

std::string CSearchWnd::OnGetDispInfo(int nRow, int nSubItem) const
{
    const PriceRecord* rec = RowRecord(nRow);
    return rec != nullptr ? SearchCellText(*rec, nSubItem) : std::string();
}
