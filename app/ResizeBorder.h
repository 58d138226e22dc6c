#pragma once
// The main window has neither a caption bar nor a border drawn by the window system, yet the
// user must be able to size it. It keeps a thin sizing border of its own along its edges; these
// functions say where that border is and what a drag on it does, without any window.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

// How far in from each edge a press sizes the window. The header's window buttons stand 5
// pixels from the top and right edges, so the border never covers them.
constexpr int kResizeBorder = 4;
// How far along an edge from a corner a press sizes the window at that corner.
constexpr int kResizeCornerLength = 16;

// The edges a press at pos (in the window's own coordinates) would drag in a window of the
// given size; none outside the border or outside the window.
Qt::Edges ResizeEdgesAt(QPoint pos, QSize size);

// The pointer shape that tells the user which way a drag on these edges sizes the window.
Qt::CursorShape ResizeCursor(Qt::Edges edges);

// The window's geometry after its edges were dragged by delta from the start geometry, no
// smaller than minimum; the edges not dragged stay where they were.
QRect ResizedGeometry(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum);
