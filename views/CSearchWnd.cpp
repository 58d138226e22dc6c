#include "views/CSearchWnd.h"

#include "config/Settings.h"
#include "query/ResultColumns.h"
#include "query/RowFilterIndex.h"
#include "query/RowSort.h"

// The filter searches the name, the model/specification and the unit.
CSearchWnd::CSearchWnd(QWidget* parent)
    : CListViewWnd(kSearchColumns, settings::kSearchColumnWidthsKey, {2, 3, 4}, parent)
{
}

void CSearchWnd::SetRows(std::shared_ptr<const PriceTable> prices, RowIndices rows)
{
    m_pPrices = std::move(prices);
    ReplaceRows(std::move(rows));
}

const PriceRecord* CSearchWnd::RowRecord(int nRow) const
{
    std::uint32_t index = 0;
    if (!m_pPrices || !TableRow(nRow, index))
        return nullptr;
    return &(*m_pPrices)[index];
}

std::string CSearchWnd::OnGetDispInfo(int nRow, int nSubItem) const
{
    const PriceRecord* rec = RowRecord(nRow);
    return rec != nullptr ? SearchCellText(*rec, nSubItem) : std::string();
}

void CSearchWnd::FilterRows(const RowFilter& filter, int, const RowIndices& in, RowIndices& out) const
{
    if (!m_pPrices)
        return;
    if (filter.Empty())
        out = in;  // sorted only
    else
        filter.Apply(*m_pPrices, in, out);
}

void CSearchWnd::SortRows(int nSubItem, bool bDescending, RowIndices& rows) const
{
    if (m_pPrices)
        SortSearchRows(*m_pPrices, nSubItem, bDescending, rows);
}

void CSearchWnd::PrepareFilter() const
{
    if (m_pPrices)
        RowFilterIndex::Of(*m_pPrices);
}
