#pragma once
// Writes the search list into the sheet "最新价格" of a workbook the user names, in the three
// steps the window drives: OpenWorkbook, WriteRow per list row, SaveAndClose.
//
// The workbook is our own engine's business, no office program is involved: a missing file
// becomes a new workbook (Office Open XML when the name ends in ".xlsx", else Excel 97-2003),
// an existing workbook is updated in place whatever its name, and a file that is no workbook
// is replaced only when the caller says so: whatever it held would be lost. Only A1:F(N+1) of
// the sheet is written; the header row, then one row per list row. Nothing is written to disk
// before SaveAndClose, and then through a temporary file that replaces the target only once
// complete: a failed export leaves the target as it was.
//
// The core never talks to the user: a failed step answers false and GetLastError() holds the
// text to show. After any failure, and after SaveAndClose, the exporter is idle again.

#include "export/ExportRow.h"
#include "export/SheetPatch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace workbook {
class WorkbookDocument;
}

// One cell of a sheet row other than the price list's: a number, or a text (GBK).
struct ExportCell {
    bool bNumber = false;
    double dValue = 0.0;
    std::string strText;

    static ExportCell Number(double value) { return {true, value, {}}; }
    static ExportCell Text(std::string text) { return {false, 0.0, std::move(text)}; }
    bool operator==(const ExportCell&) const = default;
};

class ExcelExporter {
public:
    static constexpr const char* kSheetName = "最新价格";
    // Rows an Excel 97-2003 sheet holds, the title row included.
    static constexpr std::size_t kLegacyFormatMaxRows = 65536;

    // Whether a list of nRows rows with its title row fits into an Excel 97-2003 sheet.
    static bool FitsLegacyFormat(std::size_t nRows) { return nRows < kLegacyFormatMaxRows; }

    ExcelExporter();
    ~ExcelExporter();
    ExcelExporter(const ExcelExporter&) = delete;
    ExcelExporter& operator=(const ExcelExporter&) = delete;

    // What OpenWorkbook does with a file that exists and is not a workbook (an empty file too).
    enum class OtherFile { Refuse, Replace };

    // Prepares the workbook at strPath (UTF-8 path) and the header row. False when the file
    // cannot be exported into: unreadable, encrypted, protected, damaged, a format we cannot
    // update, or no workbook at all unless other is Replace; the target is then untouched.
    bool OpenWorkbook(const std::string& strPath, OtherFile other = OtherFile::Refuse);
    // The same for another sheet (UTF-8 name) with these column titles (UTF-8) in its first row;
    // its rows are then written with WriteCells.
    bool OpenSheet(const std::string& strPath, const std::string& strSheetName, const std::vector<std::string>& titles,
                   OtherFile other = OtherFile::Refuse);

    // After OpenWorkbook answered false: true when the only reason was a file that is not a
    // workbook, so that the caller may ask and open again with OtherFile::Replace.
    bool RefusedOtherFile() const { return m_bRefusedOtherFile; }

    // Writes one export row as the next sheet row. Texts are GBK. Ignored when no export is
    // open.
    void WriteRow(const ExportRow& row);
    // Writes one row of a sheet opened by OpenSheet, a cell per title (missing ones empty texts).
    void WriteCells(const std::vector<ExportCell>& cells);

    // Saves the workbook under strPath and ends the export, whether or not the save worked.
    bool SaveAndClose(const std::string& strPath);

    const std::string& GetLastError() const { return m_strError; }

    // Number of the last sheet row written; 0 when no export is running.
    std::int32_t m_nRow = 0;

private:
    void Reset();

    std::unique_ptr<workbook::WorkbookDocument> m_book;
    workbook::SheetPatch m_sheet;  // header and rows written so far
    std::string m_strError;
    bool m_bRefusedOtherFile = false;
};
