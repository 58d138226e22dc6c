#pragma once
// The panel on the left of the main window with the three list commands: show all prices,
// export the search view's rows, show the price-adjustment list. Plain buttons for now, placed
// where the skinned ones go.

#include <QPushButton>
#include <QWidget>

class CMainFrame;

class CLeftTree : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 194;

    explicit CLeftTree(CMainFrame* pFrame);

    QPushButton m_btnShowAll;
    QPushButton m_btnExport;
    QPushButton m_btnPriceChanges;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnShowAll();
    void OnExport();
    void OnPriceChanges();

    CMainFrame* m_pFrame;
};
