#pragma once
// 手机查价's window: the address a phone opens, as a QR code (with the access code in it) and as
// text with the code beside it, the address to serve on when the computer has several, and how
// many phones have been served. Modeless: the list stays usable while phones join. It only shows
// and signals; PhoneLookupSwitch decides.

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <cstddef>
#include <string>
#include <vector>

#include "lookup/LocalAddresses.h"

class CLookupDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLookupDlg(QWidget* parent);

    // What a phone needs: url (http://ADDRESS:PORT/), codeUrl (the same with ?pin=CODE, which the
    // QR code carries) and code; addresses to choose from, current the one served on.
    void ShowServer(const QString& url, const QString& codeUrl, const QString& code,
                    const std::vector<LocalAddress>& addresses, const std::string& current);
    void SetServedPhones(std::size_t nPhones);

    // The text the QR code on show carries.
    const QString& QrText() const { return m_strQrText; }
    // text as a QR code: black modules of nModule pixels on white, with the quiet zone around.
    static QImage QrImage(const QString& text, int nModule);

    QLabel m_stcQr;
    QLabel m_stcUrl;
    QLabel m_stcCode;
    QLabel m_stcPhones;
    QComboBox m_cmbAddress;
    QPushButton m_btnTurnOff;
    QPushButton m_btnHide;

signals:
    // The user chose another address in the list (an IPv4 address as text).
    void addressChosen(const QString& address);
    void turnOffRequested();

private:
    QString m_strQrText;
    std::vector<LocalAddress> m_addresses;  // those of m_cmbAddress, in its order
};
