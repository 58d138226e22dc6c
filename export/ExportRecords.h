#pragma once
// One whole export from a list of catalogue records, for callers without a window (the
// command line): the same sheet the window's export writes for a list showing these records.

#include "catalogue/PriceRecord.h"
#include "export/ExcelExporter.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class ExportOutcome {
    Written,
    NotAWorkbook,  // the file exists and is not a workbook, and was not to be replaced
    Failed,
};

// Anything but Written comes with a text for the user; the target is then untouched.
ExportOutcome ExportRecords(const std::string& path, const std::vector<PriceRecord>& records,
                            ExcelExporter::OtherFile other, std::string& error);
// The same for the rows of a list over a table: records[rows[0]], records[rows[1]], ...
ExportOutcome ExportRecords(const std::string& path, std::span<const PriceRecord> records,
                            std::span<const std::uint32_t> rows, ExcelExporter::OtherFile other, std::string& error);
