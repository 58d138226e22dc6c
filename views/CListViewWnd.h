#pragma once
// What the two result views share: the list (an owner-data table over the view's own rows), the
// margin around it, the right-click menu and the copy of a row's model/specification.

#include <QColor>
#include <QWidget>
#include <span>
#include <string>

#include "views/CMyListCtrl.h"

class CListViewWnd : public QWidget {
    Q_OBJECT
public:
    // The margin around the list (and the text view's background).
    static inline const QColor kMarginColour{212, 208, 199};
    // The list starts this far inside the view; the frame keeps it 40 px smaller than the view.
    static constexpr int kListInset = 15;
    // The copy takes what fits a buffer of this many bytes with its terminating zero.
    static constexpr std::size_t kCopyCapacity = 100;

    CMyListCtrl m_list;

    // Puts the model/specification of the lowest selected row on the clipboard, cut to 99 bytes
    // at a character boundary. Nothing happens without a selected row.
    void OnCopyModel();

protected:
    CListViewWnd(std::span<const ResultColumn> columns, QWidget* parent);

    // The GBK text of one cell of the view's rows; empty for a row beyond them.
    virtual std::string OnGetDispInfo(int nRow, int nSubItem) const = 0;

    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnRightClick(int nRow);
};
