#pragma once
// The cell table of one BIFF8 worksheet: ROW records and cell records by row, each cell with
// the records that belong to it (a formula's cached string, shared-formula or array record).
// Cells are kept as their original bytes; only what an export overwrites is rebuilt. Written
// back in blocks of 32 rows with exact DBCELL offsets, so the sheet's INDEX can be exact too.

#include "export/BiffRecords.h"
#include "export/SheetPatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace workbook::biff {

class SharedStringTable;

struct CellItem {
    std::uint16_t col = 0;
    std::uint16_t lastCol = 0;  // MULRK and MULBLANK cover several columns
    Record cell;
    std::vector<Record> deps;  // what belongs to the cell, in stream order
};

struct RowEntry {
    std::string rowRecord;  // the ROW record's data, empty when the row has none
    std::vector<CellItem> cells;
};

struct Area {
    std::uint32_t firstRow = 0, lastRow = 0;
    std::uint16_t firstCol = 0, lastCol = 0;
    bool Contains(std::uint32_t r, std::uint16_t c) const
    {
        return r >= firstRow && r <= lastRow && c >= firstCol && c <= lastCol;
    }
    bool Overlaps(const Area& o) const
    {
        return firstRow <= o.lastRow && o.firstRow <= lastRow && firstCol <= o.lastCol && o.firstCol <= lastCol;
    }
    bool Inside(const Area& o) const
    {
        return firstRow >= o.firstRow && lastRow <= o.lastRow && firstCol >= o.firstCol && lastCol <= o.lastCol;
    }
};

// Records that make up a cell table.
bool IsCellTableRecord(std::uint16_t type);
// Records that hold a cell value (the first record of a CellItem).
bool IsCellRecord(std::uint16_t type);

class CellTable {
public:
    std::map<std::uint32_t, RowEntry> rows;
    std::uint16_t defaultRowHeight = 0x0118;  // twips, for ROW records made here

    // Takes the records of a cell table in stream order. DBCELL records are dropped: they are
    // rebuilt on writing.
    bool Parse(const std::vector<Record>& recs, std::string& error);

    // Overwrites the rectangle of the patch (from A1) with its values and empties its columns
    // below it (values and formulas go, formats stay). Texts go into sst. A cell that existed
    // keeps its format; a new one gets xfFor(row, col). Shared formulas whose first cell is
    // overwritten or emptied are turned into ordinary formulas in the cells that keep them; an
    // array or table formula that those columns would cut is refused.
    bool Apply(const SheetPatch& patch, SharedStringTable& sst,
               const std::function<std::uint16_t(std::uint32_t, std::uint16_t)>& xfFor, RecordStore& store,
               std::string& error);

    // Bounds of the cells (not counting rows that only carry formatting); false when none.
    bool CellBounds(Area& out) const;

    // Writes ROW blocks with their cells and DBCELL records; answers the DBCELL positions.
    void Write(StreamWriter& w, std::vector<std::uint32_t>& dbcells) const;

    // First and one-past-last row of the table (rows with a ROW record or cells).
    std::uint32_t FirstRow() const { return rows.empty() ? 0 : rows.begin()->first; }
    std::uint32_t EndRow() const { return rows.empty() ? 0 : rows.rbegin()->first + 1; }

    // Calls f(isst) for every LABELSST cell; lets f renumber it.
    void ForEachLabelSst(RecordStore& store, const std::function<std::uint32_t(std::uint32_t)>& f);

private:
    std::uint16_t RowXf(std::uint32_t row) const;
};

// Writes a freshly built ROW record for a row with cells in [colMic, colMac).
std::string MakeRowRecord(std::uint32_t row, std::uint16_t colMic, std::uint16_t colMac, std::uint16_t height);

}  // namespace workbook::biff
