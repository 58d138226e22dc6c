#include "skin/CNavWnd.h"

#include <QPainter>

#include "app/AppSettings.h"
#include "app/CMainFrame.h"
#include "catalogue/PriceCatalogue.h"
#include "platform/CodePage.h"
#include "platform/PrivateMessages.h"
#include "views/CTextWnd.h"

CNavWnd::CNavWnd(CMainFrame* pFrame)
    : QWidget(pFrame),
      m_stcUpdateDate(QStringLiteral("价格更新日期：2012-12-01"), this),
      m_stcContact(QStringLiteral("价格如有疑问，请来电咨询：") + uisettings::ContactPhone(), this),
      m_stcAbout(QStringLiteral("关于Ostrel"), this),
      m_stcContactUs(QStringLiteral("联系我们"), this),
      m_stcManual(QStringLiteral("软件使用说明"), this),
      m_editSearch(this),
      m_btnSearch(QStringLiteral("搜索"), this),
      m_btnExit(QStringLiteral("退出"), this),
      m_btnClose(QStringLiteral("×"), this),
      m_pFrame(pFrame)
{
    const int w = pFrame->width();
    setGeometry(0, 0, w, kHeight);
    m_stcUpdateDate.setGeometry(10, 10, 190, 20);
    m_stcContact.setGeometry(w - 320, 44, 310, 18);
    m_stcAbout.setGeometry(30, 44, 65, 18);
    m_stcContactUs.setGeometry(130, 44, 65, 18);
    m_stcManual.setGeometry(230, 44, 95, 18);
    m_editSearch.setGeometry(365, 97, w - 240 - 365, 23);
    m_btnSearch.setGeometry(w - 233, 98, 53, 22);
    m_btnExit.setGeometry(w - 120, 94, 84, 26);
    m_btnClose.setGeometry(w - 28, 5, 23, 23);
    for (QPushButton* link : {&m_stcAbout, &m_stcContactUs, &m_stcManual}) {
        link->setFlat(true);
        link->setFocusPolicy(Qt::NoFocus);
    }

    connect(&m_btnSearch, &QPushButton::clicked, this, &CNavWnd::OnSearch);
    connect(&m_editSearch, &QLineEdit::returnPressed, this, &CNavWnd::OnSearch);
    connect(&m_stcAbout, &QPushButton::clicked, this, [this] { OnTextLink(TEXT_ABOUT); });
    connect(&m_stcContactUs, &QPushButton::clicked, this, [this] { OnTextLink(TEXT_CONTACT); });
    connect(&m_stcManual, &QPushButton::clicked, this, [this] { OnTextLink(TEXT_MANUAL); });
    connect(&m_btnExit, &QPushButton::clicked, m_pFrame, &QWidget::close);
    connect(&m_btnClose, &QPushButton::clicked, m_pFrame, &QWidget::close);
}

std::string CNavWnd::GetSearchText() const
{
    return codepage::Utf8ToGbk(m_editSearch.text().toStdString());
}

void CNavWnd::LayoutControls(const QRect& rcClient)
{
    const int w = rcClient.width();
    resize(w, kHeight);
    m_btnExit.move(rcClient.right() + 1 - 120, rcClient.top() + 94);
    m_btnClose.move(rcClient.right() + 1 - 28, rcClient.top() + 5);
    m_stcContact.move(rcClient.right() + 1 - 320, rcClient.top() + 44);
    m_editSearch.resize(w - 610, 23);
    m_btnSearch.move(rcClient.right() + 1 - 233, rcClient.top() + 98);
}

void CNavWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(224, 226, 229));
}

void CNavWnd::OnSearch()
{
    if (!m_pFrame->CheckDataLoaded())
        return;
    m_pFrame->ShowSearchView();
    PostPrivateMessage(m_pFrame, UM_SEARCH);
}

void CNavWnd::OnTextLink(int nKind)
{
    m_pFrame->ShowTextView();
    m_pFrame->m_pTextWnd->ShowText(nKind);
}
