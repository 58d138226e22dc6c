/*
 * Reads and writes the phone lookup's two settings in the program's QSettings store, opening a
 * fresh store object on each call.
 */
#include "config/LookupSettings.h"

#include <QSettings>
#include <QString>

#include "config/Settings.h"

namespace settings {
namespace {

QSettings Store()
{
    return QSettings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
}

}  // namespace

bool PhoneLookupOn()
{
    return Store().value(QString::fromLatin1(kPhoneLookupKey), false).toBool();
}

std::string PhoneLookupAddress()
{
    return Store().value(QString::fromLatin1(kPhoneLookupAddressKey)).toString().trimmed().toStdString();
}

void SetPhoneLookup(bool on, const std::string& address)
{
    QSettings store = Store();
    store.setValue(QString::fromLatin1(kPhoneLookupKey), on);
    // Turning the lookup off keeps the last address, so PhoneLookupAddress still returns it
    // afterwards.
    if (on)
        store.setValue(QString::fromLatin1(kPhoneLookupAddressKey), QString::fromStdString(address));
}

}  // namespace settings
