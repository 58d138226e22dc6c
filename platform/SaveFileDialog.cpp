#include "platform/SaveFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

#include "platform/FileDialogAnswer.h"

namespace {

// Read and written on the user-interface thread only.
SaveFileDialogHandler& Handler()
{
    static SaveFileDialogHandler handler;
    return handler;
}

// The filters read as the request writes them, "All Files(*.*)" included. Here "*.*" would hide
// every name without a dot, where the dealers' systems show all files: each filter gets the
// patterns it matches by in a second pair of parentheses, which the dialog keeps out of sight.
QStringList MatchingFilters(const QStringList& filters)
{
    static const QRegularExpression patterns(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    QStringList out;
    for (const QString& filter : filters) {
        QStringList globs = patterns.match(filter).captured(1).split(u' ', Qt::SkipEmptyParts);
        for (QString& glob : globs) {
            if (glob == QStringLiteral("*.*"))
                glob = QStringLiteral("*");
        }
        if (globs.isEmpty())
            globs << QStringLiteral("*");
        out << filter + QStringLiteral(" (") + globs.join(u' ') + u')';
    }
    return out;
}

// The extension a filter of one "*.ext" pattern stands for; empty for any other filter.
QString FilterSuffix(const QString& filter)
{
    static const QRegularExpression single(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)\\s*$"));
    return single.match(filter).captured(1);
}

std::optional<QString> ShowOnScreen(QWidget* owner, const SaveFileRequest& request)
{
    const QString folder =
        !request.strFolder.isEmpty() && QDir(request.strFolder).exists() ? request.strFolder : QDir::currentPath();
    QFileDialog dialog(owner, QStringLiteral("另存为"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(MatchingFilters(request.nameFilters));
    dialog.setDefaultSuffix(request.strDefaultSuffix);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &request](const QString& filter) {
        const QString suffix = FilterSuffix(filter);
        dialog.setDefaultSuffix(suffix.isEmpty() ? request.strDefaultSuffix : suffix);
    });
    dialog.selectFile(request.strInitialName);
    return RunForOneFile(dialog);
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
