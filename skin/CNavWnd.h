#pragma once
#include <QFont>
#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <string>

#include "skin/CImage.h"
#include "skin/CMyButton.h"
#include "skin/CMyStatic.h"

// The 150-pixel band across the top of the main window. The window has no system caption, so
// the header stands in for one: its top 40 pixels drag the window and a double-click there
// maximises or restores it, and it carries the minimise, maximise/restore and close buttons.
// Below them: the update date, the maker's contact line, four links, the search box with its
// button, and an exit button.
class CNavWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 150;

    // Made by the main window (parent) at its top, as wide as it is; the controls anchored to
    // the right are placed for width (the parent's width when not given).
    explicit CNavWnd(QWidget* parent, int width = -1);
    ~CNavWnd() override;

    // Re-places the controls for the main window's client rectangle r; the header itself
    // becomes r's width x 150.
    void LayoutControls(const QRect& r);

    // The search box's text exactly as typed, in GBK.
    std::string GetSearchText() const;

    // What the program tells through the header: the price list's date (from tText), the
    // maker's telephone, and the data update's state in the data-version link. GBK in, drawn
    // after their fixed captions.
    void SetPriceDate(const std::string& strDate);
    void SetContactPhone(const std::string& strPhone);
    // What the date label says of the data: the date while they are sound; after a load that
    // ended in an error "价格数据不完整", and for a list that no longer matches the maker's
    // signature "价格数据已损坏", both in red instead of the date, until a load completes.
    enum class DataState { Sound, Incomplete, Damaged };
    void SetDataState(DataState state);
    // The price date and telephone as the header shows them now (GBK, without their captions).
    const std::string& PriceDate() const { return m_strPriceDate; }
    const std::string& ContactPhone() const { return m_strContactPhone; }
    // The link's whole text (UTF-8), such as "版本更新中(40%)".
    void SetDataVersionText(const std::string& strText);

    CImage m_imgBackground;     // 130
    CImage m_imgBanner;         // 131
    CImage m_imgDivider;        // 137
    CImage m_imgSeparator;      // 132
    CImage m_imgSearchCaption;  // 149
    CImage m_imgMinimize;       // 133
    CImage m_imgRestore;        // 134, shown while the main window is maximised
    CImage m_imgMaximize;       // 152, shown while it is restored
    CImage m_imgClose;          // 135
    CImage m_imgExit;           // 138
    CImage m_imgSearch;         // 136
    CMyStatic m_stcAbout;
    CMyStatic m_stcContactUs;
    CMyStatic m_stcManual;
    CMyStatic m_stcDataVersion;
    CMyStatic m_stcSettings;  // "设置", right after the data-version link's text
    QLineEdit m_editSearch;
    CMyButton m_btnSearch;
    CMyButton m_btnExit;
    CMyButton m_btnMinimize;
    CMyButton m_btnMaxRestore;
    CMyButton m_btnClose;
    CMyStatic m_stcUpdateDate;
    CMyStatic m_stcContact;
    CImage m_imgLinkBack;       // 148
    CImage m_imgDateBack;       // 150
    QFont m_fontContact;
    QFont m_fontLink;

    // How high the band is that acts as the window's caption bar.
    static constexpr int kCaptionBand = 40;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls(int width);
    bool PreTranslateKey(QKeyEvent* event);
    void ContinueCaptionDrag(QMouseEvent* event);
    // Places "设置" just after the data-version link's text, which changes length as an update
    // runs, and keeps the contact line clear of it.
    void PlaceSettingsLink();

    // A press in the caption band arms a drag; moving the pointer this far (in pixels) starts it.
    static constexpr int kDragThreshold = 3;
    enum DragState {
        DragNone,
        DragPending,   // pressed in the band, not moved yet
        DragByHeader,  // the window system could not take the move over: the header moves it
    };
    DragState m_nDrag = DragNone;
    QString m_strPriceDateText;  // the date label's text while the data are sound
    DataState m_nDataState = DataState::Sound;
    QPoint m_ptDragStart;      // global position of the press
    QPoint m_ptWindowStart;    // window position at the press
    std::string m_strPriceDate;
    std::string m_strContactPhone;
};
