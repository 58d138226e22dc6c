/*
 * Copies the global addresses and three store settings into one value. InitGlobalStrings must have
 * run first, or both addresses come back empty.
 */
#include "config/RunSettings.h"

#include "config/GlobalStrings.h"
#include "config/Settings.h"

RunSettings ReadRunSettings()
{
    RunSettings values;
    values.strCheckUrl = g_strCheckUrl;
    values.strDownloadUrl = g_strDownloadUrl;
    values.strCaFile = settings::UpdateCaFile();
    values.strPublicKeys = settings::UpdatePublicKey();
    values.strCopyright = settings::CopyrightNotice();
    return values;
}
