#include "quote/QuoteWorkbook.h"

#include <initializer_list>

#include "export/NewWorkbook.h"
#include "quote/AmountInWords.h"
#include "quote/QuoteColumns.h"

namespace quote {
namespace {

// One sheet cell: a text, a number, or an amount of money.
struct Cell {
    bool isNumber = false;
    bool isMoney = false;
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
    // The double nearest the two-decimal amount, shown with two decimals ("5552.50").
    static Cell Yuan(Cents cents)
    {
        Cell c = Number(static_cast<double>(cents) / 100.0);
        c.isMoney = true;
        return c;
    }
};

double Percent(Rate rate)
{
    return static_cast<double>(rate) / 100.0;
}

// Adds one sheet row, padded with empty texts to the sheet's width.
void AddRow(workbook::SheetPatch& sheet, std::initializer_list<Cell> cells)
{
    std::size_t n = 0;
    for (const Cell& c : cells) {
        if (c.isMoney)
            sheet.AddTwoDecimalNumber(c.number);
        else if (c.isNumber)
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
                   Cell::Yuan(line.product.listPrice), Cell::Number(Percent(quote.LineRate(i))),
                   Cell::Yuan(quote.UnitPrice(i)), Cell::Yuan(quote.Amount(i))});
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
                   Cell::Yuan(totals.amount)});
    AddRow(sheet, {"大写金额", AmountInWords(totals.amount)});
    return sheet;
}

bool WriteQuoteWorkbook(const Quote& quote, const std::string& path, std::string& error)
{
    return workbook::WriteNewWorkbook(path, QuoteSheet(quote), error);
}

}  // namespace quote
