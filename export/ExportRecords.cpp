#include "export/ExportRecords.h"

#include "export/ExcelExporter.h"
#include "export/ExportRowText.h"

bool ExportRecords(const std::string& path, const std::vector<PriceRecord>& records, std::string& error)
{
    ExcelExporter exporter;
    if (!exporter.OpenWorkbook(path)) {
        error = exporter.GetLastError();
        return false;
    }
    for (std::size_t k = 0; k < records.size(); ++k)
        exporter.WriteRow(ExportRowFromRecord(records[k], static_cast<std::int32_t>(k + 1)));
    if (!exporter.SaveAndClose(path)) {
        error = exporter.GetLastError();
        return false;
    }
    return true;
}
