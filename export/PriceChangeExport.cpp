/*
 * Turns rows of the price-adjustment list into sheet rows and writes them through ExcelExporter.
 * Titles and cells follow kPriceChangeExportSubItems, with the row's position put in front as a
 * number. Amount columns, recognised by a title ending in (元), become numbers when their shown
 * text parses; every other column stays text. ExportPriceChanges opens the sheet, writes one row
 * per requested list row in the order given, and saves only at the end.
 */
#include "export/PriceChangeExport.h"

#include "export/ExportRowText.h"
#include "platform/CodePage.h"
#include "query/ResultColumns.h"

#include <cmath>
#include <string_view>

namespace {

// Columns whose shown texts are amounts in yuan.
bool IsAmountColumn(int subItem)
{
    // For example, 原列表价(元) and 差额(元) match, while 涨幅 does not, so its shown text is exported as it
    // is.
    return std::string_view(kCheckColumns[static_cast<std::size_t>(subItem)].title).ends_with("(元)");
}

}  // namespace

std::vector<std::string> PriceChangeSheetTitles()
{
    // kCheckColumns[1] heads the first column, which holds the counted position rather than a
    // shown text.
    std::vector<std::string> titles{kCheckColumns[1].title};
    for (int subItem : kPriceChangeExportSubItems)
        titles.emplace_back(kCheckColumns[static_cast<std::size_t>(subItem)].title);
    return titles;
}

ExportCell NumberCellFromText(const std::string& text)
{
    // The amounts are shown as "%.02f" or "%+.2f": digits, a sign and the point, nothing else.
    const bool plain = !text.empty() && text.find_first_not_of("+-0123456789.") == std::string::npos &&
                       text.find_first_of("0123456789") != std::string::npos;
    // The second test turns away texts made only of signs and points, such as "-" or "+.", which
    // the character test alone would let through.
    if (!plain)
        return ExportCell::Text(text);
    const double value = ParsePriceText(text.c_str());
    // A text can pass the character test and still not be one number (for example "1.2.3"). Only a
    // finite parsed value becomes a number cell; otherwise the shown text is kept.
    return std::isfinite(value) ? ExportCell::Number(value) : ExportCell::Text(text);
}

std::vector<ExportCell> PriceChangeSheetRow(std::int32_t position, const std::array<std::string, 6>& shown)
{
    // Positions count from 1, so the third exported row gets 3.
    std::vector<ExportCell> cells{ExportCell::Number(position)};
    // shown[i] is paired with kPriceChangeExportSubItems[i], so shown must be filled in that
    // order.
    for (std::size_t i = 0; i < shown.size(); ++i)
        cells.push_back(IsAmountColumn(kPriceChangeExportSubItems[i]) ? NumberCellFromText(shown[i])
                                                                       : ExportCell::Text(shown[i]));
    return cells;
}

ExportOutcome ExportPriceChanges(const std::string& path, const PriceChangeList& changes,
                                 std::span<const std::uint32_t> rows, ExcelExporter::OtherFile other,
                                 std::string& error)
{
    ExcelExporter exporter;
    if (!exporter.OpenSheet(path, kPriceChangeSheetName, PriceChangeSheetTitles(), other)) {
        error = exporter.GetLastError();
        // A file that is not a workbook, which the caller did not allow to be replaced, gets its
        // own outcome so it is not mistaken for a plain failure.
        return exporter.RefusedOtherFile() ? ExportOutcome::NotAWorkbook : ExportOutcome::Failed;
    }
    std::array<std::string, 6> shown;
    // The position written is k + 1, the row's place in rows, not the list index rows[k].
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Each text as the list hands it over: cut to the buffer the window reads it into.
        for (std::size_t i = 0; i < shown.size(); ++i)
            shown[i] = codepage::CutToBytes(CheckCellText(changes, rows[k], kPriceChangeExportSubItems[i]),
                                            kExportCellTextBytes);
        exporter.WriteCells(PriceChangeSheetRow(static_cast<std::int32_t>(k + 1), shown));
    }
    // Nothing reaches path before SaveAndClose. When it fails, the exporter's own text is handed
    // to the user.
    if (!exporter.SaveAndClose(path)) {
        error = exporter.GetLastError();
        return ExportOutcome::Failed;
    }
    return ExportOutcome::Written;
}
