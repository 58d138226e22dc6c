#include "views/CMyListCtrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>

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

    // Carry the grid on below the last row, over the whole visible area.
    QPainter painter(viewport());
    painter.setPen(QPen(kGridColour, 1));
    const QRect area = viewport()->rect();
    const int h = GetItemCount() > 0 ? rowHeight(0) : kEmptyRowHeight;
    int x = -horizontalOffset();
    for (int column = 0; m_pModel && column < m_pModel->columnCount(); ++column) {
        if (isColumnHidden(column))
            continue;
        x += columnWidth(column);
        if (x > area.right())
            break;
        painter.drawLine(x - 1, 0, x - 1, area.bottom());
    }
    const int perPage = area.height() / h;
    for (int k = 1; k <= perPage; ++k)
        painter.drawLine(area.left(), k * h - 1, x - 1, k * h - 1);
}

void CMyListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // Mouse clicks reach us through the viewport, in its coordinates.
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        emit RowRightClicked(index.row());
    event->accept();
}
