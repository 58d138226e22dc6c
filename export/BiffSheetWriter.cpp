/*
 * Builds a BIFF8 Workbook stream from nothing: a globals substream with fixed fonts, number
 * formats, XFs and a style, one BOUNDSHEET, the shared string table, then one worksheet substream
 * holding a CellTable. Every record goes through a single StreamWriter in stream order. Offsets
 * known only later are patched afterwards: the BOUNDSHEET's sheet position once the globals end,
 * and the INDEX's DEFCOLWIDTH and DBCELL positions once the cell table is written. Each patch
 * offset assumes a 4-byte record header and fields at fixed places in the data.
 */
#include "export/BiffSheetWriter.h"

#include "export/BiffStrings.h"

#include <set>

namespace workbook::biff {
namespace {

// Data for the many records that hold one 16-bit value.
std::string U16Data(unsigned v)
{
    Bytes b;
    b.U16(v);
    return b.Str();
}

// kind selects the substream: kBofGlobals or kBofWorksheet.
std::string BofData(std::uint16_t kind)
{
    Bytes b;
    // Build and year as Excel 97 writes them; the last field is the lowest BIFF version
    // needed to read the file.
    b.U16(kBiff8Version).U16(kind).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x06);
    return b.Str();
}

std::string FontData()
{
    Bytes b;
    // 11 pt, normal weight, automatic colour, the GB2312 character set: Excel's own default
    // font for a Chinese workbook.
    b.U16(220).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(134).U8(0);
    PutUnicodeString(b, u"宋体", true);
    return b.Str();
}

// The font index is always 0 and format goes in the second field; style switches the third field
// between the style and the cell form.
std::string XfData(bool style, unsigned used, unsigned format = 0)
{
    Bytes b;
    b.U16(0).U16(format).U16(style ? 0xFFF5 : 0x0001).U8(0x20).U8(0).U8(0).U8(used).U32(0).U32(0).U16(0x20C0);
    return b.Str();
}

std::string FormatData(unsigned id, std::u16string_view code)
{
    Bytes b;
    b.U16(id);
    PutUnicodeString(b, code, false);
    return b.Str();
}

// twoDecimals adds one XF after the sixteen standard ones; since an XF's index is its position
// among the XF records, it becomes index 16, kTwoDecimalCellXf.
void WriteGlobalsHead(StreamWriter& w, bool twoDecimals)
{
    w.Put(kBof, BofData(kBofGlobals));
    w.Put(0x00E1, U16Data(1200));  // INTERFACEHDR
    w.Put(0x00C1, U16Data(0));     // MMS
    w.Put(0x00E2, {});             // INTERFACEEND
    {
        Bytes b;  // WRITEACCESS: the user name, padded with spaces to 112 bytes
        PutUnicodeString(b, u"Quorvel", false);
        b.Str().resize(112, ' ');
        w.Put(0x005C, b.Str());
    }
    w.Put(kCodePage, U16Data(1200));
    w.Put(0x0161, U16Data(0));  // DSF
    w.Put(kTabId, U16Data(1));
    w.Put(0x009C, U16Data(14));  // FNGROUPCOUNT
    w.Put(kWindowProtect, U16Data(0));
    w.Put(kProtect, U16Data(0));
    w.Put(kPassword, U16Data(0));
    w.Put(kProt4Rev, U16Data(0));
    w.Put(kProt4RevPass, U16Data(0));
    {
        Bytes b;
        b.U16(0).U16(0).U16(0x4000).U16(0x2000).U16(0x0038).U16(0).U16(0).U16(1).U16(0x0258);
        w.Put(kWindow1, b.Str());
    }
    w.Put(kBackup, U16Data(0));
    w.Put(kHideObj, U16Data(0));
    w.Put(kDateMode, U16Data(0));
    w.Put(kPrecision, U16Data(1));
    w.Put(kRefreshAll, U16Data(0));
    w.Put(kBookBool, U16Data(0));
    // Font index 4 does not exist in BIFF: five records make indexes 0-3 and 5.
    for (int i = 0; i < 5; ++i)
        w.Put(kFont, FontData());
    // The built-in currency and accounting formats, as a Chinese Excel writes them.
    const std::pair<unsigned, std::u16string_view> formats[] = {
        {5, u"\"¥\"#,##0;\"¥\"\\-#,##0"},
        {6, u"\"¥\"#,##0;[Red]\"¥\"\\-#,##0"},
        {7, u"\"¥\"#,##0.00;\"¥\"\\-#,##0.00"},
        {8, u"\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00"},
        {42, u"_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ "},
        {41, u"_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ "},
        {44, u"_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ "},
        {43, u"_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ "},
    };
    for (const auto& [id, code] : formats)
        w.Put(kFormat, FormatData(id, code));
    // XF 0 is the Normal style, 1-14 the outline styles, 15 the default cell format.
    w.Put(kXf, XfData(true, 0x00));
    // This order is what makes the default cell XF index 15, matching kDefaultCellXf.
    for (int i = 1; i < 15; ++i)
        w.Put(kXf, XfData(true, 0xF4));
    w.Put(kXf, XfData(false, 0x00));
    if (twoDecimals)
        w.Put(kXf, XfData(false, 0x04, 2));  // its own number format (fAtrNum): built-in 2, "0.00"
    {
        Bytes b;  // STYLE: built-in Normal on XF 0
        b.U16(0x8000).U8(0).U8(0xFF);
        w.Put(kStyle, b.Str());
    }
    w.Put(0x0160, U16Data(0));  // USESELFS
}

}  // namespace

// The first 4 bytes (lbPlyPos) stay zero until the caller patches them; the two zero bytes after
// them make a visible worksheet. The name has an 8-bit count.
std::string BoundSheetData(std::u16string_view name)
{
    Bytes b;
    b.U32(0).U8(0).U8(0);
    PutUnicodeString(b, name, true);
    return b.Str();
}

// Counts the distinct 32-row blocks that hold entries: rows 5, 31 and 40 fall in blocks 0, 0 and
// 1, giving 2. IndexData reserves one 4-byte DBCELL slot per block.
std::size_t BlockCount(const CellTable& table)
{
    std::set<std::uint32_t> blocks;
    for (const auto& [row, entry] : table.rows)
        blocks.insert(row >> 5);
    return blocks.size();
}

// The DEFCOLWIDTH position (fourth field, data offset 12) and the DBCELL slots (from data offset
// 16) are written as zeros here and patched by WriteNewSheet.
std::string IndexData(const CellTable& table, std::size_t blocks)
{
    Bytes b;
    b.U32(0).U32(table.FirstRow()).U32(table.EndRow()).U32(0).Zeros(4 * blocks);
    return b.Str();
}

// Last row and last column are stored one past the end: cells in rows 0-9 and columns 0-2 give 0,
// 10, 0, 3. An empty sheet writes all zeros.
std::string DimensionsData(const Area& a, bool empty)
{
    Bytes b;
    if (empty)
        b.U32(0).U32(0).U16(0).U16(0).U16(0);
    else
        b.U32(a.firstRow).U32(a.lastRow + 1).U16(a.firstCol).U16(a.lastCol + 1u).U16(0);
    return b.Str();
}

void WriteNewSheet(StreamWriter& w, const CellTable& table, bool selected)
{
    w.Put(kBof, BofData(kBofWorksheet));
    const std::size_t blocks = BlockCount(table);
    // Header position of the INDEX record; its data starts 4 bytes later.
    const std::size_t indexPos = w.Pos();
    w.Put(kIndex, IndexData(table, blocks));
    w.Put(kCalcMode, U16Data(1));
    w.Put(kCalcCount, U16Data(100));
    w.Put(kRefMode, U16Data(1));
    w.Put(kIteration, U16Data(0));
    {
        Bytes b;
        b.F64(0.001);
        w.Put(kDelta, b.Str());
    }
    w.Put(kSaveRecalc, U16Data(1));
    w.Put(kPrintHeaders, U16Data(0));
    w.Put(kPrintGridlines, U16Data(0));
    w.Put(kGridSet, U16Data(1));
    {
        Bytes b;
        b.U16(0).U16(0).U16(0).U16(0);
        w.Put(kGuts, b.Str());
    }
    {
        Bytes b;
        b.U16(0).U16(kNewRowHeight);
        w.Put(kDefaultRowHeightRecord, b.Str());
    }
    w.Put(kWsBool, U16Data(0x04C1));
    w.Put(kHeader, {});
    w.Put(kFooter, {});
    w.Put(kHCenter, U16Data(0));
    w.Put(kVCenter, U16Data(0));
    {
        Bytes b;  // SETUP: A4, 100 %, no printer-specific data
        b.U16(9).U16(100).U16(1).U16(1).U16(1).U16(0x0004).U16(600).U16(600).F64(0.3).F64(0.3).U16(1);
        w.Put(kSetup, b.Str());
    }
    // The INDEX must point at this record's header, so the position is taken before Put.
    const std::size_t defColWidthPos = w.Pos();
    w.Put(kDefColWidth, U16Data(8));
    Area bounds;
    bool any = table.CellBounds(bounds);
    w.Put(kDimensions, DimensionsData(bounds, !any));
    std::vector<std::uint32_t> dbcells;
    // dbcells receives the positions that are patched into the INDEX slots below; there must be no
    // more of them than blocks, or the patches would land on the records after the INDEX.
    table.Write(w, dbcells);
    {
        Bytes b;
        b.U16(selected ? 0x06B6 : 0x00B6).U16(0).U16(0).U16(64).U16(0).U16(0).U16(0).U16(0).U16(0);
        w.Put(kWindow2, b.Str());
    }
    w.Put(kEof, {});

    // +4 skips the INDEX header and +12 reaches its fourth field; DBCELL slot i sits at +16+4i, so
    // slot 2 is at indexPos + 28.
    w.Patch32(indexPos + 4 + 12, static_cast<std::uint32_t>(defColWidthPos));
    for (std::size_t i = 0; i < dbcells.size(); ++i)
        w.Patch32(indexPos + 4 + 16 + 4 * i, dbcells[i]);
}

// stringRefs becomes the total reference count in the SST header, apart from the count of unique
// strings.
std::string BuildNewWorkbookStream(std::u16string_view sheetName, const CellTable& table, const SharedStringTable& sst,
                                   std::uint32_t stringRefs, bool twoDecimals)
{
    StreamWriter w;
    WriteGlobalsHead(w, twoDecimals);
    const std::size_t boundSheetPos = w.Pos();
    w.Put(kBoundSheet, BoundSheetData(sheetName));
    {
        Bytes b;
        b.U16(86).U16(86);
        w.Put(kCountry, b.Str());
    }
    sst.Write(w, stringRefs);
    w.Put(kEof, {});
    // After the globals EOF, Pos is where the worksheet BOF will start; +4 skips the BOUNDSHEET
    // header to reach lbPlyPos. The patch must come before WriteNewSheet writes anything.
    w.Patch32(boundSheetPos + 4, static_cast<std::uint32_t>(w.Pos()));
    WriteNewSheet(w, table, true);
    return std::move(w.Out());
}

}  // namespace workbook::biff
