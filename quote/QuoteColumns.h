#pragma once
// The columns of a quote's lines as every output shows them: the command line's TSV, the PDF,
// the workbook, and the window's table.

#include <array>
#include <cstddef>
#include <string>

#include "quote/Quote.h"

namespace quote {

enum QuoteColumn : int {
    COL_SEQ,
    COL_NAME,
    COL_MODEL,
    COL_UNIT,
    COL_QUANTITY,
    COL_LIST_PRICE,
    COL_RATE,
    COL_UNIT_PRICE,
    COL_AMOUNT,
    QUOTE_COLUMN_COUNT
};

inline constexpr std::array<const char*, QUOTE_COLUMN_COUNT> kQuoteColumnTitles = {
    "序号", "产品名称", "型号规格", "单位", "数量", "面价(元)", "折扣率", "单价(元)", "金额(元)"};

inline constexpr const char* kQuoteTitle = "报价单";
inline constexpr const char* kTotalTitle = "合计";

// The text of one cell of line i (UTF-8): the sequence counts from 1, money with two decimals,
// the rate as a percentage ("85", "87.5").
std::string QuoteCellText(const Quote& quote, std::size_t i, int column);

// True for the columns that hold numbers (the workbook writes them as numbers, the PDF aligns
// them right).
bool IsNumberColumn(int column);

}  // namespace quote
