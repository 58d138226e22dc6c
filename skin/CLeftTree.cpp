#include "skin/CLeftTree.h"

#include <QPainter>

#include "skin/LoadJpgResource.h"
#include "skin/SkinFont.h"

namespace {

const QColor kPanelColour(224, 226, 229);

// The buttons stand one under the other, 45 px from top to top, each exactly the size of
// its images.
constexpr int kButtonLeft = 6;
constexpr int kFirstButtonTop = 65;
constexpr int kButtonStep = 45;
constexpr int kButtonWidth = 182;
constexpr int kButtonHeight = 36;

}  // namespace

CLeftTree::CLeftTree(QWidget* parent)
    : QWidget(parent),
      m_btnShowAll(this),
      m_btnExport(this),
      m_btnPriceChanges(this),
      m_btnQuickFilter(this),
      m_btnQuote(this),
      m_btnPhoneLookup(this)
{
    setObjectName(QStringLiteral("CLeftTree"));
    LoadJpgResource(m_imgButtonNormal, 145);
    LoadJpgResource(m_imgButtonHighlight, 146);
    LoadJpgResource(m_imgPanelTop, 147);
    m_fontButton = MakeSongFont(18, 600);

    struct Setup {
        CMyButton& button;
        const CImage* pImageAlt;
        const char* caption;
        int nAction;
        int nId;
    };
    const Setup buttons[] = {
        {m_btnShowAll, &m_imgButtonHighlight, "显示全部", ACTION_SHOW_ALL, 1},
        {m_btnExport, nullptr, "导出结果", ACTION_EXPORT, 2},
        {m_btnPriceChanges, &m_imgButtonHighlight, "调价列表", ACTION_PRICE_CHANGES, 3},
        // Filters whichever list is on screen: it has no lit look and leaves the others' as they are.
        {m_btnQuickFilter, nullptr, "快速筛选", ACTION_QUICK_FILTER, 4},
        // Shows the quotation in the view region; like the filter it has no lit look.
        {m_btnQuote, nullptr, "报价单", ACTION_QUOTE, 5},
        // A switch: the frame lights it while the phones are served, whatever the list buttons do.
        {m_btnPhoneLookup, &m_imgButtonHighlight, "手机查价", ACTION_PHONE_LOOKUP, 6},
    };
    int top = kFirstButtonTop;
    for (const Setup& s : buttons) {
        s.button.m_pImage = &m_imgButtonNormal;
        s.button.m_pImageAlt = s.pImageAlt;
        s.button.m_strText = QString::fromUtf8(s.caption);
        s.button.m_nAction = s.nAction;
        s.button.m_pFont = &m_fontButton;
        s.button.setObjectName(QStringLiteral("button%1").arg(s.nId));
        s.button.setAccessibleName(s.button.m_strText);
        s.button.setGeometry(kButtonLeft, top, kButtonWidth, kButtonHeight);
        top += kButtonStep;
    }
}

void CLeftTree::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), kPanelColour);
    if (!m_imgPanelTop.IsNull())
        m_imgPanelTop.BitBlt(&dc, 0, 0);
}
