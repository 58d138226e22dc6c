// The frame's side of the quotation: the view in the view region, the rows the lists hand over,
// and the file the open quote is kept in between runs.
#include <QTimer>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/CCustomerDlg.h"
#include "app/CHistoryDlg.h"
#include "app/CIssuerDlg.h"
#include "app/CMainFrame.h"
#include "config/DatabasePath.h"
#include "platform/MessageBox.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "views/CCheckWnd.h"
#include "views/CQuoteWnd.h"
#include "views/CSearchWnd.h"

namespace {

// The open quote, in the user's own data folder (not the folder of price.mdb, which may be
// shared): made, for the user alone, when missing.
std::string QuoteAutosavePath(std::string& why)
{
    const std::filesystem::path folder = UserDataFolder();
    std::error_code ec;
    if (std::filesystem::create_directories(folder, ec))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    if (ec) {
        why = "无法创建文件夹“" + folder.string() + "”：" + ec.message() + "。报价单将不会自动保存。";
        return {};
    }
    return (folder / "current-quote.json").string();
}

}  // namespace

void CMainFrame::CreateQuoteView()
{
    m_pQuoteWnd = new CQuoteWnd(this);
    m_pQuoteWnd->hide();
    m_pQuoteWnd->SetHeaderTexts([this](std::string& strMakerPhone, std::string& strPriceDate) {
        strMakerPhone = m_pNavWnd->ContactPhone();
        strPriceDate = m_pNavWnd->PriceDate();
    });
    connect(m_pQuoteWnd, &CQuoteWnd::linesChanged, this, [this](int nLines) {
        CMyButton& button = m_pLeftTree->m_btnQuote;
        button.m_strText = nLines > 0 ? QStringLiteral("报价单 (%1)").arg(nLines) : QStringLiteral("报价单");
        button.update();
    });
    connect(m_pQuoteWnd, &CQuoteWnd::issuerRequested, this, [this](const QString& strFolder) {
        CIssuerDlg dialog(strFolder.toStdString(), this);
        if (dialog.exec() == QDialog::Accepted)
            m_pQuoteWnd->IssuerEdited();
    });
    connect(m_pQuoteWnd, &CQuoteWnd::customersRequested, this, [this](const QString& strFolder) {
        CCustomerDlg dialog(strFolder.toStdString(), this);
        dialog.exec();
        // Whatever was changed before the dialog closed is kept, chosen or not.
        m_pQuoteWnd->CustomersEdited(QString::fromStdString(dialog.ChosenName()));
    });
    connect(m_pQuoteWnd, &CQuoteWnd::historyRequested, this, [this](const QString& strFolder) {
        CHistoryDlg dialog(strFolder.toStdString(), this);
        if (dialog.exec() == QDialog::Accepted && dialog.GetChoice() != CHistoryDlg::Choice::None)
            m_pQuoteWnd->OpenSentQuote(dialog.ChosenPath(), dialog.GetChoice() == CHistoryDlg::Choice::CopyAsNew);
    });
    connect(m_pSearchWnd, &CListViewWnd::addToQuoteRequested, this, [this] { AddToQuote(m_pSearchWnd); });
    connect(m_pCheckWnd, &CListViewWnd::addToQuoteRequested, this, [this] { AddToQuote(m_pCheckWnd); });

    std::string why;
    const std::string path = QuoteAutosavePath(why);
    if (path.empty()) {
        // Nobody needs to hear of it before they start a quote.
        m_strQuoteAutosaveProblem = why;
        return;
    }
    if (m_pQuoteWnd->RestoreAutosave(path, why))
        return;
    // A quote the user left is at stake: told once the window is up.
    QTimer::singleShot(0, this, [why] { ShowMessageBox(QString::fromStdString(why)); });
}

void CMainFrame::CommandQuote()
{
    ShowQuoteView();
}

void CMainFrame::AddToQuote(const CListViewWnd* view)
{
    std::vector<const PriceRecord*> records;
    for (int row : view->SelectedRows()) {
        const PriceRecord* record = view == m_pSearchWnd ? m_pSearchWnd->RowRecord(row) : m_pCheckWnd->RowRecord(row);
        if (record)
            records.push_back(record);
    }
    if (records.empty() || !m_pQuoteWnd->AddRecords(records) || m_strQuoteAutosaveProblem.empty())
        return;
    // The first line of a quote that will not be kept: said once.
    ShowMessageBox(QString::fromStdString(std::exchange(m_strQuoteAutosaveProblem, {})));
}
