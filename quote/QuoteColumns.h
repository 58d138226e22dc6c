#pragma once
// The columns of a quote's lines as every output shows them: the command line's TSV, the PDF,
// the workbook, and the window's table.

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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
    COL_TAX,    // 税额, shown when the quote counts tax
    COL_GROSS,  // 价税合计, shown when the prices are before tax
    QUOTE_COLUMN_COUNT
};

inline constexpr std::array<const char*, QUOTE_COLUMN_COUNT> kQuoteColumnTitles = {
    "序号", "产品名称", "型号规格", "单位", "数量", "面价(元)", "折扣率", "单价(元)", "金额(元)", "税额(元)", "价税合计(元)"};

inline constexpr const char* kQuoteTitle = "报价单";
inline constexpr const char* kTotalTitle = "合计";
inline constexpr const char* kNetTitle = "不含税金额";
inline constexpr const char* kTaxTitle = "税额";
inline constexpr const char* kGrossTitle = "价税合计";

// The columns the quote shows, in order: every column up to 金额, then 税额 when it counts tax,
// and 价税合计 too when its prices are before tax. A quote without tax shows what it always did.
std::vector<int> QuoteColumnsOf(const Quote& quote);

// The terms printed under the totals, label and text, those left empty left out: 交货期, 付款方式,
// 运费, 有效期至 (the date the quote holds until, and its days), 备注.
std::vector<std::pair<std::string, std::string>> QuoteTerms(const QuoteHeader& header);

// The tax mode as the quote's outputs name it: "含税" or "不含税", empty for none.
std::string TaxModeText(TaxMode mode);

// The text of one cell of line i (UTF-8): the sequence counts from 1, money with two decimals,
// the rate as a percentage ("85", "87.5").
std::string QuoteCellText(const Quote& quote, std::size_t i, int column);

// True for the columns that hold numbers (the workbook writes them as numbers, the PDF aligns
// them right).
bool IsNumberColumn(int column);

}  // namespace quote
