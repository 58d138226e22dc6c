#include <cstdio>
#include <string>

#include "catalogue/CatalogueSnapshot.h"
#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "cli/TableFormat.h"
#include "cli/ViewRows.h"
#include "platform/CodePage.h"
#include "query/CatalogueQueries.h"

// quorvel-cli search [--format F] [--] TEXT: the rows the search view shows for TEXT (a
// model/specification part, or "*" for every product), under the view's column titles.
int RunSearchCommand(const CliContext& context, const std::vector<std::string>& words)
{
    std::vector<std::string> args = words;
    TableFormat format = TableFormat::Tsv;
    if (!TakeFormatOption(args, format))
        return CLI_USAGE;
    if (!args.empty() && args[0] == "--")
        args.erase(args.begin());  // a text that starts with dashes
    if (args.size() != 1) {
        std::fprintf(stderr, "quorvel-cli: search takes one text (\"*\" for every product)\n");
        return CLI_USAGE;
    }
    if (args[0].empty()) {
        std::fprintf(stderr, "请输入型号规格信息\n");
        return CLI_USAGE;
    }
    CliCatalogue loaded;
    const int status = LoadCliCatalogue(context.strDbPath, loaded);
    if (!loaded.bLoaded)
        return status;
    const CatalogueSnapshotPtr catalogue = CatalogueSnapshot::FromCatalogue(std::move(loaded.catalogue));
    const PriceTable& prices = catalogue->Prices();
    const RowIndices rows = SearchRows(prices, codepage::Utf8ToGbk(args[0]));
    TableWriter out(stdout, format, SearchViewColumns());
    for (std::uint32_t row : rows)
        WriteSearchRow(out, prices[row]);
    if (!out.Finish())
        return ReportOutputFailure();
    return status;
}
