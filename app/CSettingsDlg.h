#pragma once
// The settings dialog "设置": the update server's address, the maker's public keys, the CA file,
// the data folder, the export folder, the quote number prefix and the tax rate a new quote starts
// with, each checked as it is typed. A field that does not pass
// says why below it, and the dialog cannot be saved until every field passes.

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace settings {
struct EditableSetting;
}

class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSettingsDlg(QWidget* parent = nullptr);

    // The field and the reason line of the setting stored under key (for the tests and screen
    // readers), or nullptr.
    QLineEdit* Field(const char* key) const;
    QLabel* Reason(const char* key) const;
    QPushButton* SaveButton() const { return m_pSave; }

    // Whether saving changed the data folder, which the program takes at its next start.
    bool DataFolderChanged() const { return m_bDataFolderChanged; }

    void accept() override;

private:
    struct Row {
        const settings::EditableSetting* pSetting;
        QLineEdit* pEdit;
        QLabel* pReason;
        std::string strStored;  // as the dialog opened
    };
    // Checks every field and allows saving only when all pass.
    void CheckFields();

    std::vector<Row> m_rows;
    QPushButton* m_pSave = nullptr;
    bool m_bDataFolderChanged = false;
};
