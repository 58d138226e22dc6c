/*
 * Builds the filter bar from a line edit, four checkable kind buttons and a close button, all
 * painted in the skin's colours, with the caption and the count drawn directly on the bar.
 * LayoutControls places the children at fixed pixel positions on each resize, and the box shrinks
 * first when the window narrows. The key presses in the box are caught by the event filter and
 * turned into the bar's signals. The count is kept as ready-made text, and the bar repaints when
 * it changes.
 */
#include "views/CFilterBar.h"

#include <QKeyEvent>
#include <algorithm>
#include <QPainter>

#include "skin/SkinFont.h"

namespace {

// The skin's colours: the left panel's grey, the header's and footer's red, the list's grid.
const QColor kBarColour(224, 226, 229);
const QColor kSkinRed(216, 13, 14);
const QColor kLineColour(105, 105, 105);

// Horizontal positions and sizes, in pixels from the bar's left edge.
constexpr int kCaptionLeft = 12;
constexpr int kEditLeft = 86;
constexpr int kEditWidth = 260;
// Below this the box shrinks no further, even if the count is then covered.
constexpr int kNarrowestEdit = 120;
// Room kept for "200000 / 200000 条" between the kinds and the close button.
constexpr int kCountRoom = 150;
constexpr int kControlHeight = 22;
constexpr int kKindWidth = 46;
constexpr int kKindGap = 4;
constexpr int kCloseSize = 22;
constexpr int kRightMargin = 10;

const char* const kKindTexts[CFilterBar::kKindCount] = {"全部", "上调", "下调", "新增"};

// One of the four kinds: red while chosen, white with the grid's border otherwise.
class KindButton : public QAbstractButton {
public:
    KindButton(const QString& text, const QFont& font, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setFont(font);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);  // the typing stays in the box
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter dc(this);
        // The rectangle is pulled in by one pixel so that the 1-pixel pen draws the border inside
        // the widget.
        const QRect r = rect().adjusted(0, 0, -1, -1);
        dc.setPen(isChecked() ? kSkinRed : kLineColour);
        dc.setBrush(isChecked() ? kSkinRed : QColor(255, 255, 255));
        dc.drawRect(r);
        dc.setPen(isChecked() ? QColor(255, 255, 255) : QColor(0, 0, 0));
        dc.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The bar's close button: a cross that turns white on red under the pointer.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("关闭筛选 (Esc)"));
        // Hover events make the button repaint when the pointer enters or leaves, so the red shows
        // at once.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter dc(this);
        dc.setRenderHint(QPainter::Antialiasing);
        const bool hot = underMouse();
        if (hot)
            dc.fillRect(rect(), kSkinRed);
        dc.setPen(QPen(hot ? QColor(255, 255, 255) : kLineColour, 2));
        // The cross is inset 6 pixels, so the 22-pixel button shows a 10-pixel cross.
        const QRectF cross = QRectF(rect()).adjusted(6, 6, -6, -6);
        dc.drawLine(cross.topLeft(), cross.bottomRight());
        dc.drawLine(cross.topRight(), cross.bottomLeft());
    }
};

}  // namespace

CFilterBar::CFilterBar(QWidget* parent) : QWidget(parent), m_editFilter(this)
{
    setObjectName(QStringLiteral("CFilterBar"));
    // paintEvent fills the whole bar, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_fontCaption = MakeSongFont(14, 600);
    m_fontText = MakeSongFont(14, 400);
    m_editFilter.setFont(m_fontText);
    m_editFilter.setPlaceholderText(QStringLiteral("名称、型号或拼音首字母，空格分隔"));
    m_editFilter.setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: 1px solid rgb(105,105,105); padding: 0 3px; }"
                       "QLineEdit:focus { border: 1px solid rgb(216,13,14); }"));
    // The box's keys pass through eventFilter before the box sees them.
    m_editFilter.installEventFilter(this);
    connect(&m_editFilter, &QLineEdit::textChanged, this, &CFilterBar::filterTextChanged);

    for (int k = 0; k < kKindCount; ++k) {
        auto* button = new KindButton(QString::fromUtf8(kKindTexts[k]), m_fontText, this);
        button->setObjectName(QStringLiteral("kind%1").arg(k));
        // Only the first kind, 全部, starts checked, matching m_nKind 0.
        button->setChecked(k == 0);
        // The buttons stay hidden until SetKindsShown(true).
        button->hide();
        connect(button, &QAbstractButton::clicked, this, [this, k] {
            // A checkable button toggles before clicked is emitted, so clicking the checked button
            // would uncheck it. SetKind checks it again and clears all the others.
            SetKind(k);
            emit kindChanged(k);
        });
        m_kindButtons[static_cast<std::size_t>(k)] = button;
    }
    m_pCloseButton = new CloseButton(this);
    m_pCloseButton->setObjectName(QStringLiteral("close"));
    connect(m_pCloseButton, &QAbstractButton::clicked, this, &CFilterBar::closeRequested);
    // Giving the bar focus puts the cursor in the box.
    setFocusProxy(&m_editFilter);
    // The count starts as "0 / 0 条".
    SetCount(0, 0);
    LayoutControls();
}

void CFilterBar::SetKindsShown(bool bShown)
{
    m_bKindsShown = bShown;
    for (QAbstractButton* button : m_kindButtons)
        button->setVisible(bShown);
    LayoutControls();
}

void CFilterBar::SetKind(int nKind)
{
    if (nKind < 0 || nKind >= kKindCount)
        return;
    m_nKind = nKind;
    for (int k = 0; k < kKindCount; ++k)
        m_kindButtons[static_cast<std::size_t>(k)]->setChecked(k == nKind);
}

void CFilterBar::SetCount(std::size_t nShown, std::size_t nFilled)
{
    // For example, SetCount(12, 3500) shows "12 / 3500 条".
    m_strCount = QStringLiteral("%1 / %2 条").arg(nShown).arg(nFilled);
    update();
}

void CFilterBar::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), kBarColour);
    // A red rule under the bar, as the header's red frames the window.
    dc.fillRect(0, height() - 2, width(), 2, kSkinRed);
    dc.setPen(QColor(0, 0, 0));
    dc.setFont(m_fontCaption);
    // The band leaves out the 2-pixel rule, so the text is centred in the grey part above it.
    const QRect band(0, 0, width(), height() - 2);
    dc.drawText(band.adjusted(kCaptionLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("快速筛选"));
    dc.setFont(m_fontText);
    // The count ends 10 pixels left of the close button, which therefore must already be placed.
    const int countRight = m_pCloseButton->x() - 10;
    dc.drawText(QRect(0, 0, countRight, band.height()), Qt::AlignRight | Qt::AlignVCenter, m_strCount);
}

void CFilterBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
}

void CFilterBar::LayoutControls()
{
    // The controls are centred above the rule: (34 - 2 - 22) / 2 = 5.
    const int top = (kHeight - 2 - kControlHeight) / 2;
    // The box gives up width before the count is covered, in the narrowest window too.
    const int kinds = m_bKindsShown ? kKindCount * (kKindWidth + kKindGap) : 0;
    // For a 1000-pixel bar with the kinds shown, room is 1000 - 86 - 12 - 200 - 150 - 22 - 10 =
    // 520, so the box takes 260. At 600 pixels, room is 120. At 500 pixels it is 20, which is
    // clamped up to 120.
    const int room = width() - kEditLeft - 12 - kinds - kCountRoom - kCloseSize - kRightMargin;
    const int editWidth = std::clamp(room, kNarrowestEdit, kEditWidth);
    m_editFilter.setGeometry(kEditLeft, top, editWidth, kControlHeight);
    int x = kEditLeft + editWidth + 12;
    // The kind buttons are placed whether or not they are shown.
    for (QAbstractButton* button : m_kindButtons) {
        button->setGeometry(x, top, kKindWidth, kControlHeight);
        x += kKindWidth + kKindGap;
    }
    m_pCloseButton->setGeometry(width() - kRightMargin - kCloseSize, top, kCloseSize, kCloseSize);
}

bool CFilterBar::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the box are handled here; everything else goes to the default handling.
    if (watched != &m_editFilter || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    // The handled keys return true, so the box does not act on them too.
    case Qt::Key_Escape: emit closeRequested(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: emit enterPressed(); return true;
    case Qt::Key_Down: emit rowStep(1); return true;
    case Qt::Key_Up: emit rowStep(-1); return true;
    case Qt::Key_C:
        // With text selected, Ctrl+C falls through to the box's own copy.
        if ((key->modifiers() & Qt::ControlModifier) && !m_editFilter.hasSelectedText()) {
            emit copyRequested();
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
