/*
 * Shows a shared PriceChangeList through the list base class. Each list row maps through TableRow
 * to a record index k, and k is used for the cell text, the record, the filter and the sort. Every
 * override does nothing, or returns empty or null, until SetRows has given the view a list.
 */
#include "views/CCheckWnd.h"

#include "config/Settings.h"
#include "query/ResultColumns.h"
#include "query/RowFilterIndex.h"
#include "query/RowSort.h"

// The filter searches the name and the model/specification (the list shows no unit).
CCheckWnd::CCheckWnd(QWidget* parent) : CListViewWnd(kCheckColumns, settings::kCheckColumnWidthsKey, {2, 3}, parent)
{
    // The price-change kinds are offered only in this view.
    m_filterBar.SetKindsShown(true);
    m_strExportMenuText = QStringLiteral("导出调价列表");
}

void CCheckWnd::SetRows(std::shared_ptr<const PriceChangeList> changes, RowIndices rows)
{
    // The list numbers its rows 1 to N.
    if (changes)
        m_list.FitColumnToText(kSeqSubItem, QString::number(changes->size()));
    // The column is fitted before the list is replaced. For example, 1234 changes make it wide
    // enough for "1234". A null list leaves the width as it was.
    m_pChanges = std::move(changes);
    ReplaceRows(std::move(rows));
}

const PriceRecord* CCheckWnd::RowRecord(int nRow) const
{
    std::uint32_t k = 0;
    // TableRow fails for rows beyond the current ones, and then the result is null.
    if (!m_pChanges || !TableRow(nRow, k))
        return nullptr;
    return &m_pChanges->Current(k);
}

std::string CCheckWnd::OnGetDispInfo(int nRow, int nSubItem) const
{
    std::uint32_t k = 0;
    if (!m_pChanges || !TableRow(nRow, k))
        return {};
    return CheckCellText(*m_pChanges, k, nSubItem);
}

void CCheckWnd::FilterRows(const RowFilter& filter, int nKind, const RowIndices& in, RowIndices& out) const
{
    if (!m_pChanges)
        return;
    // The bar's kind index is taken directly as a ChangeKind value.
    const auto kind = static_cast<ChangeKind>(nKind);
    if (filter.Empty() && kind == ChangeKind::All)
        out = in;  // sorted only
    else
        filter.ApplyChanges(*m_pChanges, kind, in, out);
}

void CCheckWnd::SortRows(int nSubItem, bool bDescending, RowIndices& rows) const
{
    if (m_pChanges)
        SortChangeRows(*m_pChanges, nSubItem, bDescending, rows);
}

void CCheckWnd::PrepareFilter() const
{
    // The call's result is not kept; it is made for its effect on the table's filter index before
    // filtering.
    if (m_pChanges)
        RowFilterIndex::Of(m_pChanges->Table());
}
