/*
 * Paints the cells of the chosen columns with the highlighter's matched ranges shaded, and paints
 * every other cell the default way. It first lets the style draw the cell without its text. Then
 * it draws the text itself, where the style would place it and elided when needed. Each range is
 * filled with the highlight colour, and the text is drawn again in black, clipped to each range.
 */
#include "views/CHighlightDelegate.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

CHighlightDelegate::CHighlightDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The function returns character ranges of the cell text, as begin and end with the end excluded.
// No function, or a cell outside these columns, gets the default painting.
void CHighlightDelegate::SetHighlighter(HighlightFn fn, std::vector<int> columns)
{
    m_fn = std::move(fn);
    m_columns = std::move(columns);
}

void CHighlightDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_fn || std::find(m_columns.begin(), m_columns.end(), index.column()) == m_columns.end()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const std::vector<std::pair<int, int>> ranges = m_fn(text);
    if (ranges.empty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();

    // The cell without its text (background, selection, focus), then the text placed as the
    // style places it: inside its margins, aligned, cut with "…" when it does not fit.
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // The text rectangle is narrowed on both sides by the focus frame margin plus one pixel.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    textRect.adjust(margin, 0, -margin, 0);

    const QFontMetrics fm(opt.font);
    QString shown = text;
    int kept = static_cast<int>(text.size());  // characters of text still shown whole
    if (fm.horizontalAdvance(text) > textRect.width()) {
        shown = fm.elidedText(text, opt.textElideMode, textRect.width());
        // With the ellipsis at the end, highlights stop before it. "ABCDEFGH" shown as "ABC…"
        // keeps 3 characters, so the range (2, 6) becomes (2, 3).
        kept = std::max(0, static_cast<int>(shown.size()) - 1);
    }
    const int textWidth = fm.horizontalAdvance(shown);
    int x = textRect.left();
    // Horizontal centring is the only alignment applied; any other alignment starts at the left.
    if (opt.displayAlignment & Qt::AlignHCenter)
        x += std::max(0, (textRect.width() - textWidth) / 2);
    const int top = textRect.top() + (textRect.height() - fm.height()) / 2;
    const int baseline = top + fm.ascent();

    const bool selected = opt.state & QStyle::State_Selected;
    const QColor normal = opt.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    // The clip keeps the shading and the text inside the text rectangle.
    painter->setClipRect(textRect, Qt::IntersectClip);
    painter->setFont(opt.font);
    std::vector<QRect> marks;
    for (const auto& [begin, end] : ranges) {
        const int b = std::clamp(begin, 0, kept);
        const int e = std::clamp(end, 0, kept);
        if (b >= e)
            continue;
        const int x0 = x + fm.horizontalAdvance(shown.left(b));
        const int x1 = x + fm.horizontalAdvance(shown.left(e));
        marks.emplace_back(x0, top, x1 - x0, fm.height());
        painter->fillRect(marks.back(), kHighlightColour);
    }
    painter->setPen(normal);
    painter->drawText(x, baseline, shown);
    // The matched characters dark on the highlight, whatever colour the row's text has.
    painter->setPen(QColor(0, 0, 0));
    // The whole text is drawn again in black, clipped to each mark, so only the matched characters
    // change colour.
    for (const QRect& mark : marks) {
        painter->save();
        painter->setClipRect(mark, Qt::IntersectClip);
        painter->drawText(x, baseline, shown);
        painter->restore();
    }
    painter->restore();
}
