#include "quote/QuoteWorkbook.h"

#include <initializer_list>

#include "export/NewWorkbook.h"
#include "quote/AmountInWords.h"
#include "quote/QuoteColumns.h"

namespace quote {
namespace {

// One sheet cell: a text, or a number.
struct Cell {
    bool isNumber = false;
    double number = 0;
    std::string text;

    Cell(const char* t) : text(t) {}
    Cell(std::string t) : text(std::move(t)) {}
    static Cell Number(double value)
    {
        Cell c("");
        c.isNumber = true;
        c.number = value;
        return c;
    }
};

double Yuan(Cents cents)
{
    // The double nearest the two-decimal amount, as a cell that shows "5552.55" holds it.
    return static_cast<double>(cents) / 100.0;
}

double Percent(Rate rate)
{
    return static_cast<double>(rate) / 100.0;
}

// Adds one sheet row, padded with empty texts to the sheet's width.
void AddRow(workbook::SheetPatch& sheet, std::initializer_list<Cell> cells)
{
    std::size_t n = 0;
    for (const Cell& c : cells) {
        if (c.isNumber)
            sheet.AddNumber(c.number);
        else
            sheet.AddText(c.text);
        ++n;
    }
    for (; n < sheet.columns; ++n)
        sheet.AddText("");
}

void AddLine(workbook::SheetPatch& sheet, const Quote& quote, std::size_t i)
{
    const QuoteLine& line = quote.Lines()[i];
    AddRow(sheet, {Cell::Number(static_cast<double>(i + 1)), line.product.strName, line.product.strModel,
                   line.product.strUnit, Cell::Number(static_cast<double>(line.nQuantity)),
                   Cell::Number(Yuan(line.product.listPrice)), Cell::Number(Percent(quote.LineRate(i))),
                   Cell::Number(Yuan(quote.UnitPrice(i))), Cell::Number(Yuan(quote.Amount(i)))});
}

}  // namespace

workbook::SheetPatch QuoteSheet(const Quote& quote)
{
    const QuoteHeader& h = quote.Header();
    workbook::SheetPatch sheet;
    sheet.sheetName = kQuoteSheetName;
    sheet.columns = QUOTE_COLUMN_COUNT;
    AddRow(sheet, {kQuoteTitle});
    AddRow(sheet, {"客户", h.strCustomer, "联系人", h.strContact, "电话", h.strPhone});
    AddRow(sheet, {"日期", h.date.toString(Qt::ISODate).toStdString(), "有效期(天)",
                   Cell::Number(h.nValidDays), "价格日期", h.strPriceDate});
    AddRow(sheet, {"厂家电话", h.strMakerPhone, "备注", h.strNote});
    for (const char* title : kQuoteColumnTitles)
        sheet.AddText(title);
    for (std::size_t i = 0; i < quote.Size(); ++i)
        AddLine(sheet, quote, i);
    const QuoteTotals totals = quote.Totals();
    AddRow(sheet, {kTotalTitle, "", "", "", Cell::Number(static_cast<double>(totals.nQuantity)), "", "", "",
                   Cell::Number(Yuan(totals.amount))});
    AddRow(sheet, {"大写金额", AmountInWords(totals.amount)});
    return sheet;
}

bool WriteQuoteWorkbook(const Quote& quote, const std::string& path, std::string& error)
{
    return workbook::WriteNewWorkbook(path, QuoteSheet(quote), error);
}

}  // namespace quote
