#pragma once
// The catalogue queries without any window: each turns the catalogue into the rows of one result
// view. The frame's message handlers call them and hand the rows to the views; the command line
// prints the same rows. All texts are GBK bytes.

#include <span>
#include <string_view>
#include <vector>

#include "catalogue/PriceCatalogue.h"
#include "catalogue/PriceChangeRecord.h"
#include "catalogue/PriceRecord.h"

// The search text that selects every record. Only this exact text does: " *" or "* " are
// ordinary searches for those two characters.
inline constexpr std::string_view kSearchAllText = "*";

inline bool IsSearchAllText(std::string_view text) { return text == kSearchAllText; }

// The query functions below replace the contents of rows with their result. The views pass in
// the array they already hold, so a repeated query reuses its memory (and the heap buffers of
// the texts in it) instead of allocating the whole result again.

// Every record, in catalogue order.
void AllPrices(std::span<const PriceRecord> prices, std::vector<PriceRecord>& rows);

// The records whose model contains text, in catalogue order. Model and text are both folded to
// lower case (ASCII and the GBK letters that have small forms), and a match may start only on a
// character boundary of the model, never inside a double-byte character. Nothing is trimmed: a
// trailing space in text must be in the model too. The "*" rule is the caller's (see
// SearchRows); an empty text matches every record.
void FindByModel(std::span<const PriceRecord> prices, std::string_view text, std::vector<PriceRecord>& rows);

// What the search view shows for a non-empty search text: every record for "*", otherwise the
// records that FindByModel keeps.
void SearchRows(std::span<const PriceRecord> prices, std::string_view text, std::vector<PriceRecord>& rows);

// The same, returning a new array.
std::vector<PriceRecord> SearchRows(std::span<const PriceRecord> prices, std::string_view text);

// The price-adjustment list: in catalogue order, every record whose model has no previous price
// (old price 0) or whose previous price differs from its current one, numbered 1, 2, 3... without
// gaps. Prices compare as single-precision values, exactly: a difference in the last bit lists
// the product, and a price that is not a number never equals anything.
std::vector<PriceChangeRecord> BuildPriceChanges(std::span<const PriceRecord> prices,
                                                 const HistoryMap& history);
