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
    default: return {};
    }
}

bool IsNumberColumn(int column)
{
    return column == COL_SEQ || column >= COL_QUANTITY;
}

}  // namespace quote
