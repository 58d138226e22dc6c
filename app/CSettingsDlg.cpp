/*
 * Builds one row per editable setting: a line edit prefilled with the stored text, with a hidden
 * reason label below it. Any edit reruns CheckFields over all rows, which shows each failing row's
 * reason and enables Save only when every field passes. accept writes only rows whose trimmed text
 * differs from what was stored when the dialog opened. It stops at the first store failure and
 * notes whether the data folder key was written.
 */
#include "app/CSettingsDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "config/QuoteSettings.h"
#include "config/SettingChecks.h"
#include "config/Settings.h"
#include "platform/MessageBox.h"

namespace {

// What an empty field stands for.
QString Placeholder(const settings::EditableSetting& setting)
{
    using settings::SettingKind;
    // The server base is matched by key before the kind switch, so it gets its default address
    // whatever its kind.
    if (std::strcmp(setting.key, settings::kServerBaseKey) == 0)
        return QString::fromUtf8(settings::kDefaultServerBase);
    switch (setting.kind) {
    case SettingKind::PublicKeys: return QStringLiteral("不校验下载的价格数据");
    case SettingKind::File: return QStringLiteral("使用系统的证书");
    case SettingKind::Folder:
        // Of the folder settings only the data folder key gets the home-relative path; any other
        // folder shows the documents text.
        return std::strcmp(setting.key, settings::kDataDirKey) == 0 ? QStringLiteral("~/.local/share/Quorvel")
                                                                     : QStringLiteral("文档文件夹");
    case SettingKind::TaxRate: return QString::fromLatin1(settings::kDefaultTaxRate);
    case SettingKind::NumberPrefix: return QString::fromLatin1(settings::kDefaultQuoteNumberPrefix);
    // Kinds not listed get no placeholder.
    default: return QString();
    }
}

}  // namespace

CSettingsDlg::CSettingsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置"));
    setMinimumWidth(560);
    auto* form = new QFormLayout;
    for (const settings::EditableSetting& setting : settings::EditableSettings()) {
        // A setting with nothing stored opens empty, showing its placeholder; strStored keeps this
        // text for accept to compare against.
        Row row{&setting, new QLineEdit(this), new QLabel(this), settings::StoredSettingText(setting).value_or("")};
        row.pEdit->setText(QString::fromStdString(row.strStored));
        row.pEdit->setPlaceholderText(Placeholder(setting));
        row.pEdit->setAccessibleName(QString::fromUtf8(setting.label));
        row.pEdit->setObjectName(QString::fromLatin1(setting.key));
        row.pReason->setStyleSheet(QStringLiteral("color: #d80d0e"));
        row.pReason->setWordWrap(true);
        // Plain text, so a reason is never read as markup.
        row.pReason->setTextFormat(Qt::PlainText);
        row.pReason->hide();
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        cell->addWidget(row.pEdit);
        cell->addWidget(row.pReason);
        form->addRow(QString::fromUtf8(setting.label) + QStringLiteral("："), cell);
        // A change in one field rechecks every row.
        connect(row.pEdit, &QLineEdit::textChanged, this, &CSettingsDlg::CheckFields);
        m_rows.push_back(row);
    }
    auto* buttons = new QDialogButtonBox(this);
    m_pSave = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    m_pSave->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSettingsDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* note = new QLabel(QStringLiteral("留空的项使用默认值。数据文件夹的更改在下次启动时生效。"), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addWidget(buttons);
    // Runs after m_pSave exists, which CheckFields dereferences, so Save's state matches the
    // stored values before the dialog shows.
    CheckFields();
}

QLineEdit* CSettingsDlg::Field(const char* key) const
{
    // Linear search by key; the first match wins.
    for (const Row& row : m_rows)
        if (std::strcmp(row.pSetting->key, key) == 0)
            return row.pEdit;
    return nullptr;
}

QLabel* CSettingsDlg::Reason(const char* key) const
{
    for (const Row& row : m_rows)
        if (std::strcmp(row.pSetting->key, key) == 0)
            return row.pReason;
    return nullptr;
}

void CSettingsDlg::CheckFields()
{
    bool allPass = true;
    for (const Row& row : m_rows) {
        const std::optional<std::string> why =
            settings::CheckSettingValue(*row.pSetting, row.pEdit->text().toStdString());
        row.pReason->setText(why ? QString::fromStdString(*why) : QString());
        row.pReason->setVisible(why.has_value());
        // The loop goes on after a failure so every failing field shows its reason.
        allPass = allPass && !why;
    }
    m_pSave->setEnabled(allPass);
}

void CSettingsDlg::accept()
{
    // Enter in a field reaches here even while the button is disabled.
    if (!m_pSave->isEnabled())
        return;
    for (const Row& row : m_rows) {
        // For example, stored "8" and a field reading " 8 " trim to equal text, so that row is
        // skipped.
        const std::string text = row.pEdit->text().trimmed().toStdString();
        if (text == row.strStored)
            continue;
        std::string why;
        if (!settings::StoreSettingText(*row.pSetting, text, why)) {
            ShowMessageBox(QStringLiteral("设置未能保存!\n") + QString::fromStdString(why));
            // Rows before the failing one are already stored, and the dialog stays open.
            return;
        }
        // Set only when the data folder row was actually written, not when it was edited back to
        // its stored text.
        if (std::strcmp(row.pSetting->key, settings::kDataDirKey) == 0)
            m_bDataFolderChanged = true;
    }
    // Closes only after every changed row was stored.
    QDialog::accept();
}
