#pragma once
// 历史报价单: the numbered quotes kept in the data folder, newest first, filtered as the user
// types (number, customer or date). "打开" reopens the chosen one, "复制为新报价单" starts a new
// quote from it.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <string>
#include <vector>

#include "quote/QuoteHistory.h"

class CHistoryDlg : public QDialog {
    Q_OBJECT
public:
    enum class Choice { None, Open, CopyAsNew };

    CHistoryDlg(const std::string& strFolder, QWidget* parent = nullptr);

    Choice GetChoice() const { return m_choice; }
    // The file of the quote chosen.
    std::string ChosenPath() const { return m_strChosen; }

    QLineEdit m_editFilter;
    QTableWidget m_table;
    QPushButton m_btnOpen;
    QPushButton m_btnCopy;

private:
    void Fill();
    void Choose(Choice choice);

    std::vector<quote::SentQuote> m_quotes;
    std::vector<std::size_t> m_shown;  // the quotes of the table's rows
    Choice m_choice = Choice::None;
    std::string m_strChosen;
};
