#pragma once
// One row of the export as the search list hands it over: the row's place in the list, the
// texts it shows, and the two number columns read back from their shown texts.

#include <cstdint>
#include <string>

struct ExportRow {
    std::int32_t nSeq = 0;      // position in the list, counted from 1
    std::string strName;        // product name, GBK, as shown
    std::string strModel;       // model/specification, GBK, as shown
    std::string strUnit;        // unit, GBK, as shown
    std::int32_t nPackQty = 0;  // packing quantity
    // The price the user sees: the double nearest the shown two-decimal text ("51.10" is 51.1),
    // never narrowed to single precision, which would put digits into the cell that the list
    // never showed.
    double dPrice = 0.0;

    bool operator==(const ExportRow&) const = default;
};
