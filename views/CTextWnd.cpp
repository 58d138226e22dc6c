#include "views/CTextWnd.h"

#include <QEvent>
#include <QPainter>

#include "catalogue/PriceCatalogue.h"
#include "platform/CodePage.h"
#include "skin/SkinFont.h"
#include "views/CListViewWnd.h"

CTextWnd::CTextWnd(TextSource texts, QWidget* parent)
    : QWidget(parent), m_stcText(this), m_texts(std::move(texts))
{
    m_stcText.setGeometry(rect().adjusted(kTextInset, kTextInset, -kTextInset, -kTextInset));
    m_stcText.setTextFormat(Qt::PlainText);
    m_stcText.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stcText.setWordWrap(true);
    m_stcText.setFont(MakeSongFont(22, 400));
    QPalette palette = m_stcText.palette();
    palette.setColor(QPalette::Window, CListViewWnd::kMarginColour);
    palette.setColor(QPalette::WindowText, Qt::black);
    m_stcText.setPalette(palette);
    m_stcText.setAutoFillBackground(true);
    m_stcText.setText(QStringLiteral("ceshi shuju"));  // replaced before the view is first shown
    // The telephone numbers and addresses can be selected and copied, with the mouse or the keys.
    m_stcText.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_stcText.setFocusPolicy(Qt::StrongFocus);
    m_stcText.setAccessibleName(QStringLiteral("说明文字"));
    m_stcText.installEventFilter(this);
}

bool CTextWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_stcText && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();  // the focus mark round the text
    return QWidget::eventFilter(watched, event);
}

void CTextWnd::ShowText(int nKind)
{
    // Texts are read without waiting for a load: the catalogue on this thread is always a whole
    // snapshot, and the text shown is the one it holds right now.
    const auto lines = m_texts().TextLines(nKind);
    if (lines.empty())
        return;
    m_stcText.setText(QString::fromStdString(codepage::GbkToUtf8(JoinDisplayText(lines))));
}

void CTextWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), CListViewWnd::kMarginColour);
    if (m_stcText.hasFocus()) {
        // Dotted in the margin round the text, as the lists mark theirs.
        painter.setPen(QPen(CMyListCtrl::kFocusColour, 1, Qt::DotLine));
        painter.drawRect(m_stcText.geometry().adjusted(-kFocusGap, -kFocusGap, kFocusGap - 1, kFocusGap - 1));
    }
}
