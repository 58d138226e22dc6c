#pragma once
// Moving a formula of a spreadsheet XML file to another cell: the relative parts of its A1
// references shift by the distance, as when Excel copies a formula.

#include <string>
#include <string_view>

namespace workbook::xml {

// References that would leave the sheet become #REF!.
std::string ShiftFormula(std::string_view formula, long dRow, long dCol);

}  // namespace workbook::xml
