// Where the main window's own sizing border lies and what a drag on it does.
#include <gtest/gtest.h>

#include "app/ResizeBorder.h"

namespace {

// A default-constructed Qt::Edges holds no flags, and it stands for "no border here" in the point
// cases, in the cursor cases and in the drag cases.
constexpr Qt::Edges kNone;
// The four corners are pairs of edge flags, so a drag on a corner moves two edges at once.
constexpr Qt::Edges kTopLeft = Qt::TopEdge | Qt::LeftEdge;
constexpr Qt::Edges kTopRight = Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges kBottomLeft = Qt::BottomEdge | Qt::LeftEdge;
constexpr Qt::Edges kBottomRight = Qt::BottomEdge | Qt::RightEdge;

}  // namespace

// The border is 4 pixels thick: x 0 to 3 is the left edge and 816 to 819 the right edge of a width
// of 820. Each corner grip reaches 16 pixels along both of its edges, so top-left covers x 0 to 15
// on the top row, and top-right starts at x 820 - 16 = 804. The bottom-left grip starts at y 600 -
// 16 = 584. Points outside the rectangle give no edges.
TEST(ResizeBorder, EdgesUnderThePointerOfAWindowOf820By600)
{
    const QSize size(820, 600);
    struct Case {
        QPoint pos;
        Qt::Edges expected;
    };
    const Case cases[] = {
        // Inside, clear of the border.
        {{4, 300}, kNone},
        {{815, 300}, kNone},
        {{410, 4}, kNone},      // the header's caption band: a move, not a size
        {{410, 595}, kNone},
        // The four edges, first and last pixel of the border.
        {{0, 300}, Qt::LeftEdge},
        {{3, 300}, Qt::LeftEdge},
        {{816, 300}, Qt::RightEdge},
        {{819, 300}, Qt::RightEdge},
        {{410, 0}, Qt::TopEdge},
        {{410, 3}, Qt::TopEdge},
        {{410, 596}, Qt::BottomEdge},
        {{410, 599}, Qt::BottomEdge},
        // Corners: the corner pixels and the grips along each edge.
        {{0, 0}, kTopLeft},
        {{819, 0}, kTopRight},
        {{0, 599}, kBottomLeft},
        {{819, 599}, kBottomRight},
        {{15, 0}, kTopLeft},
        {{16, 0}, Qt::TopEdge},
        {{0, 15}, kTopLeft},
        {{0, 16}, Qt::LeftEdge},
        {{804, 2}, kTopRight},
        {{803, 2}, Qt::TopEdge},
        {{818, 15}, kTopRight},
        {{818, 16}, Qt::RightEdge},
        {{2, 584}, kBottomLeft},
        {{2, 583}, Qt::LeftEdge},
        {{804, 597}, kBottomRight},
        {{803, 597}, Qt::BottomEdge},
        // Outside the window (a grabbed pointer reports such points).
        {{-1, 300}, kNone},
        {{820, 300}, kNone},
        {{410, -1}, kNone},
        {{410, 600}, kNone},
    };
    for (const Case& c : cases) {
        // Labels any failure with the point that produced it, because every case shares the same
        // assertion.
        SCOPED_TRACE(testing::Message() << c.pos.x() << "," << c.pos.y());
        EXPECT_EQ(ResizeEdgesAt(c.pos, size), c.expected);
    }
}

TEST(ResizeBorder, CursorShowsTheWayTheWindowSizes)
{
    const std::pair<Qt::Edges, Qt::CursorShape> cases[] = {
        {Qt::LeftEdge, Qt::SizeHorCursor},  {Qt::RightEdge, Qt::SizeHorCursor},
        {Qt::TopEdge, Qt::SizeVerCursor},   {Qt::BottomEdge, Qt::SizeVerCursor},
        {kTopLeft, Qt::SizeFDiagCursor},    {kBottomRight, Qt::SizeFDiagCursor},
        {kTopRight, Qt::SizeBDiagCursor},   {kBottomLeft, Qt::SizeBDiagCursor},
        {kNone, Qt::ArrowCursor},
    };
    for (const auto& [edges, shape] : cases) {
        // Qt::Edges has no stream output of its own, so the flag bits are traced as an integer.
        SCOPED_TRACE(edges.toInt());
        EXPECT_EQ(ResizeCursor(edges), shape);
    }
}

// Each dragged edge moves by the matching part of delta, and the other edges stay put. For a left
// drag of +500 on a width of 1000, the width would fall to 500; it is clamped to the minimum of
// 820, so the left edge settles at 100 + 1000 - 820 = 280. The right edge stays at 1100.
TEST(ResizeBorder, DraggedEdgesMoveAndTheOthersStay)
{
    const QRect start(100, 50, 1000, 700);
    const QSize minimum(820, 600);
    struct Case {
        const char* name;
        Qt::Edges edges;
        QPoint delta;
        QRect expected;
    };
    const Case cases[] = {
        {"right, wider", Qt::RightEdge, {60, 25}, {100, 50, 1060, 700}},
        {"bottom, taller", Qt::BottomEdge, {60, 25}, {100, 50, 1000, 725}},
        {"left, wider", Qt::LeftEdge, {-30, 9}, {70, 50, 1030, 700}},
        {"top, lower", Qt::TopEdge, {5, 40}, {100, 90, 1000, 660}},
        {"bottom right", kBottomRight, {-100, -50}, {100, 50, 900, 650}},
        {"top left", kTopLeft, {20, -10}, {120, 40, 980, 710}},
        {"top right", kTopRight, {20, -10}, {100, 40, 1020, 710}},
        {"bottom left", kBottomLeft, {20, -10}, {120, 50, 980, 690}},
        // The minimum holds, and the far edges do not move when it stops the drag.
        {"right past the minimum", Qt::RightEdge, {-500, 0}, {100, 50, 820, 700}},
        {"left past the minimum", Qt::LeftEdge, {500, 0}, {280, 50, 820, 700}},
        {"top past the minimum", Qt::TopEdge, {0, 400}, {100, 150, 1000, 600}},
        {"bottom left past both", kBottomLeft, {900, -900}, {280, 50, 820, 600}},
        {"no edges", kNone, {50, 50}, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The delta is the whole pointer movement since the drag began, applied to the start
        // rectangle and not to a rectangle already changed.
        EXPECT_EQ(ResizedGeometry(start, c.edges, c.delta, minimum), c.expected);
    }
}
