#pragma once
#include <QAbstractButton>
#include <QString>

class CImage;
class QFont;

// What a skinned button does when clicked.
enum ButtonAction : int {
    ACTION_SHOW_ALL = 1,
    ACTION_EXPORT = 2,
    ACTION_PRICE_CHANGES = 3,
    ACTION_SEARCH = 4,
    ACTION_CLOSE = 5,
    ACTION_MINIMIZE = 6,
    ACTION_MAXIMIZE_RESTORE = 7,
    ACTION_QUICK_FILTER = 8,   // opens the filter bar over the list on screen
    ACTION_QUOTE = 9,          // shows the quotation
    ACTION_PHONE_LOOKUP = 10,  // 手机查价: the catalogue for the phones of the shop's network
};

// An image push button with an optional caption. It carries an action code: the caption
// buttons (close, minimise, maximise/restore) act on their window themselves, every other click
// is signalled as actionTriggered for the main frame to decide on. Images and font belong to the
// owner window; the button only points to them. It takes the focus from Tab only (a click leaves
// the focus where it was), shows it with a dotted frame, and Space or Enter click it.
class CMyButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CMyButton(QWidget* parent = nullptr);

    const CImage* m_pImage = nullptr;     // normal look
    const CImage* m_pImageAlt = nullptr;  // look while m_bAlternate is set, if loaded
    bool m_bAlternate = false;            // a lit panel button, or the maximise glyph
    QString m_strText;                    // caption, drawn at (46, 9)
    int m_nAction = 0;                    // ButtonAction
    const QFont* m_pFont = nullptr;       // caption font; the widget's own font without one

    // The focus mark: a dotted frame this far inside the button, in the caption's colour.
    static constexpr int kFocusInset = 3;

    // Runs the button's action (connected to its click).
    void OnClicked();

    // Gives the button the focus as a click does on Windows: quietly, with no mark drawn and
    // Enter doing nothing on it (Space still clicks), so that Enter after a click runs nothing.
    // Reached again by Tab, it is marked and acts on Enter as before.
    void TakeFocusFromClick();

signals:
    // A command for the main frame: ACTION_SHOW_ALL to ACTION_SEARCH, ACTION_QUICK_FILTER,
    // ACTION_QUOTE, ACTION_PHONE_LOOKUP.
    void actionTriggered(int nAction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DrawItem(QPainter& dc);
    QColor CaptionColour() const;

    bool m_bQuietFocus = false;  // the focus came from a click
};

// Lights the left panel's buttons for the command just clicked: show-all and price-changes
// light up in turn, and an export darkens both. pParent is the clicked button's parent; its
// child buttons with the actions 1 to 3 are the panel's. Other actions change nothing.
void UpdatePanelHighlight(int nAction, QWidget* pParent);
