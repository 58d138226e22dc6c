#pragma once
// Sorting the rows of the result lists by one column, as a click on its title asks: numbers as
// numbers, texts in pinyin order (then by code point). Stable: rows that compare equal keep
// their list order, in either direction.

#include "catalogue/PriceChangeList.h"
#include "catalogue/PriceTable.h"

// Sorts rows (positions into table) by the search list's column subItem (an index of
// kSearchColumns); descending reverses the comparison but keeps ties in list order. A column
// that holds nothing (0, or outside the table) leaves rows as they are.
void SortSearchRows(const PriceTable& table, int subItem, bool descending, RowIndices& rows);
// The same for rows k of the price-adjustment list, by a column of kCheckColumns.
void SortChangeRows(const PriceChangeList& changes, int subItem, bool descending, RowIndices& rows);
