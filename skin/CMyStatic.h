#pragma once
#include <QColor>
#include <QLabel>

class CImage;
class QFont;

// What a skinned label does when pressed, and how its text is coloured.
enum LinkAction : int {
    LINK_NONE = 0,
    LINK_ABOUT = 1,          // shows display text 1 in the text view
    LINK_CONTACT = 2,        // display text 2
    LINK_MANUAL = 3,         // display text 3
    LINK_CAPTION = 4,        // white text on the caption band; never acts
    LINK_VERSION_CHECK = 5,  // starts the data-version check
    LINK_SETTINGS = 6,       // opens the settings dialog
};

// A label drawn over a stretched background image. Its text is the label's own text, so
// whoever sets it (the loader, the download) gets it drawn in the label's style. A link
// (notify style) turns red under the mouse and acts on the press; a label without the notify
// style is transparent to the mouse, so a press on it reaches the window below. A link takes
// the focus from Tab, shows it with a dotted frame, and acts on Enter or Space as on a press.
class CMyStatic : public QLabel {
    Q_OBJECT
public:
    explicit CMyStatic(QWidget* parent = nullptr, bool bNotify = true);

    bool m_bHover = false;
    int m_nAction = LINK_NONE;          // LinkAction
    const CImage* m_pImage = nullptr;   // background, stretched over the whole label
    const QFont* m_pFont = nullptr;     // text font; the widget's own font without one
    QColor m_clrText;                   // when valid, the text's colour in every state
    QColor m_clrTextBack;               // when valid, filled behind the text (a mark that must
                                        // stand out from any background)

    // The notify style: whether the label takes mouse input at all.
    void SetNotify(bool bNotify);
    bool IsNotify() const { return m_bNotify; }

    // The colour the text is drawn in right now.
    QColor TextColor() const;
    // The focus mark's colour: the skin's red.
    static inline const QColor kFocusColour{216, 13, 14};

signals:
    // A link pressed: LINK_ABOUT, LINK_CONTACT, LINK_MANUAL, LINK_VERSION_CHECK or LINK_SETTINGS, for the
    // main frame to decide on.
    void actionTriggered(int nAction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What a press on the link does.
    void Activate();

    bool m_bNotify = true;
};
