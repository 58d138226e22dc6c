#include <cstdio>
#include <string>

#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "cli/Tsv.h"
#include "platform/CodePage.h"
#include "query/CatalogueQueries.h"
#include "query/ResultColumns.h"

namespace {

std::string Cell(const PriceChangeRecord& rec, int subItem)
{
    return codepage::GbkToUtf8(CheckCellText(rec, subItem));
}

}  // namespace

// quorvel-cli changes: the rows the price-adjustment view shows: every product whose price
// differs from the previous list or that is new in it, numbered, under the view's column titles.
int RunChangesCommand(const CliContext& context, const std::vector<std::string>& args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "quorvel-cli: changes takes no arguments\n");
        return CLI_USAGE;
    }
    CliCatalogue loaded;
    const int status = LoadCliCatalogue(context.strDbPath, loaded);
    if (!loaded.catalogue.m_bDataLoaded)
        return status;
    const PriceCatalogue& cat = loaded.catalogue;
    const std::vector<PriceChangeRecord> rows = BuildPriceChanges(cat.m_vecPrices, cat.m_mapHistory);
    TsvWriter out(stdout);
    const auto& c = kCheckColumns;
    out.Row({c[1].title, c[2].title, c[3].title, c[4].title, c[5].title});
    for (const PriceChangeRecord& rec : rows)
        out.Row({Cell(rec, 1), Cell(rec, 2), Cell(rec, 3), Cell(rec, 4), Cell(rec, 5)});
    if (!out.Flush()) {
        std::fprintf(stderr, "quorvel-cli: cannot write the output\n");
        return CLI_FAILED;
    }
    return status;
}
