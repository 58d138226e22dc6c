#include "app/CAboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "skin/SkinFont.h"

CAboutDlg::CAboutDlg(const QString& strCopyright, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于 Quorvel"));
    setFixedSize(352, 90);
    setFont(MakeSongFont(12, 400));
    auto* icon = new QLabel(this);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    icon->setGeometry(16, 28, 32, 32);
    auto* name = new QLabel(QStringLiteral("Quorvel 1.0 版"), this);
    name->setTextFormat(Qt::PlainText);
    name->setGeometry(60, 16, 200, 14);
    auto* copyright = new QLabel(strCopyright, this);
    // Plain text, so a notice taken from the settings is never read as rich-text markup.
    copyright->setTextFormat(Qt::PlainText);
    copyright->setGeometry(60, 40, 200, 14);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setGeometry(267, 11, 75, 26);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
