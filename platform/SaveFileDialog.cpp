#include "platform/SaveFileDialog.h"

#include <QDir>
#include <QFileDialog>

namespace {

// Read and written on the user-interface thread only.
SaveFileDialogHandler& Handler()
{
    static SaveFileDialogHandler handler;
    return handler;
}

std::optional<QString> ShowOnScreen(QWidget* owner, const SaveFileRequest& request)
{
    QFileDialog dialog(owner, QStringLiteral("另存为"), QDir::currentPath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters(request.nameFilters);
    dialog.setDefaultSuffix(request.strDefaultSuffix);
    dialog.selectFile(request.strInitialName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    return files.front();
}

}  // namespace

std::optional<QString> ShowSaveFileDialog(QWidget* owner, const SaveFileRequest& request)
{
    return Handler() ? Handler()(owner, request) : ShowOnScreen(owner, request);
}

void SetSaveFileDialogHandler(SaveFileDialogHandler handler)
{
    Handler() = std::move(handler);
}
