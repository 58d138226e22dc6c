/*
 * Builds the command line's table columns and rows from the views' column tables, kSearchColumns
 * and kCheckColumns, leaving out column 0 of each. Each cell is the view's own GBK text converted
 * to UTF-8. Whether a column counts as a number is decided by its title alone. Callers pair
 * SearchViewColumns with WriteSearchRow, and PriceChangeColumns with WritePriceChangeRow at the
 * same nColumns, so that headers and cells line up.
 */
#include "cli/ViewRows.h"

#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "query/ResultColumns.h"

namespace {

// The counts and the amounts in yuan are numbers; names, models, units and the percentages
// (written with their sign) stay texts even where they look like numbers.
bool IsNumberColumn(std::string_view title)
{
    // Only exact titles and the "(元)" suffix count, so "面价(元)" is a number while "涨幅" is a text.
    return title == "序列" || title == "装箱数" || title.ends_with("(元)");
}

template <std::size_t N>
std::vector<TableColumn> Columns(const std::array<ResultColumn, N>& view, std::size_t nColumns)
{
    std::vector<TableColumn> columns;
    // The loop starts at 1 and is capped at N-1 columns, so with N = 8 and nColumns = 20 it yields
    // seven columns.
    for (std::size_t i = 1; i <= nColumns && i < N; ++i)
        columns.push_back({view[i].title, IsNumberColumn(view[i].title)});
    return columns;
}

}  // namespace

std::vector<TableColumn> SearchViewColumns()
{
    return Columns(kSearchColumns, kSearchColumns.size() - 1);
}

void WriteSearchRow(TableWriter& out, const PriceRecord& rec)
{
    std::vector<std::string> cells;
    for (int i = 1; i < static_cast<int>(kSearchColumns.size()); ++i)
        cells.push_back(codepage::GbkToUtf8(SearchCellText(rec, i)));
    out.Row(cells);
}

std::vector<TableColumn> PriceChangeColumns(int nColumns)
{
    return Columns(kCheckColumns, static_cast<std::size_t>(nColumns));
}

void WritePriceChangeRow(TableWriter& out, const PriceChangeList& changes, std::size_t k, int nColumns)
{
    std::vector<std::string> cells;
    for (int i = 1; i <= nColumns && i < static_cast<int>(kCheckColumns.size()); ++i)
        cells.push_back(codepage::GbkToUtf8(CheckCellText(changes, k, i)));
    out.Row(cells);
}
