/*
 * Keeps one worksheet's cell table as a map from row number to that row's ROW record bytes and its
 * cells, each cell holding its original record plus the records attached to it. Parse fills the
 * map from stream records. Apply then rewrites the rectangle an export writes from A1, blanks the
 * same columns below it, and turns shared formulas whose first cell went away into ordinary ones.
 * ForEachLabelSst renumbers shared-string indexes, and Write emits the rows in blocks of 32 with
 * DBCELL records. Bytes built here are handed to the RecordStore to hold, and untouched cells keep
 * their original bytes.
 */
#include "export/BiffCellTable.h"

#include "export/BiffFormula.h"
#include "export/BiffStrings.h"
#include "export/ExportMessages.h"
#include "export/Utf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace workbook::biff {
namespace {

// This bit in the ROW record's option flags (offset 12) marks the row as having its own format;
// RowXf reads the format index at offset 14 only when it is set.
constexpr std::uint16_t kGhostDirty = 0x0080;
// Data length of a BIFF8 ROW record. Write also uses it to find where the first ROW record of a
// block ends.
constexpr std::size_t kRowRecordSize = 16;

// These records come after a cell record and attach to it rather than standing alone.
bool Follows(std::uint16_t type)
{
    return type == kString || type == kShrFmla || type == kArray || type == kTable || type == kContinue;
}


// The RK form of v when it decodes to exactly the same double: a 30-bit integer, or the top
// 30 bits of the double. A price such as 51.1 needs the whole mantissa, so it gets a NUMBER
// record; a price of 12.00 is the integer 12.
std::optional<std::uint32_t> ExactRk(double v)
{
    // Integer form: the value is shifted left two bits with bit 1 set to mark an integer, so 12
    // becomes 0x32. Negative zero is left out because integer 0 would read back as plus zero.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < (1 << 29) && !(v == 0 && std::signbit(v)))
        return (static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2) | 0x2;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Float form: the low 32 bits of the double and its next two bits must be zero, since RK keeps
    // only the top 30 bits and uses the lowest two for flags. For example, 0.5
    // (0x3FE0000000000000) gives 0x3FE00000.
    if ((bits & 0x3FFFFFFFFull) == 0)
        return static_cast<std::uint32_t>(bits >> 32) & ~0x3u;
    return std::nullopt;
}

Record MakeValueRecord(SheetCell cell, std::uint32_t row, std::uint16_t col, std::uint16_t xf, SharedStringTable& sst,
                       RecordStore& store, std::u16string& scratch)
{
    // Every record is built little-endian in this one buffer: row, column and format first, then
    // the value from offset 6.
    char buf[16];
    auto put16 = [&](std::size_t at, unsigned v) {
        buf[at] = static_cast<char>(v & 0xFF);
        buf[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    put16(0, row);
    put16(2, col);
    put16(4, xf);
    if (cell.kind == SheetCell::Kind::Text) {
        // scratch is reused across calls. The text is cut to kMaxCellChars before it enters the
        // shared-string table, and the returned index becomes the cell's value.
        Utf8ToUtf16(cell.text, scratch);
        put32(6, sst.Add(CutUtf16(scratch, kMaxCellChars)));
        return {kLabelSst, store.Keep(std::string_view(buf, 10)), 0};
    }
    if (!std::isfinite(cell.number)) {
        buf[6] = 0x24;  // no workbook number is infinite or NaN: show #NUM!
        buf[7] = 1;
        return {kBoolErr, store.Keep(std::string_view(buf, 8)), 0};
    }
    if (auto rk = ExactRk(cell.number)) {
        put32(6, *rk);
        return {kRk, store.Keep(std::string_view(buf, 10)), 0};
    }
    // A double whose low bits RK would lose goes out whole as NUMBER, low 32 bits first.
    std::uint64_t bits;
    std::memcpy(&bits, &cell.number, sizeof bits);
    put32(6, static_cast<std::uint32_t>(bits));
    put32(10, static_cast<std::uint32_t>(bits >> 32));
    return {kNumber, store.Keep(std::string_view(buf, 14)), 0};
}

// An empty cell that keeps only its format.
CellItem MakeBlank(std::uint32_t row, std::uint16_t col, std::uint16_t xf, RecordStore& store)
{
    Bytes d;
    d.U16(static_cast<std::uint16_t>(row)).U16(col).U16(xf);
    CellItem item;
    item.col = item.lastCol = col;
    item.cell = {kBlank, store.Keep(d.Str()), 0};
    return item;
}

// Parts of a MULRK or MULBLANK left and right of [from, to], each as its own record(s).
void SplitMulti(const CellItem& item, std::uint16_t from, std::uint16_t to, RecordStore& store,
                std::vector<CellItem>& out, std::vector<std::pair<std::uint16_t, std::uint16_t>>& xfs)
{
    const Record& r = item.cell;
    const bool rk = r.type == kMulRk;
    // MULRK holds a format and a 4-byte RK value for each column, while MULBLANK holds only a
    // format. Both start with row and first column and end with the last column.
    const std::size_t each = rk ? 6 : 2;
    const std::uint16_t row = Get16(r.data, 0);
    const std::uint16_t first = Get16(r.data, 2);
    auto piece = [&](std::uint16_t a, std::uint16_t b) {
        if (a > b)
            return;
        Bytes d;
        d.U16(row).U16(a);
        // A one-column remainder becomes a plain RK or BLANK, whose data after row and column is
        // exactly that column's entry. A wider one stays a MULRK or MULBLANK and gets its own last
        // column. For example, a MULBLANK over columns 2 to 8 split at [0, 7] leaves only column
        // 8, as a BLANK.
        if (a == b) {
            d.Raw(r.data.substr(4 + (a - first) * each, each));
        } else {
            d.Raw(r.data.substr(4 + (a - first) * each, (b - a + 1) * each)).U16(b);
        }
        std::uint16_t type = a == b ? static_cast<std::uint16_t>(rk ? kRk : kBlank) : r.type;
        CellItem c;
        c.col = a;
        c.lastCol = b;
        c.cell = {type, store.Keep(d.Str()), 0};
        out.push_back(std::move(c));
    };
    // The formats of the columns being taken out are collected so the caller can reuse them.
    for (std::uint16_t c = std::max(from, item.col); c <= std::min(to, item.lastCol); ++c)
        xfs.emplace_back(c, Get16(r.data, 4 + (c - first) * each));
    if (item.col < from)
        piece(item.col, static_cast<std::uint16_t>(from - 1));
    if (item.lastCol > to)
        piece(static_cast<std::uint16_t>(to + 1), item.lastCol);
}

}  // namespace

bool IsCellRecord(std::uint16_t type)
{
    switch (type) {
    case kBlank: case kBoolErr: case kFormula: case kLabel: case kLabelSst: case kMulBlank: case kMulRk:
    case kNumber: case kRk: case kRString:
        return true;
    default:
        return false;
    }
}

bool IsCellTableRecord(std::uint16_t type)
{
    return IsCellRecord(type) || type == kRow || type == kDbCell || Follows(type);
}

std::string MakeRowRecord(std::uint32_t row, std::uint16_t colMic, std::uint16_t colMac, std::uint16_t height)
{
    Bytes b;
    // The fields are row, column span, height, two zero fields, option flags and format index. The
    // flags leave the kGhostDirty bit clear, so RowXf treats such a row as having no format of its
    // own.
    b.U16(row).U16(colMic).U16(colMac).U16(height).U16(0).U16(0).U16(0x0100).U16(0x000F);
    return b.Str();
}

bool CellTable::Parse(const std::vector<Record>& recs, std::string& error)
{
    // This is the cell most recently read, which following dependent records attach to. It points
    // into a row's vector and is re-pointed after every push into one.
    CellItem* last = nullptr;
    for (const Record& r : recs) {
        if (r.type == kDbCell)
            continue;
        if (r.type == kRow) {
            if (r.data.size() < kRowRecordSize) {
                error = "a ROW record is too short";
                return false;
            }
            // Keyed by the row number in the record's first field; a second ROW record for the
            // same row replaces the first.
            rows[Get16(r.data, 0)].rowRecord.assign(r.data);
            continue;
        }
        if (Follows(r.type)) {
            // A cached string, shared-formula or array record stays with its formula; one
            // without a formula before it has nothing to belong to and is kept in place.
            if (last != nullptr) {
                last->deps.push_back(r);
                continue;
            }
            // A dependent record with no cell record before it in the list fails the whole parse.
            error = "a formula record is missing before a dependent record";
            return false;
        }
        // Six bytes hold row, column and format; MULRK and MULBLANK also need their trailing last
        // column.
        const std::size_t minSize = (r.type == kMulRk || r.type == kMulBlank) ? 8 : 6;
        if (r.data.size() < minSize) {
            error = "a cell record is too short";
            return false;
        }
        CellItem item;
        item.col = Get16(r.data, 2);
        item.lastCol = item.col;
        if (r.type == kMulRk || r.type == kMulBlank) {
            item.lastCol = Get16(r.data, r.data.size() - 2);
            std::size_t each = r.type == kMulRk ? 6 : 2;
            // Size must be 4 bytes of row and first column, one entry per column, and 2 bytes of
            // last column. For example, a MULRK over columns 1 to 3 is 6 + 3 × 6 = 24 bytes.
            if (item.lastCol < item.col || r.data.size() != 6 + (item.lastCol - item.col + 1u) * each) {
                error = "a MULRK or MULBLANK record is malformed";
                return false;
            }
        }
        if (r.type == kFormula && r.data.size() < 22) {
            error = "a FORMULA record is too short";
            return false;
        }
        item.cell = r;
        // Cells are added in stream order, and Apply's merge relies on that being column order.
        auto& cells = rows[Get16(r.data, 0)].cells;
        cells.push_back(std::move(item));
        last = &cells.back();
    }
    return true;
}

std::uint16_t CellTable::RowXf(std::uint32_t row) const
{
    auto it = rows.find(row);
    // 0xFFFF means the row has no format of its own: there is no row, no ROW record, or the
    // kGhostDirty bit is clear. Otherwise the low 12 bits at offset 14 are the format index.
    if (it == rows.end() || it->second.rowRecord.empty())
        return 0xFFFF;
    const std::string& rr = it->second.rowRecord;
    if ((Get16(rr, 12) & kGhostDirty) == 0)
        return 0xFFFF;
    return Get16(rr, 14) & 0x0FFF;
}

bool CellTable::Apply(const SheetPatch& patch, SharedStringTable& sst,
                      const std::function<std::uint16_t(std::uint32_t, std::uint16_t)>& xfFor, RecordStore& store,
                      std::string& error)
{
    const std::size_t nRows = patch.Rows();
    if (nRows == 0 || patch.columns == 0)
        return true;
    const Area area{0, static_cast<std::uint32_t>(nRows - 1), 0, static_cast<std::uint16_t>(patch.columns - 1)};
    // Below the rectangle its columns are emptied: what an earlier, longer export left there
    // would read as part of this one. Together they are the rectangle's columns from top to
    // bottom.
    const Area columns{0, 0xFFFFFFFFu, area.firstCol, area.lastCol};

    // Array and table formulas must stay whole: Excel itself refuses to change part of one.
    // Shared formulas whose first cell goes away are remembered, to expand their members.
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::string_view> lostShared;
    // The band reaches every row, so an array or table range is refused only when it straddles the
    // band's last column, such as B2:F5 under a three-column patch. A range wholly inside goes
    // with its cells, and one wholly to the right is left alone.
    for (const auto& [row, entry] : rows) {
        for (const CellItem& item : entry.cells) {
            for (const Record& dep : item.deps) {
                if ((dep.type == kArray || dep.type == kTable) && dep.data.size() >= 6) {
                    // ARRAY and TABLE start with first and last row (16 bits each), then first and
                    // last column (8 bits each).
                    Area range{Get16(dep.data, 0), Get16(dep.data, 2), static_cast<std::uint8_t>(dep.data[4]),
                               static_cast<std::uint8_t>(dep.data[5])};
                    if (range.Overlaps(columns) && !range.Inside(columns)) {
                        error = msg::ArrayFormulaCut(patch.sheetName);
                        return false;
                    }
                }
                // A SHRFMLA rides on its shared formula's first cell, so it is keyed by that
                // cell's row and column, the target that member formulas point to.
                if (dep.type == kShrFmla && columns.Contains(row, item.col))
                    lostShared[{row, item.col}] = dep.data;
            }
        }
    }

    // Take out what the rectangle overwrites, remembering each cell's format; below it, the
    // values (formulas too) in its columns give way to blank cells of the same format.
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::uint16_t> oldXf;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const bool below = it->first > area.lastRow;
        std::vector<CellItem> kept;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> xfs;
        for (CellItem& item : it->second.cells) {
            const std::uint16_t type = item.cell.type;
            // Cells wholly left or right of the band stay. Below the rectangle, blank cells stay
            // too, since they hold no value and already keep their format.
            if (item.lastCol < area.firstCol || item.col > area.lastCol ||
                (below && (type == kBlank || type == kMulBlank))) {
                kept.push_back(std::move(item));
                continue;
            }
            const Record& r = item.cell;
            if (type == kMulRk || type == kMulBlank)
                SplitMulti(item, area.firstCol, area.lastCol, store, kept, xfs);
            else
                xfs.emplace_back(item.col, Get16(r.data, 4));
        }
        // Inside the rectangle, the old formats wait for the new values. Below it, blanks with the
        // same formats replace the values, and the stable sort puts them back among the kept cells
        // in column order.
        if (!below) {
            for (auto [col, xf] : xfs)
                oldXf[{it->first, col}] = xf;
        } else if (!xfs.empty()) {
            for (auto [col, xf] : xfs)
                kept.push_back(MakeBlank(it->first, col, xf, store));
            std::stable_sort(kept.begin(), kept.end(),
                             [](const CellItem& a, const CellItem& b) { return a.col < b.col; });
        }
        it->second.cells = std::move(kept);
    }

    // Members of a shared formula whose first cell was overwritten get the formula on their own.
    if (!lostShared.empty()) {
        for (auto& [row, entry] : rows) {
            for (CellItem& item : entry.cells) {
                Record& r = item.cell;
                if (r.type != kFormula)
                    continue;
                // By now the band holds no formulas, so only formulas to the right of it can still
                // point at a lost first cell.
                auto target = FormulaExpTarget(r.data);
                if (!target)
                    continue;
                auto lost = lostShared.find({target->row, target->col});
                if (lost == lostShared.end())
                    continue;
                std::string expanded;
                // A member that cannot be expanded fails the whole Apply, with the sheet's name in
                // the message.
                if (!ExpandSharedMember(r.data, lost->second, expanded)) {
                    error = msg::SharedFormulaUnknown(patch.sheetName);
                    return false;
                }
                r.data = store.Keep(std::move(expanded));
            }
        }
    }

    // Write the new values, each cell in its place by column.
    std::u16string scratch;
    for (std::uint32_t row = 0; row < nRows; ++row) {
        // This creates the row when it is absent; Write then gives it a fresh ROW record.
        RowEntry& entry = rows[row];
        std::vector<CellItem> fresh;
        for (std::uint16_t col = 0; col < patch.columns; ++col) {
            auto old = oldXf.find({row, col});
            // The format comes from the overwritten cell, else from the row's own format, else
            // from xfFor.
            std::uint16_t xf = old != oldXf.end() ? old->second : RowXf(row);
            if (xf == 0xFFFF)
                xf = xfFor(row, col);
            CellItem item;
            item.col = item.lastCol = col;
            item.cell = MakeValueRecord(patch.At(row, col), row, col, xf, sst, store, scratch);
            fresh.push_back(std::move(item));
        }
        // Every remaining cell of the row lies right of the rectangle.
        auto pos = std::find_if(entry.cells.begin(), entry.cells.end(),
                                [&](const CellItem& c) { return c.col > area.lastCol; });
        // Nothing is left at or left of the band's last column, so the new cells take the front of
        // the row and the older cells follow unchanged.
        std::vector<CellItem> merged(std::make_move_iterator(entry.cells.begin()), std::make_move_iterator(pos));
        for (auto& f : fresh)
            merged.push_back(std::move(f));
        merged.insert(merged.end(), std::make_move_iterator(pos), std::make_move_iterator(entry.cells.end()));
        entry.cells = std::move(merged);
    }
    return true;
}

bool CellTable::CellBounds(Area& out) const
{
    bool any = false;
    // Rows with a ROW record but no cells add nothing; a MULRK or MULBLANK counts up to its last
    // column.
    for (const auto& [row, entry] : rows) {
        for (const CellItem& c : entry.cells) {
            if (!any) {
                out = {row, row, c.col, c.lastCol};
                any = true;
            }
            out.firstRow = std::min(out.firstRow, row);
            out.lastRow = std::max(out.lastRow, row);
            out.firstCol = std::min(out.firstCol, c.col);
            out.lastCol = std::max(out.lastCol, c.lastCol);
        }
    }
    return any;
}

void CellTable::ForEachLabelSst(RecordStore& store, const std::function<std::uint32_t(std::uint32_t)>& f)
{
    for (auto& [row, entry] : rows) {
        for (CellItem& item : entry.cells) {
            Record& r = item.cell;
            if (r.type != kLabelSst || r.data.size() < 10)
                continue;
            // The index sits at offset 6. A changed index is written into a copy that the store
            // keeps; an unchanged record keeps its original bytes.
            std::uint32_t old = Get32(r.data, 6);
            std::uint32_t now = f(old);
            if (now != old) {
                std::string d(r.data);
                Set32(d, 6, now);
                r.data = store.Keep(std::move(d));
            }
        }
    }
}

void CellTable::Write(StreamWriter& w, std::vector<std::uint32_t>& dbcells) const
{
    auto it = rows.begin();
    while (it != rows.end()) {
        // Rows 0 to 31 form block 0, rows 32 to 63 form block 1, and so on. Gaps inside a block
        // are allowed, and each block gets one DBCELL.
        const std::uint32_t block = it->first >> 5;
        auto end = it;
        while (end != rows.end() && (end->first >> 5) == block)
            ++end;

        const std::size_t firstRowPos = w.Pos();
        for (auto r = it; r != end; ++r) {
            const RowEntry& e = r->second;
            // colMac is one past the last column a cell covers, so a MULRK over columns 2 to 5
            // gives 6; a row with no cells gives 0 and 0.
            std::uint16_t colMic = 0, colMac = 0;
            if (!e.cells.empty()) {
                colMic = e.cells.front().col;
                for (const CellItem& c : e.cells) {
                    colMic = std::min(colMic, c.col);
                    colMac = std::max<std::uint16_t>(colMac, c.lastCol + 1);
                }
            }
            if (e.rowRecord.empty()) {
                w.Put(kRow, MakeRowRecord(r->first, colMic, colMac, defaultRowHeight));
            } else {
                std::string rr = e.rowRecord;
                // An existing ROW record keeps its bytes apart from the column span, which is
                // refreshed only when the row has cells.
                if (!e.cells.empty()) {
                    Set16(rr, 2, colMic);
                    Set16(rr, 4, colMac);
                }
                w.Put(kRow, rr);
            }
        }
        // The first offset counts from the end of the block's first ROW record (its 4-byte header
        // and 16 data bytes); later ones count from the previous row's first cell, and a row with
        // no cells gets 0. With three ROW records, the first cells start 40 bytes after the end of
        // the first one.
        std::size_t prev = firstRowPos + 4 + kRowRecordSize;
        Bytes offsets;
        for (auto r = it; r != end; ++r) {
            const std::size_t start = w.Pos();
            offsets.U16(static_cast<unsigned>(start - prev));
            prev = start;
            for (const CellItem& c : r->second.cells) {
                w.Put(c.cell);
                for (const Record& rec : c.deps)
                    w.Put(rec);
            }
        }
        const std::size_t dbPos = w.Pos();
        Bytes db;
        // DBCELL opens with the distance back from itself to the block's first ROW record,
        // followed by the row offsets.
        db.U32(static_cast<std::uint32_t>(dbPos - firstRowPos)).Raw(offsets.Str());
        w.Put(kDbCell, db.Str());
        // The positions are collected for the sheet's INDEX.
        dbcells.push_back(static_cast<std::uint32_t>(dbPos));
        it = end;
    }
}

}  // namespace workbook::biff
