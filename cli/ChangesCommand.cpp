#include <cstdio>
#include <string>

#include "catalogue/CatalogueSnapshot.h"
#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "cli/TableFormat.h"
#include "cli/ViewRows.h"
#include "query/ResultColumns.h"

// quorvel-cli changes [--format F]: the rows the price-adjustment view shows: every product whose
// price differs from the previous list or that is new in it, numbered, under the view's column
// titles. A load that ended in an error gives no rows, as the window gives no list.
int RunChangesCommand(const CliContext& context, const std::vector<std::string>& words)
{
    std::vector<std::string> args = words;
    TableFormat format = TableFormat::Tsv;
    if (!TakeFormatOption(args, format))
        return CLI_USAGE;
    if (!args.empty()) {
        std::fprintf(stderr, "quorvel-cli: changes takes no arguments but --format\n");
        return CLI_USAGE;
    }
    CliCatalogue loaded;
    const int status = LoadCliCatalogue(context.strDbPath, loaded);
    if (!loaded.bLoaded)
        return status;
    if (status != CLI_OK) {
        std::fprintf(stderr, "%s\n", kMsgPriceChangesUnavailable);
        return status;
    }
    const CatalogueSnapshotPtr catalogue = CatalogueSnapshot::FromCatalogue(std::move(loaded.catalogue));
    const PriceChangeList& changes = *catalogue->PriceChanges();
    // The columns the specified list has; find shows the two after them too.
    const int nColumns = kCheckBaseColumnCount - 1;
    TableWriter out(stdout, format, PriceChangeColumns(nColumns));
    for (std::size_t k = 0; k < changes.size(); ++k)
        WritePriceChangeRow(out, changes, k, nColumns);
    if (!out.Finish())
        return ReportOutputFailure();
    return status;
}
