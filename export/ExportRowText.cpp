#include "export/ExportRowText.h"

#include "platform/CodePage.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

// The view formats with '.', so the text is read back with the C locale's rules rather than
// the user's (where the decimal point may be ',').
locale_t CLocale()
{
    static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

std::string DisplayedText(const std::string& gbk)
{
    return std::string(codepage::CutToBytes(gbk, kExportCellTextBytes));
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

float ParsePriceText(const char* text)
{
    if (text == nullptr)
        return 0.0f;
    double d = strtod_l(text, nullptr, CLocale());
    // Narrow as the hardware rounds, spelt out where a plain cast would leave float's range:
    // up to half a step above the largest float rounds down to it, beyond that is infinite.
    const double overflow = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
    if (std::isnan(d))
        return NAN;
    if (std::fabs(d) >= overflow)
        return std::copysign(INFINITY, static_cast<float>(d > 0 ? 1 : -1));
    if (std::fabs(d) > FLT_MAX)
        return std::copysign(FLT_MAX, static_cast<float>(d > 0 ? 1 : -1));
    return static_cast<float>(d);
}

PriceRecord ExportRowFromRecord(const PriceRecord& rec, std::int32_t position)
{
    PriceRecord row;
    row.nSeq = position;
    row.strName = DisplayedText(rec.strName);
    row.strModel = DisplayedText(rec.strModel);
    row.strUnit = DisplayedText(rec.strUnit);
    char buf[128];
    locale_t previous = uselocale(CLocale());
    std::snprintf(buf, sizeof buf, "%d", rec.nPackQty);
    row.nPackQty = ParsePackQtyText(buf);
    // "%.02f" of a huge price is longer than the list's buffer: cut it the same way.
    std::snprintf(buf, sizeof buf, "%.02f", static_cast<double>(rec.fPrice));
    uselocale(previous);
    buf[kExportCellTextBytes] = '\0';
    row.fPrice = ParsePriceText(buf);
    return row;
}
