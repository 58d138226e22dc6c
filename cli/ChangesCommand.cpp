#include <cstdio>
#include <string>

#include "catalogue/CatalogueSnapshot.h"
#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "cli/Tsv.h"
#include "platform/CodePage.h"
#include "query/ResultColumns.h"

namespace {

std::string Cell(const PriceChangeList& changes, std::size_t k, int subItem)
{
    return codepage::GbkToUtf8(CheckCellText(changes, k, subItem));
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
    if (!loaded.bLoaded)
        return status;
    const CatalogueSnapshotPtr catalogue = CatalogueSnapshot::FromCatalogue(std::move(loaded.catalogue));
    const PriceChangeList& changes = *catalogue->PriceChanges();
    TsvWriter out(stdout);
    const auto& c = kCheckColumns;
    out.Row({c[1].title, c[2].title, c[3].title, c[4].title, c[5].title});
    for (std::size_t k = 0; k < changes.size(); ++k)
        out.Row({Cell(changes, k, 1), Cell(changes, k, 2), Cell(changes, k, 3), Cell(changes, k, 4),
                 Cell(changes, k, 5)});
    if (!out.Flush()) {
        std::fprintf(stderr, "quorvel-cli: cannot write the output\n");
        return CLI_FAILED;
    }
    return status;
}
