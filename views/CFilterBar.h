#pragma once
// The bar that filters a result list as the user types: a caption, the text box, the kinds of
// price change (only over the price-adjustment list), "N / M 条" and a close button. It is drawn
// in the window's skin (panel grey, the header's red, "宋体"), not as a default form. It only
// reports what the user did; the view it belongs to filters its rows.

#include <QAbstractButton>
#include <QFont>
#include <QLineEdit>
#include <QWidget>
#include <array>

class CFilterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    // The kinds in the order of their buttons: 全部 / 上调 / 下调 / 新增.
    static constexpr int kKindCount = 4;

    explicit CFilterBar(QWidget* parent = nullptr);

    // Whether the four kinds of price change are offered (the price-adjustment list only).
    void SetKindsShown(bool bShown);
    // 0 = every row (全部), 1 = up, 2 = down, 3 = new.
    int Kind() const { return m_nKind; }
    void SetKind(int nKind);

    // "N / M 条": N rows shown of the M the list was filled with.
    void SetCount(std::size_t nShown, std::size_t nFilled);
    QString CountText() const { return m_strCount; }

    QLineEdit m_editFilter;

signals:
    void filterTextChanged(const QString& strText);
    void kindChanged(int nKind);
    // Esc or the close button.
    void closeRequested();
    // Enter: go to the first row.
    void enterPressed();
    // Down (+1) or Up (-1): move through the rows while typing.
    void rowStep(int nDelta);
    // Ctrl+C while nothing in the box is selected: copy from the list.
    void copyRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutControls();

    QFont m_fontCaption;
    QFont m_fontText;
    std::array<QAbstractButton*, kKindCount> m_kindButtons{};
    QAbstractButton* m_pCloseButton = nullptr;
    QString m_strCount;
    int m_nKind = 0;
    bool m_bKindsShown = false;
};
