#pragma once
// The quote as a workbook with one sheet, "报价单": the title, the header as label and value
// cells, the lines under the column titles, then the totals and the amount in words. Numbers
// are numbers: quantities whole, money the two-decimal amount (the double nearest it, shown
// with two decimals: 12.50), rates as percentages (85 for 八五折).
//
//     (with an issuer: its name, then its details as label and value pairs, and the rest below)
//     A1  报价单 | … | 报价单号 | number
//     A2  客户 | name | 联系人 | … | 电话 | …
//     A3  日期 | 2026-12-14 | 有效期(天) | 30 | 价格日期 | …
//     A4  厂家电话 | … | 备注 | … (| 税率(%) | 13 | 含税, with tax)
//     A5  序号 | 产品名称 | … | 金额(元)         the column titles
//     A6… one row per line
//     then 合计 (total quantity under 数量, the totals under 金额(元), 税额 and 价税合计), with tax
//     不含税金额, 税额 and 价税合计 each on a row, 大写金额 | words of 价税合计, and the terms.
//
// Cells a row leaves unused hold empty texts: the sheet is written as one rectangle.

#include <string>

#include "export/SheetPatch.h"
#include "quote/Quote.h"
#include "quote/QuoteIssuer.h"

namespace quote {

inline constexpr const char* kQuoteSheetName = "报价单";
inline constexpr std::size_t kQuoteSheetTitleRow = 5;  // the row of the column titles, from 1, without an issuer

workbook::SheetPatch QuoteSheet(const Quote& quote, const QuoteIssuer& issuer = QuoteIssuer());

// Writes a new workbook holding the sheet: .xlsx when the name ends so, otherwise Excel
// 97-2003. Replaces any file at path, through a temporary file. False with a text for the user.
bool WriteQuoteWorkbook(const Quote& quote, const std::string& path, std::string& error,
                        const QuoteIssuer& issuer = QuoteIssuer());

}  // namespace quote
