#pragma once
// The price-adjustment list as a sheet: "调价列表", under the list's column titles, one row per
// list row as the list shows it, by the rules of the price list's export: 序列 is the row's
// place in the list, the prices and the difference are numbers, the other cells the shown texts.

#include "catalogue/PriceChangeList.h"
#include "export/ExcelExporter.h"
#include "export/ExportRecords.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr char kPriceChangeSheetName[] = "调价列表";

// The sub-items of the list that the sheet takes, in order: 产品名称, 型号规格, 原列表价(元),
// 现列表价(元), 差额(元), 涨幅 (序列 is counted).
inline constexpr std::array<int, 6> kPriceChangeExportSubItems{2, 3, 4, 5, 6, 7};

// The sheet's column titles (UTF-8).
std::vector<std::string> PriceChangeSheetTitles();

// A cell of a number column from its shown text (GBK): the number when the whole text reads as
// one ("12.50", "+1.50"), else the text as shown ("新增", an empty cell).
ExportCell NumberCellFromText(const std::string& text);

// The sheet row for the list row at position (from 1) whose shown texts of
// kPriceChangeExportSubItems, in that order, are shown.
std::vector<ExportCell> PriceChangeSheetRow(std::int32_t position, const std::array<std::string, 6>& shown);

// One whole export of rows[0], rows[1], ... of changes, for callers without a window (the
// command line). Anything but Written comes with a text for the user; the target is untouched.
ExportOutcome ExportPriceChanges(const std::string& path, const PriceChangeList& changes,
                                 std::span<const std::uint32_t> rows, ExcelExporter::OtherFile other,
                                 std::string& error);
