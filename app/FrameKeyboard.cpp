// The window from the keyboard: the Tab order, the focus as the views change, the shortcuts that
// act on the whole window, and the names a screen reader gives the views.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>
#include <algorithm>
#include <array>
#include <vector>

#include "app/CMainFrame.h"
#include "platform/PrivateMessages.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "views/CCheckWnd.h"
#include "views/CQuoteWnd.h"
#include "views/CSearchWnd.h"
#include "views/CTextWnd.h"

namespace {

bool TakesTab(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// On X11 a line edit takes Ctrl+E for itself (the end of the line): in the window's boxes the
// export goes first.
class ExportKeyFirst : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::CTRL | Qt::Key_E)) {
            event->ignore();  // not the box's: the window's shortcut takes it
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A press on a panel button gives it the focus, as a click does on Windows, so that Enter after
// the click runs no search from the search box. A focus inside a view stays there instead: it
// goes on to the view the button shows, where Enter searches nothing either.
class PanelClickTakesFocus : public QObject {
public:
    explicit PanelClickTakesFocus(CMainFrame* frame) : QObject(frame), m_frame(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            !m_frame->ViewHasFocus())
            static_cast<CMyButton*>(watched)->TakeFocusFromClick();
        return QObject::eventFilter(watched, event);
    }

private:
    const CMainFrame* m_frame;
};

}  // namespace

bool CMainFrame::ViewHasFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    for (const QWidget* view : {static_cast<QWidget*>(m_pSearchWnd), static_cast<QWidget*>(m_pCheckWnd),
                                static_cast<QWidget*>(m_pTextWnd), static_cast<QWidget*>(m_pQuoteWnd)})
        if (focus != nullptr && view->isAncestorOf(focus))
            return true;
    return false;
}

std::vector<QWidget*> CMainFrame::ViewTabOrder(QWidget* view) const
{
    // The view's controls as the focus chain has them; a filter bar comes before its list, as
    // it stands above it.
    std::vector<QWidget*> controls;
    for (QWidget* w = nextInFocusChain(); w != nullptr && w != this; w = w->nextInFocusChain())
        if (view->isAncestorOf(w) && TakesTab(w))
            controls.push_back(w);
    if (auto* list = qobject_cast<CListViewWnd*>(view))
        std::stable_partition(controls.begin(), controls.end(),
                              [list](QWidget* w) { return list->m_filterBar.isAncestorOf(w); });
    return controls;
}

void CMainFrame::ShowView(QWidget* view)
{
    const std::array<QWidget*, 4> views = {m_pSearchWnd, m_pCheckWnd, m_pTextWnd, m_pQuoteWnd};
    const bool viewHadFocus = ViewHasFocus();
    for (QWidget* other : views)
        if (other != view)
            other->hide();
    view->show();
    // Hiding the focused list passed the focus on along the Tab order, out of the view region:
    // it belongs to the view now on screen.
    if (!viewHadFocus || view->isAncestorOf(QApplication::focusWidget()))
        return;
    for (QWidget* control : ViewTabOrder(view)) {
        if (control->isVisibleTo(this)) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void CMainFrame::SetUpKeyboard()
{
    // Tab goes from control to control as the window reads: the search, the panel, the view on
    // screen, then the header's links.
    std::vector<QWidget*> order = {&m_pNavWnd->m_editSearch, &m_pNavWnd->m_btnSearch};
    auto* clickFocus = new PanelClickTakesFocus(this);
    for (CMyButton* button :
         {&m_pLeftTree->m_btnShowAll, &m_pLeftTree->m_btnExport, &m_pLeftTree->m_btnPriceChanges,
          &m_pLeftTree->m_btnQuickFilter, &m_pLeftTree->m_btnQuote, &m_pLeftTree->m_btnPhoneLookup}) {
        order.push_back(button);
        button->installEventFilter(clickFocus);
    }
    for (QWidget* view : {static_cast<QWidget*>(m_pSearchWnd), static_cast<QWidget*>(m_pCheckWnd),
                          static_cast<QWidget*>(m_pTextWnd), static_cast<QWidget*>(m_pQuoteWnd)}) {
        const std::vector<QWidget*> controls = ViewTabOrder(view);
        order.insert(order.end(), controls.begin(), controls.end());
    }
    for (CMyStatic* link :
         {&m_pNavWnd->m_stcAbout, &m_pNavWnd->m_stcContactUs, &m_pNavWnd->m_stcManual, &m_pNavWnd->m_stcDataVersion,
          &m_pNavWnd->m_stcSettings})
        order.push_back(link);
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    m_pSearchWnd->m_list.setAccessibleName(QStringLiteral("价格列表"));
    m_pCheckWnd->m_list.setAccessibleName(QStringLiteral("调价列表"));

    // Ctrl+E exports the search view's rows, as 导出结果 does (Ctrl+F is the filter's).
    auto* exportKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    exportKey->setContext(Qt::WindowShortcut);
    connect(exportKey, &QShortcut::activated, this, [this] { PostPrivateMessage(this, UM_EXPORT); });
    auto* exportFirst = new ExportKeyFirst(this);
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->installEventFilter(exportFirst);
}
