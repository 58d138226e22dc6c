#pragma once
// The text view: shows one of the catalogue's multi-line display texts (about, contact, manual).

#include <QLabel>
#include <QWidget>

struct PriceCatalogue;

class CTextWnd : public QWidget {
    Q_OBJECT
public:
    // The text starts this far inside the view; the frame keeps it 40 px smaller than the view.
    static constexpr int kTextInset = 20;

    CTextWnd(const PriceCatalogue& catalogue, QWidget* parent = nullptr);

    // Shows the text of kind 1 (about), 2 (contact) or 3 (manual): its first line, then each
    // following line up to the first empty one. Any other kind leaves the text as it is.
    void ShowText(int nKind);

    QLabel m_stcText;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PriceCatalogue& m_catalogue;
};
