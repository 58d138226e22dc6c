/*
 * Turns a quote into the texts its outputs show. QuoteColumnsOf picks the columns in order,
 * QuoteCellText gives the text of one cell of one line, and IsNumberColumn tells which cells hold
 * numbers. QuoteTerms and TaxModeText give the lines printed under the totals.
 */
#include "quote/QuoteColumns.h"

namespace quote {

std::string QuoteCellText(const Quote& quote, std::size_t i, int column)
{
    const QuoteLine& line = quote.Lines()[i];
    switch (column) {
    case COL_SEQ: return std::to_string(i + 1);
    case COL_NAME: return line.product.strName;
    case COL_MODEL: return line.product.strModel;
    case COL_UNIT: return line.product.strUnit;
    case COL_QUANTITY: return std::to_string(line.nQuantity);
    case COL_LIST_PRICE: return FormatCents(line.product.listPrice);
    case COL_RATE: return FormatRate(quote.LineRate(i));
    case COL_UNIT_PRICE: return FormatCents(quote.UnitPrice(i));
    case COL_AMOUNT: return FormatCents(quote.Amount(i));
    case COL_TAX: return FormatCents(quote.Tax(i).tax);
    case COL_GROSS: return FormatCents(quote.Tax(i).gross);
    // Any other value, QUOTE_COLUMN_COUNT included, gives an empty cell.
    default: return {};
    }
}

std::vector<int> QuoteColumnsOf(const Quote& quote)
{
    std::vector<int> columns;
    // This relies on the enum's order: COL_SEQ through COL_AMOUNT are 0 to 8, so every quote shows
    // these nine columns.
    for (int c = 0; c <= COL_AMOUNT; ++c)
        columns.push_back(c);
    // A quote with tax and the Excluded mode gets 11 columns. With any other mode it gets 10,
    // because only 税额 is added.
    if (quote.HasTax()) {
        columns.push_back(COL_TAX);
        if (quote.Header().taxMode == TaxMode::Excluded)
            columns.push_back(COL_GROSS);
    }
    return columns;
}

std::vector<std::pair<std::string, std::string>> QuoteTerms(const QuoteHeader& h)
{
    std::vector<std::pair<std::string, std::string>> terms;
    const auto add = [&terms](const char* label, const std::string& text) {
        if (!text.empty())
            terms.emplace_back(label, text);
    };
    add("交货期", h.strDelivery);
    add("付款方式", h.strPayment);
    add("运费", h.strFreight);
    // An invalid date leaves out the whole validity term. Otherwise it shows the date plus
    // nValidDays in ISO form, followed by the day count.
    if (h.date.isValid())
        add("有效期至", h.date.addDays(h.nValidDays).toString(Qt::ISODate).toStdString() + "（" +
                            std::to_string(h.nValidDays) + " 天）");
    add("备注", h.strNote);
    return terms;
}

std::string TaxModeText(TaxMode mode)
{
    switch (mode) {
    case TaxMode::Included: return "含税";
    case TaxMode::Excluded: return "不含税";
    case TaxMode::None: break;
    }
    return {};
}

bool IsNumberColumn(int column)
{
    // This relies on the enum's order: every column from COL_QUANTITY onward holds a number, and
    // of the earlier ones only COL_SEQ does.
    return column == COL_SEQ || column >= COL_QUANTITY;
}

}  // namespace quote
