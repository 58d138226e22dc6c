#pragma once
// The window's side of 手机查价: the left panel's button turns it on, picks the computer's address
// on the shop's network and a new access code, and shows them in CLookupDlg; the dialog turns it
// off again or moves it to another address. The button stays lit while it is on and counts the
// phones served. Whether it was left on is remembered, and a start brings it back.
// On the user-interface thread.

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "lookup/LocalAddresses.h"

class CLookupDlg;
class CMyButton;
class PhoneLookup;

class PhoneLookupSwitch : public QObject {
    Q_OBJECT
public:
    PhoneLookupSwitch(QWidget* window, PhoneLookup& lookup, CMyButton& button);

    // The button: turns it on and shows the dialog; when it is on already, shows the dialog.
    void Command();
    // Turns it on, asking or telling the user what stands in the way. False when it stays off.
    bool TurnOn();
    void TurnOff();
    // At start: on again when the user left it on, on the address they chose when it is still
    // there, else on the first one of the shop's network; off, without a word, when there is none
    // (the network may come up later: the button then turns it on).
    void RestoreAtStart();
    bool IsOn() const;

    // Null until it is first shown.
    CLookupDlg* Dialog() const { return m_pDlg; }

    // Where the addresses on offer come from; the tests give their own.
    std::function<std::vector<LocalAddress>()> m_fnAddresses = LocalNetworkAddresses;

private:
    // Serves on address with code; says why not (and stays off) when that fails, unless bQuiet.
    bool StartOn(const LocalAddress& address, const std::string& code, bool bQuiet);
    // The dialog's choice of another address: the same code there.
    void MoveTo(const QString& address);
    // Whether the user agrees to serve on address when it is outside the ranges of local networks.
    bool AgreeToAddress(const LocalAddress& address) const;
    void ShowDialog();
    // The button's look and caption, and the dialog's count.
    void Refresh();

    QWidget* m_pWindow;
    PhoneLookup& m_lookup;
    CMyButton& m_button;
    CLookupDlg* m_pDlg = nullptr;
    std::vector<LocalAddress> m_addresses;  // those on offer when it was turned on
    QTimer m_timer;                         // the count of phones, while on
};
