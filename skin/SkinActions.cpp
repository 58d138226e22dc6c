/*
 * Carries out the skinned controls' commands on the main frame, found as the clicked control's
 * top-level window. The catalogue commands go ahead only with a frame whose CheckDataLoaded is
 * true. They then switch the frame's view and either fill it here or post a private message for
 * the frame to act on later. The window commands queue their call on the top-level window.
 */
#include "skin/SkinActions.h"

#include <QMetaObject>
#include <QWidget>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "platform/PrivateMessages.h"
#include "app/VersionCheckThread.h"
#include "views/CSearchWnd.h"
#include "views/CTextWnd.h"
#include "query/CatalogueQueries.h"

namespace skin {

namespace {

// Null in gives null out; otherwise the top-level window, which Frame then accepts only if it is a
// CMainFrame.
QWidget* MainWindow(QWidget* pFrom) { return pFrom != nullptr ? pFrom->window() : nullptr; }

// The main frame the control sits in; null for a control that is not in one.
CMainFrame* Frame(QWidget* pFrom) { return qobject_cast<CMainFrame*>(MainWindow(pFrom)); }

}  // namespace

void ShowAll(QWidget* pFrom)
{
    CMainFrame* frame = Frame(pFrom);
    if (frame == nullptr || !frame->CheckDataLoaded())
        return;
    frame->ShowSearchView();
    const CatalogueSnapshotPtr& catalogue = frame->App().Catalogue();
    // The view has already been switched, so with no prices the search view stays shown with the
    // rows it had.
    if (catalogue->PriceCount() < 1)
        return;  // a load that found no prices: only the views change
    CSearchWnd* view = frame->m_pSearchWnd;
    // AllRows over the whole price list selects every row, and the list control is then told the
    // price count.
    view->SetRows(catalogue->SharedPrices(), AllRows(catalogue->Prices().size()));
    view->m_list.SetItemCount(catalogue->PriceCount());
}

void ShowPriceChanges(QWidget* pFrom)
{
    CMainFrame* frame = Frame(pFrom);
    if (frame == nullptr || !frame->CheckDataLoaded())
        return;
    frame->ShowCheckView();
    // A list that was built once is shown again as it is.
    frame->App().EnsurePriceChangeList();
}

void Search(QWidget* pFrom)
{
    CMainFrame* frame = Frame(pFrom);
    if (frame == nullptr || !frame->CheckDataLoaded())
        return;
    frame->ShowSearchView();
    // The search itself is posted: it runs when the frame handles UM_SEARCH, after this click has
    // returned.
    PostPrivateMessage(frame, UM_SEARCH);
}

void Export(QWidget* pFrom)
{
    if (CMainFrame* frame = Frame(pFrom))
        PostPrivateMessage(frame, UM_EXPORT);
}

void ShowDisplayText(QWidget* pFrom, int nKind)
{
    CMainFrame* frame = Frame(pFrom);
    if (frame == nullptr)
        return;
    frame->ShowTextView();
    frame->m_pTextWnd->ShowText(nKind);
}

void StartVersionCheck(QWidget* pFrom)
{
    if (CMainFrame* frame = Frame(pFrom))
        ::StartVersionCheck(*frame);
}

void CloseMainWindow(QWidget* pFrom)
{
    if (QWidget* w = MainWindow(pFrom))
        QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
}

void MinimizeMainWindow(QWidget* pFrom)
{
    if (QWidget* w = MainWindow(pFrom))
        QMetaObject::invokeMethod(w, &QWidget::showMinimized, Qt::QueuedConnection);
}

bool ToggleMaximizeMainWindow(QWidget* pFrom)
{
    QWidget* w = MainWindow(pFrom);
    if (w == nullptr)
        return false;
    // Read before the queued call runs, so the result tells what this click does, not the state
    // after it.
    const bool restore = w->isMaximized();
    if (restore)
        QMetaObject::invokeMethod(w, &QWidget::showNormal, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(w, &QWidget::showMaximized, Qt::QueuedConnection);
    return restore;
}

}  // namespace skin
