#pragma once
// Writing the export's rectangle into an existing worksheet part, leaving every other cell,
// row attribute and element as it was.

#include "export/SheetPatch.h"
#include "export/XlsxParts.h"

#include <pugixml.hpp>

#include <string>

namespace workbook::xlsx {

// Cells keep their style where they had one (when it is one of the workbook's cellXfCount
// styles); new cells take their row's or column's style, as Excel does. Shared formulas that
// lose their first cell are written out in the cells that keep them; an array or data-table
// formula cut by the rectangle is refused (false with a text for the user).
bool WritePatchIntoSheet(pugi::xml_document& sheet, const SheetPatch& patch, const AddString& addString,
                         long cellXfCount, std::string& error);

// True when the worksheet is protected against changes to its cells.
bool SheetIsProtected(const pugi::xml_document& sheet);

}  // namespace workbook::xlsx
