/*
 * Routes every open-file request through one replaceable handler: a handler that has been set
 * answers the request, and otherwise a real QFileDialog opens in the process's current folder and
 * accepts exactly one existing file.
 */
#include "platform/OpenFileDialog.h"

#include <QDir>
#include <QFileDialog>

#include "platform/FileDialogAnswer.h"

namespace {

// Read and written on the user-interface thread only.
OpenFileDialogHandler& Handler()
{
    static OpenFileDialogHandler handler;
    return handler;
}

std::optional<QString> ShowOnScreen(QWidget* owner, const OpenFileRequest& request)
{
    QFileDialog dialog(owner, request.strCaption, QDir::currentPath());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(request.nameFilters);
    return RunForOneFile(dialog);
}

}  // namespace

std::optional<QString> ShowOpenFileDialog(QWidget* owner, const OpenFileRequest& request)
{
    // An empty std::function tests false, so clearing the handler brings back the on-screen
    // dialog.
    return Handler() ? Handler()(owner, request) : ShowOnScreen(owner, request);
}

void SetOpenFileDialogHandler(OpenFileDialogHandler handler)
{
    Handler() = std::move(handler);
}
