#pragma once
// The rows of the window's two lists as the command line prints them: the search view's (search,
// find) and the price-adjustment list's (changes, find), under the views' column titles, with
// the texts the views show.

#include <cstddef>
#include <vector>

#include "catalogue/PriceChangeList.h"
#include "catalogue/PriceRecord.h"
#include "cli/TableFormat.h"

// 序列, 产品名称, 型号规格, 单位, 装箱数, 面价(元).
std::vector<TableColumn> SearchViewColumns();
void WriteSearchRow(TableWriter& out, const PriceRecord& rec);

// The first nColumns visible columns of the price-adjustment list: 序列, 产品名称, 型号规格,
// 原列表价(元), 现列表价(元), then 差额(元) and 涨幅.
std::vector<TableColumn> PriceChangeColumns(int nColumns);
void WritePriceChangeRow(TableWriter& out, const PriceChangeList& changes, std::size_t k, int nColumns);
