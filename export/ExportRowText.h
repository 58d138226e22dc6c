#pragma once
// The export takes what the search list shows: each cell's displayed text, read into a
// 100-byte buffer, then parsed back for the two number columns. These helpers do the parsing
// (for the window's OnExport) and the whole round trip (for callers that have the records).

#include "catalogue/PriceRecord.h"
#include "export/ExportRow.h"

#include <cstddef>
#include <cstdint>

// Longest text a list cell hands out: the 100-byte buffer less its terminating zero.
inline constexpr std::size_t kExportCellTextBytes = 99;

// Packing quantity from its displayed text: optional leading white space and sign, then
// decimal digits up to the first other character; 0 when there are none. Values beyond the
// 32-bit range stop at its ends.
std::int32_t ParsePackQtyText(const char* text);

// Price from its displayed text: the standard decimal conversion (the decimal point is '.', or
// the one of the C library's locale, with which the list prints), 0 when the text does not
// start with a number. The result is the double nearest the text, so "51.10" gives 51.1; a
// shown "-0.00" gives plain 0.
double ParsePriceText(const char* text);

// The export row the list would hand over for rec shown at position (counted from 1): the
// cell texts the list shows (cut to 99 bytes on a character boundary), the packing quantity
// and the price parsed back from theirs.
ExportRow ExportRowFromRecord(const PriceRecord& rec, std::int32_t position);
