/*
 * Turns the phone price lookup on and off from the window's button. TurnOn takes the computer's
 * addresses from m_fnAddresses, prefers the remembered one, asks before using an address outside
 * the private ranges, starts PhoneLookup with a fresh random code and remembers the choice.
 * StartOn is the one path into m_lookup.Start: it refreshes the button and, once the dialog
 * exists, hands it the new URL, code and address list. The dialog is made on the first ShowDialog,
 * and its signals lead back to TurnOff and MoveTo. A one-second timer runs Refresh, which keeps
 * the button caption and the dialog's phone count current.
 */
#include "app/PhoneLookupSwitch.h"

#include <algorithm>

#include "app/CLookupDlg.h"
#include "config/LookupSettings.h"
#include "lookup/LookupAccess.h"
#include "lookup/PhoneLookup.h"
#include "platform/MessageBox.h"
#include "skin/CMyButton.h"

namespace {

constexpr char kMsgNoAddress[] = "未找到本机的局域网地址，无法开启手机查价。\n"
                                 "请先把电脑连接到店内的网络（有线或无线），再试一次。";
constexpr char kCaption[] = "手机查价";

// The pointer points into addresses, so it holds only until that vector is next assigned, as
// TurnOn and RestoreAtStart do.
const LocalAddress* Find(const std::vector<LocalAddress>& addresses, const std::string& address)
{
    const auto it = std::find_if(addresses.begin(), addresses.end(),
                                 [&](const LocalAddress& a) { return a.strAddress == address; });
    return it == addresses.end() ? nullptr : &*it;
}

}  // namespace

PhoneLookupSwitch::PhoneLookupSwitch(QWidget* window, PhoneLookup& lookup, CMyButton& button)
    : QObject(window), m_pWindow(window), m_lookup(lookup), m_button(button)
{
    // Refresh starts this timer when it finds the server on and stops it when off, so the polling
    // stops itself after a turn-off.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &PhoneLookupSwitch::Refresh);
}

bool PhoneLookupSwitch::IsOn() const
{
    return m_lookup.IsOn();
}

void PhoneLookupSwitch::Command()
{
    // When TurnOn fails it has already told the user why, so no dialog opens.
    if (IsOn())
        ShowDialog();
    else if (TurnOn())
        ShowDialog();
}

bool PhoneLookupSwitch::TurnOn()
{
    // Taken anew at each turn-on and kept, so MoveTo and the dialog's list work on the addresses
    // of that moment.
    m_addresses = m_fnAddresses();
    if (m_addresses.empty()) {
        ShowMessageBox(QString::fromUtf8(kMsgNoAddress));
        return false;
    }
    // Where the user served last time, while the computer still has that address.
    const LocalAddress* chosen = Find(m_addresses, settings::PhoneLookupAddress());
    // Without the remembered address the first listed one is used, and AgreeToAddress asks if it
    // is not private.
    if (!chosen)
        chosen = &m_addresses.front();
    if (!AgreeToAddress(*chosen))
        return false;
    if (!StartOn(*chosen, LookupAccess::RandomCode(), false))
        return false;
    // Written only after a successful start, so a failed try leaves the earlier choice remembered.
    settings::SetPhoneLookup(true, chosen->strAddress);
    return true;
}

void PhoneLookupSwitch::TurnOff()
{
    m_lookup.Stop();
    settings::SetPhoneLookup(false);
    if (m_pDlg)
        m_pDlg->hide();
    // Brings the button and the timer in line with the stopped server.
    Refresh();
}

void PhoneLookupSwitch::RestoreAtStart()
{
    if (!settings::PhoneLookupOn())
        return;
    m_addresses = m_fnAddresses();
    // The setting is not rewritten here, so the remembered address survives a start that uses
    // another one.
    const LocalAddress* chosen = Find(m_addresses, settings::PhoneLookupAddress());
    if (!chosen) {
        // Nobody is there to agree to an address outside the local ranges.
        const auto local =
            std::find_if(m_addresses.begin(), m_addresses.end(), [](const LocalAddress& a) { return a.bPrivate; });
        if (local == m_addresses.end())
            return;
        chosen = &*local;
    }
    // Quiet: a failure leaves it off with no message box, and the setting stays on, so the next
    // start tries again.
    StartOn(*chosen, LookupAccess::RandomCode(), true);
}

bool PhoneLookupSwitch::StartOn(const LocalAddress& address, const std::string& code, bool bQuiet)
{
    std::string error;
    const bool started = m_lookup.Start(address.strAddress, code, error);
    // Runs before the result is checked, so the button is right after a failed start too.
    Refresh();
    if (!started) {
        if (!bQuiet)
            ShowMessageBox(QStringLiteral("无法在地址 %1 上开启手机查价。\n%2")
                               .arg(QString::fromStdString(address.strAddress), QString::fromStdString(error)));
        return false;
    }
    // An open dialog is updated at once with the new address and code.
    if (m_pDlg)
        m_pDlg->ShowServer(QString::fromStdString(m_lookup.Url()), QString::fromStdString(m_lookup.CodeUrl()),
                           QString::fromStdString(m_lookup.Code()), m_addresses, m_lookup.Address());
    return true;
}

bool PhoneLookupSwitch::AgreeToAddress(const LocalAddress& address) const
{
    if (address.bPrivate)
        return true;
    const QString question =
        QStringLiteral("%1（%2）不是局域网地址：在这个地址上开启手机查价，局域网以外的人"
                       "也可能访问到（仍需访问码）。\n是否仍在这个地址上开启？")
            .arg(QString::fromStdString(address.strAddress), QString::fromStdString(address.strInterface));
    // Only an Ok answer counts as agreement; any other keeps the server where it is.
    return ShowQuestionBox(question, QString(), MessageButtons::YesNo) == MessageAnswer::Ok;
}

void PhoneLookupSwitch::MoveTo(const QString& text)
{
    const std::string previous = m_lookup.Address();
    const LocalAddress* chosen = Find(m_addresses, text.toStdString());
    // Ignores an address no longer listed, the one already served, and a choice arriving while it
    // is off.
    if (!chosen || chosen->strAddress == previous || !IsOn())
        return;
    if (!AgreeToAddress(*chosen)) {
        ShowDialog();  // the list shows the address still served
        return;
    }
    const std::string code = m_lookup.Code();  // the phones keep their code
    const LocalAddress* before = Find(m_addresses, previous);
    // On failure it goes back to the previous address with the same code; if that fails too, or
    // the old address is not listed, it turns off. Both tries speak up, so the user may see two
    // messages.
    if (StartOn(*chosen, code, false))
        settings::SetPhoneLookup(true, chosen->strAddress);
    else if (!before || !StartOn(*before, code, false))
        TurnOff();
    // Does nothing when it is off, so after TurnOff the hidden dialog stays hidden.
    ShowDialog();
}

void PhoneLookupSwitch::ShowDialog()
{
    if (!IsOn())
        return;
    if (!m_pDlg) {
        // Made once, parented to the window, and reused; later calls only refill it.
        m_pDlg = new CLookupDlg(m_pWindow);
        connect(m_pDlg, &CLookupDlg::turnOffRequested, this, &PhoneLookupSwitch::TurnOff);
        connect(m_pDlg, &CLookupDlg::addressChosen, this, &PhoneLookupSwitch::MoveTo);
    }
    m_pDlg->ShowServer(QString::fromStdString(m_lookup.Url()), QString::fromStdString(m_lookup.CodeUrl()),
                       QString::fromStdString(m_lookup.Code()), m_addresses, m_lookup.Address());
    m_pDlg->SetServedPhones(m_lookup.ServedPhones());
    m_pDlg->show();
    m_pDlg->raise();
    m_pDlg->activateWindow();
    // Enter or Space at once only hides it: turning it off is a choice of its own.
    m_pDlg->m_btnHide.setFocus(Qt::OtherFocusReason);
}

void PhoneLookupSwitch::Refresh()
{
    const bool on = IsOn();
    if (on && !m_timer.isActive())
        m_timer.start();
    else if (!on)
        m_timer.stop();
    // With 2 phones served the caption is kCaption followed by " (2)"; with 0 it is kCaption
    // alone.
    const std::size_t phones = m_lookup.ServedPhones();
    const QString caption = phones > 0 ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(kCaption)).arg(phones)
                                       : QString::fromUtf8(kCaption);
    // Repaints only on a change, since this runs every second while on.
    if (m_button.m_bAlternate != on || m_button.m_strText != caption) {
        m_button.m_bAlternate = on;
        m_button.m_strText = caption;
        m_button.setAccessibleDescription(on ? QStringLiteral("已开启") : QString());
        m_button.update();
    }
    if (m_pDlg && on)
        m_pDlg->SetServedPhones(phones);
}
