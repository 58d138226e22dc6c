#pragma once
// What the two result views share: the list (an owner-data table over the view's own rows), the
// margin around it, the right-click menu and the copy of a row's model/specification; the filter
// bar over the list, the sort by a column's title and the column widths the user leaves.
//
// A view holds three index vectors over the table it was filled with, never copies of records:
// the rows as filled (m_vecRows), the same rows sorted by the chosen column, and those that pass
// the filter. The list shows the last; while nothing is filtered or sorted it shows the filled
// rows themselves, with the item count its filler set.

#include <QColor>
#include <QKeySequence>
#include <QWidget>
#include <span>
#include <string>

#include "query/RowFilter.h"
#include "views/CFilterBar.h"
#include "views/CMyListCtrl.h"

class CHighlightDelegate;
class QMenu;

class CListViewWnd : public QWidget {
    Q_OBJECT
public:
    // The margin around the list (and the text view's background).
    static inline const QColor kMarginColour{212, 208, 199};
    // The list starts this far inside the view; the frame keeps it 40 px smaller than the view.
    static constexpr int kListInset = 15;
    // The column of the sequence numbers (序列) in both lists.
    static constexpr int kSeqSubItem = 1;
    // The copy takes what fits a buffer of this many bytes with its terminating zero.
    static constexpr std::size_t kCopyCapacity = 100;

    CMyListCtrl m_list;
    CFilterBar m_filterBar;  // hidden until opened

    // Puts the model/specification of the lowest selected row on the clipboard, cut to 99 bytes
    // at a character boundary. Nothing happens without a selected row.
    void OnCopyModel();
    // Puts the selected rows on the clipboard as tab-separated lines with the list's columns
    // ("复制整行", Ctrl+Shift+C). Nothing happens without a selected row.
    void OnCopyRows();
    static inline const QKeySequence kCopyRowsKey{Qt::CTRL | Qt::SHIFT | Qt::Key_C};

    // The list's size as the frame lays it out (40 px smaller than the view). While the bar is
    // open the list stands below it and gives up its height.
    void SetListSize(const QSize& size);

    // Opens the bar (or moves the focus into it when open) and puts strStart into it, when given.
    void OpenFilter(const QString& strStart = {});
    // Closes the bar: the list gets its place back and shows all its rows.
    void CloseFilter();
    bool FilterOpen() const { return !m_filterBar.isHidden(); }

    // Sets the list's item count after a fill: nCount as the filler gives it while nothing is
    // filtered or sorted (a count running ahead of the rows shows blank rows, as ever); otherwise
    // the number of rows that pass. The list then shows its first row at the top, nothing selected.
    void SetItemCount(int nCount);

    // The title click's cycle for column subItem: ascending, descending, the list's own order.
    void OnTitleClicked(int nSubItem);
    // The sorted column (-1: the list's own order) and its direction.
    int SortColumn() const { return m_nSortColumn; }
    bool SortDescending() const { return m_bSortDescending; }

    // Column widths in list order, from the settings at start and back into them at the end.
    std::vector<int> ColumnWidths() const;
    void SaveColumnWidths() const;
    void RestoreDefaultWidths();

    // The rows as filled, and as the list shows them (positions into the view's table).
    const RowIndices& Rows() const { return m_vecRows; }
    const RowIndices& ShownRows() const { return Shown() ? m_vecShown : m_vecRows; }

    // The selected list rows, top to bottom.
    std::vector<int> SelectedRows() const;

    // The row menu's entry that exports the list as shown; none when empty.
    QString m_strExportMenuText;

signals:
    // The user asked to quote the selected rows: "加入报价单" in the row menu, Ctrl+Enter on the
    // list, or a double-click on a row.
    void addToQuoteRequested();
    // The row menu's export entry was chosen.
    void exportRequested();

protected:
    // columns: the list's columns; widthsKey: where the settings keep their widths;
    // highlightColumns: the columns whose text the filter searches.
    CListViewWnd(std::span<const ResultColumn> columns, const char* widthsKey, std::vector<int> highlightColumns,
                 QWidget* parent);

    // The GBK text of one cell of the view's rows; empty for a row beyond them.
    virtual std::string OnGetDispInfo(int nRow, int nSubItem) const = 0;
    // The rows of in that pass filter (and the bar's kind, where the view has kinds).
    virtual void FilterRows(const RowFilter& filter, int nKind, const RowIndices& in, RowIndices& out) const = 0;
    virtual void SortRows(int nSubItem, bool bDescending, RowIndices& rows) const = 0;
    // Makes what the filter reads of the view's table, so that the first keystroke does not.
    virtual void PrepareFilter() const = 0;

    // A filler replaced m_vecRows: sort and filter them again as the bar and the title say.
    void ReplaceRows(RowIndices rows);
    // Position into the table of list row nRow; false beyond the rows.
    bool TableRow(int nRow, std::uint32_t& index) const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnRightClick(int nRow);
    void AddCopyRowsAction(QMenu& menu);
    // Ctrl+Shift+C: copy the selected rows. False for any other key.
    bool CopyRowsKey(const QKeyEvent& key);
    // Ctrl+Enter on the list: quote the selected rows. False for any other key.
    bool AddToQuoteKey(const QKeyEvent& key);
    void OnTitleMenu(const QPoint& pos);
    void OnFilterTextChanged(const QString& strText);
    void OnRowStep(int nDelta);
    void OnEnterInBar();
    void PlaceListAndBar();
    // Whether the list shows m_vecShown rather than the filled rows as they are.
    bool Shown() const;
    // m_vecSorted anew from m_vecRows (empty while unsorted).
    void SortFilled();
    // m_vecShown anew from the sorted (or filled) rows (empty while nothing is filtered or sorted).
    void FilterSorted();
    // m_vecShown: the rows of m_vecPassed in the sorted order.
    void KeepPassedInSortedOrder();
    // FilterSorted, then ShowFiltered.
    void Refilter();
    // The highlight, the list's count and the bar's N / M for the rows as filtered.
    void ShowFiltered();
    void UpdateSortIndicator();
    void RestoreWidths();

    std::span<const ResultColumn> m_columns;
    const char* m_widthsKey;
    CHighlightDelegate* m_pDelegate = nullptr;
    std::vector<int> m_highlightColumns;
    QSize m_sizeList;
    RowFilter m_filter;
    int m_nSortColumn = -1;
    bool m_bSortDescending = false;
    int m_nFilledCount = 0;
    std::size_t m_nRowLimit = 0;  // above every filled row
    RowIndices m_vecRows;    // as filled
    RowIndices m_vecSorted;  // m_vecRows sorted, while a column is sorted
    RowIndices m_vecPassed;  // what passes the filter, as filled, while sorted
    RowIndices m_vecShown;   // what passes the filter, in sorted order
    RowIndices m_vecSpare;   // what a narrowing filter writes into, then swapped in
};
