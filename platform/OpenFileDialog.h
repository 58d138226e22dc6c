#pragma once
// The open-file dialog, the counterpart of SaveFileDialog.h: it goes through here so that tests
// can answer it without a modal dialog waiting on screen.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

struct OpenFileRequest {
    QString strCaption;       // the dialog's title
    QStringList nameFilters;  // as the user reads them: a label with its patterns in parentheses
};

// The answer: the full path of an existing file, or nothing when the dialog was cancelled.
using OpenFileDialogHandler = std::function<std::optional<QString>(QWidget* owner, const OpenFileRequest& request)>;

// Runs a modal open dialog owned by owner, on the user-interface thread.
std::optional<QString> ShowOpenFileDialog(QWidget* owner, const OpenFileRequest& request);

// Replaces the on-screen dialog by handler; an empty handler brings the dialog back. Set it on
// the user-interface thread.
void SetOpenFileDialogHandler(OpenFileDialogHandler handler);
