#include "app/AppSettings.h"

#include <QSettings>

namespace settings {
namespace {

QString Read(const char* key, const QString& fallback)
{
    const QSettings store(QStringLiteral("Norwenda"), QStringLiteral("Quorvel"));
    return store.value(QLatin1String(key), fallback).toString();
}

}  // namespace

std::string ServerBase()
{
    std::string base = Read("ServerBase", QStringLiteral("http://127.0.0.1:8080/")).toStdString();
    if (base.empty() || base.back() != '/')
        base += '/';
    return base;
}

QString CopyrightNotice()
{
    return Read("CopyrightNotice", QStringLiteral("Copyright © Ostrel Electric Co., Ltd. 版权所有"));
}

QString ContactPhone()
{
    return Read("ContactPhone", QStringLiteral("400-820-1234"));
}

}  // namespace settings
