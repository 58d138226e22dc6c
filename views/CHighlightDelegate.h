#pragma once
// Draws the list's cells with the characters the filter matched on a highlight, in the columns
// the filter searches. Without a filter (the bar closed or empty) a cell is drawn exactly as the
// list draws it by default.

#include <QStyledItemDelegate>
#include <functional>
#include <utility>
#include <vector>

class CHighlightDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The matched [begin, end) ranges of a cell's text (UTF-16 code units), sorted and merged.
    using HighlightFn = std::function<std::vector<std::pair<int, int>>(const QString& text)>;

    explicit CHighlightDelegate(QObject* parent = nullptr);

    // fn is asked for the cells of the given columns only; an empty fn highlights nothing.
    void SetHighlighter(HighlightFn fn, std::vector<int> columns);
    bool Active() const { return static_cast<bool>(m_fn); }

    // Behind matched characters; their text is drawn black on it, also in a selected row.
    static inline const QColor kHighlightColour{255, 214, 64};

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    HighlightFn m_fn;
    std::vector<int> m_columns;
};
