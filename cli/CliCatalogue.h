#pragma once
#include <string>

#include "catalogue/PriceCatalogue.h"

// The catalogue as quorvel-cli sees it after a load.
struct CliCatalogue {
    PriceCatalogue catalogue;
    std::string strContactPhone;  // GBK, the last display text of kind 5; empty when none
    bool bLoaded = false;         // the file opened and its load ran (perhaps not to the end)
};

// Opens and loads the database at path, as the window's loader does. A database that does not
// open prints "初始化数据库接口失败!" and, on a second line, "quorvel-cli: cannot open PATH:
// REASON (DETAIL)", the reason in Chinese as the window gives it, the detail in English; a load
// error its message, both on standard error.
// Returns CLI_OK, or CLI_FAILED after either (what was read stays in result, and bLoaded tells
// whether there is any).
int LoadCliCatalogue(const std::string& path, CliCatalogue& result);

// Prints what info prints for a loaded catalogue. CLI_OK, or CLI_FAILED when output failed.
int PrintCliInfo(const CliCatalogue& loaded);
