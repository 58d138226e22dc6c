#include "views/CCheckWnd.h"

#include "query/ResultColumns.h"

CCheckWnd::CCheckWnd(QWidget* parent) : CListViewWnd(kCheckColumns, parent) {}

void CCheckWnd::SetRows(std::shared_ptr<const PriceChangeList> changes, RowIndices rows)
{
    m_pChanges = std::move(changes);
    m_vecRows = std::move(rows);
}

std::string CCheckWnd::OnGetDispInfo(int nRow, int nSubItem) const
{
    if (nRow < 0 || static_cast<std::size_t>(nRow) >= m_vecRows.size())
        return {};
    return CheckCellText(*m_pChanges, m_vecRows[static_cast<std::size_t>(nRow)], nSubItem);
}
