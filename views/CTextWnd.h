#pragma once
// The text view: shows one of the catalogue's multi-line display texts (about, contact, manual),
// which the user can select and copy.

#include <QLabel>
#include <QWidget>
#include <functional>

struct CatalogueTexts;

class CTextWnd : public QWidget {
    Q_OBJECT
public:
    // The text starts this far inside the view; the frame keeps it 40 px smaller than the view.
    static constexpr int kTextInset = 20;
    // The focus mark runs this far outside the text.
    static constexpr int kFocusGap = 4;

    // Where the texts are when one is shown: the catalogue as it stands at that moment.
    using TextSource = std::function<const CatalogueTexts&()>;

    explicit CTextWnd(TextSource texts, QWidget* parent = nullptr);

    // Shows the text of kind 1 (about), 2 (contact) or 3 (manual): its first line, then each
    // following line up to the first empty one. Any other kind leaves the text as it is.
    void ShowText(int nKind);

    QLabel m_stcText;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextSource m_texts;
};
