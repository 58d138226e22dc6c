#pragma once
// The program's only top-level window, without a caption bar. Its client area holds four fixed
// regions: the header across the top, the left panel, the view area (one of three views visible
// at a time) and a footer strip painted here. It receives the private messages and hands their
// rows to the views.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/ExcelExporter.h"

class CQuorvelApp;
class CNavWnd;
class CLeftTree;
class CSearchWnd;
class CCheckWnd;
class CTextWnd;
class CQuoteWnd;
class CListViewWnd;
class CDlgMsg;
class PhoneLookupSwitch;

class CMainFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 150;
    static constexpr int kLeftWidth = 194;
    static constexpr int kFooterHeight = 26;
    static constexpr int kMinWidth = 820;
    static constexpr int kMinHeight = 600;
    // The footer text starts this far left of the middle and this far below the footer's top.
    static constexpr int kFooterTextLeft = 130;
    static constexpr int kFooterTextTop = 3;

    explicit CMainFrame(CQuorvelApp& app);
    ~CMainFrame() override;

    CQuorvelApp& App() const { return m_app; }

    // Sizes every region for the current client area.
    void LayoutChildren();

    // Show one view normally and hide the other two.
    void ShowSearchView();
    void ShowCheckView();
    void ShowTextView();
    void ShowQuoteView();
    // Whether the keyboard focus is inside one of the views.
    bool ViewHasFocus() const;

    // Whether the catalogue may be read; when not, tells the user why (still loading, or the
    // database did not open).
    bool CheckDataLoaded();

    // The commands the header's and the left panel's controls signal (CMyButton's ButtonAction
    // 1 to 4, CMyStatic's LinkAction 1 to 3 and 5). The catalogue's commands are guarded by
    // CheckDataLoaded; the export is not: it works on the search view's own rows.
    void OnButtonAction(int nAction);
    void OnLinkAction(int nAction);
    void CommandShowAll();
    void CommandPriceChanges();
    void CommandSearch();
    // Ctrl+F and the panel's "快速筛选": the filter bar over the list on screen.
    void CommandQuickFilter();
    // The header's "设置": the settings dialog; what it saved applies at once.
    void CommandSettings();
    // The panel's "报价单": the quotation in the view region.
    void CommandQuote();
    // Quotes the rows selected in view (the search or the price-adjustment view).
    void AddToQuote(const CListViewWnd* view);

    // Shows the window as it was left: its normal rectangle and whether it was maximised, from
    // the settings; maximised when nothing is stored.
    void ShowAtStart();
    // Keeps the window's placement and both lists' column widths in the settings.
    void SaveWindowState() const;
    void CommandShowText(int nKind);

    CNavWnd* m_pNavWnd = nullptr;
    CLeftTree* m_pLeftTree = nullptr;
    CSearchWnd* m_pSearchWnd = nullptr;
    CCheckWnd* m_pCheckWnd = nullptr;
    CTextWnd* m_pTextWnd = nullptr;
    CQuoteWnd* m_pQuoteWnd = nullptr;
    CDlgMsg* m_pDlgMsg = nullptr;
    // The panel's "手机查价": the catalogue for the phones of the shop's network.
    PhoneLookupSwitch* m_pPhoneLookup = nullptr;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Connects every skinned control of the header and the left panel to the commands above.
    void ConnectControls();
    // Makes the quotation view and brings back the quote left open at the last run.
    void CreateQuoteView();
    // The Tab order, the window's shortcuts and the views' names for screen readers.
    void SetUpKeyboard();
    // The controls of view that Tab reaches, in their order.
    std::vector<QWidget*> ViewTabOrder(QWidget* view) const;
    // Shows view and hides the other three; the focus, when it was in the view hidden, goes on
    // to the one shown.
    void ShowView(QWidget* view);

    void OnSearch();
    void OnPriceChanges();
    void OnShowAll();
    void OnExport();
    // 导出调价列表 in the price-adjustment list's row menu: the list as shown, into the sheet
    // 调价列表.
    void OnExportPriceChanges();
    // What both exports share: the save dialog for nCount rows (strName the file name offered,
    // without its extension), the question about a file that is no workbook, the wait cursor and
    // the messages. open prepares the sheet, write hands over the rows.
    using ExportOpen = std::function<bool(ExcelExporter&, const std::string&, ExcelExporter::OtherFile)>;
    using ExportWrite = std::function<void(ExcelExporter&)>;
    void ExportList(int nCount, const QString& strName, const ExportOpen& open, const ExportWrite& write);
    // strText: the server's reply line when it answered; otherwise a reason worth showing, or
    // nothing.
    void OnVersionReply(bool bAnswered, const std::string& strText);

    CQuorvelApp& m_app;
    // Why the open quote cannot be kept between runs (its folder cannot be made), until the
    // user is told as they add the first line; empty when it can be.
    std::string m_strQuoteAutosaveProblem;
};
