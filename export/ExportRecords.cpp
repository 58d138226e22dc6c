/*
 * Runs one export without a window: OpenWorkbook, then WriteRow for each chosen record, then
 * SaveAndClose, turning the exporter's result into an ExportOutcome.
 */
#include "export/ExportRecords.h"

#include <numeric>

#include "export/ExportRowText.h"

ExportOutcome ExportRecords(const std::string& path, const std::vector<PriceRecord>& records,
                            ExcelExporter::OtherFile other, std::string& error)
{
    std::vector<std::uint32_t> rows(records.size());
    // The identity rows 0..n-1 export every record in order.
    std::iota(rows.begin(), rows.end(), std::uint32_t{0});
    return ExportRecords(path, records, rows, other, error);
}

ExportOutcome ExportRecords(const std::string& path, std::span<const PriceRecord> records,
                            std::span<const std::uint32_t> rows, ExcelExporter::OtherFile other, std::string& error)
{
    ExcelExporter exporter;
    if (!exporter.OpenWorkbook(path, other)) {
        error = exporter.GetLastError();
        // Only a refused non-workbook file gives NotAWorkbook, so the caller may ask and retry
        // with Replace.
        return exporter.RefusedOtherFile() ? ExportOutcome::NotAWorkbook : ExportOutcome::Failed;
    }
    for (std::size_t k = 0; k < rows.size(); ++k)
        exporter.WriteRow(ExportRowFromRecord(records[rows[k]], static_cast<std::int32_t>(k + 1)));
    if (!exporter.SaveAndClose(path)) {
        error = exporter.GetLastError();
        return ExportOutcome::Failed;
    }
    return ExportOutcome::Written;
}
