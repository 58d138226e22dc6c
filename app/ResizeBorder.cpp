/*
 * Geometry of the self-drawn sizing border, without any window: ResizeEdgesAt maps a point to the
 * edges a press there drags, ResizeCursor maps those edges to a pointer shape, and ResizedGeometry
 * moves the dragged edges of the start rectangle by the pointer's travel while keeping the minimum
 * size.
 */
#include "app/ResizeBorder.h"

#include <algorithm>

Qt::Edges ResizeEdgesAt(QPoint pos, QSize size)
{
    const int x = pos.x();
    const int y = pos.y();
    const int w = size.width();
    const int h = size.height();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return {};
    const bool left = x < kResizeBorder;
    // Right is checked only when not left, so a window narrower than two borders picks the left
    // edge; top and bottom likewise.
    const bool right = !left && x >= w - kResizeBorder;
    const bool top = y < kResizeBorder;
    const bool bottom = !top && y >= h - kResizeBorder;
    if (!left && !right && !top && !bottom)
        return {};
    // In an 800x600 window, (2, 10) is on the left border and above 16, so it takes the top-left
    // corner; (2, 300) takes the left edge alone.
    Qt::Edges edges;
    // Near a corner, a press on either edge takes the corner: a grip the width of the border
    // alone would be too hard to hit.
    if (top || (y < kResizeCornerLength && (left || right)))
        edges |= Qt::TopEdge;
    else if (bottom || (y >= h - kResizeCornerLength && (left || right)))
        edges |= Qt::BottomEdge;
    if (left || (x < kResizeCornerLength && (top || bottom)))
        edges |= Qt::LeftEdge;
    else if (right || (x >= w - kResizeCornerLength && (top || bottom)))
        edges |= Qt::RightEdge;
    return edges;
}

Qt::CursorShape ResizeCursor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // Top-left and bottom-right lie on the diagonal falling to the right.
        const bool fallingDiagonal = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return fallingDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

QRect ResizedGeometry(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum)
{
    // Edges as coordinates one past the last pixel, so that width = right - left.
    int left = start.left();
    int top = start.top();
    int right = start.left() + start.width();
    int bottom = start.top() + start.height();
    // A dragged edge stops where the size would fall below minimum: left 100, right 500, minimum
    // width 300 and delta.x +250 give left 200 and width 300.
    if (edges & Qt::LeftEdge)
        left = std::min(left + delta.x(), right - minimum.width());
    else if (edges & Qt::RightEdge)
        right = std::max(right + delta.x(), left + minimum.width());
    if (edges & Qt::TopEdge)
        top = std::min(top + delta.y(), bottom - minimum.height());
    else if (edges & Qt::BottomEdge)
        bottom = std::max(bottom + delta.y(), top + minimum.height());
    return QRect(left, top, right - left, bottom - top);
}
