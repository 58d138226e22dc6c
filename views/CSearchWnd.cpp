#include "views/CSearchWnd.h"

#include "query/ResultColumns.h"

CSearchWnd::CSearchWnd(QWidget* parent) : CListViewWnd(kSearchColumns, parent) {}

std::string CSearchWnd::OnGetDispInfo(int nRow, int nSubItem) const
{
    if (nRow < 0 || static_cast<std::size_t>(nRow) >= m_vecRows.size())
        return {};
    return SearchCellText(m_vecRows[static_cast<std::size_t>(nRow)], nSubItem);
}
