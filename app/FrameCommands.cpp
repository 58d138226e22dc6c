// The frame's side of the skinned controls: they signal what was clicked, the frame decides
// what that means for the catalogue, the views and the data update.
#include <QWidget>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "app/CSettingsDlg.h"
#include "app/PhoneLookupSwitch.h"
#include "app/VersionCheckThread.h"
#include "platform/MessageBox.h"
#include "platform/PrivateMessages.h"
#include "query/CatalogueQueries.h"
#include "skin/CLeftTree.h"
#include "skin/CMyButton.h"
#include "skin/CMyStatic.h"
#include "skin/CNavWnd.h"
#include "views/CCheckWnd.h"
#include "views/CSearchWnd.h"
#include "views/CTextWnd.h"

void CMainFrame::ConnectControls()
{
    for (QWidget* owner : {static_cast<QWidget*>(m_pNavWnd), static_cast<QWidget*>(m_pLeftTree)}) {
        for (CMyButton* button : owner->findChildren<CMyButton*>())
            connect(button, &CMyButton::actionTriggered, this, &CMainFrame::OnButtonAction);
        for (CMyStatic* link : owner->findChildren<CMyStatic*>())
            connect(link, &CMyStatic::actionTriggered, this, &CMainFrame::OnLinkAction);
    }
    connect(m_pCheckWnd, &CListViewWnd::exportRequested, this, &CMainFrame::OnExportPriceChanges);
}

void CMainFrame::OnButtonAction(int nAction)
{
    switch (nAction) {
    case ACTION_SHOW_ALL: CommandShowAll(); break;
    case ACTION_EXPORT: PostPrivateMessage(this, UM_EXPORT); break;
    case ACTION_PRICE_CHANGES: CommandPriceChanges(); break;
    case ACTION_SEARCH: CommandSearch(); break;
    case ACTION_QUICK_FILTER: CommandQuickFilter(); break;
    case ACTION_QUOTE: CommandQuote(); break;
    case ACTION_PHONE_LOOKUP: m_pPhoneLookup->Command(); break;
    default: break;
    }
}

void CMainFrame::OnLinkAction(int nAction)
{
    switch (nAction) {
    case LINK_ABOUT:
    case LINK_CONTACT:
    case LINK_MANUAL: CommandShowText(nAction); break;
    case LINK_VERSION_CHECK: StartVersionCheck(*this); break;
    case LINK_SETTINGS: CommandSettings(); break;
    default: break;
    }
}

void CMainFrame::CommandShowAll()
{
    if (!CheckDataLoaded())
        return;
    ShowSearchView();
    const CatalogueSnapshotPtr& catalogue = m_app.Catalogue();
    if (catalogue->PriceCount() < 1)
        return;  // a load that found no prices: only the views change
    m_pSearchWnd->SetRows(catalogue->SharedPrices(), AllRows(catalogue->Prices().size()));
    m_pSearchWnd->SetItemCount(catalogue->PriceCount());
}

void CMainFrame::CommandPriceChanges()
{
    if (!CheckDataLoaded())
        return;
    // After a load that ended in an error the previous prices may be missing: a list built
    // from them would show most products as new.
    if (m_app.LoadFailed()) {
        ShowMessageBox(QString::fromUtf8(kMsgPriceChangesUnavailable));
        return;
    }
    ShowCheckView();
    // A list that was built once is shown again as it is.
    m_app.EnsurePriceChangeList();
}

void CMainFrame::CommandSearch()
{
    if (!CheckDataLoaded())
        return;
    ShowSearchView();
    PostPrivateMessage(this, UM_SEARCH);
}

void CMainFrame::CommandQuickFilter()
{
    // The filter works on the rows a list was filled with: it reads no catalogue and needs no
    // guard. Over the text view it opens over the search view, which it shows.
    if (m_pCheckWnd->isVisible()) {
        m_pCheckWnd->OpenFilter();
        return;
    }
    if (!m_pSearchWnd->isVisible())
        ShowSearchView();
    m_pSearchWnd->OpenFilter();
}

void CMainFrame::CommandShowText(int nKind)
{
    ShowTextView();
    m_pTextWnd->ShowText(nKind);
}

void CMainFrame::CommandSettings()
{
    CSettingsDlg dlg(this);
    if (dlg.exec() == QDialog::Accepted)
        m_app.ReloadSettings();  // the next check or download uses what was saved
}
