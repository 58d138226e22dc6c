/*
 * Builds the update server's check and download addresses from one base, taken from the override
 * after it is normalised, or otherwise from the settings store.
 */
#include "config/GlobalStrings.h"

#include "config/Settings.h"

std::string g_strServerBase;
std::string g_strCheckUrl;
std::string g_strDownloadUrl;
const std::string g_strTempFileName = "price.mdb.bak";

bool InitGlobalStrings(const std::optional<std::string>& serverOverride)
{
    std::string base;
    if (serverOverride) {
        std::optional<std::string> normalised = settings::NormaliseServerBase(*serverOverride);
        // A refused override returns before any global is assigned, so the previous addresses
        // stay.
        if (!normalised)
            return false;
        base = *normalised;
    } else {
        base = settings::ServerBase();
    }
    g_strServerBase = base;
    g_strCheckUrl = base + "vexora/GetNewVerAccessDB";
    g_strDownloadUrl = base + "price/price.mdb";
    return true;
}
