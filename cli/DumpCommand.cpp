/*
 * Implements dump. The --format option is first taken out of a copy of the arguments. Then exactly
 * one of new, history or texts, plus an optional --exact, selects which part of the loaded
 * catalogue is written through a TableWriter to stdout. Names, models, units and text lines are
 * converted from GBK to UTF-8 cell by cell. When writing succeeds, the status of the catalogue
 * load is returned, so a partial load is still reported after the output; a write failure becomes
 * ReportOutputFailure.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "cli/TableFormat.h"
#include "cli/Tsv.h"
#include "platform/CodePage.h"

namespace {

// The column names scripts have always read; the counts and the price are numbers.
std::vector<TableColumn> PriceColumns()
{
    return {{"seq", true}, {"name"}, {"model"}, {"unit"}, {"pack_qty", true}, {"price", true}};
}

// Writes one record as the six PriceColumns cells; exact is passed to FormatPrice to choose how
// the price is written.
void WritePrice(TableWriter& out, const PriceRecord& rec, bool exact)
{
    out.Row({std::to_string(rec.nSeq), codepage::GbkToUtf8(rec.strName), codepage::GbkToUtf8(rec.strModel),
             codepage::GbkToUtf8(rec.strUnit), std::to_string(rec.nPackQty), FormatPrice(rec.fPrice, exact)});
}

bool DumpCurrent(std::FILE* file, TableFormat format, const PriceCatalogue& cat, bool exact)
{
    TableWriter out(file, format, PriceColumns());
    for (const PriceRecord& rec : cat.m_vecPrices)
        WritePrice(out, rec, exact);
    return out.Finish();
}

// By model, whatever the table's order: scripts want the same output every time.
bool DumpHistory(std::FILE* file, TableFormat format, const PriceCatalogue& cat, bool exact)
{
    // Copies the history entries into a vector so they can be sorted, leaving the map's own
    // iteration order unused.
    std::vector<HistoryRecord> rows(cat.m_mapHistory.begin(), cat.m_mapHistory.end());
    // std::sort is not stable, so rows sharing a strModel come out in no guaranteed order relative
    // to each other.
    std::sort(rows.begin(), rows.end(), [](const HistoryRecord& a, const HistoryRecord& b) { return a.strModel < b.strModel; });
    TableWriter out(file, format, PriceColumns());
    for (const HistoryRecord& rec : rows)
        WritePrice(out, rec.ToPriceRecord(), exact);
    return out.Finish();
}

bool DumpTexts(std::FILE* file, TableFormat format, const PriceCatalogue& cat)
{
    TableWriter out(file, format, {{"kind", true}, {"line", true}, {"text"}});
    // Kinds are written in this fixed order, and within each kind lines are numbered from 1: the
    // first about line prints as kind, 1, text.
    for (int kind : {TEXT_ABOUT, TEXT_CONTACT, TEXT_MANUAL}) {
        std::span<const std::string> lines = cat.TextLines(kind);
        for (std::size_t i = 0; i < lines.size(); ++i)
            out.Row({std::to_string(kind), std::to_string(i + 1), codepage::GbkToUtf8(lines[i])});
    }
    return out.Finish();
}

}  // namespace

// quorvel-cli dump new|history|texts [--exact] [--format F]: the current prices in table order,
// the previous prices by model, or every line of the three multi-line texts.
int RunDumpCommand(const CliContext& context, const std::vector<std::string>& words)
{
    // Copied because TakeFormatOption removes the format words from the vector it is given.
    std::vector<std::string> args = words;
    TableFormat format = TableFormat::Tsv;
    if (!TakeFormatOption(args, format))
        return CLI_USAGE;
    std::string what;
    bool exact = false;
    for (const std::string& arg : args) {
        if (arg == "--exact") {
            exact = true;
        } else if (what.empty() && (arg == "new" || arg == "history" || arg == "texts")) {
            what = arg;
        } else {
            std::fprintf(stderr, "quorvel-cli: dump: unexpected argument %s\n", arg.c_str());
            return CLI_USAGE;
        }
    }
    if (what.empty()) {
        std::fprintf(stderr, "quorvel-cli: dump needs new, history or texts\n");
        return CLI_USAGE;
    }
    CliCatalogue loaded;
    int status = LoadCliCatalogue(context.strDbPath, loaded);
    // Returns early only when nothing usable was loaded; otherwise status may describe a partial
    // load and is kept for the end.
    if (!loaded.bLoaded)
        return status;
    bool written = false;
    if (what == "new")
        written = DumpCurrent(stdout, format, loaded.catalogue, exact);
    else if (what == "history")
        written = DumpHistory(stdout, format, loaded.catalogue, exact);
    else
        written = DumpTexts(stdout, format, loaded.catalogue);
    if (!written)
        return ReportOutputFailure();
    return status;
}
