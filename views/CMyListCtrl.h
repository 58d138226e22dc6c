#pragma once
// The list of a result view: an owner-data table in report layout with full-row selection of
// several rows and grid lines, whose grid runs on below the last row to the bottom of the list.

#include <QColor>
#include <QString>
#include <QTableView>
#include <span>
#include <string>
#include <vector>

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

    // A new fill of the list: nCount rows shown from the first one at the top, nothing selected,
    // and no empty-list text until SetEmptyText gives one.
    void Refill(int nCount);

    // The line drawn inside the list while it has no rows (such as a search that found nothing);
    // an empty text draws nothing.
    void SetEmptyText(const QString& strText);
    const QString& EmptyText() const { return m_strEmptyText; }

    // Widens column nSubItem, when needed, so that strWidest (the widest text the column will
    // show) fits without being cut off; never narrows it.
    void FitColumnToText(int nSubItem, const QString& strWidest);

    // Whether the cell's whole text fits its column (as the list draws it, within its margins).
    bool TextFits(int nRow, int nSubItem) const;

    // rows as tab-separated lines, one per row, with the list's shown columns in order
    // and the whole texts: the tabs and line breaks inside a text become spaces.
    QString RowsAsText(const std::vector<int>& rows) const;

    // The text of one cell as displayed, cut to fit a buffer of nCapacity bytes with its
    // terminating zero (at most nCapacity - 1 bytes, ending on a character boundary).
    std::string GetItemText(int nRow, int nSubItem, std::size_t nCapacity) const;

    // The lowest selected row, or -1 when none is selected.
    int GetFirstSelectedRow() const;

    // Row height when the list has no row to measure (the grid below an empty list).
    static constexpr int kEmptyRowHeight = 18;
    // Every row is this high: a 23-pixel image line plus the grid line.
    static constexpr int kRowHeight = 24;
    // The focus mark (dotted, around the current row or the empty list) and the empty-list text.
    static inline const QColor kFocusColour{216, 13, 14};
    static inline const QColor kEmptyTextColour{64, 64, 64};

signals:
    // A right click on a row (not on the empty area below the rows).
    void RowRightClicked(int nRow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The grid below the rows, the empty-list text and the focus mark, over what the table drew.
    void PaintOver(QPainter& painter);
    // The room a cell's text has: the column's width less the margins the list keeps.
    int TextRoom(int nSubItem) const;

    OwnerDataModel* m_pModel = nullptr;
    QString m_strEmptyText;
};
