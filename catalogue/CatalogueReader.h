#pragma once
#include "catalogue/CatalogueRows.h"
#include "catalogue/MdbDatabase.h"

// Reads the three tables of an open price database in their fixed order and reports each row.
// One row buffer serves every row of both price tables: a NULL field keeps the value of the
// row read before it, also from the last current price into the first previous price.
// Returns false after a failure, which it has reported through StepFailed.
bool ReadCatalogue(MdbDatabase& db, CatalogueRows& rows);
