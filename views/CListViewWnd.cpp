/*
 * Implements the shared result view: the list gets each cell's text on demand from the view's
 * OnGetDispInfo, sits inside a painted margin, and has the filter bar above it while the bar is
 * open. A fill goes through ReplaceRows, which sorts the filled rows (SortFilled) and then filters
 * them (FilterSorted). A change in the bar either narrows the rows already shown or starts over
 * through Refilter. ShowFiltered then sets the highlighter, the list's count and the bar's counts.
 * Key presses on the list pass through eventFilter first, title clicks cycle the sort, and column
 * widths go to and come from the settings under m_widthsKey.
 */
#include "views/CListViewWnd.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "config/Settings.h"
#include "platform/CodePage.h"
#include "views/CHighlightDelegate.h"

CListViewWnd::CListViewWnd(std::span<const ResultColumn> columns, const char* widthsKey,
                           std::vector<int> highlightColumns, QWidget* parent)
    : QWidget(parent),
      m_list(this),
      m_filterBar(this),
      m_columns(columns),
      m_widthsKey(widthsKey),
      m_highlightColumns(std::move(highlightColumns))
{
    // The lambda captures this, so the model reads each cell through the view's OnGetDispInfo at
    // display time and the list keeps no copy of the rows.
    m_list.InsertColumns(columns, [this](int nRow, int nSubItem) { return OnGetDispInfo(nRow, nSubItem); });
    m_list.setGeometry(rect().adjusted(kListInset, kListInset, -kListInset, -kListInset));
    // Gives PlaceListAndBar a size to use before the frame calls SetListSize.
    m_sizeList = m_list.size();
    // The view sees the list's key presses before the list does, so the copy keys, Ctrl+Enter,
    // Escape and typed characters are handled in eventFilter.
    m_list.installEventFilter(this);
    connect(&m_list, &CMyListCtrl::RowRightClicked, this, &CListViewWnd::OnRightClick);
    connect(&m_list, &QAbstractItemView::doubleClicked, this, &CListViewWnd::addToQuoteRequested);
    // The delegate is parented to the list and so is deleted with it; m_pDelegate is kept so that
    // ShowFiltered can swap its highlighter.
    m_pDelegate = new CHighlightDelegate(&m_list);
    m_list.setItemDelegate(m_pDelegate);

    QHeaderView* titles = m_list.horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(titles, &QHeaderView::sectionClicked, this, &CListViewWnd::OnTitleClicked);
    connect(titles, &QHeaderView::customContextMenuRequested, this, &CListViewWnd::OnTitleMenu);
    // Runs after InsertColumns, so stored widths override the column defaults.
    RestoreWidths();

    // FilterOpen reads isHidden, so the view starts with the filter closed.
    m_filterBar.hide();
    connect(&m_filterBar, &CFilterBar::filterTextChanged, this, &CListViewWnd::OnFilterTextChanged);
    // A new kind may admit rows the current kind dropped, so the rows are rebuilt from all filled
    // rows.
    connect(&m_filterBar, &CFilterBar::kindChanged, this, [this](int) { Refilter(); });
    connect(&m_filterBar, &CFilterBar::closeRequested, this, &CListViewWnd::CloseFilter);
    connect(&m_filterBar, &CFilterBar::enterPressed, this, &CListViewWnd::OnEnterInBar);
    connect(&m_filterBar, &CFilterBar::rowStep, this, &CListViewWnd::OnRowStep);
    connect(&m_filterBar, &CFilterBar::copyRequested, this, &CListViewWnd::OnCopyModel);
}

void CListViewWnd::OnCopyModel()
{
    const int row = m_list.GetFirstSelectedRow();
    if (row < 0)
        return;
    // The cell text is GBK; it is converted to UTF-8 because QString::fromStdString reads UTF-8.
    const std::string model = m_list.GetItemText(row, kModelSubItem, kCopyCapacity);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(codepage::GbkToUtf8(model)));
}

// --- the list's place -------------------------------------------------------------------------

void CListViewWnd::SetListSize(const QSize& size)
{
    m_sizeList = size;
    PlaceListAndBar();
}

void CListViewWnd::PlaceListAndBar()
{
    if (!FilterOpen()) {
        m_list.setGeometry(QRect(QPoint(kListInset, kListInset), m_sizeList));
        return;
    }
    // The bar runs across the top of the view region; the list keeps its margins below it.
    m_filterBar.setGeometry(0, 0, width(), CFilterBar::kHeight);
    m_list.setGeometry(kListInset, kListInset + CFilterBar::kHeight, m_sizeList.width(),
                       m_sizeList.height() - CFilterBar::kHeight);
}

void CListViewWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the open bar follows the view's width; the closed list's size changes through
    // SetListSize alone.
    if (FilterOpen())
        PlaceListAndBar();
}

// --- the filter bar ---------------------------------------------------------------------------

void CListViewWnd::OpenFilter(const QString& strStart)
{
    if (!FilterOpen()) {
        // Builds the filter's data before the bar shows, so the first keystroke does not pay for
        // it.
        PrepareFilter();
        m_filterBar.show();
        // Called after show because PlaceListAndBar checks FilterOpen.
        PlaceListAndBar();
    }
    if (!strStart.isEmpty())
        m_filterBar.m_editFilter.setText(strStart);  // filters through textChanged
    else
        m_filterBar.m_editFilter.selectAll();
    m_filterBar.m_editFilter.setFocus();
    m_filterBar.SetCount(ShownRows().size(), m_vecRows.size());
}

void CListViewWnd::CloseFilter()
{
    if (!FilterOpen())
        return;
    // Read before hide, which would move the focus out of the bar.
    const bool hadFocus = m_filterBar.isAncestorOf(QApplication::focusWidget());
    m_filterBar.hide();
    m_filterBar.SetKind(0);
    m_filterBar.m_editFilter.clear();  // filters all rows back in
    // Rebuilds with the reset kind even when the text was already empty.
    Refilter();
    PlaceListAndBar();
    if (hadFocus)
        m_list.setFocus();
}

void CListViewWnd::OnFilterTextChanged(const QString& strText)
{
    RowFilter next(strText.toStdString());
    // Typing on at the end of the query only takes rows away: look at those shown, not at all.
    const bool narrowing = Shown() && !m_filter.Empty() && !next.Empty() && next.Narrows(m_filter);
    m_filter = std::move(next);
    if (narrowing) {
        // The rows that passed, as filled (where the filter's reads run ahead, see FilterSorted).
        RowIndices& passed = m_nSortColumn < 0 ? m_vecShown : m_vecPassed;
        // FilterRows needs two different vectors; the swap then keeps the old buffer as the next
        // spare, so nothing is allocated again.
        FilterRows(m_filter, m_filterBar.Kind(), passed, m_vecSpare);
        passed.swap(m_vecSpare);
        if (m_nSortColumn >= 0)
            KeepPassedInSortedOrder();
        ShowFiltered();
    } else {
        Refilter();
    }
}

void CListViewWnd::OnEnterInBar()
{
    m_list.setFocus();
    if (m_list.GetItemCount() > 0)
        m_list.selectRow(0);
}

void CListViewWnd::OnRowStep(int nDelta)
{
    const int count = m_list.GetItemCount();
    if (count <= 0)
        return;
    const QModelIndex current = m_list.currentIndex();
    // For example, with 10 rows, a current row of 8 and nDelta of +5, row 9 is selected; with no
    // current row, row 0 is selected.
    const int row = current.isValid() ? std::clamp(current.row() + nDelta, 0, count - 1) : 0;
    m_list.selectRow(row);
    // Scrolls to column 1 because column 0 is the hidden placeholder.
    m_list.scrollTo(m_list.model()->index(row, 1));
}

// --- rows: filled, sorted, filtered -----------------------------------------------------------

bool CListViewWnd::Shown() const
{
    // A sort, a query or a nonzero kind makes the list show m_vecShown instead of m_vecRows.
    return m_nSortColumn >= 0 || !m_filter.Empty() || m_filterBar.Kind() != 0;
}

bool CListViewWnd::TableRow(int nRow, std::uint32_t& index) const
{
    const RowIndices& rows = ShownRows();
    // A negative row or a row past the end returns false and leaves index unchanged.
    if (nRow < 0 || static_cast<std::size_t>(nRow) >= rows.size())
        return false;
    index = rows[static_cast<std::size_t>(nRow)];
    return true;
}

void CListViewWnd::ReplaceRows(RowIndices rows)
{
    m_vecRows = std::move(rows);
    m_nFilledCount = static_cast<int>(m_vecRows.size());
    // One past the highest table index, which sizes the flags in KeepPassedInSortedOrder; for
    // example, rows {4, 0, 7} give 8.
    m_nRowLimit = m_vecRows.empty() ? 0 : *std::max_element(m_vecRows.begin(), m_vecRows.end()) + std::size_t{1};
    // Sorting comes first because FilterSorted reads m_vecSorted.
    SortFilled();
    FilterSorted();
    if (FilterOpen())
        m_filterBar.SetCount(ShownRows().size(), m_vecRows.size());
}

void CListViewWnd::SetItemCount(int nCount)
{
    m_nFilledCount = nCount;
    // Refill also clears the selection and scrolls to the top; m_nFilledCount is kept for when
    // nothing is filtered or sorted any more.
    m_list.Refill(Shown() ? static_cast<int>(m_vecShown.size()) : nCount);
}

void CListViewWnd::SortFilled()
{
    // A fresh vector releases the old sorted buffer; unsorted means empty.
    m_vecSorted = RowIndices();
    if (m_nSortColumn < 0)
        return;
    m_vecSorted = m_vecRows;
    SortRows(m_nSortColumn, m_bSortDescending, m_vecSorted);
}

void CListViewWnd::FilterSorted()
{
    // Cleared, not freed: a large list's next filter writes into memory it already has.
    m_vecShown.clear();
    m_vecPassed.clear();
    if (!Shown())
        return;
    // Sorted rows reach the table's texts in no order, and every one a cache miss: the filter
    // runs over the rows as filled (in table order, where its reads run ahead), and the sorted
    // rows keep those that passed, in sorted order. The sort is stable and the filter a test of
    // each row, so this is the filter of the sorted rows.
    if (m_nSortColumn < 0) {
        FilterRows(m_filter, m_filterBar.Kind(), m_vecRows, m_vecShown);
        return;
    }
    FilterRows(m_filter, m_filterBar.Kind(), m_vecRows, m_vecPassed);
    KeepPassedInSortedOrder();
}

void CListViewWnd::KeepPassedInSortedOrder()
{
    // One flag per table index below m_nRowLimit; for example, passed {7, 2} and sorted {2, 5, 7}
    // give shown {2, 7}, in one pass over the sorted rows.
    std::vector<bool> pass(m_nRowLimit, false);
    for (std::uint32_t row : m_vecPassed)
        pass[row] = true;
    m_vecShown.clear();
    m_vecShown.reserve(m_vecPassed.size());
    for (std::uint32_t row : m_vecSorted)
        if (pass[row])
            m_vecShown.push_back(row);
}

void CListViewWnd::Refilter()
{
    FilterSorted();
    ShowFiltered();
}

void CListViewWnd::ShowFiltered()
{
    // With an empty query the delegate draws cells as the list does by default.
    if (m_filter.Empty())
        m_pDelegate->SetHighlighter({}, {});
    else
        m_pDelegate->SetHighlighter(
            [this](const QString& text) {
                // The lambda reads m_filter each time it paints, so later query changes highlight
                // without setting it again.
                return m_filter.Highlights(
                    std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
            },
            m_highlightColumns);
    // When nothing is shown, the count falls back to the filler's, which may run ahead of the
    // rows.
    m_list.SetItemCount(Shown() ? static_cast<int>(m_vecShown.size()) : m_nFilledCount);
    if (FilterOpen())
        m_filterBar.SetCount(ShownRows().size(), m_vecRows.size());
}

// --- sort by a title --------------------------------------------------------------------------

void CListViewWnd::OnTitleClicked(int nSubItem)
{
    // Ignores column 0 (the placeholder) and any section past the columns.
    if (nSubItem <= 0 || static_cast<std::size_t>(nSubItem) >= m_columns.size())
        return;
    // Clicking column 3 three times sorts it ascending, then descending, then returns to filled
    // order (-1).
    if (nSubItem != m_nSortColumn) {
        m_nSortColumn = nSubItem;
        m_bSortDescending = false;
    } else if (!m_bSortDescending) {
        m_bSortDescending = true;
    } else {
        m_nSortColumn = -1;
        m_bSortDescending = false;
    }
    UpdateSortIndicator();
    SortFilled();
    // m_vecShown follows m_vecSorted's order, so it has to be rebuilt after every sort change.
    Refilter();
}

void CListViewWnd::UpdateSortIndicator()
{
    QHeaderView* titles = m_list.horizontalHeader();
    titles->setSortIndicatorShown(m_nSortColumn >= 0);
    if (m_nSortColumn >= 0)
        titles->setSortIndicator(m_nSortColumn, m_bSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    else
        titles->setSortIndicator(-1, Qt::AscendingOrder);
}

// --- column widths ----------------------------------------------------------------------------

std::vector<int> CListViewWnd::ColumnWidths() const
{
    std::vector<int> widths;
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        widths.push_back(m_list.isColumnHidden(static_cast<int>(i)) ? 0 : m_list.columnWidth(static_cast<int>(i)));
    return widths;
}

void CListViewWnd::SaveColumnWidths() const
{
    settings::SetColumnWidths(m_widthsKey, ColumnWidths());
}

void CListViewWnd::RestoreWidths()
{
    const std::optional<std::vector<int>> stored = settings::ColumnWidths(m_widthsKey);
    if (!stored)
        return;
    // Column 0 stays the hidden placeholder; a list stored before columns were added sets those
    // it has and leaves the new ones at their defaults.
    for (std::size_t i = 1; i < m_columns.size() && i < stored->size(); ++i)
        m_list.setColumnWidth(static_cast<int>(i), (*stored)[i]);
}

void CListViewWnd::RestoreDefaultWidths()
{
    for (std::size_t i = 1; i < m_columns.size(); ++i)
        m_list.setColumnWidth(static_cast<int>(i), m_columns[i].width);
}

void CListViewWnd::OnTitleMenu(const QPoint& pos)
{
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("恢复默认列宽")), &QAction::triggered, this,
            &CListViewWnd::RestoreDefaultWidths);
    menu.exec(m_list.horizontalHeader()->mapToGlobal(pos));
}

// --- painting and keys ------------------------------------------------------------------------

void CListViewWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The list covers the inner area, so this fill shows only as the margin around it.
    painter.fillRect(rect(), kMarginColour);
}

bool CListViewWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_list || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Checked before the Ctrl+C test, which checks only the Control bit and would also match
    // Ctrl+Shift+C.
    if (CopyRowsKey(*key))
        return true;
    // Ctrl+C on the list copies the model/specification (each auto-repeat copies again),
    // instead of the list's own copy of the current cell.
    if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
        OnCopyModel();
        return true;
    }
    if (AddToQuoteKey(*key))
        return true;
    // With the bar closed, Escape goes to the list.
    if (key->key() == Qt::Key_Escape && FilterOpen()) {
        CloseFilter();
        return true;
    }
    // A printable character typed on the list starts the filter with it.
    const QString text = key->text();
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // A space does not open the bar; with the bar already open, the character is appended to its
    // current text.
    if (plain && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
        OpenFilter(FilterOpen() ? m_filterBar.m_editFilter.text() + text : text);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CListViewWnd::OnRightClick(int)
{
    // Taken when the menu is asked for, so it opens where the click was made.
    const QPoint where = QCursor::pos();
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("复制型号规格")), &QAction::triggered, this, &CListViewWnd::OnCopyModel);
    AddCopyRowsAction(menu);
    connect(menu.addAction(QStringLiteral("加入报价单")), &QAction::triggered, this,
            &CListViewWnd::addToQuoteRequested);
    if (!m_strExportMenuText.isEmpty())
        connect(menu.addAction(m_strExportMenuText), &QAction::triggered, this, &CListViewWnd::exportRequested);
    menu.exec(where);
}

// --- quoting rows -----------------------------------------------------------------------------

std::vector<int> CListViewWnd::SelectedRows() const
{
    std::vector<int> rows;
    if (!m_list.selectionModel())
        return rows;
    for (const QItemSelectionRange& range : m_list.selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    // Selection ranges can overlap or come in any order; for example, ranges 5–6 and 2–3 give 2,
    // 3, 5, 6.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool CListViewWnd::AddToQuoteKey(const QKeyEvent& key)
{
    // Both the main Return key and the keypad Enter key count.
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    if (!enter || !(key.modifiers() & Qt::ControlModifier))
        return false;
    emit addToQuoteRequested();
    return true;
}

// --- copying whole rows -----------------------------------------------------------------------

void CListViewWnd::OnCopyRows()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_list.RowsAsText(rows));
}

void CListViewWnd::AddCopyRowsAction(QMenu& menu)
{
    QAction* action = menu.addAction(QStringLiteral("复制整行"));
    // Shown beside the entry; the key itself is the list's (CopyRowsKey).
    action->setShortcut(kCopyRowsKey);
    // The action's parent is the menu, so the shortcut is active only while the menu has focus and
    // does not act across the window.
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, &CListViewWnd::OnCopyRows);
}

bool CListViewWnd::CopyRowsKey(const QKeyEvent& key)
{
    // The comparison includes the modifiers, so Ctrl+Alt+Shift+C does not match.
    if (QKeySequence(key.keyCombination()) != kCopyRowsKey)
        return false;
    OnCopyRows();
    return true;
}
