#pragma once
// 客户资料: the customer book kept in the data folder, as a list with the chosen customer's fields
// below it. "新增" starts a new customer, "保存" keeps the fields (a new name, or the chosen
// customer changed, renamed too), "删除" takes the chosen one out, "选用" fills the open quote's
// header with it. Every change is kept at once, read, changed and replaced under the data
// folder's write lock, so that what the command line adds meanwhile stays.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <optional>
#include <string>

#include "quote/CustomerBook.h"

class CCustomerDlg : public QDialog {
    Q_OBJECT
public:
    CCustomerDlg(const std::string& strFolder, QWidget* parent = nullptr);

    // The customer chosen with "选用", or empty.
    std::string ChosenName() const { return m_strChosen; }

    QTableWidget m_table;
    QLineEdit m_editName;
    QLineEdit m_editContact;
    QLineEdit m_editPhone;
    QLineEdit m_editAddress;
    QLineEdit m_editRate;  // 默认折扣率, percent
    QPushButton m_btnNew;
    QPushButton m_btnSave;
    QPushButton m_btnRemove;
    QPushButton m_btnUse;
    QPushButton m_btnClose;

private:
    // Shows the book, with the customer named strSelect chosen (none: the fields cleared).
    void Fill(const std::string& strSelect);
    void ShowChosen();
    void OnNew();
    // The customer the fields give; nothing when they cannot be one (the user is told).
    std::optional<quote::Customer> FieldsCustomer();
    // Keeps customer in place of the one the fields were filled from; false when refused.
    bool SaveFields(const quote::Customer& customer);
    void OnSave();
    void OnRemove();
    void OnUse();
    // Runs change on the kept book; false when it was refused (the user is told).
    bool Change(const quote::CustomerBook::Change& change);

    std::string m_strFolder;
    quote::CustomerBook m_book;
    std::string m_strEditing;  // the name of the customer the fields show; empty for a new one
    std::string m_strChosen;
};
