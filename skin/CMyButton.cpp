#include "skin/CMyButton.h"

#include <QFont>
#include <QKeyEvent>
#include <QPainter>

#include "skin/CImage.h"
#include "skin/WindowCommands.h"

namespace {

// Where the caption's top-left corner sits inside the button: right of the mark drawn in the
// panel's button image, vertically centred for an 18-pixel font in a 36-pixel face.
constexpr int kCaptionLeft = 46;
constexpr int kCaptionTop = 9;

bool Loaded(const CImage* pImage) { return pImage != nullptr && !pImage->IsNull(); }

}  // namespace

CMyButton::CMyButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &CMyButton::OnClicked);
}

void CMyButton::keyPressEvent(QKeyEvent* event)
{
    // Space clicks as on any button; Enter does too, as on the buttons of a Windows dialog,
    // but not after a click: taken here, it reaches no search either.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!m_bQuietFocus && !event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CMyButton::TakeFocusFromClick()
{
    m_bQuietFocus = true;
    setFocus(Qt::MouseFocusReason);
    update();
}

void CMyButton::focusInEvent(QFocusEvent* event)
{
    // Tab, or the focus put here by the program, is the ordinary focus; coming back with the
    // window (after a message box) keeps what it was.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason)
        m_bQuietFocus = false;
    QAbstractButton::focusInEvent(event);
}

void CMyButton::focusOutEvent(QFocusEvent* event)
{
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_bQuietFocus = false;
    QAbstractButton::focusOutEvent(event);
}

QColor CMyButton::CaptionColour() const
{
    // Lit panel buttons have a light face and a dark caption; the export button never lights.
    const bool dark = m_bAlternate && m_nAction != ACTION_EXPORT;
    return dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

void CMyButton::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawItem(dc);
}

void CMyButton::DrawItem(QPainter& dc)
{
    // The look never depends on pressed or disabled: the images are the whole skin. The focus
    // adds a dotted frame inside the image, as a Windows button shows it.
    if (Loaded(m_pImage)) {
        const CImage* pImage = (m_bAlternate && Loaded(m_pImageAlt)) ? m_pImageAlt : m_pImage;
        pImage->BitBlt(&dc, 0, 0);
    }
    if (hasFocus() && !m_bQuietFocus) {
        dc.setPen(QPen(CaptionColour(), 1, Qt::DotLine));
        dc.setBrush(Qt::NoBrush);
        dc.drawRect(rect().adjusted(kFocusInset, kFocusInset, -kFocusInset - 1, -kFocusInset - 1));
    }
    if (m_strText.isEmpty())
        return;
    dc.setPen(CaptionColour());
    dc.setFont(m_pFont != nullptr ? *m_pFont : font());
    const QRect r = rect();
    dc.drawText(QRect(r.left() + kCaptionLeft, r.top() + kCaptionTop, 10000, 10000),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_strText);
}

void UpdatePanelHighlight(int nAction, QWidget* pParent)
{
    if (pParent == nullptr || nAction < ACTION_SHOW_ALL || nAction > ACTION_PRICE_CHANGES)
        return;
    const auto buttons = pParent->findChildren<CMyButton*>(Qt::FindDirectChildrenOnly);
    for (CMyButton* pButton : buttons) {
        bool lit = false;
        switch (pButton->m_nAction) {
        case ACTION_SHOW_ALL: lit = nAction == ACTION_SHOW_ALL; break;
        case ACTION_EXPORT:
            // Only an export writes the export button's flag; it has no lit look anyway.
            if (nAction != ACTION_EXPORT)
                continue;
            lit = true;
            break;
        case ACTION_PRICE_CHANGES: lit = nAction == ACTION_PRICE_CHANGES; break;
        default: continue;
        }
        pButton->m_bAlternate = lit;
        pButton->update();
    }
}

void CMyButton::OnClicked()
{
    // The highlight follows the click even when the data-loaded guard refuses the command.
    UpdatePanelHighlight(m_nAction, parentWidget());
    switch (m_nAction) {
    case ACTION_SHOW_ALL:
    case ACTION_EXPORT:
    case ACTION_PRICE_CHANGES:
    case ACTION_SEARCH:
    case ACTION_QUICK_FILTER:
    case ACTION_QUOTE:
    case ACTION_PHONE_LOOKUP: emit actionTriggered(m_nAction); break;
    case ACTION_CLOSE: skin::CloseMainWindow(this); break;
    case ACTION_MINIMIZE: skin::MinimizeMainWindow(this); break;
    case ACTION_MAXIMIZE_RESTORE:
        // The glyph shows what a click will do: restore while maximised, maximise otherwise.
        m_bAlternate = skin::ToggleMaximizeMainWindow(this);
        update();
        break;
    default: break;
    }
}
