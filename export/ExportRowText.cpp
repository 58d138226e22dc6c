#include "export/ExportRowText.h"

#include "platform/CodePage.h"
#include "query/ResultColumns.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace {

locale_t CLocale()
{
    static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

std::int32_t ParsePackQtyText(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;  // saturate; keep reading the digits
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<std::int32_t>(value);
}

double ParsePriceText(const char* text)
{
    if (text == nullptr)
        return 0.0;
    // The list prints prices with the C library, whose decimal point follows the user's
    // locale: read '.' always, and the locale's own point where the text has it.
    char* end = nullptr;
    double d = strtod_l(text, &end, CLocale());
    const char* point = nl_langinfo(RADIXCHAR);
    if (end != nullptr && point != nullptr && *point != '\0' && std::strcmp(point, ".") != 0 &&
        std::strncmp(end, point, std::strlen(point)) == 0)
        d = std::strtod(text, nullptr);
    // A small negative price shows as "-0.00": that is zero, not a negative zero that office
    // suites may show as "-0".
    return d == 0.0 ? 0.0 : d;
}

ExportRow ExportRowFromRecord(const PriceRecord& rec, std::int32_t position)
{
    // Each sub-item's text as the list hands it over: what it shows, cut to the buffer.
    auto shown = [&](int subItem) {
        return std::string(codepage::CutToBytes(SearchCellText(rec, subItem), kExportCellTextBytes));
    };
    ExportRow row;
    row.nSeq = position;
    row.strName = shown(2);
    row.strModel = shown(3);
    row.strUnit = shown(4);
    row.nPackQty = ParsePackQtyText(shown(5).c_str());
    row.dPrice = ParsePriceText(shown(6).c_str());
    return row;
}
