#pragma once
// The small box that says a data-version check is running. It is shown above all windows while
// a check runs, and its visibility tells that one does; the user cannot close it.

#include <QDialog>

class CDlgMsg : public QDialog {
    Q_OBJECT
public:
    CDlgMsg();

    // Enter and Escape leave the box up: only the end of the check hides it.
    void accept() override {}
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
};
