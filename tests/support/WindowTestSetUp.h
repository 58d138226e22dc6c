#pragma once
// The set-up the window tests share: the program reads price.mdb from its current directory, so a
// test gives it a folder of its own, and the window's message boxes are recorded, not shown.

#include <QDir>
#include <QString>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace testsupport {

// Makes folder the current directory; returns the one before, for the test to go back to.
inline QString EnterFolder(const std::string& folder)
{
    QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder));
    return before;
}

// Every message box from now on is recorded in messages and answered OK instead of shown
// (SetMessageBoxHandler(nullptr) shows them again).
inline void RecordMessageBoxes(std::vector<QString>& messages)
{
    SetMessageBoxHandler([&messages](const QString& text, MessageButtons) {
        messages.push_back(text);
        return MessageAnswer::Ok;
    });
}

}  // namespace testsupport
