#pragma once
#include <cstddef>
#include <string>

#include "catalogue/CatalogueSink.h"
#include "catalogue/PriceRecord.h"

// The steps of a catalogue load, in their order, and the statement each one runs.
enum LoadStep : int {
    STEP_CURRENT_PRICES = 0,  // tNewPrice
    STEP_DISPLAY_TEXTS = 1,   // tText
    STEP_PREVIOUS_PRICES = 2, // tHisPrice
};
const char* LoadStatement(LoadStep step);

// Row-by-row events of a catalogue load, in table order. A step begins once its table is open
// and its schema checked (rowHint: the row count the table announces, for reserving space); it
// ends after its last row, or fails (which ends the load).
class CatalogueRows {
public:
    virtual ~CatalogueRows() = default;
    virtual void StepBegun(LoadStep step, std::size_t rowHint) = 0;
    virtual void PriceRow(const PriceRecord& rec) = 0;        // tNewPrice and tHisPrice
    virtual void TextRow(const DisplayTextRow& row) = 0;      // accepted tText rows only
    virtual void StepEnded(LoadStep step) = 0;
    virtual void StepFailed(LoadStep step, const std::string& description) = 0;
};
