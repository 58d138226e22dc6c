#pragma once
// Pieces of BIFF8 workbooks that the export makes from nothing: the globals of a new workbook
// and the worksheet substream of a sheet it adds.

#include "export/BiffCellTable.h"
#include "export/BiffRecords.h"

#include <string>

namespace workbook::biff {

class SharedStringTable;

inline constexpr std::uint16_t kDefaultCellXf = 15;
// In a new workbook whose patch uses two decimals: the default cell format with the built-in
// number format 2 ("0.00").
inline constexpr std::uint16_t kTwoDecimalCellXf = 16;
inline constexpr std::uint16_t kNewRowHeight = 270;  // twips: 13.5 pt, the height of an 11 pt row

// A BOUNDSHEET record for a visible worksheet; its lbPlyPos is filled in once the sheet's
// position is known.
std::string BoundSheetData(std::u16string_view name);

// A whole worksheet substream holding table. selected: the sheet is the one shown on opening.
void WriteNewSheet(StreamWriter& w, const CellTable& table, bool selected);

// The complete Workbook stream of a new workbook with one sheet; twoDecimals adds
// kTwoDecimalCellXf for the table's cells to use.
std::string BuildNewWorkbookStream(std::u16string_view sheetName, const CellTable& table,
                                   const SharedStringTable& sst, std::uint32_t stringRefs, bool twoDecimals = false);

// The records before the cell table that the sheet's INDEX points into, and the INDEX itself.
std::string IndexData(const CellTable& table, std::size_t blocks);
std::size_t BlockCount(const CellTable& table);
std::string DimensionsData(const Area& a, bool empty);

}  // namespace workbook::biff
