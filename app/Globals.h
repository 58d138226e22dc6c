#pragma once
// The program's global strings. They are made before the application object and live until
// after it.

#include <string>

extern const std::string g_strServerBase;    // the update server's base address, ends in '/'
extern const std::string g_strCheckUrl;      // the data-version check
extern const std::string g_strDownloadUrl;   // the database download
extern const std::string g_strTempFileName;  // where a download is written before the swap
extern std::string g_strVersionReply;        // the reply line of the last data-version check
