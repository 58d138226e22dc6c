/*
 * Opens and loads the database for quorvel-cli through a CatalogueFiller, as one load of the
 * window does, keeping the contact phone the filler reports.
 */
#include "cli/CliCatalogue.h"

#include <cstdio>

#include "catalogue/CatalogueFiller.h"
#include "catalogue/PriceDatabase.h"
#include "cli/Commands.h"

int LoadCliCatalogue(const std::string& path, CliCatalogue& result)
{
    PriceDatabase db;
    if (!db.Open(path)) {
        std::fprintf(stderr, "初始化数据库接口失败!\nquorvel-cli: cannot open %s: %s (%s)\n", path.c_str(),
                     db.GetOpenReason().c_str(), db.GetOpenError().c_str());
        return CLI_FAILED;
    }
    CatalogueFiller filler(result.catalogue, {}, [&](const std::string& phone) { result.strContactPhone = phone; });
    bool loaded = db.LoadCatalogue(filler);
    // Set before the result is checked: records read before a load error stay in result.
    result.bLoaded = true;
    db.Close();
    if (!loaded) {
        std::fprintf(stderr, "%s\n", filler.Error().c_str());
        return CLI_FAILED;
    }
    return CLI_OK;
}
