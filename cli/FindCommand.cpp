#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "catalogue/CatalogueSnapshot.h"
#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "cli/TableFormat.h"
#include "cli/ViewRows.h"
#include "query/CatalogueQueries.h"
#include "query/ResultColumns.h"
#include "query/RowFilter.h"
#include "query/RowSort.h"

namespace {

struct FindOptions {
    std::optional<std::string> query;  // UTF-8, as typed in the filter bar
    bool bChanges = false;
    int nSortColumn = 0;  // 1-based column of the printed table; 0 keeps the list's order
    bool bDescending = false;
};

// "N" or "N:desc" with N from 1 to columns.
bool ParseSortColumn(const std::string& text, int columns, FindOptions& options)
{
    std::string_view number = text;
    options.bDescending = false;
    if (const std::size_t colon = number.find(':'); colon != std::string_view::npos) {
        if (number.substr(colon + 1) != "desc")
            return false;
        options.bDescending = true;
        number = number.substr(0, colon);
    }
    int n = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (error != std::errc() || end != number.data() + number.size() || number.empty() || n < 1 || n > columns)
        return false;
    options.nSortColumn = n;
    return true;
}

// The words after "find": the query, --changes and --sort N[:desc] in any order; "--" ends the
// options, so that a query may start with two dashes.
bool ParseFindOptions(const std::vector<std::string>& args, FindOptions& options)
{
    std::optional<std::string> sort;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && word == "--changes") {
            options.bChanges = true;
        } else if (!optionsEnded && (word == "--sort" || word.starts_with("--sort="))) {
            if (word == "--sort" && i + 1 >= args.size()) {
                std::fprintf(stderr, "quorvel-cli: --sort needs a column number\n");
                return false;
            }
            sort = word == "--sort" ? args[++i] : word.substr(7);
        } else if (!optionsEnded && word.starts_with("--")) {
            std::fprintf(stderr, "quorvel-cli: find: unknown option %s\n", word.c_str());
            return false;
        } else if (options.query) {
            std::fprintf(stderr, "quorvel-cli: find takes one query (quote it when it has spaces)\n");
            return false;
        } else {
            options.query = word;
        }
    }
    if (!options.query) {
        std::fprintf(stderr, "quorvel-cli: find takes one query (\"\" for every row)\n");
        return false;
    }
    const int columns =
        options.bChanges ? static_cast<int>(kCheckColumns.size()) - 1 : static_cast<int>(kSearchColumns.size()) - 1;
    if (sort && !ParseSortColumn(*sort, columns, options)) {
        std::fprintf(stderr, "quorvel-cli: --sort takes a column from 1 to %d, with :desc to reverse it\n", columns);
        return false;
    }
    return true;
}

// The search view's six columns.
bool WriteSearchRows(const PriceTable& prices, const RowIndices& rows, TableFormat format)
{
    TableWriter out(stdout, format, SearchViewColumns());
    for (std::uint32_t row : rows)
        WriteSearchRow(out, prices[row]);
    return out.Finish();
}

// The price-adjustment list's seven columns, 差额(元) and 涨幅 included.
bool WriteChangeRows(const PriceChangeList& changes, const RowIndices& rows, TableFormat format)
{
    const int nColumns = static_cast<int>(kCheckColumns.size()) - 1;
    TableWriter out(stdout, format, PriceChangeColumns(nColumns));
    for (std::uint32_t k : rows)
        WritePriceChangeRow(out, changes, k, nColumns);
    return out.Finish();
}

}  // namespace

// quorvel-cli find QUERY [--changes] [--sort N[:desc]] [--format F]: what the filtered list shows for QUERY
// over every product (or the price-adjustment list), sorted by column N when asked.
int RunFindCommand(const CliContext& context, const std::vector<std::string>& words)
{
    std::vector<std::string> args = words;
    TableFormat format = TableFormat::Tsv;
    if (!TakeFormatOption(args, format))
        return CLI_USAGE;
    FindOptions options;
    if (!ParseFindOptions(args, options))
        return CLI_USAGE;
    CliCatalogue loaded;
    const int status = LoadCliCatalogue(context.strDbPath, loaded);
    if (!loaded.bLoaded)
        return status;
    if (options.bChanges && status != CLI_OK) {
        // As changes: no list from previous prices that were not read.
        std::fprintf(stderr, "%s\n", kMsgPriceChangesUnavailable);
        return status;
    }
    const CatalogueSnapshotPtr catalogue = CatalogueSnapshot::FromCatalogue(std::move(loaded.catalogue));
    const RowFilter filter(*options.query);
    RowIndices rows;
    bool written = false;
    if (options.bChanges) {
        const PriceChangeList& changes = *catalogue->PriceChanges();
        filter.ApplyChanges(changes, ChangeKind::All, AllRows(changes.size()), rows);
        if (options.nSortColumn != 0)
            SortChangeRows(changes, options.nSortColumn, options.bDescending, rows);
        written = WriteChangeRows(changes, rows, format);
    } else {
        const PriceTable& prices = catalogue->Prices();
        filter.Apply(prices, AllRows(prices.size()), rows);
        if (options.nSortColumn != 0)
            SortSearchRows(prices, options.nSortColumn, options.bDescending, rows);
        written = WriteSearchRows(prices, rows, format);
    }
    if (!written)
        return ReportOutputFailure();
    return status;
}
