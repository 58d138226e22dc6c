#include "skin/CLeftTree.h"

#include <QPainter>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "platform/PrivateMessages.h"
#include "views/CSearchWnd.h"
#include "views/CatalogueQueries.h"

CLeftTree::CLeftTree(CMainFrame* pFrame)
    : QWidget(pFrame),
      m_btnShowAll(QStringLiteral("显示全部"), this),
      m_btnExport(QStringLiteral("导出结果"), this),
      m_btnPriceChanges(QStringLiteral("调价列表"), this),
      m_pFrame(pFrame)
{
    QRect button(6, 65, 182, 36);
    for (QPushButton* btn : {&m_btnShowAll, &m_btnExport, &m_btnPriceChanges}) {
        btn->setGeometry(button);
        btn->setFocusPolicy(Qt::NoFocus);
        button.translate(0, 45);
    }
    connect(&m_btnShowAll, &QPushButton::clicked, this, &CLeftTree::OnShowAll);
    connect(&m_btnExport, &QPushButton::clicked, this, &CLeftTree::OnExport);
    connect(&m_btnPriceChanges, &QPushButton::clicked, this, &CLeftTree::OnPriceChanges);
}

void CLeftTree::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(224, 226, 229));
}

void CLeftTree::OnShowAll()
{
    if (!m_pFrame->CheckDataLoaded())
        return;
    m_pFrame->ShowSearchView();
    const CQuorvelApp& app = m_pFrame->App();
    if (app.m_nPriceCount < 1)
        return;
    CSearchWnd* view = m_pFrame->m_pSearchWnd;
    AllPrices(app.m_vecPrices, view->m_vecRows);
    view->m_list.SetItemCount(app.m_nPriceCount);
}

void CLeftTree::OnExport()
{
    PostPrivateMessage(m_pFrame, UM_EXPORT);
}

void CLeftTree::OnPriceChanges()
{
    if (!m_pFrame->CheckDataLoaded())
        return;
    m_pFrame->ShowCheckView();
    m_pFrame->App().EnsurePriceChangeList();
}
