#pragma once
// The sizing border of the main window. The window asks the window system for no frame (it
// draws its own header), and with the frame goes the border the user sizes a window by. This
// object gives it back: along the window's edges the pointer shows the sizing arrows and a
// press lets the window system size the window, as by its own border. Not while the window is
// maximised or full-screen.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <Qt>

class QMouseEvent;
class QWidget;
class QWindow;

class FrameResizeBorder : public QObject {
public:
    // Watches frame (a top-level widget) for as long as it lives; owned by it.
    explicit FrameResizeBorder(QWidget* frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchWindow();
    bool Active() const;
    bool OnMouse(QMouseEvent* event);
    void ShowResizeCursor(Qt::Edges edges);
    void RestoreCursor(QPoint pos);

    QWidget* m_pFrame;
    QPointer<QWindow> m_pWindow;  // the frame's window, whose mouse events are seen first
    bool m_bCursorShown = false;  // the sizing arrows are up in place of the widgets' cursor
    // A sizing drag the window system could not take over: the window sizes itself.
    Qt::Edges m_dragEdges;
    QPoint m_ptDragStart;         // global position of the press
    QRect m_rcDragStart;          // window geometry at the press
};
