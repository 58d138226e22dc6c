#pragma once
// The quotation view: the open quote's header fields, its lines with editable 数量 and 折扣率,
// the totals with the amount in words, and the commands on it (打印, 导出PDF, 导出Excel, 新建,
// 打开, 另存为). Rows of the lists come in through AddRecords.
//
// The open quote is saved after every change into one file (the autosave), atomically, and read
// back from it at the next start. Held against a newer price list (SetPrices) its lines that
// are priced differently or no longer listed are marked; they change only when the user asks
// for the new prices ("按新价格更新").

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/PriceRecord.h"
#include "catalogue/PriceTable.h"
#include "quote/Quote.h"
#include "quote/CustomerBook.h"
#include "quote/QuoteIssuer.h"

class QuoteTableModel;

class CQuoteWnd : public QWidget {
    Q_OBJECT
public:
    // Adding more rows than this at once is asked about first: a whole list selected by mistake
    // would make a quote nobody can work with.
    static constexpr std::size_t kAskAboveRows = 1000;

    explicit CQuoteWnd(QWidget* parent = nullptr);

    // Keeps the open quote in the file at path from now on, and shows the quote saved there, if
    // any. A file that cannot be read is moved aside (path + ".damaged", or ".damaged-2" and on
    // when that is taken) and a new quote starts: false, with what happened in error. A file of
    // a later format version is left as it is and not saved over: the quote is not autosaved.
    bool RestoreAutosave(const std::string& path, std::string& error);

    // How the window's header shows the maker's telephone and the price date at this moment
    // (GBK); a quote takes them with its lines.
    using HeaderTextsFn = std::function<void(std::string& strMakerPhone, std::string& strPriceDate)>;
    void SetHeaderTexts(HeaderTextsFn fn) { m_fnHeaderTexts = std::move(fn); }

    // The price list the lines are held against, after each load.
    void SetPrices(std::shared_ptr<const PriceTable> prices);

    // Quotes one piece of each record; a model already quoted has its quantity raised. False
    // when nothing was added (the user has been told why, or declined).
    bool AddRecords(const std::vector<const PriceRecord*>& records);

    const quote::Quote& GetQuote() const { return m_quote; }
    const std::vector<quote::LineCheck>& LineChecks() const { return m_vecChecks; }

    void OnPrint();
    void OnExportPdf();
    void OnExportWorkbook();
    void OnNew();
    void OnOpen();
    void OnSaveAs();
    // Takes the new list prices of the lines marked as changed.
    void OnReprice();
    void RemoveSelectedLines();
    // Reopens the kept quote at path, or starts a new quote from it (no number, today's date,
    // today's prices, the lines whose price changed marked as after an update). False when the
    // user declined or it could not be read (the user is told).
    bool OpenSentQuote(const std::string& path, bool bCopyAsNew);
    // After the customer book was edited: the 客户 field completes from it as it is now, and a
    // customer chosen there (strChosen, empty for none) fills the header.
    void CustomersEdited(const QString& strChosen);
    // After 我方信息 was saved: a numbered quote takes it, as it goes out from now on.
    void IssuerEdited();

    QLineEdit m_editCustomer;
    QLineEdit m_editContact;
    QLineEdit m_editPhone;
    QDateEdit m_dateQuote;
    QSpinBox m_spinValidDays;
    QLineEdit m_editRate;  // the quote's own rate, for every line without one
    QComboBox m_cmbTax;    // 不计税, 含税 or 不含税, in the order of quote::TaxMode
    QLineEdit m_editTaxRate;
    QLabel m_stcValidUntil;      // 有效期至, the date and the days
    QLineEdit m_editDelivery;    // 交货期
    QLineEdit m_editPayment;     // 付款方式
    QLineEdit m_editFreight;     // 运费
    QPlainTextEdit m_editNote;   // 备注, over several lines
    QToolButton m_btnCustomers;  // 客户资料, the customer book: as narrow as its text, beside 客户
    QLabel m_stcIssuer;          // whose quote it is: the issuer it was sent with, or the one kept now
    QLabel m_stcMaker;  // the maker's telephone and the price date
    QLabel m_stcNumber; // 报价单号
    QTableView m_table;
    QLabel m_stcMarks;
    QPushButton m_btnReprice;
    QLabel m_stcTotals;
    QLabel m_stcTax;  // 不含税金额, 税额 and 价税合计, when the quote counts tax
    QLabel m_stcWords;
    QPushButton m_btnPrint;
    QPushButton m_btnPdf;
    QPushButton m_btnExcel;
    QPushButton m_btnNew;
    QPushButton m_btnOpen;
    QPushButton m_btnSaveAs;
    QPushButton m_btnIssuer;  // 我方信息
    QPushButton m_btnHistory; // 历史报价单

signals:
    // The number of lines after a change.
    void linesChanged(int nLines);
    // The user asked to edit the issuer (我方信息) kept in folder.
    void issuerRequested(const QString& strFolder);
    // The user asked for the list of the quotes kept in folder.
    void historyRequested(const QString& strFolder);
    // The user asked to edit the customer book kept in folder.
    void customersRequested(const QString& strFolder);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The issuer may have been changed meanwhile (quorvel-cli issuer set): shown as it is now.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void ConnectFields();
    // Puts another quote in place of the open one and shows it.
    void ShowQuote(quote::Quote quote);
    void FillHeaderFields();
    // After every change: the totals, the marks, the autosave.
    void Changed();
    void UpdateTotals();
    void UpdateMarks();
    void Autosave();
    void Recheck();
    void TakeHeaderTexts();
    void ShowMakerTexts();
    void OnRateEdited();
    void OnTaxEdited();
    // Gives the quote its number when it has none yet; false when none could be given (the user
    // is told why).
    bool EnsureNumber();
    // The data folder beside the autosave; empty without one.
    std::string DataFolder() const;
    // The issuer kept in the data folder now (the user told when it cannot be read, unless
    // bQuiet).
    quote::QuoteIssuer CurrentIssuer(bool bQuiet = false);
    // The issuer the outputs carry: the one the quote was sent with, else the current one.
    quote::QuoteIssuer OutputIssuer();
    // The quote keeps the current issuer as the one it is sent with.
    void TakeIssuer();
    void ShowIssuer();
    void ShowValidUntil();
    // The customer book, read again from the data folder, offered as the 客户 field completes.
    void LoadCustomers();
    // A customer chosen from the book fills the header and gives the quote its rate.
    void ApplyCustomer(const QString& strName);
    // Offers to add the quote's customer to the book when it is not there.
    void OfferToAddCustomer();
    // Keeps a numbered quote under its number beside the autosave.
    void KeepNumbered();
    // The name a file of the quote is offered under: 报价单-<number>-<customer>.<suffix>.
    QString DefaultFileName(const QString& strSuffix) const;
    // The table shows 税额 and 价税合计 as the quote's tax asks for.
    void ShowTaxColumns();
    // An empty quote with the tax the settings give a new one.
    static quote::Quote NewQuote();
    // False when there is nothing to put out (the user is told).
    bool HasLines();
    // False when the user does not want the open quote replaced.
    bool MayReplaceQuote(const QString& strWhat);
    // A path chosen in the save dialog, asked about when a file is there; nothing when cancelled.
    std::optional<std::string> ChooseSavePath(const QString& strInitialName, const QStringList& filters,
                                              const QString& strSuffix);
    // Shows text once the current event is done (edits end inside the table's own handling).
    void TellLater(const QString& text);

    quote::Quote m_quote;
    quote::CustomerBook m_book;
    QStringListModel m_customerNames;
    std::vector<quote::LineCheck> m_vecChecks;  // beside the lines
    QuoteTableModel* m_pModel = nullptr;
    std::shared_ptr<const PriceTable> m_pPrices;
    HeaderTextsFn m_fnHeaderTexts;
    std::string m_strAutosavePath;
    bool m_bAutosaveFailing = false;  // told once, until a save works again
    bool m_bUnsaved = false;          // changed since it was last opened, saved or made new
    bool m_bFilling = false;          // the fields are being filled, not edited
};
