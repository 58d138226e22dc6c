#pragma once
// The list of a result view: an owner-data table in report layout with full-row selection of
// several rows and grid lines, whose grid runs on below the last row to the bottom of the list.

#include <QTableView>
#include <span>
#include <string>

#include "views/OwnerDataModel.h"

class CMyListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CMyListCtrl(QWidget* parent = nullptr);

    // Takes the columns (titles, alignments, widths) and the owner's cell texts.
    void InsertColumns(std::span<const ResultColumn> columns, OwnerDataModel::CellTextFn cellText);

    void SetItemCount(int nCount);
    int GetItemCount() const;
    void DeleteAllItems() { SetItemCount(0); }

    // The text of one cell as displayed, cut to fit a buffer of nCapacity bytes with its
    // terminating zero (at most nCapacity - 1 bytes, ending on a character boundary).
    std::string GetItemText(int nRow, int nSubItem, std::size_t nCapacity) const;

    // The lowest selected row, or -1 when none is selected.
    int GetFirstSelectedRow() const;

    // Row height when the list has no row to measure (the grid below an empty list).
    static constexpr int kEmptyRowHeight = 18;
    // Every row is this high: a 23-pixel image line plus the grid line.
    static constexpr int kRowHeight = 24;

signals:
    // A right click on a row (not on the empty area below the rows).
    void RowRightClicked(int nRow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    OwnerDataModel* m_pModel = nullptr;
};
