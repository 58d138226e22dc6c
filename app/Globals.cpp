#include "app/Globals.h"

#include "app/AppSettings.h"

// One translation unit, so they are made in this order.
const std::string g_strServerBase = settings::ServerBase();
const std::string g_strCheckUrl = g_strServerBase + "vexora/GetNewVerAccessDB";
const std::string g_strDownloadUrl = g_strServerBase + "price/price.mdb";
const std::string g_strTempFileName = "price.mdb.bak";
std::string g_strVersionReply;
