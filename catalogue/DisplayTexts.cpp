/*
 * Copies accepted tText rows into the display texts in table order, so when a line or the date
 * appears more than once, the later row wins.
 */
#include "catalogue/DisplayTexts.h"

void ApplyDisplayTexts(CatalogueTexts& texts, std::span<const DisplayTextRow> rows,
                       const std::function<void(const std::string&)>& setPriceDate,
                       const std::function<void(const std::string&)>& setContactPhone)
{
    for (const DisplayTextRow& row : rows) {
        switch (row.nKind) {
        case TEXT_PRICE_DATE:
            if (setPriceDate)
                setPriceDate(row.strText);
            break;
        case TEXT_CONTACT_PHONE:
            if (setContactPhone)
                setContactPhone(row.strText);
            break;
        default: {
            std::span<std::string> lines = texts.TextLines(row.nKind);
            if (row.nLine >= 1 && std::size_t(row.nLine) <= lines.size())
                lines[std::size_t(row.nLine) - 1] = row.strText;
            break;
        }
        }
    }
}
