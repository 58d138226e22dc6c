#include "export/ExportRecords.h"

#include "export/ExportRowText.h"

ExportOutcome ExportRecords(const std::string& path, const std::vector<PriceRecord>& records,
                            ExcelExporter::OtherFile other, std::string& error)
{
    ExcelExporter exporter;
    if (!exporter.OpenWorkbook(path, other)) {
        error = exporter.GetLastError();
        return exporter.RefusedOtherFile() ? ExportOutcome::NotAWorkbook : ExportOutcome::Failed;
    }
    for (std::size_t k = 0; k < records.size(); ++k)
        exporter.WriteRow(ExportRowFromRecord(records[k], static_cast<std::int32_t>(k + 1)));
    if (!exporter.SaveAndClose(path)) {
        error = exporter.GetLastError();
        return ExportOutcome::Failed;
    }
    return ExportOutcome::Written;
}
