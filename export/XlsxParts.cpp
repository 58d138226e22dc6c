/*
 * Builds the XML text of spreadsheet parts as strings: single cells, a whole new worksheet, a
 * shared-strings table, and the full part list of a fresh one-sheet workbook. NewWorkbookParts
 * writes the sheet first through NewSheetXml, whose text cells get their indexes from a StringPool
 * through the addString callback. The pool and the reference count are therefore complete before
 * the shared-strings part is written from them. Style index 0 is the default; index 1, with number
 * format 2, exists only when the patch uses two decimals, and cells with twoDecimals ask for it.
 */
#include "export/XlsxParts.h"

#include "export/XmlText.h"

#include <charconv>
#include <cmath>

namespace workbook::xlsx {

namespace {

// Sixteen bytes hold any 32-bit value. to_chars writes no terminator, so only the range up to
// res.ptr is appended.
void AppendNumber(std::string& out, std::uint32_t n)
{
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, res.ptr);
}

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The cellXfs count must equal the number of xf entries that follow it, 2 or 1.
std::string StylesXml(bool twoDecimals)
{
    // One font, the two fills every workbook starts with, one border, the Normal style.
    std::string s(kDeclaration);
    s += "<styleSheet xmlns=\"";
    s += kMainNs;
    s += "\">"
         "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"宋体\"/><family val=\"3\"/><charset val=\"134\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"";
    // Style 1, when asked for: the built-in number format 2, "0.00".
    s += twoDecimals ? "2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                       "<xf numFmtId=\"2\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
                     : "1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    s += "</cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/><tableStyles count=\"0\"/>"
         "</styleSheet>";
    return s;
}

}  // namespace

// prefix goes before every element name, so cells can match a sheet tree whose main namespace
// carries a prefix. row and col are 0-based, as in NewSheetXml. A negative style omits s. A text
// cell gets t="s" and calls addString exactly once, and its v holds the returned index. Infinite
// or NaN numbers become error cells holding #NUM!.
void AppendCell(std::string& out, std::uint32_t row, std::uint32_t col, SheetCell cell, long style,
                const AddString& addString, std::string_view prefix)
{
    out += '<';
    out += prefix;
    out += "c r=\"";
    xml::AppendCellName(out, row, col);
    out += '"';
    if (style >= 0) {
        out += " s=\"";
        AppendNumber(out, static_cast<std::uint32_t>(style));
        out += '"';
    }
    if (cell.kind == SheetCell::Kind::Text) {
        out += " t=\"s\"";
    } else if (!std::isfinite(cell.number)) {
        out += " t=\"e\"";  // a sheet has no infinite or NaN numbers
    }
    out += "><";
    out += prefix;
    out += "v>";
    if (cell.kind == SheetCell::Kind::Text) {
        std::string scratch;
        AppendNumber(out, addString(xml::CellText(cell.text, scratch)));
    } else if (!std::isfinite(cell.number)) {
        out += "#NUM!";
    } else {
        xml::AppendNumberText(out, cell.number);
    }
    out += "</";
    out += prefix;
    out += "v></";
    out += prefix;
    out += "c>";
}

// Every cell of every row is written, including all columns. The dimension for 3 rows and 2
// columns is "A1:B3"; an empty patch gives "A1". The reserve assumes about 48 bytes per cell.
std::string NewSheetXml(const SheetPatch& patch, const AddString& addString, bool selected)
{
    const std::size_t rows = patch.Rows();
    std::string s(kDeclaration);
    s.reserve(rows * patch.columns * 48 + 512);
    s += "<worksheet xmlns=\"";
    s += kMainNs;
    s += "\" xmlns:r=\"";
    s += kRelNs;
    s += "\"><dimension ref=\"";
    if (rows == 0 || patch.columns == 0)
        s += "A1";
    else
        s += "A1:" + xml::CellName(static_cast<std::uint32_t>(rows - 1), static_cast<std::uint32_t>(patch.columns - 1));
    s += "\"/><sheetViews><sheetView ";
    if (selected)
        s += "tabSelected=\"1\" ";
    s += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"13.5\"/><sheetData>";
    // Built once, since every row spans the same columns.
    const std::string spans = "1:" + std::to_string(patch.columns);
    for (std::size_t r = 0; r < rows; ++r) {
        s += "<row r=\"";
        s += std::to_string(r + 1);
        s += "\" spans=\"" + spans + "\">";
        for (std::size_t c = 0; c < patch.columns; ++c)
            AppendCell(s, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), patch.At(r, c),
                       patch.At(r, c).twoDecimals ? 1 : -1, addString);
        s += "</row>";
    }
    s += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
         "footer=\"0.3\"/></worksheet>";
    return s;
}

// Insert answers the stored index for text it already holds, so only new text, whose index equals
// the current size, appends an <si> entry. Add("a"), Add("b"), Add("a") answers 0, 1, 0 and writes
// two entries.
std::uint32_t StringPool::Add(std::string_view text)
{
    const auto next = static_cast<std::uint32_t>(m_index.Size());
    const std::uint32_t index = m_index.Insert(text, next);
    if (index == next) {
        m_entries += xml::NeedsPreserve(text) ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        xml::AppendEscaped(m_entries, text);
        m_entries += "</t></si>";
    }
    return index;
}

// count is the number of text cells referring to the table, uniqueCount the number of entries. In
// the example above, these are 3 and 2.
std::string StringPool::Xml(std::size_t references) const
{
    std::string s(kDeclaration);
    s.reserve(m_entries.size() + 256);
    s += "<sst xmlns=\"";
    s += kMainNs;
    s += "\" count=\"" + std::to_string(references) + "\" uniqueCount=\"" + std::to_string(m_index.Size()) + "\">";
    s += m_entries;
    s += "</sst>";
    return s;
}

std::vector<Part> NewWorkbookParts(const SheetPatch& patch)
{
    StringPool pool;
    pool.Reserve(patch.Size());
    std::size_t refs = 0;
    // Counts each text cell, for the count attribute of the shared-strings part.
    std::string sheet = NewSheetXml(
        patch,
        [&](std::string_view t) {
            ++refs;
            return pool.Add(t);
        },
        true);

    // Each Override part name must match a part pushed below, with a leading '/' added.
    std::vector<Part> parts;
    std::string ct(kDeclaration);
    ct += "<Types xmlns=\"";
    ct += kContentTypesNs;
    ct += "\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"";
    ct += kWorksheetType;
    ct += "\"/><Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"";
    ct += kSharedStringsType;
    ct += "\"/></Types>";
    parts.push_back({"[Content_Types].xml", std::move(ct)});

    std::string rels(kDeclaration);
    rels += "<Relationships xmlns=\"";
    rels += kPackageRelNs;
    rels += "\"><Relationship Id=\"rId1\" Type=\"";
    rels += kRelNs;
    rels += "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    parts.push_back({"_rels/.rels", std::move(rels)});

    std::string wb(kDeclaration);
    wb += "<workbook xmlns=\"";
    wb += kMainNs;
    wb += "\" xmlns:r=\"";
    wb += kRelNs;
    wb += "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"";
    xml::AppendEscapedAttr(wb, patch.sheetName);
    // rId1 must name the worksheet relationship in workbook.xml.rels.
    wb += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    parts.push_back({"xl/workbook.xml", std::move(wb)});

    std::string wbRels(kDeclaration);
    wbRels += "<Relationships xmlns=\"";
    wbRels += kPackageRelNs;
    wbRels += "\">";
    // Ids follow this order, so the worksheet must stay first to keep rId1, which workbook.xml
    // refers to.
    const std::pair<const char*, const char*> targets[] = {
        {"worksheet", "worksheets/sheet1.xml"}, {"styles", "styles.xml"}, {"sharedStrings", "sharedStrings.xml"}};
    int id = 1;
    for (const auto& [type, target] : targets) {
        wbRels += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"";
        wbRels += kRelNs;
        wbRels += "/";
        wbRels += type;
        wbRels += "\" Target=\"";
        wbRels += target;
        wbRels += "\"/>";
    }
    wbRels += "</Relationships>";
    parts.push_back({"xl/_rels/workbook.xml.rels", std::move(wbRels)});
    // The two-decimal style is only written when some cell asks for index 1.
    parts.push_back({"xl/styles.xml", StylesXml(patch.UsesTwoDecimals())});
    parts.push_back({"xl/sharedStrings.xml", pool.Xml(refs)});
    parts.push_back({"xl/worksheets/sheet1.xml", std::move(sheet)});
    return parts;
}

}  // namespace workbook::xlsx
