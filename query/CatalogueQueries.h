#pragma once
// The catalogue queries without any window: each turns the catalogue into the rows of one result
// view, as positions into a table of the catalogue (RowIndices). The frame's message handlers
// call them and hand the rows to the views, together with the table they point into; the
// command line prints the same rows. All texts are GBK bytes.

#include <cstddef>
#include <string_view>

#include "catalogue/PriceTable.h"

// The search text that selects every record. Only this exact text does: " *" or "* " are
// ordinary searches for those two characters.
inline constexpr std::string_view kSearchAllText = "*";

inline bool IsSearchAllText(std::string_view text) { return text == kSearchAllText; }

// The query functions below replace the contents of rows with their result.

// Rows 0 to count - 1: every row of a table, in table order.
void AllRows(std::size_t count, RowIndices& rows);
RowIndices AllRows(std::size_t count);

// The records whose model contains text, in table order. Model and text are both folded to
// lower case (ASCII and the GBK letters that have small forms), and a match may start only on a
// character boundary of the model, never inside a double-byte character. Nothing is trimmed: a
// trailing space in text must be in the model too. The "*" rule is the caller's (see
// SearchRows); an empty text matches every record.
void FindByModel(const PriceTable& prices, std::string_view text, RowIndices& rows);

// What the search view shows for a non-empty search text: every record for "*", otherwise the
// records that FindByModel keeps.
void SearchRows(const PriceTable& prices, std::string_view text, RowIndices& rows);
RowIndices SearchRows(const PriceTable& prices, std::string_view text);

// The price-adjustment list is built once per catalogue: CatalogueSnapshot::PriceChanges().
