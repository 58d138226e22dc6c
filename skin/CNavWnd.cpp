#include "skin/CNavWnd.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>
#include <QWindow>

#include <algorithm>

#include "config/Settings.h"
#include "platform/CodePage.h"
#include "skin/LoadJpgResource.h"
#include "skin/SkinFont.h"

namespace {

// The search box does not scroll: it takes only as much text as fits its width, so typing
// stops at its right edge (the box widens with the window).
class FitsWidthValidator : public QValidator {
public:
    explicit FitsWidthValidator(QLineEdit* edit) : QValidator(edit), m_pEdit(edit) {}

    State validate(QString& input, int&) const override
    {
        QStyleOptionFrame option;
        option.initFrom(m_pEdit);
        option.lineWidth = m_pEdit->hasFrame() ? m_pEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_pEdit) : 0;
        const QRect contents = m_pEdit->style()->subElementRect(QStyle::SE_LineEditContents, &option, m_pEdit);
        const QMargins margins = m_pEdit->textMargins();
        // The line edit keeps two pixels on each side of the text and one for the cursor.
        const int room = contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
        return m_pEdit->fontMetrics().horizontalAdvance(input) <= room ? Acceptable : Invalid;
    }

private:
    QLineEdit* m_pEdit;
};

// Pastes as much of the clipboard's first line as the box takes: the box refuses a paste that
// does not fit whole, which would leave a user with a long model number nothing at all.
void PasteWhatFits(QLineEdit& edit)
{
    QString clip = QGuiApplication::clipboard()->text();
    clip.truncate(clip.indexOf(QLatin1Char('\n')) < 0 ? clip.size() : clip.indexOf(QLatin1Char('\n')));
    clip.remove(QLatin1Char('\r'));
    const QValidator* validator = edit.validator();
    auto fits = [&](qsizetype n) {
        QString text = edit.text();
        int start = edit.hasSelectedText() ? edit.selectionStart() : edit.cursorPosition();
        const int removed = edit.hasSelectedText() ? edit.selectedText().size() : 0;
        text.replace(start, removed, clip.left(n));
        return validator == nullptr || validator->validate(text, start) == QValidator::Acceptable;
    };
    // Widths grow with the number of characters taken, so the longest prefix is found by halving.
    qsizetype low = 0, high = clip.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    if (low > 0 && low < clip.size() && clip.at(low - 1).isHighSurrogate())
        --low;  // never half a character
    if (low > 0)
        edit.insert(clip.left(low));
}

bool IsEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// The editing keys the search box keeps for itself while it has the focus.
bool IsEditKey(const QKeyEvent* e)
{
    if (!(e->modifiers() & Qt::ControlModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_X:
    case Qt::Key_V:
    case Qt::Key_Z: return true;
    default: return false;
    }
}

}  // namespace

CNavWnd::CNavWnd(QWidget* parent, int width)
    : QWidget(parent),
      m_stcAbout(this),
      m_stcContactUs(this),
      m_stcManual(this),
      m_stcDataVersion(this),
      m_stcSettings(this),
      m_editSearch(this),
      m_btnSearch(this),
      m_btnExit(this),
      m_btnMinimize(this),
      m_btnMaxRestore(this),
      m_btnClose(this),
      m_stcUpdateDate(this, false),
      m_stcContact(this, false)
{
    const std::pair<CImage*, int> images[] = {
        {&m_imgBackground, 130}, {&m_imgBanner, 131},  {&m_imgSeparator, 132}, {&m_imgMinimize, 133},
        {&m_imgRestore, 134},    {&m_imgClose, 135},   {&m_imgExit, 138},      {&m_imgSearch, 136},
        {&m_imgDivider, 137},    {&m_imgLinkBack, 148}, {&m_imgSearchCaption, 149},
        {&m_imgDateBack, 150},   {&m_imgMaximize, 152},
    };
    for (const auto& [pImage, nId] : images)
        LoadJpgResource(*pImage, static_cast<std::uint16_t>(nId));
    m_fontContact = MakeSongFont(15, 200);
    m_fontLink = MakeSongFont(14, 600);
    if (width < 0)
        width = parent != nullptr ? parent->width() : 0;
    setGeometry(0, 0, width, kHeight);
    CreateControls(width);
}

CNavWnd::~CNavWnd() = default;

void CNavWnd::CreateControls(int w)
{
    struct ButtonSetup {
        CMyButton& button;
        const CImage* pImage;
        const CImage* pImageAlt;
        int nAction;
        QRect rect;  // left, top, right, bottom as the table gives them
        int nId;
        const char* name;  // what a screen reader says for the image
        bool bTab;         // reached with Tab
    };
    auto ltrb = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };
    // The window's buttons and 退出系统 stay out of the Tab order: Tab, Tab, Space must not end
    // the program. Their clicks and the window system's own keys still reach them.
    const ButtonSetup buttons[] = {
        {m_btnMinimize, &m_imgMinimize, nullptr, ACTION_MINIMIZE, ltrb(w - 87, 5, w - 65, 28), 4, "最小化", false},
        {m_btnMaxRestore, &m_imgRestore, &m_imgMaximize, ACTION_MAXIMIZE_RESTORE, ltrb(w - 57, 5, w - 34, 28), 5,
         "最大化/还原", false},
        {m_btnClose, &m_imgClose, nullptr, ACTION_CLOSE, ltrb(w - 28, 5, w - 5, 28), 6, "关闭", false},
        {m_btnExit, &m_imgExit, nullptr, ACTION_CLOSE, ltrb(w - 120, 94, w - 36, 120), 3, "退出系统", false},
        {m_btnSearch, &m_imgSearch, nullptr, ACTION_SEARCH, ltrb(w - 233, 98, w - 180, 120), 2, "搜索", true},
    };
    for (const ButtonSetup& s : buttons) {
        s.button.m_pImage = s.pImage;
        s.button.m_pImageAlt = s.pImageAlt;
        s.button.m_nAction = s.nAction;
        s.button.setGeometry(s.rect);
        s.button.setObjectName(QStringLiteral("control%1").arg(s.nId));
        s.button.setAccessibleName(QString::fromUtf8(s.name));
        if (!s.bTab)
            s.button.setFocusPolicy(Qt::NoFocus);
    }

    struct LabelSetup {
        CMyStatic& label;
        const CImage* pImage;
        const QFont* pFont;
        int nAction;
        QRect rect;
        const char* text;
        int nId;
    };
    // "关于Ostrel" needs 70 pixels in the 14-pixel Song face: its link reaches to x = 100, still
    // clear of the separator at 104, so that the name is not cut off.
    const LabelSetup labels[] = {
        {m_stcUpdateDate, &m_imgDateBack, nullptr, LINK_CAPTION, ltrb(10, 10, 200, 30), "价格更新日期：2012-12-01", 7},
        {m_stcContact, &m_imgLinkBack, &m_fontContact, LINK_VERSION_CHECK, ltrb(w - 320, 44, w - 10, 62), "", 8},
        {m_stcAbout, &m_imgLinkBack, &m_fontLink, LINK_ABOUT, ltrb(30, 44, 100, 62), "关于Ostrel", 10},
        {m_stcContactUs, &m_imgLinkBack, &m_fontLink, LINK_CONTACT, ltrb(130, 44, 195, 62), "联系我们", 11},
        {m_stcManual, &m_imgLinkBack, &m_fontLink, LINK_MANUAL, ltrb(230, 44, 325, 62), "软件使用说明", 12},
        {m_stcDataVersion, &m_imgLinkBack, &m_fontLink, LINK_VERSION_CHECK, ltrb(360, 44, 505, 62), "数据版本检测", 13},
        {m_stcSettings, &m_imgLinkBack, &m_fontLink, LINK_SETTINGS, ltrb(460, 44, 490, 62), "设置", 14},
    };
    for (const LabelSetup& s : labels) {
        s.label.m_pImage = s.pImage;
        s.label.m_pFont = s.pFont;
        s.label.m_nAction = s.nAction;
        s.label.setGeometry(s.rect);
        s.label.setText(QString::fromUtf8(s.text));
        s.label.setObjectName(QStringLiteral("control%1").arg(s.nId));
    }
    // Until the database supplies its own, the maker's number from the settings.
    SetContactPhone(settings::ContactPhone());
    PlaceSettingsLink();

    m_editSearch.setObjectName(QStringLiteral("control1"));
    m_editSearch.setAccessibleName(QStringLiteral("型号规格"));
    m_editSearch.setGeometry(ltrb(365, 97, w - 240, 120));
    m_editSearch.setValidator(new FitsWidthValidator(&m_editSearch));

    // Keys reach the header's own handling first, whichever of its controls has the focus.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->installEventFilter(this);
}

void CNavWnd::LayoutControls(const QRect& r)
{
    const int w = r.width();
    resize(w, kHeight);
    auto place = [](QWidget& control, int x, int y) {
        control.move(x, y);
        control.raise();
    };
    place(m_btnExit, r.right() + 1 - 120, r.top() + 94);
    place(m_btnMinimize, r.right() + 1 - 87, r.top() + 5);
    place(m_btnMaxRestore, r.right() + 1 - 57, r.top() + 5);
    place(m_btnClose, r.right() + 1 - 28, r.top() + 5);
    place(m_stcContact, r.right() + 1 - 320, r.top() + 44);
    PlaceSettingsLink();
    m_editSearch.resize(w - 610, 23);
    m_editSearch.raise();
    place(m_btnSearch, r.right() + 1 - 233, r.top() + 98);
}

std::string CNavWnd::GetSearchText() const
{
    return codepage::Utf8ToGbk(m_editSearch.text().toStdString());
}

void CNavWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const QRect c = rect();
    const int right = c.right() + 1;
    const int bottom = c.bottom() + 1;
    m_imgBackground.Draw(&dc, c.left(), c.top(), c.width(), c.height());
    m_imgBanner.BitBlt(&dc, c.left(), bottom - 84);
    m_imgDivider.BitBlt(&dc, right - 155, c.top() + 66);
    for (int x : {104, 205, 335})
        m_imgSeparator.BitBlt(&dc, c.left() + x, c.top() + 37);
    m_imgSearchCaption.BitBlt(&dc, c.left() + 290, c.top() + 94);
}

void CNavWnd::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && event->position().y() < kCaptionBand) {
        // The drag begins with the pointer's first movement, not with the press: a window
        // manager that takes the pointer over for a move would swallow the second click of a
        // double-click, and the double-click maximises.
        m_nDrag = DragPending;
        m_ptDragStart = event->globalPosition().toPoint();
        m_ptWindowStart = window()->pos();
    }
}

void CNavWnd::ContinueCaptionDrag(QMouseEvent* event)
{
    const QPoint pointer = event->globalPosition().toPoint();
    QWidget* frame = window();
    if (m_nDrag == DragPending) {
        if ((pointer - m_ptDragStart).manhattanLength() < kDragThreshold)
            return;
        // The window system moves the window as by its own caption bar where it can; where it
        // cannot (no window manager, the offscreen platform), the header moves it itself.
        QWindow* handle = frame->windowHandle();
        m_nDrag = (handle != nullptr && handle->startSystemMove()) ? DragNone : DragByHeader;
    }
    if (m_nDrag == DragByHeader && !frame->isMaximized())
        frame->move(m_ptWindowStart + pointer - m_ptDragStart);
}

void CNavWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (m_nDrag != DragNone && (event->buttons() & Qt::LeftButton))
        ContinueCaptionDrag(event);
    QWidget::mouseMoveEvent(event);
}

void CNavWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_nDrag = DragNone;
    QWidget::mouseReleaseEvent(event);
}

void CNavWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->position().y() < kCaptionBand) {
        m_nDrag = DragNone;
        // The maximise/restore glyph is left alone here: only its own click changes it.
        QWidget* frame = window();
        if (frame->isMaximized())
            QMetaObject::invokeMethod(frame, &QWidget::showNormal, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(frame, &QWidget::showMaximized, Qt::QueuedConnection);
        // Not passed on: Qt's default treats it as another press, which would arm a drag.
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

bool CNavWnd::eventFilter(QObject* watched, QEvent* event)
{
    // The line edit already claims its editing keys ahead of the main window's shortcuts
    // (ShortcutOverride), so the key presses themselves arrive here. A link with the focus takes
    // its own Enter: it acts as a click on it, not as a search.
    if (event->type() == QEvent::KeyPress && !qobject_cast<CMyStatic*>(watched) &&
        PreTranslateKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool CNavWnd::PreTranslateKey(QKeyEvent* event)
{
    if (IsEnter(event)) {
        // The search button's own command: the data-loaded guard, then the search.
        m_btnSearch.OnClicked();
        // Handled here; the main window must not search a second time.
        return true;
    }
    if (!m_editSearch.hasFocus() || !IsEditKey(event))
        return false;
    switch (event->key()) {
    case Qt::Key_A:
        m_editSearch.selectAll();
        break;
    case Qt::Key_C: m_editSearch.copy(); break;
    case Qt::Key_X: m_editSearch.cut(); break;
    case Qt::Key_V: PasteWhatFits(m_editSearch); break;
    case Qt::Key_Z: m_editSearch.undo(); break;
    default: return false;
    }
    return true;
}

void CNavWnd::SetPriceDate(const std::string& strDate)
{
    m_strPriceDate = strDate;
    m_strPriceDateText = QStringLiteral("价格更新日期：") + QString::fromStdString(codepage::GbkToUtf8(strDate));
    if (m_nDataState == DataState::Sound)
        m_stcUpdateDate.setText(m_strPriceDateText);
}

void CNavWnd::SetDataState(DataState state)
{
    if (state != DataState::Sound && m_nDataState == DataState::Sound)
        m_strPriceDateText = m_stcUpdateDate.text();
    m_nDataState = state;
    const bool warn = state != DataState::Sound;
    // Red on white: the caption band behind the label is red itself.
    m_stcUpdateDate.m_clrText = warn ? QColor(255, 0, 0) : QColor();
    m_stcUpdateDate.m_clrTextBack = warn ? QColor(255, 255, 255) : QColor();
    switch (state) {
    case DataState::Sound: m_stcUpdateDate.setText(m_strPriceDateText); break;
    case DataState::Incomplete: m_stcUpdateDate.setText(QStringLiteral("价格数据不完整")); break;
    case DataState::Damaged: m_stcUpdateDate.setText(QStringLiteral("价格数据已损坏")); break;
    }
}

void CNavWnd::SetContactPhone(const std::string& strPhone)
{
    m_strContactPhone = strPhone;
    m_stcContact.setText(QStringLiteral("价格如有疑问，请来电咨询：") + QString::fromStdString(codepage::GbkToUtf8(strPhone)));
}

void CNavWnd::SetDataVersionText(const std::string& strText)
{
    m_stcDataVersion.setText(QString::fromStdString(strText));
    PlaceSettingsLink();
}

void CNavWnd::PlaceSettingsLink()
{
    constexpr int kGap = 16;
    const QFontMetrics metrics(m_fontLink);
    const int x = m_stcDataVersion.x() + metrics.horizontalAdvance(m_stcDataVersion.text()) + kGap;
    m_stcSettings.setGeometry(x, m_stcDataVersion.y(), metrics.horizontalAdvance(m_stcSettings.text()) + 2,
                              m_stcDataVersion.height());
    m_stcSettings.raise();  // over the data-version link's empty end
    // The contact line keeps its place unless the link would run into it (a narrow window while
    // an update shows its progress).
    const int contactX = std::max(width() - 320, m_stcSettings.geometry().right() + 1 + kGap / 2 - 2);
    m_stcContact.move(contactX, m_stcContact.y());
}
