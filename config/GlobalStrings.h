#pragma once
#include <optional>
#include <string>

// The program's global strings. The two server addresses are built once at start from the base
// address (InitGlobalStrings); changing the base setting changes both.
extern std::string g_strServerBase;        // base address of the update server, ending in '/'
extern std::string g_strCheckUrl;          // g_strServerBase + "vexora/GetNewVerAccessDB"
extern std::string g_strDownloadUrl;       // g_strServerBase + "price/price.mdb"
extern const std::string g_strTempFileName;  // "price.mdb.bak", the download's temporary file

// Builds the server strings from the setting, or for this run only from serverOverride (for a
// command-line option). Returns false, leaving the strings as they were, when the override is
// not an http or https address.
bool InitGlobalStrings(const std::optional<std::string>& serverOverride = std::nullopt);
