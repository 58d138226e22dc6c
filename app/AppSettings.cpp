/*
 * Reads the main window's texts from the per-user QSettings store. Each text falls back to its
 * built-in default when its key is absent, and nothing is ever written back.
 */
#include "app/AppSettings.h"

#include <QSettings>

namespace uisettings {
namespace {

QString Read(const char* key, const QString& fallback)
{
    const QSettings store(QStringLiteral("Norwenda"), QStringLiteral("Quorvel"));
    // value() gives the fallback only for a missing key, so a stored empty string stays empty.
    return store.value(QLatin1String(key), fallback).toString();
}

}  // namespace

QString CopyrightNotice()
{
    return Read("CopyrightNotice", QStringLiteral("Copyright © Ostrel Electric Co., Ltd. 版权所有"));
}

QString ContactPhone()
{
    return Read("ContactPhone", QStringLiteral("400-820-1234"));
}

}  // namespace uisettings
