#include "app/FrameResizeBorder.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "app/ResizeBorder.h"

FrameResizeBorder::FrameResizeBorder(QWidget* frame) : QObject(frame), m_pFrame(frame)
{
    frame->installEventFilter(this);
    WatchWindow();
}

void FrameResizeBorder::WatchWindow()
{
    QWindow* window = m_pFrame->windowHandle();
    if (window == m_pWindow)
        return;
    if (m_pWindow)
        m_pWindow->removeEventFilter(this);
    m_pWindow = window;
    m_bCursorShown = false;
    m_dragEdges = {};
    if (window != nullptr)
        window->installEventFilter(this);
}

bool FrameResizeBorder::Active() const
{
    return !(m_pFrame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

bool FrameResizeBorder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pFrame) {
        // The frame's window exists only once the frame is first shown.
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            WatchWindow();
        return false;
    }
    if (watched != m_pWindow)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: return OnMouse(static_cast<QMouseEvent*>(event));
    case QEvent::Leave:
        if (m_bCursorShown) {
            m_pWindow->unsetCursor();
            m_bCursorShown = false;
        }
        return false;
    default: return false;
    }
}

bool FrameResizeBorder::OnMouse(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // A drag whose release went elsewhere (the pointer grabbed away) has ended.
    if (m_dragEdges && event->type() == QEvent::MouseMove && !(event->buttons() & Qt::LeftButton))
        m_dragEdges = {};
    if (m_dragEdges) {
        // Our own sizing drag: every event of it is ours until the button comes up.
        const QPoint delta = event->globalPosition().toPoint() - m_ptDragStart;
        m_pFrame->setGeometry(ResizedGeometry(m_rcDragStart, m_dragEdges, delta, m_pFrame->minimumSize()));
        if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton)
            m_dragEdges = {};
        return true;
    }
    const Qt::Edges edges = Active() ? ResizeEdgesAt(pos, m_pFrame->size()) : Qt::Edges();
    switch (event->type()) {
    case QEvent::MouseMove:
        // A drag that began inside the window (a selection, a move by the header) goes on
        // undisturbed across the border.
        if (event->buttons() != Qt::NoButton)
            return false;
        if (!edges) {
            if (m_bCursorShown)
                RestoreCursor(pos);
            return false;
        }
        ShowResizeCursor(edges);
        return true;
    case QEvent::MouseButtonPress:
        if (!edges || event->button() != Qt::LeftButton)
            return false;
        ShowResizeCursor(edges);
        // Where the window system cannot size the window itself (no window manager, the
        // offscreen platform), the window follows the pointer on its own.
        if (!m_pWindow->startSystemResize(edges)) {
            m_dragEdges = edges;
            m_ptDragStart = event->globalPosition().toPoint();
            m_rcDragStart = m_pFrame->geometry();
        }
        return true;
    case QEvent::MouseButtonDblClick:
        // The border only sizes: a double-click on it must not maximise through the header.
        return static_cast<bool>(edges);
    default: return false;
    }
}

void FrameResizeBorder::ShowResizeCursor(Qt::Edges edges)
{
    m_pWindow->setCursor(ResizeCursor(edges));
    m_bCursorShown = true;
}

void FrameResizeBorder::RestoreCursor(QPoint pos)
{
    // Back to the cursor of the widget under the pointer (the search box's text cursor, say).
    QWidget* under = m_pFrame->childAt(pos);
    m_pWindow->setCursor((under != nullptr ? under : m_pFrame)->cursor());
    m_bCursorShown = false;
}
