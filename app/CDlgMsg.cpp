/*
 * Builds the frameless, topmost checking box, centred on the primary screen's work area. It
 * ignores every close request, so it disappears only when code hides it.
 */
#include "app/CDlgMsg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

CDlgMsg::CDlgMsg() : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setFixedSize(334, 80);
    setStyleSheet(QStringLiteral("CDlgMsg { border: 1px solid black; }"));
    auto* text = new QLabel(QStringLiteral("正在检测中，请稍后。。。"), this);
    QFont font = text->font();
    font.setPointSize(10);
    text->setFont(font);
    text->setGeometry(49, 28, 260, 24);
    // Without a primary screen the box keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void CDlgMsg::closeEvent(QCloseEvent* event)
{
    // Ignoring the event stops a window-system close from hiding the box.
    event->ignore();
}
