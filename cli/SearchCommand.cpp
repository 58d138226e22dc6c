#include <cstdio>
#include <string>

#include "catalogue/CatalogueSnapshot.h"
#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "cli/Tsv.h"
#include "platform/CodePage.h"
#include "query/CatalogueQueries.h"
#include "query/ResultColumns.h"

namespace {

std::string Cell(const PriceRecord& rec, int subItem)
{
    return codepage::GbkToUtf8(SearchCellText(rec, subItem));
}

}  // namespace

// quorvel-cli search TEXT: the rows the search view shows for TEXT (a model/specification part,
// or "*" for every product), under the view's column titles.
int RunSearchCommand(const CliContext& context, const std::vector<std::string>& args)
{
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
    TsvWriter out(stdout);
    const auto& c = kSearchColumns;
    out.Row({c[1].title, c[2].title, c[3].title, c[4].title, c[5].title, c[6].title});
    for (std::uint32_t row : rows) {
        const PriceRecord& rec = prices[row];
        out.Row({Cell(rec, 1), Cell(rec, 2), Cell(rec, 3), Cell(rec, 4), Cell(rec, 5), Cell(rec, 6)});
    }
    if (!out.Flush()) {
        std::fprintf(stderr, "quorvel-cli: cannot write the output\n");
        return CLI_FAILED;
    }
    return status;
}
