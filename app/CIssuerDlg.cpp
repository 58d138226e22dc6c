/*
 * Loads the issuer from the folder and builds one form row per kIssuerFields entry. Each field is
 * read and written through its member pointer, so that table's order ties m_edits to QuoteIssuer's
 * members. The logo and stamp rows also get a file chooser and a clear button. accept rebuilds an
 * issuer from the trimmed edit texts and leaves the dialog open when saving fails.
 */
#include "app/CIssuerDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "platform/OpenFileDialog.h"

CIssuerDlg::CIssuerDlg(const std::string& strFolder, QWidget* parent) : QDialog(parent), m_strFolder(strFolder)
{
    setObjectName(QStringLiteral("CIssuerDlg"));
    setWindowTitle(QStringLiteral("我方信息"));
    quote::QuoteIssuer issuer;
    std::string error, notice;
    // A failed load is reported, but the form still opens, filled from whatever issuer holds after
    // the attempt.
    if (!quote::LoadIssuer(m_strFolder, issuer, error, notice))
        ShowMessageBox(QString::fromStdString(error));
    if (!notice.empty())
        ShowMessageBox(QString::fromStdString(notice));

    auto* form = new QFormLayout;
    for (std::size_t i = 0; i < quote::kIssuerFields.size(); ++i) {
        const quote::IssuerField& f = quote::kIssuerFields[i];
        QLineEdit& edit = m_edits[i];
        edit.setText(QString::fromStdString(issuer.*f.field));
        edit.setMinimumWidth(360);
        // Image fields are recognised by comparing member pointers with strLogo and strStamp.
        const bool image = f.field == &quote::QuoteIssuer::strLogo || f.field == &quote::QuoteIssuer::strStamp;
        if (!image) {
            form->addRow(QString::fromUtf8(f.label), &edit);
            continue;
        }
        edit.setPlaceholderText(QStringLiteral("PNG 图片（可透明）"));
        auto* row = new QHBoxLayout;
        row->addWidget(&edit, 1);
        auto* choose = new QPushButton(QStringLiteral("选择…"), this);
        auto* clear = new QPushButton(QStringLiteral("清除"), this);
        row->addWidget(choose);
        row->addWidget(clear);
        form->addRow(QString::fromUtf8(f.label), row);
        // edit is an element of m_edits, owned by the dialog; f is copied into the lambda, and its
        // label names the chooser's caption.
        connect(choose, &QPushButton::clicked, this, [this, &edit, f] {
            OpenFileRequest request;
            request.strCaption = QStringLiteral("选择%1图片").arg(QString::fromUtf8(f.label));
            request.nameFilters = {QStringLiteral("PNG 图片(*.png)")};
            if (const std::optional<QString> chosen = ShowOpenFileDialog(this, request))
                edit.setText(*chosen);
        });
        connect(clear, &QPushButton::clicked, &edit, &QLineEdit::clear);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CIssuerDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CIssuerDlg::reject);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);
}

void CIssuerDlg::accept()
{
    quote::QuoteIssuer issuer;
    for (std::size_t i = 0; i < quote::kIssuerFields.size(); ++i)
        issuer.*quote::kIssuerFields[i].field = m_edits[i].text().trimmed().toStdString();
    std::string error;
    if (!quote::SaveIssuer(m_strFolder, issuer, error)) {
        ShowMessageBox(QString::fromStdString(error));
        return;
    }
    QDialog::accept();
}
