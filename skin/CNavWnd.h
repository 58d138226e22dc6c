#pragma once
// The header across the top of the main window: the update-date and telephone labels, the links
// to the three display texts, the search box with its search button, and the exit and close
// buttons. Plain controls for now, placed where the skinned ones go.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <string>

class CMainFrame;

class CNavWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 150;

    explicit CNavWnd(CMainFrame* pFrame);

    // The text of the search box exactly as typed, in GBK.
    std::string GetSearchText() const;

    // Re-places the controls for the frame's client rectangle; the header itself becomes
    // W x 150.
    void LayoutControls(const QRect& rcClient);

    QLabel m_stcUpdateDate;
    QLabel m_stcContact;
    QPushButton m_stcAbout;
    QPushButton m_stcContactUs;
    QPushButton m_stcManual;
    QLineEdit m_editSearch;
    QPushButton m_btnSearch;
    QPushButton m_btnExit;
    QPushButton m_btnClose;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnSearch();
    void OnTextLink(int nKind);

    CMainFrame* m_pFrame;
};
