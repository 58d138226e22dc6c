/*
 * Queues close, minimise and maximise-or-restore on the clicked control's top-level window, so
 * each change runs after the click's event handling returns.
 */
#include "skin/WindowCommands.h"

#include <QMetaObject>
#include <QWidget>

namespace skin {

namespace {

// Null stays null; a control without a parent is its own top-level window.
QWidget* MainWindow(QWidget* pFrom) { return pFrom != nullptr ? pFrom->window() : nullptr; }

}  // namespace

void CloseMainWindow(QWidget* pFrom)
{
    if (QWidget* w = MainWindow(pFrom))
        QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
}

void MinimizeMainWindow(QWidget* pFrom)
{
    if (QWidget* w = MainWindow(pFrom))
        QMetaObject::invokeMethod(w, &QWidget::showMinimized, Qt::QueuedConnection);
}

bool ToggleMaximizeMainWindow(QWidget* pFrom)
{
    QWidget* w = MainWindow(pFrom);
    if (w == nullptr)
        return false;
    // Taken before the queued call runs: true means this click restores.
    const bool restore = w->isMaximized();
    if (restore)
        QMetaObject::invokeMethod(w, &QWidget::showNormal, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(w, &QWidget::showMaximized, Qt::QueuedConnection);
    return restore;
}

}  // namespace skin
