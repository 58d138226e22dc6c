#include "skin/LoadJpgResource.h"

#include <QFile>
#include <QString>
#include <mutex>

#include "skin/CImage.h"

// The images live in a static library; naming the resource's initialiser here makes sure the
// linker keeps it and that it is registered before the first look-up.
static void RegisterSkinResources()
{
    Q_INIT_RESOURCE(skin);
}

void LoadJpgResource(CImage& img, std::uint16_t nId)
{
    static std::once_flag registered;
    std::call_once(registered, RegisterSkinResources);

    QFile file(QStringLiteral(":/JPG/%1").arg(nId));
    if (!file.open(QIODevice::ReadOnly) || !img.Load(file.readAll()))
        return;
    // Both sizes are taken whatever the screen is now: a window can move to a screen of
    // another pixel ratio, and each paint picks the size that fits its device.
    QFile file2x(QStringLiteral(":/JPG/%1@2x").arg(nId));
    if (file2x.open(QIODevice::ReadOnly))
        img.Load2x(file2x.readAll());
}
