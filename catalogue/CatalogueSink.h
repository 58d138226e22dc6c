#pragma once
#include <string>
#include <vector>

#include "catalogue/PriceCatalogue.h"
#include "catalogue/PriceRecord.h"

// One tText row that the loader accepted, in table order.
struct DisplayTextRow {
    int nKind = 0;  // 1 to 5
    int nLine = 0;  // from 1; within the text's line count for kinds 1 to 3
    std::string strText;
};

// How the loader reports to its owner (the window, the command line, the tests). The loader
// fills containers of its own on its thread and hands each finished piece over here, in this
// order; it never touches the live catalogue. Implementations that feed a window marshal each
// call to the user-interface thread. A table that could not be opened hands nothing over (the
// owner keeps what it had); LoadFailed then ends the load.
class CatalogueSink {
public:
    virtual ~CatalogueSink() = default;

    // tNewPrice. complete is false when the read failed part-way: the owner then keeps the rows
    // read so far but leaves its price count as it was and shows nothing new.
    virtual void CurrentPricesLoaded(std::vector<PriceRecord> prices, bool complete) = 0;
    // tText rows read (all of them, or those before an error), for ApplyDisplayTexts
    // (catalogue/DisplayTexts.h).
    virtual void DisplayTextsLoaded(std::vector<DisplayTextRow> rows) = 0;
    // tHisPrice, looked up by model. complete is false when the read failed part-way: the
    // owner's previous prices were emptied when the table opened and hold the rows read so far.
    virtual void PreviousPricesLoaded(PreviousPrices history, bool complete) = 0;
    // A database error: the whole user message (UTF-8), "导入数据库出错：<statement>,<description>".
    virtual void LoadFailed(std::string message) = 0;
};
