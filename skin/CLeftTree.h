#pragma once
#include <QFont>
#include <QWidget>

#include "skin/CImage.h"
#include "skin/CMyButton.h"

// The command panel on the left of the main window, under the header: a decoration at its
// top and the list commands "显示全部", "导出结果", "调价列表", "快速筛选" and "报价单" as image buttons,
// then "手机查价", which serves the list to the phones of the shop's network (lit while on). The
// buttons signal their commands; the panel only creates, places and paints.
class CLeftTree : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 194;

    explicit CLeftTree(QWidget* parent);

    CImage m_imgPanelTop;         // 147, 194 x 44, at the top
    CImage m_imgButtonNormal;     // 145, all three buttons
    CImage m_imgButtonHighlight;  // 146, show-all and price-changes while lit
    CMyButton m_btnShowAll;
    CMyButton m_btnExport;
    CMyButton m_btnPriceChanges;
    CMyButton m_btnQuickFilter;
    CMyButton m_btnQuote;
    CMyButton m_btnPhoneLookup;
    QFont m_fontButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};
