#pragma once
// The quotation view: the open quote's header fields, its lines with editable 数量 and 折扣率,
// the totals with the amount in words, and the commands on it (打印, 导出PDF, 导出Excel, 新建,
// 打开, 另存为). Rows of the lists come in through AddRecords.
//
// The open quote is saved after every change into one file (the autosave), atomically, and read
// back from it at the next start. Held against a newer price list (SetPrices) its lines that
// are priced differently or no longer listed are marked; they change only when the user asks
// for the new prices ("按新价格更新").

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/PriceRecord.h"
#include "catalogue/PriceTable.h"
#include "quote/Quote.h"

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
    // when that is taken) and a new quote starts: false, with what happened in error.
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

    QLineEdit m_editCustomer;
    QLineEdit m_editContact;
    QLineEdit m_editPhone;
    QDateEdit m_dateQuote;
    QSpinBox m_spinValidDays;
    QLineEdit m_editRate;  // the quote's own rate, for every line without one
    QLineEdit m_editNote;
    QLabel m_stcMaker;  // the maker's telephone and the price date
    QTableView m_table;
    QLabel m_stcMarks;
    QPushButton m_btnReprice;
    QLabel m_stcTotals;
    QLabel m_stcWords;
    QPushButton m_btnPrint;
    QPushButton m_btnPdf;
    QPushButton m_btnExcel;
    QPushButton m_btnNew;
    QPushButton m_btnOpen;
    QPushButton m_btnSaveAs;

signals:
    // The number of lines after a change.
    void linesChanged(int nLines);

protected:
    void paintEvent(QPaintEvent* event) override;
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
    std::vector<quote::LineCheck> m_vecChecks;  // beside the lines
    QuoteTableModel* m_pModel = nullptr;
    std::shared_ptr<const PriceTable> m_pPrices;
    HeaderTextsFn m_fnHeaderTexts;
    std::string m_strAutosavePath;
    bool m_bAutosaveFailing = false;  // told once, until a save works again
    bool m_bUnsaved = false;          // changed since it was last opened, saved or made new
    bool m_bFilling = false;          // the fields are being filled, not edited
};
