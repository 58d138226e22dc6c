/*
 * Routes every message box through uithread::Call, so the box (or a handler that stands in for it)
 * runs on the user-interface thread while the caller waits. The answer starts as the reply used
 * when the call leaves it unset: Ok for a plain Ok box, Cancel for anything asking for a choice.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/UiThread.h"

namespace {

// Read and written on the user-interface thread only.
MessageBoxHandler& Handler()
{
    // Constructed on first use; empty until SetMessageBoxHandler gives it a function.
    static MessageBoxHandler handler;
    return handler;
}

MessageAnswer ShowOnScreen(const QString& text, MessageButtons buttons, const QString& caption = QString(),
                           QMessageBox::Icon icon = QMessageBox::NoIcon)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption.isEmpty() ? QCoreApplication::applicationName() : caption);
    box.setIcon(icon);
    box.setText(text);
    // Plain text, so a message is never read as rich text.
    box.setTextFormat(Qt::PlainText);
    const bool yesNo = buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoDefaultYes;
    QPushButton* ok = box.addButton(yesNo ? QStringLiteral("是") : QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // With only one button, Escape also counts as that button, so an Ok box always answers Ok.
    box.setEscapeButton(ok);
    if (buttons != MessageButtons::Ok) {
        QPushButton* cancel =
            box.addButton(yesNo ? QStringLiteral("否") : QStringLiteral("取消"), QMessageBox::RejectRole);
        // When there is a second button, Escape means no or cancel.
        box.setEscapeButton(cancel);
        // Yes gives something up (a file is replaced): Enter alone must not say it.
        if (buttons == MessageButtons::YesNo)
            box.setDefaultButton(cancel);
    }
    box.exec();
    // Every way of closing other than the accept button, Escape included, answers Cancel.
    return box.clickedButton() == ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

}  // namespace

MessageAnswer ShowMessageBox(const QString& text, MessageButtons buttons)
{
    MessageAnswer answer = buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    uithread::Call([&] {
        answer = Handler() ? Handler()(text, buttons) : ShowOnScreen(text, buttons);
    });
    return answer;
}

MessageAnswer ShowQuestionBox(const QString& text, const QString& caption, MessageButtons buttons)
{
    MessageAnswer answer = MessageAnswer::Cancel;
    uithread::Call([&] {
        // A handler receives only text and buttons; the caption and the question icon reach the
        // on-screen box alone.
        answer = Handler() ? Handler()(text, buttons) : ShowOnScreen(text, buttons, caption, QMessageBox::Question);
    });
    return answer;
}

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    Handler() = std::move(handler);
}
