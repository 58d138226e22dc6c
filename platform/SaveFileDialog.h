#pragma once
// The save-file dialog. Like the message boxes, it goes through here so that tests can answer
// it without a modal dialog waiting on screen.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

struct SaveFileRequest {
    QString strInitialName;     // the file name offered at first
    QStringList nameFilters;    // as the user reads them: a label with its patterns in parentheses,
                                // "*.*" standing for every name as on the dealers' systems
    QString strDefaultSuffix;   // added, without a dot, to a name typed without an extension;
                                // a filter of one "*.ext" pattern chosen in the dialog adds its own
    QString strFolder;          // where the dialog opens; the current folder when empty or gone
};

// The answer: the full path chosen, or nothing when the dialog was cancelled or closed.
using SaveFileDialogHandler = std::function<std::optional<QString>(QWidget* owner, const SaveFileRequest& request)>;

// Runs a modal save dialog owned by owner, on the user-interface thread. It does not ask before
// an existing file is chosen: the caller decides what to do with one.
std::optional<QString> ShowSaveFileDialog(QWidget* owner, const SaveFileRequest& request);

// Replaces the on-screen dialog by handler; an empty handler brings the dialog back. Set it on
// the user-interface thread.
void SetSaveFileDialogHandler(SaveFileDialogHandler handler);
