/*
 * Builds the quote's single sheet as a workbook::SheetPatch, row by row from the top, then hands
 * it to the workbook writer. Each row is a list of Cell values, each a text, a number or a
 * two-decimal amount, which AddRow turns into sheet cells and pads with empty texts up to the
 * sheet's column count. That count comes from QuoteColumnsOf, so the header rows and the line
 * table share one width. Line and total cells are chosen per column by LineCell and TotalCell, so
 * the columns a quote shows decide every table row.
 */
#include "quote/QuoteWorkbook.h"

#include <initializer_list>
#include <vector>

#include "export/NewWorkbook.h"
#include "quote/AmountInWords.h"
#include "quote/QuoteColumns.h"

namespace quote {
namespace {

// One sheet cell: a text, a number, or an amount of money.
struct Cell {
    // Yuan sets both flags, so AddRow must test isMoney before isNumber for money to keep its two
    // decimals.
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
        // Cents become yuan: 555250 cents gives 5552.5, written with two decimals as 5552.50.
        Cell c = Number(static_cast<double>(cents) / 100.0);
        c.isMoney = true;
        return c;
    }
};

// The rate divided by 100: a Rate of 8500 becomes 85.
double Percent(Rate rate)
{
    return static_cast<double>(rate) / 100.0;
}

// Adds one sheet row of the cells as they are, padded with empty texts to the sheet's width.
void AddRow(workbook::SheetPatch& sheet, const std::vector<Cell>& cells)
{
    for (const Cell& c : cells) {
        if (c.isMoney)
            sheet.AddTwoDecimalNumber(c.number);
        else if (c.isNumber)
            sheet.AddNumber(c.number);
        else
            sheet.AddText(c.text);
    }
    // The padding reads sheet.columns, so that must be set before the first row is added. A row
    // with more cells than columns gets no padding.
    for (std::size_t n = cells.size(); n < sheet.columns; ++n)
        sheet.AddText("");
}

// Adds one sheet row, padded with empty texts to the sheet's width.
void AddRow(workbook::SheetPatch& sheet, std::initializer_list<Cell> cells)
{
    AddRow(sheet, std::vector<Cell>(cells));
}

Cell LineCell(const Quote& quote, std::size_t i, int column)
{
    const QuoteLine& line = quote.Lines()[i];
    switch (column) {
    // Sequence numbers count from 1, so the line at index 0 shows as 1.
    case COL_SEQ: return Cell::Number(static_cast<double>(i + 1));
    case COL_QUANTITY: return Cell::Number(static_cast<double>(line.nQuantity));
    case COL_LIST_PRICE: return Cell::Yuan(line.product.listPrice);
    case COL_RATE: return Cell::Number(Percent(quote.LineRate(i)));
    case COL_UNIT_PRICE: return Cell::Yuan(quote.UnitPrice(i));
    case COL_AMOUNT: return Cell::Yuan(quote.Amount(i));
    case COL_TAX: return Cell::Yuan(quote.Tax(i).tax);
    case COL_GROSS: return Cell::Yuan(quote.Tax(i).gross);
    // Every column not converted above is written as the text QuoteCellText gives for it.
    default: return QuoteCellText(quote, i, column);
    }
}

Cell TotalCell(const QuoteTotals& totals, int column)
{
    switch (column) {
    // The total's title sits under the sequence column; quantity and money columns carry sums, and
    // all others stay empty.
    case COL_SEQ: return kTotalTitle;
    case COL_QUANTITY: return Cell::Number(static_cast<double>(totals.nQuantity));
    case COL_AMOUNT: return Cell::Yuan(totals.amount);
    case COL_TAX: return Cell::Yuan(totals.tax);
    case COL_GROSS: return Cell::Yuan(totals.gross);
    default: return "";
    }
}

}  // namespace

workbook::SheetPatch QuoteSheet(const Quote& quote, const QuoteIssuer& issuer)
{
    const QuoteHeader& h = quote.Header();
    workbook::SheetPatch sheet;
    sheet.sheetName = kQuoteSheetName;
    const std::vector<int> columns = QuoteColumnsOf(quote);
    // Set before any AddRow below, since each row pads to this width.
    sheet.columns = columns.size();
    if (!issuer.Empty()) {
        AddRow(sheet, {issuer.strName});
        // The details two to a row, as label and value; the images stay off the sheet.
        std::vector<Cell> row;
        // Details go two pairs to a row, and a row is flushed at four cells. With three details
        // there is one row of four cells, then a row of two from the leftover check after the
        // loop.
        for (const IssuerField& f : kIssuerFields) {
            const std::string& value = issuer.*f.field;
            // Empty details are skipped. The name has its own row above, and the logo and stamp
            // are images.
            if (value.empty() || f.field == &QuoteIssuer::strName || f.field == &QuoteIssuer::strLogo ||
                f.field == &QuoteIssuer::strStamp)
                continue;
            row.push_back(f.label);
            row.push_back(value);
            if (row.size() == 4) {
                AddRow(sheet, row);
                row.clear();
            }
        }
        if (!row.empty())
            AddRow(sheet, row);
    }
    // With a number, the title takes the first cell and the label and number fill the seventh and
    // eighth cells.
    if (h.strNumber.empty())
        AddRow(sheet, {kQuoteTitle});
    else
        AddRow(sheet, {kQuoteTitle, "", "", "", "", "", "报价单号", h.strNumber});
    AddRow(sheet, {"客户", h.strCustomer, "联系人", h.strContact, "电话", h.strPhone});
    AddRow(sheet, {"日期", h.date.toString(Qt::ISODate).toStdString(), "有效期(天)",
                   Cell::Number(h.nValidDays), "价格日期", h.strPriceDate});
    if (quote.HasTax())
        AddRow(sheet, {"厂家电话", h.strMakerPhone, "备注", h.strNote, "税率(%)", Cell::Number(Percent(h.taxRate)),
                       TaxModeText(h.taxMode)});
    else
        AddRow(sheet, {"厂家电话", h.strMakerPhone, "备注", h.strNote});
    // The column titles are added one cell per column, which already fills the row, so no padding
    // is needed.
    for (int c : columns)
        sheet.AddText(kQuoteColumnTitles[static_cast<std::size_t>(c)]);
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < quote.Size(); ++i) {
        cells.clear();
        for (int c : columns)
            cells.push_back(LineCell(quote, i, c));
        AddRow(sheet, cells);
    }
    const QuoteTotals totals = quote.Totals();
    cells.clear();
    for (int c : columns)
        cells.push_back(TotalCell(totals, c));
    AddRow(sheet, cells);
    // The net, tax and gross rows appear only for a quote with tax.
    if (quote.HasTax()) {
        AddRow(sheet, {kNetTitle, Cell::Yuan(totals.net)});
        AddRow(sheet, {kTaxTitle, Cell::Yuan(totals.tax)});
        AddRow(sheet, {kGrossTitle, Cell::Yuan(totals.gross)});
    }
    // The amount in words is always that of the gross total, with or without tax.
    AddRow(sheet, {"大写金额", AmountInWords(totals.gross)});
    // The terms; 备注 stands in the header already.
    for (const auto& [label, text] : QuoteTerms(h))
        if (label != "备注")
            AddRow(sheet, {label, text});
    return sheet;
}

bool WriteQuoteWorkbook(const Quote& quote, const std::string& path, std::string& error, const QuoteIssuer& issuer)
{
    // The sheet is built in full before the writer is called.
    return workbook::WriteNewWorkbook(path, QuoteSheet(quote, issuer), error);
}

}  // namespace quote
