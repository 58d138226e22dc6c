#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "cli/Tsv.h"
#include "platform/CodePage.h"

namespace {

void WritePriceHeader(TsvWriter& out)
{
    out.Row({"seq", "name", "model", "unit", "pack_qty", "price"});
}

void WritePrice(TsvWriter& out, const PriceRecord& rec, bool exact)
{
    out.Row({std::to_string(rec.nSeq), codepage::GbkToUtf8(rec.strName), codepage::GbkToUtf8(rec.strModel),
             codepage::GbkToUtf8(rec.strUnit), std::to_string(rec.nPackQty), FormatPrice(rec.fPrice, exact)});
}

void DumpCurrent(TsvWriter& out, const PriceCatalogue& cat, bool exact)
{
    WritePriceHeader(out);
    for (const PriceRecord& rec : cat.m_vecPrices)
        WritePrice(out, rec, exact);
}

// The map holds its keys in no particular order; scripts want the same output every time.
void DumpHistory(TsvWriter& out, const PriceCatalogue& cat, bool exact)
{
    std::vector<const HistoryRecord*> rows;
    rows.reserve(cat.m_mapHistory.size());
    for (const auto& entry : cat.m_mapHistory)
        rows.push_back(&entry.second);
    std::sort(rows.begin(), rows.end(), [](const HistoryRecord* a, const HistoryRecord* b) { return a->strModel < b->strModel; });
    WritePriceHeader(out);
    for (const HistoryRecord* rec : rows)
        WritePrice(out, *rec, exact);
}

void DumpTexts(TsvWriter& out, const PriceCatalogue& cat)
{
    out.Row({"kind", "line", "text"});
    for (int kind : {TEXT_ABOUT, TEXT_CONTACT, TEXT_MANUAL}) {
        std::span<const std::string> lines = cat.TextLines(kind);
        for (std::size_t i = 0; i < lines.size(); ++i)
            out.Row({std::to_string(kind), std::to_string(i + 1), codepage::GbkToUtf8(lines[i])});
    }
}

}  // namespace

// quorvel-cli dump new|history|texts [--exact]: the current prices in table order, the previous
// prices by model, or every line of the three multi-line texts.
int RunDumpCommand(const CliContext& context, const std::vector<std::string>& args)
{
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
    if (!loaded.bLoaded)
        return status;
    TsvWriter out(stdout);
    if (what == "new")
        DumpCurrent(out, loaded.catalogue, exact);
    else if (what == "history")
        DumpHistory(out, loaded.catalogue, exact);
    else
        DumpTexts(out, loaded.catalogue);
    if (!out.Flush()) {
        std::fprintf(stderr, "quorvel-cli: cannot write the output\n");
        return CLI_FAILED;
    }
    return status;
}
