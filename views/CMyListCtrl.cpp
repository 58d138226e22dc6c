#include "views/CMyListCtrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "platform/CodePage.h"
#include "skin/SkinFont.h"

namespace {

const QColor kGridColour(105, 105, 105);

}  // namespace

CMyListCtrl::CMyListCtrl(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);  // Tab leaves the list for the next control
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(105,105,105); }"));
    // Fixed, equal rows: the view then never measures rows, whatever their number.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setFont(MakeSongFont(16, 400));
}

void CMyListCtrl::InsertColumns(std::span<const ResultColumn> columns, OwnerDataModel::CellTextFn cellText)
{
    m_pModel = new OwnerDataModel(columns, std::move(cellText), this);
    setModel(m_pModel);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int column = static_cast<int>(i);
        const int width = columns[i].width;
        if (width == 0)
            setColumnHidden(column, true);  // the placeholder column: the table starts at column 1
        else
            setColumnWidth(column, width);
    }
}

void CMyListCtrl::SetItemCount(int nCount)
{
    if (m_pModel)
        m_pModel->SetItemCount(nCount);
}

void CMyListCtrl::Refill(int nCount)
{
    m_strEmptyText.clear();
    SetItemCount(nCount);  // a model reset: the selection and the current row go with it
    clearSelection();
    // A fill that kept the old scroll position would hide its first rows above the visible ones.
    scrollToTop();
}

void CMyListCtrl::SetEmptyText(const QString& strText)
{
    m_strEmptyText = strText;
    viewport()->update();
}

int CMyListCtrl::TextRoom(int nSubItem) const
{
    // The cell is the column less its grid line; the style keeps a margin on each side of the text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return columnWidth(nSubItem) - 1 - 2 * margin;
}

void CMyListCtrl::FitColumnToText(int nSubItem, const QString& strWidest)
{
    const int needed = fontMetrics().horizontalAdvance(strWidest);
    if (TextRoom(nSubItem) < needed)
        setColumnWidth(nSubItem, columnWidth(nSubItem) + needed - TextRoom(nSubItem));
}

bool CMyListCtrl::TextFits(int nRow, int nSubItem) const
{
    if (!m_pModel)
        return true;
    const QString text = m_pModel->data(m_pModel->index(nRow, nSubItem)).toString();
    return fontMetrics().horizontalAdvance(text) <= TextRoom(nSubItem);
}

QString CMyListCtrl::RowsAsText(const std::vector<int>& rows) const
{
    if (!m_pModel)
        return {};
    // The columns as the titles stand on screen, without the hidden placeholder.
    std::vector<int> columns;
    const QHeaderView* titles = horizontalHeader();
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int column = titles->logicalIndex(visual);
        if (column >= 0 && !isColumnHidden(column))
            columns.push_back(column);
    }
    QString text;
    for (int row : rows) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                text += QLatin1Char('\t');
            QString cell = QString::fromStdString(codepage::GbkToUtf8(m_pModel->CellText(row, columns[i])));
            // A tab or line break inside a text would start a new cell or row where it is pasted.
            for (QChar& c : cell)
                if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
                    c == QChar(0x2028) || c == QChar(0x2029))
                    c = u' ';
            text += cell;
        }
    }
    return text;
}

int CMyListCtrl::GetItemCount() const
{
    return m_pModel ? m_pModel->GetItemCount() : 0;
}

std::string CMyListCtrl::GetItemText(int nRow, int nSubItem, std::size_t nCapacity) const
{
    if (!m_pModel || nCapacity == 0)
        return {};
    const std::string text = m_pModel->CellText(nRow, nSubItem);
    return std::string(codepage::CutToBytes(text, nCapacity - 1));
}

int CMyListCtrl::GetFirstSelectedRow() const
{
    if (!selectionModel())
        return -1;
    int lowest = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (lowest < 0 || range.top() < lowest)
            lowest = range.top();
    return lowest;
}

void CMyListCtrl::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    PaintOver(painter);
}

void CMyListCtrl::PaintOver(QPainter& painter)
{
    // Carry the grid on below the last row, over the whole visible area.
    painter.setPen(QPen(kGridColour, 1));
    const QRect area = viewport()->rect();
    const int count = GetItemCount();
    const int h = count > 0 ? rowHeight(0) : kEmptyRowHeight;
    int x = -horizontalOffset();
    for (int column = 0; m_pModel && column < m_pModel->columnCount(); ++column) {
        if (isColumnHidden(column))
            continue;
        x += columnWidth(column);
        if (x > area.right())
            break;
        painter.drawLine(x - 1, 0, x - 1, area.bottom());
    }
    // The lines keep to the rows' own: scrolled to the end, the table puts its last row at the
    // bottom, so the first visible row may start above the top.
    const int firstRow = count > 0 ? rowAt(0) : -1;
    const int top = firstRow >= 0 ? rowViewportPosition(firstRow) : 0;
    for (int y = top + h - 1; y <= area.bottom(); y += h)
        if (y >= 0)
            painter.drawLine(area.left(), y, x - 1, y);

    if (count == 0 && !m_strEmptyText.isEmpty()) {
        // Across the first row of the empty grid, as wide as its columns (or the list).
        const int right = std::min(x - 1, area.right() + 1);
        const QRect band(area.left(), 0, std::max(right, fontMetrics().horizontalAdvance(m_strEmptyText) + 20),
                         std::max(h, fontMetrics().height() + 4) - 1);
        painter.fillRect(band, palette().color(QPalette::Base));
        painter.setPen(kEmptyTextColour);
        painter.setFont(font());
        painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, m_strEmptyText);
    }

    if (!hasFocus())
        return;
    // The focus mark: dotted round the current row, or round the whole list without one.
    const QModelIndex current = currentIndex();
    QRect mark = area.adjusted(1, 1, -2, -2);
    bool onSelected = false;
    if (count > 0 && current.isValid()) {
        const int y = rowViewportPosition(current.row());
        mark = QRect(area.left() + 1, y + 1, std::max(1, x - 1 - area.left() - 3), h - 4);
        onSelected = selectionModel() && selectionModel()->isRowSelected(current.row(), QModelIndex());
    }
    painter.setPen(QPen(onSelected ? QColor(255, 255, 255) : kFocusColour, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(mark);
}

bool CMyListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    // A cell cut off with "…" shows its whole text under the pointer; others show nothing.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid() && !TextFits(index.row(), index.column()))
        QToolTip::showText(help->globalPos(), index.data().toString(), viewport(), visualRect(index));
    else
        QToolTip::hideText();
    return true;
}

void CMyListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // Mouse clicks reach us through the viewport, in its coordinates.
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        emit RowRightClicked(index.row());
    event->accept();
}
