/*
 * Presents an owner-data list to Qt views. The model keeps only the column descriptions and a row
 * count, and it fetches each cell's text through the owner's callback whenever Qt asks for it.
 * SetItemCount resets the whole model, so attached views drop what they hold and query again. data
 * converts the GBK text to UTF-8 on each request and aligns it by the column's ColumnAlign.
 */
#include "views/OwnerDataModel.h"

#include "platform/CodePage.h"

namespace {

Qt::Alignment AlignmentOf(ColumnAlign align)
{
    // Only Centre centres the text; any other ColumnAlign falls back to left, and the text is
    // always vertically centred.
    return Qt::AlignVCenter | (align == ColumnAlign::Centre ? Qt::AlignHCenter : Qt::AlignLeft);
}

}  // namespace

OwnerDataModel::OwnerDataModel(std::span<const ResultColumn> columns, CellTextFn cellText, QObject* parent)
    : QAbstractTableModel(parent), m_columns(columns), m_cellText(std::move(cellText))
{
}

void OwnerDataModel::SetItemCount(int nCount)
{
    beginResetModel();
    // A negative count is clamped to 0, so rowCount never reports a negative size.
    m_nItemCount = nCount < 0 ? 0 : nCount;
    endResetModel();
}

std::string OwnerDataModel::CellText(int nRow, int nSubItem) const
{
    // Out-of-range rows or columns give an empty string without calling the owner's callback.
    if (nRow < 0 || nRow >= m_nItemCount || nSubItem < 0 || nSubItem >= columnCount())
        return {};
    return m_cellText(nRow, nSubItem);
}

int OwnerDataModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nItemCount;
}

int OwnerDataModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant OwnerDataModel::data(const QModelIndex& index, int role) const
{
    // The model is flat, so child indices are rejected as well as invalid ones.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(codepage::GbkToUtf8(CellText(index.row(), index.column())));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(AlignmentOf(m_columns[static_cast<std::size_t>(index.column())].align));
    default:
        return {};
    }
}

QVariant OwnerDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections get the base class's default answer.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ResultColumn& column = m_columns[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(column.title);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(AlignmentOf(column.align));
    default:
        return {};
    }
}

Qt::ItemFlags OwnerDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
