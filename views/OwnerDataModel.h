#pragma once
// The table model of an owner-data list: it holds no rows, only the item count its owner sets,
// and asks the owner for the text of each cell it is asked to show. Texts come as GBK bytes and
// are converted when Qt asks for them, so only the cells on screen are ever formatted.

#include <QAbstractTableModel>
#include <functional>
#include <span>
#include <string>

#include "query/ResultColumns.h"

class OwnerDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The owner's answer for one cell (GBK; empty for a blank cell).
    using CellTextFn = std::function<std::string(int nRow, int nSubItem)>;

    OwnerDataModel(std::span<const ResultColumn> columns, CellTextFn cellText, QObject* parent = nullptr);

    // Sets the number of rows the list shows; rows beyond the owner's data come out blank.
    void SetItemCount(int nCount);
    int GetItemCount() const { return m_nItemCount; }

    // The GBK text of a cell as the list shows it; empty outside the item count and the columns.
    std::string CellText(int nRow, int nSubItem) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::span<const ResultColumn> m_columns;
    CellTextFn m_cellText;
    int m_nItemCount = 0;
};
