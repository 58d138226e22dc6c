/*
 * A label that paints its own image stretched to its size and then its text, optionally on a
 * background as wide as the text. In notify mode it acts as a link: it tracks hover for a
 * red-on-black colour, takes Tab focus with a dotted frame, and emits actionTriggered on a left
 * press or on Enter or Space. SetNotify switches mouse transparency, tracking, focus and hover
 * together, so the three always agree with m_bNotify.
 */
#include "skin/CMyStatic.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "skin/CImage.h"

CMyStatic::CMyStatic(QWidget* parent, bool bNotify) : QLabel(parent)
{
    SetNotify(bNotify);
}

void CMyStatic::SetNotify(bool bNotify)
{
    m_bNotify = bNotify;
    // Without notify, mouse events go to the widget beneath. Tracking lets mouseMoveEvent set the
    // hover state without a button held.
    setAttribute(Qt::WA_TransparentForMouseEvents, !bNotify);
    setMouseTracking(bNotify);
    setFocusPolicy(bNotify ? Qt::TabFocus : Qt::NoFocus);
    // Turning notify off clears the hover look, so the text does not stay in the hover colour.
    if (!bNotify && m_bHover) {
        m_bHover = false;
        update();
    }
}

QColor CMyStatic::TextColor() const
{
    // An explicit colour wins. Otherwise LINK_CAPTION is white, and every other label is red while
    // hovered and black otherwise.
    if (m_clrText.isValid())
        return m_clrText;
    if (m_nAction == LINK_CAPTION)
        return QColor(255, 255, 255);
    return m_bHover ? QColor(255, 0, 0) : QColor(0, 0, 0);
}

void CMyStatic::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    if (m_pImage != nullptr && !m_pImage->IsNull())
        m_pImage->Draw(&dc, 0, 0, width(), height());
    const QString text = this->text();
    if (text.isEmpty())
        return;
    dc.setFont(m_pFont != nullptr ? *m_pFont : font());
    if (m_clrTextBack.isValid())
        dc.fillRect(QRect(0, 0, dc.fontMetrics().horizontalAdvance(text) + 2, height()), m_clrTextBack);
    dc.setPen(TextColor());
    // The oversized rectangle keeps the single line from being wrapped or clipped by the layout;
    // only the widget's own bounds cut it.
    dc.drawText(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    if (hasFocus()) {
        dc.setPen(QPen(kFocusColour, 1, Qt::DotLine));
        dc.setBrush(Qt::NoBrush);
        dc.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CMyStatic::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bHover) {
        m_bHover = true;
        update();
    }
    event->accept();
}

void CMyStatic::leaveEvent(QEvent* event)
{
    if (m_bHover) {
        m_bHover = false;
        update();
    }
    QLabel::leaveEvent(event);
}

void CMyStatic::mousePressEvent(QMouseEvent* event)
{
    // Links act on the press, not on the release.
    if (event->button() == Qt::LeftButton)
        Activate();
    // A link keeps its press: the header below must not take it for the start of a drag.
    event->accept();
}

void CMyStatic::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Only a label in notify mode acts on keys. Auto-repeat and Ctrl or Alt combinations fall
    // through to QLabel.
    if (m_bNotify && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !event->isAutoRepeat() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        Activate();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CMyStatic::Activate()
{
    // Only these five codes are signalled. Any other action, LINK_CAPTION included, does nothing
    // on activation.
    switch (m_nAction) {
    case LINK_ABOUT:
    case LINK_CONTACT:
    case LINK_MANUAL:
    case LINK_VERSION_CHECK:
    case LINK_SETTINGS: emit actionTriggered(m_nAction); break;
    default: break;
    }
}
