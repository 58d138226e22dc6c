/*
 * Reads and writes Excel 97-2003 workbooks as BIFF8 record streams inside a compound file, either
 * building a new one-sheet workbook or updating one sheet of an existing one. Load takes the
 * Workbook stream out of the compound file, and Parse splits its records into the globals and one
 * substream per sheet. Parse refuses encrypted, write-reserved, protected or malformed files and
 * finds the target sheet's cell table. RenderUpdate rewrites the globals with a compacted string
 * table and any added BOUNDSHEET, copies the other sheets, rebuilds the target around the patched
 * cell table, then patches every stream position that moved.
 */
#include "export/XlsDocument.h"

#include "export/BiffSheetWriter.h"
#include "export/ExportMessages.h"
#include "export/Utf.h"

#include <algorithm>

namespace workbook {

using namespace biff;

namespace {

// Excel's class id for a 97-2003 workbook, kept on the root storage of the file.
constexpr ClassId kExcelWorkbookClsid = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Globals records that come after the shared string table; a workbook without one gets it
// just before the first of them.
bool ComesAfterSst(std::uint16_t type)
{
    // WriteGlobals uses this only when the workbook had no SST: the new table goes in front of the
    // first globals record of a listed type. Because kEof is listed and always ends the globals,
    // that place is always found.
    switch (type) {
    case kExtSst: case kEof: case 0x0801: case 0x080B: case 0x0865: case 0x0863: case 0x0867: case 0x0876:
    case 0x0896: case 0x089B: case 0x088C: case 0x0897:
        return true;
    default:
        return false;
    }
}

// Walks the records of a substream and says which lie at its top level (not inside a chart
// or another substream nested in it).
class Nesting {
public:
    // Whether the record of this type is at the top level; call for each record in turn.
    bool AtTop(std::uint16_t type)
    {
        // The depth is read before it changes. For a sheet holding one chart, the sheet's BOF
        // gives false (depth 0 to 1), its records true, the chart's BOF true (1 to 2), the chart's
        // records and its EOF false, and the sheet's EOF true. Callers only act on other record
        // types, so the answers for BOF and EOF do not matter.
        const bool top = m_depth == 1;
        if (type == kBof)
            ++m_depth;
        else if (type == kEof)
            --m_depth;
        return top;
    }

private:
    int m_depth = 0;
};

// TABID with one more id: every sheet has its own for revision tracking; a new one gets the
// next.
std::string TabIdWithNext(std::string_view data)
{
    // The new id is one more than the largest present. For example, ids 1, 3, 2 become 1, 3, 2, 4.
    std::uint16_t next = 0;
    for (std::size_t p = 0; p + 2 <= data.size(); p += 2)
        next = std::max<std::uint16_t>(next, Get16(data, p));
    Bytes d;
    d.Raw(data).U16(next + 1u);
    return d.Str();
}

// The workbook's SUPBOOK record that refers to the workbook itself: it carries the sheet count.
bool IsSelfReference(const Record& r)
{
    // A 4-byte SUPBOOK whose second word is 0x0401. Its first word is the sheet count that
    // WriteGlobals raises when a sheet is added.
    return r.type == kSupBook && r.data.size() == 4 && Get16(r.data, 2) == 0x0401;
}

}  // namespace

std::unique_ptr<XlsDocument> XlsDocument::CreateNew(const std::string& path)
{
    std::unique_ptr<XlsDocument> doc(new XlsDocument());
    // Only the path is kept; rendering uses it in its error texts.
    doc->m_path = path;
    return doc;
}

std::unique_ptr<XlsDocument> XlsDocument::Load(CompoundFile file, const std::string& path,
                                               const std::string& sheetName, std::string& error)
{
    std::unique_ptr<XlsDocument> doc(new XlsDocument());
    doc->m_isNew = false;
    doc->m_path = path;
    doc->m_file = std::move(file);
    CompoundEntry* wb = doc->m_file.FindStream("Workbook");
    if (wb == nullptr) {
        error = msg::Damaged(path, "no Workbook stream");
        return nullptr;
    }
    // The bytes move into m_stream and the entry is emptied, so the compound file does not keep a
    // second copy. RenderUpdate later puts the rewritten stream back into this same entry.
    doc->m_stream = std::move(wb->data);
    wb->data.clear();
    if (!doc->Parse(path, sheetName, error))
        return nullptr;
    return doc;
}

bool XlsDocument::Parse(const std::string& path, const std::string& sheetName, std::string& error)
{
    std::string detail;
    if (!ReadRecords(m_stream, m_records, detail)) {
        error = msg::Damaged(path, detail);
        return false;
    }
    const Record& bof = m_records.front();
    // The first record must be a BIFF8 BOF for the workbook globals. Any other version is reported
    // as an old format rather than as damage.
    if (bof.data.size() < 4 || Get16(bof.data, 0) != kBiff8Version) {
        error = msg::OldFormat(path);
        return false;
    }
    if (Get16(bof.data, 2) != kBofGlobals) {
        error = msg::Damaged(path, "the workbook stream does not start with the workbook globals");
        return false;
    }

    // Substreams: the globals, then one per sheet (charts inside sheets nest deeper).
    auto findEnd = [&](std::size_t start, std::size_t& end) {
        // The end is the EOF that brings the depth back to zero. For BOF(sheet), BOF(chart), EOF,
        // EOF, the depth goes 1, 2, 1, 0, so the fourth record is the end and the chart stays
        // inside the sheet.
        int depth = 0;
        for (std::size_t i = start; i < m_records.size(); ++i) {
            if (m_records[i].type == kBof)
                ++depth;
            else if (m_records[i].type == kEof && --depth == 0) {
                end = i;
                return true;
            }
        }
        return false;
    };
    if (!findEnd(0, m_globalsEnd)) {
        error = msg::Damaged(path, "the workbook globals have no end");
        return false;
    }
    // Every record after the globals must belong to some substream that starts with a BOF;
    // anything else counts as damage.
    for (std::size_t i = m_globalsEnd + 1; i < m_records.size();) {
        Substream s;
        s.first = i;
        if (m_records[i].type != kBof || !findEnd(i, s.last)) {
            error = msg::Damaged(path, "a sheet has no end");
            return false;
        }
        m_substreams.push_back(s);
        i = s.last + 1;
    }

    // Encrypted records cannot be read, so look for encryption before anything else.
    for (std::size_t i = 0; i <= m_globalsEnd; ++i) {
        if (m_records[i].type == kFilePass) {
            error = msg::Encrypted(path);
            return false;
        }
    }
    std::vector<std::string_view> sstSegments;
    for (std::size_t i = 0; i <= m_globalsEnd; ++i) {
        const Record& r = m_records[i];
        switch (r.type) {
        case kFileSharing:
            if (r.data.size() >= 4 && Get16(r.data, 2) != 0) {
                error = msg::WriteReserved(path);
                return false;
            }
            break;
        case kProtect:
            // Structure protection matters only when the sheet has to be added, which is checked
            // once the target has been sought.
            m_bookProtected = r.data.size() >= 2 && Get16(r.data, 0) != 0;
            break;
        case kXf:
            // One flag per XF, in record order, so XF index i is m_xfIsStyle[i]. DefaultCellXf
            // skips the flagged ones.
            m_xfIsStyle.push_back(r.data.size() >= 6 && (Get16(r.data, 4) & 0x0004) != 0);
            break;
        case kBoundSheet: {
            Sheet s;
            s.boundSheet = i;
            // The name starts at byte 6; byte 5 is checked later to make sure the target is a
            // worksheet.
            if (r.data.size() < 8 || !ReadShortUnicodeString(r.data, 6, s.name)) {
                error = msg::Damaged(path, "a sheet name cannot be read");
                return false;
            }
            m_sheets.push_back(std::move(s));
            break;
        }
        case kSst:
            m_hasSst = true;
            sstSegments.push_back(r.data);
            // The CONTINUE records that follow are further segments of the same table, and
            // m_sst.Parse reads them all as one.
            for (std::size_t k = i + 1; k <= m_globalsEnd && m_records[k].type == kContinue; ++k)
                sstSegments.push_back(m_records[k].data);
            break;
        default:
            break;
        }
    }
    if (m_hasSst && !m_sst.Parse(sstSegments, detail)) {
        error = msg::Damaged(path, detail);
        return false;
    }

    // Each BOUNDSHEET points at its sheet's BOF. Some writers leave stale positions; with as many
    // sheets as substreams, their order settles it.
    bool allFound = true;
    for (Sheet& s : m_sheets) {
        std::uint32_t pos = Get32(m_records[s.boundSheet].data, 0);
        // Matching is by the stream offset of each substream's BOF. If several substreams share
        // that offset, the last one wins.
        for (std::size_t k = 0; k < m_substreams.size(); ++k)
            if (m_records[m_substreams[k].first].offset == pos)
                s.substream = static_cast<int>(k);
        allFound = allFound && s.substream >= 0;
    }
    if (!allFound) {
        if (m_sheets.size() != m_substreams.size()) {
            error = msg::Damaged(path, "the sheet positions do not match the sheets");
            return false;
        }
        // The fallback goes by order alone: sheet k gets substream k.
        for (std::size_t k = 0; k < m_sheets.size(); ++k)
            m_sheets[k].substream = static_cast<int>(k);
    }

    const std::u16string wanted = Utf8ToUtf16(sheetName);
    // The loop does not stop at the first match, so if two sheets match, the later one becomes the
    // target.
    for (std::size_t k = 0; k < m_sheets.size(); ++k)
        if (SameSheetName(m_sheets[k].name, wanted))
            m_target = static_cast<int>(k);
    // No sheet matches, so RenderUpdate will add one at the end. A protected workbook structure
    // forbids that.
    if (m_target < 0) {
        if (m_bookProtected) {
            error = msg::StructureProtected(path, sheetName);
            return false;
        }
        return true;
    }
    const Sheet& t = m_sheets[m_target];
    const Record& tb = m_records[m_substreams[t.substream].first];
    // Byte 5 of BOUNDSHEET must be zero and the substream's BOF must say worksheet. Anything else
    // with that name, such as a chart, is refused.
    if (static_cast<unsigned char>(m_records[t.boundSheet].data[5]) != 0 || tb.data.size() < 4 ||
        Get16(tb.data, 2) != kBofWorksheet) {
        error = msg::NotAWorksheet(path, sheetName);
        return false;
    }
    if (!ParseTarget(detail)) {
        error = detail.empty() ? msg::SheetProtected(path, sheetName) : msg::Damaged(path, detail);
        return false;
    }
    return true;
}

// Finds the cell table and the records around it in the export's sheet. An empty detail with
// false means the sheet is protected.
bool XlsDocument::ParseTarget(std::string& detail)
{
    const Substream& s = m_substreams[m_sheets[m_target].substream];
    std::vector<Record> cells;
    std::vector<std::size_t> cellIndexes;
    int depth = 0;
    bool prevCell = false;
    for (std::size_t k = s.first; k <= s.last; ++k) {
        const Record& r = m_records[k];
        const int before = depth;
        if (r.type == kBof)
            ++depth;
        else if (r.type == kEof)
            --depth;
        // Only records directly inside the sheet count. The sheet's own BOF and EOF are left out,
        // and so is everything nested deeper.
        const bool top = before == 1 && r.type != kBof && r.type != kEof;
        if (!top)
            continue;
        // A CONTINUE counts as a cell record only when it directly follows one.
        const bool cell = IsCellRecord(r.type) || r.type == kRow || r.type == kDbCell || r.type == kString ||
                          r.type == kShrFmla || r.type == kArray || r.type == kTable ||
                          (r.type == kContinue && prevCell);
        prevCell = cell;
        if (cell) {
            // The region runs from the first to the last cell record. Non-cell records inside it
            // are collected afterwards in interleaved.
            if (m_layout.regionFirst == kNone)
                m_layout.regionFirst = k;
            m_layout.regionLast = k;
            cells.push_back(r);
            cellIndexes.push_back(k);
            continue;
        }
        switch (r.type) {
        case kProtect:
            if (r.data.size() >= 2 && Get16(r.data, 0) != 0) {
                detail.clear();
                return false;
            }
            break;
        case kDimensions:
            // Only the first usable DIMENSIONS record is taken.
            if (r.data.size() >= 12 && !m_layout.hasDimensions) {
                m_layout.hasDimensions = true;
                std::uint32_t rwMac = Get32(r.data, 4);
                std::uint16_t colMac = Get16(r.data, 10);
                // rwMac and colMac are one past the last row and column. For example, rows 0–9 are
                // stored with rwMac 10, which gives lastRow 9. Either one being zero means an
                // empty sheet.
                m_layout.dimensionsEmpty = rwMac == 0 || colMac == 0;
                if (!m_layout.dimensionsEmpty)
                    m_layout.dimensions = {Get32(r.data, 0), rwMac - 1, Get16(r.data, 8),
                                           static_cast<std::uint16_t>(colMac - 1)};
            }
            break;
        case kColInfo:
            if (r.data.size() >= 8)
                m_layout.colInfo.push_back({Get16(r.data, 0), Get16(r.data, 2), Get16(r.data, 6)});
            break;
        case kDefaultRowHeightRecord:
            if (r.data.size() >= 4)
                m_table.defaultRowHeight = Get16(r.data, 2);
            break;
        default:
            break;
        }
    }
    // Records lying between cell records are kept by index, so WriteTargetSheet can write them
    // after the new table.
    if (m_layout.regionFirst != kNone) {
        std::size_t c = 0;
        for (std::size_t k = m_layout.regionFirst; k <= m_layout.regionLast; ++k) {
            if (c < cellIndexes.size() && cellIndexes[c] == k)
                ++c;
            else
                m_layout.interleaved.push_back(k);
        }
    }
    if (!m_table.Parse(cells, detail)) {
        // A failed parse must never leave detail empty, because Parse would then report a
        // protected sheet.
        if (detail.empty())
            detail = "the cell table cannot be read";
        return false;
    }
    return true;
}

std::uint16_t XlsDocument::DefaultCellXf() const
{
    // kDefaultCellXf is used when it exists and is not a style XF; otherwise the first non-style
    // XF. If there is none, kDefaultCellXf is used anyway.
    if (m_xfIsStyle.size() > kDefaultCellXf && !m_xfIsStyle[kDefaultCellXf])
        return kDefaultCellXf;
    for (std::size_t i = 0; i < m_xfIsStyle.size(); ++i)
        if (!m_xfIsStyle[i])
            return static_cast<std::uint16_t>(i);
    return kDefaultCellXf;
}

bool XlsDocument::Render(const SheetPatch& patch, std::string& out, std::string& error)
{
    return m_isNew ? RenderNew(patch, out, error) : RenderUpdate(patch, out, error);
}

bool XlsDocument::RenderNew(const SheetPatch& patch, std::string& out, std::string& error)
{
    RecordStore store;
    SharedStringTable sst;
    CellTable table;
    table.defaultRowHeight = kNewRowHeight;
    auto xfFor = [&patch](std::uint32_t row, std::uint16_t col) {
        return patch.At(row, col).twoDecimals ? kTwoDecimalCellXf : kDefaultCellXf;
    };
    if (!table.Apply(patch, sst, xfFor, store, error))
        return false;
    // The callback returns each index unchanged and only counts the references. That count goes to
    // BuildNewWorkbookStream along with the string table.
    std::uint32_t refs = 0;
    table.ForEachLabelSst(store, [&](std::uint32_t i) {
        ++refs;
        return i;
    });
    CompoundFile file;
    file.rootClsid = kExcelWorkbookClsid;
    CompoundEntry stream;
    stream.name = "Workbook";
    stream.data = BuildNewWorkbookStream(Utf8ToUtf16(patch.sheetName), table, sst, refs, patch.UsesTwoDecimals());
    file.children.push_back(std::move(stream));
    std::string detail;
    if (!WriteCompoundFile(file, out, detail)) {
        error = msg::BuildFailed(m_path, detail);
        return false;
    }
    return true;
}

void XlsDocument::CopySubstream(StreamWriter& w, const Substream& s, const std::vector<std::uint32_t>* remap) const
{
    const std::uint32_t oldPos = m_records[s.first].offset;
    // The subtraction wraps, so adding delta can also move positions back. For example, old 5000
    // and new 4800 give delta 2^32 − 200, and adding it subtracts 200.
    const std::uint32_t delta = static_cast<std::uint32_t>(w.Pos()) - oldPos;  // modulo 2^32
    // The sheet keeps its place and no string is renumbered, so its bytes are copied as they are,
    // from the BOF to the end of the last record (4-byte header plus data).
    if (delta == 0 && remap == nullptr) {
        const Record& last = m_records[s.last];
        w.PutRaw(std::string_view(m_stream).substr(oldPos, last.offset + 4 + last.data.size() - oldPos));
        return;
    }
    Nesting nesting;
    for (std::size_t k = s.first; k <= s.last; ++k) {
        const Record& r = m_records[k];
        const bool top = nesting.AtTop(r.type);
        if (top && r.type == kIndex && r.data.size() >= 16) {
            // INDEX holds stream positions of this sheet's records: they move with the sheet.
            std::string d(r.data);
            // A zero at byte 12 stays zero. Every nonzero word at 12 and every word from 16 on
            // moves by delta.
            if (Get32(d, 12) != 0)
                Set32(d, 12, Get32(d, 12) + delta);
            for (std::size_t p = 16; p + 4 <= d.size(); p += 4)
                Set32(d, p, Get32(d, p) + delta);
            w.Put(r.type, d);
        } else if (top && remap != nullptr && r.type == kLabelSst && r.data.size() >= 10) {
            std::string d(r.data);
            std::uint32_t i = Get32(d, 6);
            // Indexes outside remap, or marked dropped, keep their old value.
            if (i < remap->size() && (*remap)[i] != SharedStringTable::kDropped)
                Set32(d, 6, (*remap)[i]);
            w.Put(r.type, d);
        } else {
            w.Put(r);
        }
    }
}

void XlsDocument::WriteTargetSheet(StreamWriter& w, const CellTable& table) const
{
    const Substream& s = m_substreams[m_sheets[m_target].substream];
    const std::size_t blocks = BlockCount(table);
    Area bounds;
    bool any = table.CellBounds(bounds);
    // The bounds are the union of the new cells and the old DIMENSIONS. For example, old rows 0–99
    // with new cells in rows 0–49 give rows 0–99.
    if (m_layout.hasDimensions && !m_layout.dimensionsEmpty) {
        const Area& d = m_layout.dimensions;
        if (any)
            bounds = {std::min(bounds.firstRow, d.firstRow), std::max(bounds.lastRow, d.lastRow),
                      std::min(bounds.firstCol, d.firstCol), std::max(bounds.lastCol, d.lastCol)};
        else
            bounds = d;
        any = true;
    }
    const std::string dimensions = DimensionsData(bounds, !any);

    // If no DEFCOLWIDTH is met, its position stays 0, and 0 is what INDEX gets.
    std::size_t indexPos = kNone, defColWidthPos = 0;
    std::vector<std::uint32_t> dbcells;
    bool tableWritten = false;
    bool dimensionsWritten = false;
    auto writeTable = [&] {
        if (!dimensionsWritten) {
            w.Put(kDimensions, dimensions);
            dimensionsWritten = true;
        }
        table.Write(w, dbcells);
        for (std::size_t k : m_layout.interleaved)
            if (m_records[k].type != kIndex && m_records[k].type != kDimensions)
                w.Put(m_records[k]);
        tableWritten = true;
    };
    auto writeIndex = [&] {
        indexPos = w.Pos();
        w.Put(kIndex, IndexData(table, blocks));
    };

    // INDEX goes right after BOF (and UNCALCED), DIMENSIONS where the first one was; copies
    // of either anywhere else are dropped, as they would contradict the new ones.
    Nesting nesting;
    for (std::size_t k = s.first; k <= s.last; ++k) {
        const Record& r = m_records[k];
        const bool top = nesting.AtTop(r.type);
        if (k == s.first) {
            w.Put(r);
            // An UNCALCED right after BOF stays in front of the new INDEX.
            if (k + 1 < s.last && m_records[k + 1].type == kUncalced)
                w.Put(m_records[++k]);
            writeIndex();
            continue;
        }
        // The whole old cell region is skipped. The new table is written where the region began.
        if (m_layout.regionFirst != kNone && k >= m_layout.regionFirst && k <= m_layout.regionLast) {
            if (k == m_layout.regionFirst)
                writeTable();
            continue;
        }
        if (top && r.type == kIndex)
            continue;
        if (top && r.type == kDimensions) {
            if (!dimensionsWritten) {
                w.Put(kDimensions, dimensions);
                dimensionsWritten = true;
                // With no cell records, the table follows the first DIMENSIONS directly.
                if (m_layout.regionFirst == kNone)
                    writeTable();
            }
            continue;
        }
        if (top && r.type == kDefColWidth)
            defColWidthPos = w.Pos();
        // With neither cells nor DIMENSIONS, the table goes before WINDOW2, or before the sheet's
        // EOF if there is no WINDOW2.
        if (!tableWritten && m_layout.regionFirst == kNone && !m_layout.hasDimensions &&
            ((top && r.type == kWindow2) || k == s.last))
            writeTable();
        w.Put(r);
    }

    // INDEX was written before these positions were known, so they are filled in now. The +4 skips
    // the record header; the DEFCOLWIDTH position is at data byte 12, and one word per DBCELL
    // follows from byte 16.
    w.Patch32(indexPos + 4 + 12, static_cast<std::uint32_t>(defColWidthPos));
    for (std::size_t i = 0; i < dbcells.size(); ++i)
        w.Patch32(indexPos + 4 + 16 + 4 * i, dbcells[i]);
}

bool XlsDocument::RenderUpdate(const SheetPatch& patch, std::string& out, std::string& error)
{
    RecordStore store;
    const bool adding = m_target < 0;
    CellTable added;
    added.defaultRowHeight = kNewRowHeight;
    // Adding a sheet starts from an empty table. Otherwise the target's parsed table is patched in
    // place.
    CellTable& table = adding ? added : m_table;
    if (!ApplyPatch(patch, table, store, error))
        return false;
    const StringUse strings = CompactStrings(table, store);

    StreamWriter w;
    const GlobalsLayout globals = WriteGlobals(w, Utf8ToUtf16(patch.sheetName), strings.cellRefs);
    // If there was no BOUNDSHEET to follow, the new sheet's record was never written.
    if (adding && globals.addedBoundSheet == kNone) {
        error = msg::Damaged(m_path, "the workbook lists no sheets");
        return false;
    }
    WriteSheets(w, table, strings, globals);

    CompoundEntry* wb = m_file.FindStream("Workbook");
    // The entry emptied by Load now receives the rewritten stream. All other entries of the
    // compound file are written out as they were read.
    wb->data = std::move(w.Out());
    std::string detail;
    if (!WriteCompoundFile(m_file, out, detail)) {
        error = msg::BuildFailed(m_path, detail);
        return false;
    }
    return true;
}

bool XlsDocument::ApplyPatch(const SheetPatch& patch, CellTable& table, RecordStore& store, std::string& error)
{
    const std::uint16_t defaultXf = DefaultCellXf();
    const bool adding = m_target < 0;
    // Cells of an existing sheet take the XF of the first COLINFO covering their column. An added
    // sheet, or a column with no COLINFO, uses the default cell XF.
    auto xfFor = [&](std::uint32_t, std::uint16_t col) {
        if (!adding)
            for (const ColInfo& c : m_layout.colInfo)
                if (col >= c.first && col <= c.last)
                    return c.xf;
        return defaultXf;
    };
    return table.Apply(patch, m_sst, xfFor, store, error);
}

// Counts the cells that use each shared string, drops the strings no cell uses any more and
// renumbers the rest.
XlsDocument::StringUse XlsDocument::CompactStrings(CellTable& table, RecordStore& store)
{
    std::vector<std::uint32_t> refs(m_sst.Size(), 0);
    StringUse use;
    auto count = [&](std::uint32_t i) {
        if (i < refs.size()) {
            ++refs[i];
            ++use.cellRefs;
        }
        return i;
    };
    for (std::size_t si = 0; si < m_substreams.size(); ++si) {
        // The target's old records are skipped because its strings are counted from the patched
        // table below.
        if (static_cast<int>(si) == TargetSubstream())
            continue;
        Nesting nesting;
        for (std::size_t k = m_substreams[si].first; k <= m_substreams[si].last; ++k) {
            const Record& r = m_records[k];
            if (nesting.AtTop(r.type) && r.type == kLabelSst && r.data.size() >= 10)
                count(Get32(r.data, 6));
        }
    }
    table.ForEachLabelSst(store, count);
    use.remap = m_sst.Compact(refs);
    // renumbered stays false when every index maps to itself (0, 1, 2, …). Untouched sheets can
    // then be copied byte for byte.
    for (std::size_t i = 0; i < use.remap.size() && !use.renumbered; ++i)
        use.renumbered = use.remap[i] != i;
    if (use.renumbered)
        table.ForEachLabelSst(store, [&](std::uint32_t i) {
            return i < use.remap.size() && use.remap[i] != SharedStringTable::kDropped ? use.remap[i] : i;
        });
    return use;
}

// The globals as they were but for the shared strings, written anew, and what a new sheet
// needs: its BOUNDSHEET after the others, its tab id, the sheet count of the self-reference.
XlsDocument::GlobalsLayout XlsDocument::WriteGlobals(StreamWriter& w, const std::u16string& newSheetName,
                                                     std::uint32_t stringRefs)
{
    const bool adding = m_target < 0;
    GlobalsLayout layout;
    layout.boundSheets.assign(m_sheets.size(), kNone);
    std::size_t lastBoundSheet = kNone;
    // The added BOUNDSHEET goes right after the one that comes last among the records.
    for (const Sheet& s : m_sheets)
        lastBoundSheet = lastBoundSheet == kNone ? s.boundSheet : std::max(lastBoundSheet, s.boundSheet);
    auto continued = [&](std::size_t k) { return k + 1 <= m_globalsEnd && m_records[k + 1].type == kContinue; };
    bool sstWritten = false;
    for (std::size_t k = 0; k <= m_globalsEnd; ++k) {
        const Record& r = m_records[k];
        // A workbook without an SST gets the new one in front of the first record that must follow
        // it.
        if (!m_hasSst && !sstWritten && ComesAfterSst(r.type)) {
            m_sst.Write(w, stringRefs);
            sstWritten = true;
        }
        // The old SST and its CONTINUE records are replaced by the compacted table.
        if (r.type == kSst) {
            m_sst.Write(w, stringRefs);
            sstWritten = true;
            while (continued(k))
                ++k;
            continue;
        }
        if (r.type == kExtSst || r.type == kRecalcId) {
            // EXTSST is rebuilt with the strings. Without RECALCID Excel takes the file for one
            // of an older version and recalculates every formula on opening, so formulas that
            // use the exported cells show current results.
            continue;
        }
        if (r.type == kBoundSheet) {
            // Each BOUNDSHEET's new position is noted so that WriteSheets can patch its BOF
            // offset.
            for (std::size_t i = 0; i < m_sheets.size(); ++i)
                if (m_sheets[i].boundSheet == k)
                    layout.boundSheets[i] = w.Pos();
            w.Put(r);
            if (adding && k == lastBoundSheet) {
                layout.addedBoundSheet = w.Pos();
                w.Put(kBoundSheet, BoundSheetData(newSheetName));
            }
            continue;
        }
        // TABID is extended only when it still fits in one record and has no CONTINUE after it;
        // otherwise it is copied unchanged.
        if (adding && r.type == kTabId && r.data.size() + 2 <= kMaxRecordData && !continued(k)) {
            w.Put(r.type, TabIdWithNext(r.data));
            continue;
        }
        if (adding && IsSelfReference(r)) {
            std::string d(r.data);
            // The sheet count is the first word of this record.
            Set16(d, 0, static_cast<std::uint16_t>(m_sheets.size() + 1));
            w.Put(r.type, d);
            continue;
        }
        w.Put(r);
    }
    return layout;
}

// The sheets, in their order in the stream, the added one at the end; then the positions in
// the BOUNDSHEET records.
void XlsDocument::WriteSheets(StreamWriter& w, const CellTable& table, const StringUse& strings,
                              const GlobalsLayout& globals) const
{
    std::vector<std::size_t> newPos(m_substreams.size());
    for (std::size_t si = 0; si < m_substreams.size(); ++si) {
        newPos[si] = w.Pos();
        // Each substream's new start is noted before it is written, because copying or rewriting
        // earlier sheets can move it.
        if (static_cast<int>(si) == TargetSubstream())
            WriteTargetSheet(w, table);
        else
            CopySubstream(w, m_substreams[si], strings.renumbered ? &strings.remap : nullptr);
    }
    const std::size_t addedPos = w.Pos();
    if (m_target < 0)
        WriteNewSheet(w, table, false);

    // The BOF offset is the first data word of BOUNDSHEET, which Parse also reads with Get32(data,
    // 0); the +4 skips the record header.
    for (std::size_t i = 0; i < m_sheets.size(); ++i)
        w.Patch32(globals.boundSheets[i] + 4, static_cast<std::uint32_t>(newPos[m_sheets[i].substream]));
    if (m_target < 0)
        w.Patch32(globals.addedBoundSheet + 4, static_cast<std::uint32_t>(addedPos));
}

}  // namespace workbook
