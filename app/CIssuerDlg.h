#pragma once
// 我方信息: the issuer's details the quotes carry, edited and kept in the data folder. The images
// are chosen as files ("选择…") and cleared with "清除"; saving copies them into the folder.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <string>

#include "quote/QuoteIssuer.h"

class CIssuerDlg : public QDialog {
    Q_OBJECT
public:
    // Shows the issuer kept in folder (the user told when it could not be read as one).
    CIssuerDlg(const std::string& strFolder, QWidget* parent = nullptr);

    // Keeps what the fields hold; on failure the user is told and the dialog stays open.
    void accept() override;

    // One line edit per text field, in the order of quote::kIssuerFields (logo and stamp as paths).
    std::array<QLineEdit, quote::kIssuerFields.size()> m_edits;

private:
    std::string m_strFolder;
};
