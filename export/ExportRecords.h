#pragma once
// One whole export from a list of catalogue records, for callers without a window (the
// command line): the same sheet the window's export writes for a list showing these records.

#include "catalogue/PriceRecord.h"

#include <string>
#include <vector>

// False with a text for the user when the export failed; the target is then untouched.
bool ExportRecords(const std::string& path, const std::vector<PriceRecord>& records, std::string& error);
