#pragma once
// The columns of the two result lists and the text of each cell, without any window: the list
// views draw these texts, the export and the command line read the same ones.

#include <array>
#include <optional>
#include <string>

#include "catalogue/PriceChangeList.h"
#include "catalogue/PriceRecord.h"

enum class ColumnAlign { Left, Centre };

struct ResultColumn {
    const char* title;  // UTF-8
    ColumnAlign align;
    int width;          // pixels
};

// Column 0 of both lists is a zero-width placeholder; the visible table starts at column 1. The
// column index is also the sub-item index that cell requests carry.
inline constexpr std::array<ResultColumn, 7> kSearchColumns{{
    {"", ColumnAlign::Left, 0},
    {"序列", ColumnAlign::Left, 50},
    {"产品名称", ColumnAlign::Left, 100},
    {"型号规格", ColumnAlign::Left, 250},
    {"单位", ColumnAlign::Centre, 50},
    {"装箱数", ColumnAlign::Centre, 80},
    {"面价(元)", ColumnAlign::Centre, 105},
}};

// Columns 6 and 7 say how the price moved: the difference in yuan and in percent.
inline constexpr std::array<ResultColumn, 8> kCheckColumns{{
    {"", ColumnAlign::Left, 0},
    {"序列", ColumnAlign::Left, 50},
    {"产品名称", ColumnAlign::Left, 100},
    {"型号规格", ColumnAlign::Left, 250},
    {"原列表价(元)", ColumnAlign::Centre, 110},
    {"现列表价(元)", ColumnAlign::Centre, 120},
    {"差额(元)", ColumnAlign::Centre, 100},
    {"涨幅", ColumnAlign::Centre, 80},
}};

// The columns of the price-adjustment list that the specified list has (the command line's
// changes prints these); the two after them are ours.
inline constexpr int kCheckBaseColumnCount = 6;

// The sub-item that holds the model/specification in both lists (the one the copy takes).
inline constexpr int kModelSubItem = 3;

// "%d" and "%.02f" (the float widened to double, two decimals, no grouping).
std::string FormatInt(std::int32_t value);
std::string FormatPrice(float value);

// How a price moved, from the two prices as the list shows them (rounded to the cent, as
// "%.02f" rounds): the difference new - old in yuan, and that difference in percent of the old
// price (nothing for a product without an old price, old == 0). A price that is not a finite
// number gives NaN.
double PriceDifference(float oldPrice, float newPrice);
std::optional<double> PriceChangePercent(float oldPrice, float newPrice);
// Their texts in columns 6 and 7: "%+.2f" and "%+.1f%%", or "新增" (GBK); empty for NaN.
std::string FormatPriceDifference(float oldPrice, float newPrice);
std::string FormatPriceChangePercent(float oldPrice, float newPrice);

// The GBK text of one cell; empty for column 0 and for any index outside the table.
std::string SearchCellText(const PriceRecord& rec, int subItem);
// Row k of a price-adjustment list.
std::string CheckCellText(const PriceChangeList& changes, std::size_t k, int subItem);
