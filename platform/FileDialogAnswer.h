#pragma once
// What the open and save dialogs share: running a file dialog for the one file it answers with.

#include <QFileDialog>
#include <QString>
#include <optional>

// Runs dialog modally; the file the user chose, or nothing when they cancelled.
inline std::optional<QString> RunForOneFile(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    return files.front();
}
