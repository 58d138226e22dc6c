#pragma once
// A workbook made from nothing but one sheet, for outputs that own the whole file (a quote),
// unlike the list export, which updates the user's workbook in place.

#include "export/SheetPatch.h"

#include <string>

namespace workbook {

// Writes a new workbook holding only patch's sheet to path, replacing any file there: Office
// Open XML when the name ends in ".xlsx", else Excel 97-2003. Through a temporary file, so a
// failure leaves path as it was. False with a text for the user.
bool WriteNewWorkbook(const std::string& path, const SheetPatch& patch, std::string& error);

}  // namespace workbook
