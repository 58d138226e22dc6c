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
    if (!file.open(QIODevice::ReadOnly))
        return;
    img.Load(file.readAll());
}
