#pragma once
// The About box: the program's name and version and the maker's copyright line.

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // strCopyright: the maker's notice as the settings give it.
    explicit CAboutDlg(const QString& strCopyright, QWidget* parent = nullptr);
};
