#pragma once
#include "catalogue/CatalogueRows.h"
#include "catalogue/MdbDatabase.h"

// Reads the tables of an open price database and reports each row. One row buffer serves every
// row of both price tables: a NULL field keeps the value of the row read before it, also from
// the last current price into the first previous price. Each returns false after a failure,
// which it has reported through StepFailed.

// The three tables in their fixed order.
bool ReadCatalogue(MdbDatabase& db, CatalogueRows& rows);

// tNewPrice, then tText: the part of the load before the previous prices.
bool ReadCurrentPricesAndTexts(MdbDatabase& db, CatalogueRows& rows);

// tHisPrice on its own, with the same rows as ReadCatalogue gives it: a NULL in the first rows
// takes the value the last row of tNewPrice left in the row buffer. That needs tNewPrice read
// again, which happens only when the first row of tHisPrice has a NULL.
bool ReadPreviousPrices(MdbDatabase& db, CatalogueRows& rows);
