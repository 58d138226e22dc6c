#include "views/CSearchWnd.h"

#include <algorithm>

#include "config/Settings.h"
#include "query/ResultColumns.h"
#include "query/RowFilterIndex.h"
#include "query/RowSort.h"

// The filter searches the name, the model/specification and the unit.
CSearchWnd::CSearchWnd(QWidget* parent)
    : CListViewWnd(kSearchColumns, settings::kSearchColumnWidthsKey, {2, 3, 4}, parent)
{
}

namespace {

// The widest 序列 text of the table: the number with the most characters.
QString WidestSeqText(const PriceTable& prices)
{
    std::int64_t largest = 0;
    std::int64_t smallest = 0;
    for (const PriceRecord& rec : prices.Records()) {
        largest = std::max<std::int64_t>(largest, rec.nSeq);
        smallest = std::min<std::int64_t>(smallest, rec.nSeq);
    }
    const QString high = QString::number(largest);
    const QString low = QString::number(smallest);
    return low.size() > high.size() ? low : high;
}

}  // namespace

void CSearchWnd::SetRows(std::shared_ptr<const PriceTable> prices, RowIndices rows)
{
    // 序列 takes the largest number of the table, whichever of its rows a search shows.
    if (prices && prices != m_pPrices)
        m_list.FitColumnToText(kSeqSubItem, WidestSeqText(*prices));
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
