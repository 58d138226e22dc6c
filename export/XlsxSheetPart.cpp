/*
 * Writes the export's rectangle into an existing worksheet part while keeping its rows as text
 * rather than parsing them into a DOM. Load keeps the offsets of the text between <sheetData>'s
 * tags and parses the rest of the part with pugixml as a skeleton. Write has RowScanner read that
 * text once into a RowScan and refuses an array or data-table formula that the export's columns
 * cut. It then gathers Splices for the moved shared formulas and the emptied cells below the
 * rectangle, and lets RowWriter build the new rows. The skeleton, with its dimension grown and a
 * marker in <sheetData>, is then saved, and the rows are put where the marker is.
 */
#include "export/XlsxSheetPart.h"

#include "export/ExportMessages.h"
#include "export/XlsxFormula.h"
#include "export/XmlPart.h"
#include "export/XmlScanner.h"
#include "export/XmlText.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

namespace workbook::xlsx {
namespace {

// Text put into the skeleton's <sheetData> so the rebuilt rows can be spliced in at its place
// after saving; Write refuses a part in which it is found other than once.
constexpr std::string_view kRowsMarker = "@@quorvel-rows-0b6f3e1c@@";

// A rectangle of 0-based rows and columns, both ends included.
struct Box {
    std::uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    bool Contains(std::uint32_t r, std::uint32_t c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
    bool Overlaps(const Box& o) const { return r1 <= o.r2 && o.r1 <= r2 && c1 <= o.c2 && o.c1 <= c2; }
    bool Inside(const Box& o) const { return r1 >= o.r1 && r2 <= o.r2 && c1 >= o.c1 && c2 <= o.c2; }
};

bool ParseUnsigned(std::string_view s, std::uint32_t& v)
{
    if (s.empty())
        return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Byte offsets into the part's text, with the end excluded.
struct Span {
    std::size_t begin = 0, end = 0;
};

// One <c> of a row: its column, where it lies in the text and what the scan read of it; style
// stays -1 without a readable s.
struct Cell {
    std::uint32_t col = 0;
    Span span;
    std::size_t nameEnd = 0;  // where an r attribute can go
    bool hasR = false;
    long style = -1;
    bool hasContent = false;  // a value, a formula or an inline string
};

// One <row>: its 0-based number, its span, and where its name ends so that an r attribute can be
// inserted; attrs views the part's text.
struct Row {
    std::uint32_t row = 0;  // 0-based
    Span span;
    std::size_t nameEnd = 0;
    std::string_view attrs;
    bool hasR = false;
    std::vector<Cell> cells;    // kept for the rows the export writes
    std::vector<Span> others;   // other children of those rows
};

// An <f> found in a cell, with the position of its cell; text is filled only for a shared master.
struct Formula {
    std::uint32_t row = 0, col = 0;
    Span span;                // the <f> element
    std::string_view attrs;   // its attributes
    std::string text;         // the master's formula, unescaped
};

// Everything the export needs to know about the rows, gathered in one pass.
struct RowScan {
    std::vector<Row> rows;
    // Masters by si, where a later master with the same si replaces an earlier one; members by si,
    // in document order.
    std::map<std::string, Formula, std::less<>> masters;
    std::map<std::string, std::vector<Formula>, std::less<>> members;
    std::vector<Box> blocks;  // array and data-table formulas
    // Cells below the export's rows, in its columns, that hold something: each becomes an
    // empty cell with its style.
    std::vector<std::pair<Span, std::string>> cleared;
    bool anyCell = false;
    Box bounds;
};

// The 24 bytes hold the decimal digits of any unsigned long of up to 64 bits.
void AppendNumber(std::string& out, unsigned long n)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, res.ptr);
}

// Element names of the worksheet, with its prefix.
struct Names {
    explicit Names(const std::string& prefix) : row(prefix + "row"), cell(prefix + "c"), f(prefix + "f") {}
    std::string row, cell, f;
};

// The one pass over the rows that gathers a RowScan: positions (rows and cells may leave them
// implicit), the formulas that span cells, the cells the export overwrites, the bounds. Every
// step answers false when the rows are malformed.
class RowScanner {
public:
    // Scans [begin, end) of xml, the text between <sheetData>'s tags; the rows numbered below
    // targetRows are the export's.
    RowScanner(const std::string& xml, std::size_t begin, std::size_t end, const Names& names, std::size_t targetRows,
               std::uint32_t targetCols)
        : m_xml(xml), m_sc(xml, begin), m_end(end), m_names(names), m_targetRows(targetRows), m_targetCols(targetCols)
    {
    }

    bool Scan(RowScan& scan)
    {
        xml::Tag t;
        // The scan stops at end, where the tag found is <sheetData>'s own end tag, which is read
        // but not handled; an end tag before that point has no matching start, so the rows are
        // malformed.
        while (m_sc.Pos() < m_end && m_sc.Next(t) && t.begin < m_end) {
            if (t.kind == xml::Tag::Kind::End)
                return false;
            if (t.name == m_names.row) {
                if (!ScanRow(t, scan))
                    return false;
                continue;
            }
            xml::Tag end;
            if (!m_sc.SkipElement(t, end))
                return false;
        }
        return !m_sc.Failed();
    }

private:
    bool ScanRow(const xml::Tag& t, RowScan& scan)
    {
        Row row;
        row.span.begin = t.begin;
        // The offset just past "<" and the name: for <x:row at offset 100 that is 106.
        row.nameEnd = t.begin + 1 + t.name.size();
        row.attrs = t.attrs;
        if (!xml::ParseAttrs(t.attrs, m_attrs))
            return false;
        std::uint32_t r1 = 0;
        const std::string_view rAttr = xml::FindAttr(m_attrs, "r");
        row.hasR = !rAttr.empty();
        // Unlike a missing r, an r that is not a number of at least 1 makes the part malformed.
        if (row.hasR && !(ParseUnsigned(rAttr, r1) && r1 >= 1))
            return false;
        // A row without r follows the previous one; e.g. after r="4" it is 0-based row 4, that is
        // row 5.
        row.row = row.hasR ? r1 - 1 : m_nextRow;
        m_nextRow = row.row + 1;
        if (t.kind == xml::Tag::Kind::Empty)
            row.span.end = t.end;
        else if (!ScanRowChildren(row, scan))
            return false;
        scan.rows.push_back(std::move(row));
        return true;
    }

    bool ScanRowChildren(Row& row, RowScan& scan)
    {
        // Only the export's rows keep their cells and other children; the other rows are only
        // measured.
        const bool target = row.row < m_targetRows;
        std::uint32_t nextCol = 0;
        while (true) {
            xml::Tag c;
            if (!m_sc.Next(c))
                return false;
            if (c.kind == xml::Tag::Kind::End) {
                if (c.name != m_names.row)
                    return false;
                row.span.end = c.end;
                return true;
            }
            if (c.name != m_names.cell) {
                xml::Tag end;
                if (!m_sc.SkipElement(c, end))
                    return false;
                // Other children of an export row are kept as spans, to be copied after its cells.
                if (target)
                    row.others.push_back({c.begin, end.end});
                continue;
            }
            Cell cell;
            if (!ScanCell(c, row.row, nextCol, cell, scan))
                return false;
            // The first cell seeds the bounds, so the default box does not pull them to A1.
            if (!scan.anyCell)
                scan.bounds = {row.row, cell.col, row.row, cell.col};
            scan.anyCell = true;
            scan.bounds = {std::min(scan.bounds.r1, row.row), std::min(scan.bounds.c1, cell.col),
                           std::max(scan.bounds.r2, row.row), std::max(scan.bounds.c2, cell.col)};
            // An export row keeps every cell; in the other rows, only the cells in the export's
            // columns that hold something are recorded, to be replaced by empty cells.
            if (target)
                row.cells.push_back(cell);
            else if (cell.col < m_targetCols && cell.hasContent)
                scan.cleared.emplace_back(cell.span, EmptiedCell(row.row, cell));
        }
    }

    // The cell reduced to its position and style, e.g. <c r="A7" s="2"/> for a cell at A7 with
    // style 2; the r is written whether or not the original had one.
    std::string EmptiedCell(std::uint32_t row, const Cell& cell) const
    {
        std::string c = "<" + m_names.cell + " r=\"" + xml::CellName(row, cell.col) + "\"";
        if (cell.style >= 0) {
            c += " s=\"";
            AppendNumber(c, static_cast<unsigned long>(cell.style));
            c += '"';
        }
        return c + "/>";
    }

    bool ScanCell(const xml::Tag& c, std::uint32_t row, std::uint32_t& nextCol, Cell& cell, RowScan& scan)
    {
        cell.span.begin = c.begin;
        cell.nameEnd = c.begin + 1 + c.name.size();
        if (!xml::ParseAttrs(c.attrs, m_attrs))
            return false;
        std::uint32_t cr = 0, cc = 0;
        const std::string_view cAttr = xml::FindAttr(m_attrs, "r");
        cell.hasR = !cAttr.empty();
        // An r that names another row is malformed; a missing r places the cell after the previous
        // one.
        if (cell.hasR && !(xml::ParseCellName(cAttr, cr, cc) && cr == row))
            return false;
        cell.col = cell.hasR ? cc : nextCol;
        nextCol = cell.col + 1;
        std::uint32_t st;
        // A missing or unreadable s leaves the style at -1.
        if (ParseUnsigned(xml::FindAttr(m_attrs, "s"), st))
            cell.style = st;
        if (c.kind == xml::Tag::Kind::Empty) {
            cell.span.end = c.end;
            return true;
        }
        return ScanCellChildren(row, cell, scan);
    }

    // The cell's children: only a formula matters here.
    bool ScanCellChildren(std::uint32_t row, Cell& cell, RowScan& scan)
    {
        // depth counts the open elements from the <c>, which is 1; the loop ends on the tag that
        // closes the cell.
        int depth = 1;
        xml::Tag x, fStart;
        bool inF = false;
        while (depth > 0) {
            if (!m_sc.Next(x))
                return false;
            // Any direct child element, whatever its name, counts as content.
            if (x.kind != xml::Tag::Kind::End && depth == 1)
                cell.hasContent = true;
            if (x.kind == xml::Tag::Kind::End) {
                // The end of a depth-1 <f> completes a formula that has text.
                if (depth == 2 && inF && x.name == m_names.f) {
                    if (!AddFormula(row, cell.col, fStart, x, scan))
                        return false;
                    inF = false;
                }
                // The tag that brings depth to 0 must be the cell's end tag.
                if (--depth == 0 && x.name != m_names.cell)
                    return false;
            } else if (x.kind == xml::Tag::Kind::Start) {
                if (depth == 1 && x.name == m_names.f) {
                    inF = true;
                    fStart = x;
                }
                ++depth;
            } else if (depth == 1 && x.name == m_names.f) {  // <f .../>: a member of a shared formula
                if (!AddEmptyFormula(row, cell.col, x, scan))
                    return false;
            }
        }
        // x is now the cell's end tag, so the span takes in the whole element.
        cell.span.end = x.end;
        return true;
    }

    // <f ...>text</f>: the first cell of a shared formula, a member of one, or an array or
    // data-table formula.
    bool AddFormula(std::uint32_t row, std::uint32_t col, const xml::Tag& start, const xml::Tag& end, RowScan& scan)
    {
        Formula f;
        f.row = row;
        f.col = col;
        f.span = {start.begin, end.end};
        f.attrs = start.attrs;
        if (!xml::ParseAttrs(start.attrs, m_attrs))
            return false;
        std::string_view type = xml::FindAttr(m_attrs, "t");
        // A shared <f> with ref is the master; its text is unescaped so it can be shifted, and it
        // is escaped again when written.
        if (type == "shared" && !xml::FindAttr(m_attrs, "ref").empty()) {
            f.text = xml::Unescape(std::string_view(m_xml).substr(start.end, end.begin - start.end));
            scan.masters[std::string(xml::FindAttr(m_attrs, "si"))] = std::move(f);
        } else if (type == "shared") {
            // A shared <f> without ref is a member, recorded with its span so it can be replaced
            // whole.
            scan.members[std::string(xml::FindAttr(m_attrs, "si"))].push_back(std::move(f));
        } else if (type == "array" || type == "dataTable") {
            Box b;
            // A block whose ref cannot be read is not recorded, and so never refuses the write.
            if (xml::ParseRange(xml::FindAttr(m_attrs, "ref"), b.r1, b.c1, b.r2, b.c2))
                scan.blocks.push_back(b);
        }
        return true;
    }

    bool AddEmptyFormula(std::uint32_t row, std::uint32_t col, const xml::Tag& x, RowScan& scan)
    {
        if (!xml::ParseAttrs(x.attrs, m_attrs))
            return false;
        // An empty <f/> of any other type is ignored.
        if (xml::FindAttr(m_attrs, "t") == "shared") {
            Formula f;
            f.row = row;
            f.col = col;
            f.span = {x.begin, x.end};
            f.attrs = x.attrs;
            scan.members[std::string(xml::FindAttr(m_attrs, "si"))].push_back(std::move(f));
        }
        return true;
    }

    const std::string& m_xml;
    xml::Scanner m_sc;
    const std::size_t m_end;
    const Names& m_names;
    const std::size_t m_targetRows;
    const std::uint32_t m_targetCols;
    // Reused by each step; every ParseAttrs refills it.
    std::vector<xml::Attr> m_attrs;
    // The 0-based number the next row without r takes.
    std::uint32_t m_nextRow = 0;
};

// An array or data-table formula that the export's rectangle cuts in part.
bool CutsBlock(const RowScan& scan, const Box& area, std::size_t nRows)
{
    // Example: with 2 export columns, an array at B1:C2 overlaps column B without lying inside the
    // columns, so the write is refused; one at A5:B9 lies inside and is overwritten or emptied.
    for (const Box& b : scan.blocks)
        if (nRows > 0 && b.Overlaps(area) && !b.Inside(area))
            return true;
    return false;
}

// Text replacing a span of the part: begin -> (end, new text).
using Splices = std::map<std::size_t, std::pair<std::size_t, std::string>>;

// A shared formula is written once, in its first cell; the others only point to it. When
// that cell is overwritten, the others get the formula moved to their own place.
Splices MovedSharedFormulas(const RowScan& scan, const Box& area, std::size_t nRows, const std::string& fName)
{
    Splices splices;
    std::vector<xml::Attr> attrs;
    for (const auto& [si, master] : scan.masters) {
        // With the columns box Write passes, a master anywhere in the export's columns counts,
        // since it is overwritten or emptied.
        if (nRows == 0 || !area.Contains(master.row, master.col))
            continue;
        auto members = scan.members.find(si);
        if (members == scan.members.end())
            continue;
        for (const Formula& m : members->second) {
            // Members in those columns are overwritten or emptied themselves, so they are skipped.
            if (area.Contains(m.row, m.col))
                continue;
            std::string f = "<" + fName;
            // The member's other attributes are kept, while t, si and ref are dropped so it stands
            // as a formula of its own; if the attributes cannot be read, all of them go.
            if (xml::ParseAttrs(m.attrs, attrs))
                for (const xml::Attr& a : attrs)
                    if (a.name != "t" && a.name != "si" && a.name != "ref")
                        f += " " + std::string(a.raw);
            f += ">";
            // The formula is shifted by the member's offset from the master; a master at A1 and a
            // member at C1 move it two columns right.
            xml::AppendEscaped(f, xml::ShiftFormula(master.text, static_cast<long>(m.row) - master.row,
                                                    static_cast<long>(m.col) - master.col));
            f += "</" + fName + ">";
            // Keyed by the begin of the <f>, the splice replaces the whole element when its row is
            // copied.
            splices[m.span.begin] = {m.span.end, std::move(f)};
        }
    }
    return splices;
}

// Styles of columns, for cells that did not exist: the last <col> naming a column wins.
class ColumnStyles {
public:
    ColumnStyles(pugi::xml_node root, const std::string& prefix)
    {
        const std::string colName = prefix + "col";
        // root.child of a missing <cols> is an empty node, so the loop then does nothing.
        for (pugi::xml_node col = root.child((prefix + "cols").c_str()).child(colName.c_str()); col;
             col = col.next_sibling(colName.c_str())) {
            std::uint32_t mn, mx, st;
            if (ParseUnsigned(col.attribute("min").value(), mn) && ParseUnsigned(col.attribute("max").value(), mx) &&
                ParseUnsigned(col.attribute("style").value(), st) && mn >= 1)
                m_styles.push_back({Box{0, mn - 1, 0, mx - 1}, static_cast<long>(st)});
        }
    }

    long Of(std::uint32_t c) const
    {
        // -1 when no range covers c.
        long s = -1;
        for (const auto& [box, st] : m_styles)
            if (c >= box.c1 && c <= box.c2)
                s = st;
        return s;
    }

private:
    std::vector<std::pair<Box, long>> m_styles;
};

// Writes the rows of the part anew: the export's rows rebuilt, every other row copied as it
// stands (with the moved shared formulas spliced in), missing rows of the export added.
class RowWriter {
public:
    RowWriter(const std::string& xml, const Names& names, const std::string& prefix, const SheetPatch& patch,
              const AddString& addString, long cellXfCount, const Splices& splices, const ColumnStyles& colStyles)
        : m_xml(xml),
          m_names(names),
          m_prefix(prefix),
          m_patch(patch),
          m_addString(addString),
          m_cellXfCount(cellXfCount),
          m_splices(splices),
          m_colStyles(colStyles),
          m_nRows(patch.Rows()),
          m_nCols(static_cast<std::uint32_t>(patch.columns))
    {
    }

    // False when the rows are malformed.
    bool Write(const RowScan& scan, std::size_t rowsBegin, std::size_t rowsEnd)
    {
        m_rows.reserve(rowsEnd - rowsBegin + m_nRows * m_nCols * 40);
        // present[r] is the index in scan.rows of the first row numbered r, or -1; a later row
        // with the same number is copied as it stands.
        std::vector<long> present(m_nRows, -1);
        for (std::size_t i = 0; i < scan.rows.size(); ++i)
            if (scan.rows[i].row < m_nRows && present[scan.rows[i].row] < 0)
                present[scan.rows[i].row] = static_cast<long>(i);
        std::size_t pos = rowsBegin;
        std::uint32_t nextNew = 0;
        for (std::size_t i = 0; i < scan.rows.size(); ++i) {
            const Row& row = scan.rows[i];
            // The text between rows, whitespace and non-row elements alike, is copied unchanged.
            m_rows.append(m_xml, pos, row.span.begin - pos);
            pos = row.span.end;
            // New rows go just before the first existing row numbered after them; e.g. with rows 1
            // and 4 present and 5 export rows, rows 2 and 3 are made before row 4, and row 5 at
            // the end.
            for (; nextNew < m_nRows && nextNew < row.row; ++nextNew)
                if (present[nextNew] < 0)
                    NewRow(nextNew);
            if (row.row < m_nRows && present[row.row] == static_cast<long>(i)) {
                if (!WriteExportRow(row))
                    return false;
                if (nextNew == row.row)
                    ++nextNew;
                continue;
            }
            std::string position;
            // A row without r gets its number written, because new rows put before it would
            // otherwise shift it.
            if (!row.hasR)
                AppendNumber(position, row.row + 1ul);
            CopyWithPosition(row.span, row.nameEnd, row.hasR, position);
        }
        // The text after the last row, up to </sheetData>, follows; then come the export rows that
        // no existing row came after.
        m_rows.append(m_xml, pos, rowsEnd - pos);
        for (; nextNew < m_nRows; ++nextNew)
            if (present[nextNew] < 0)
                NewRow(nextNew);
        return true;
    }

    const std::string& Rows() const { return m_rows; }

private:
    // Copies [begin, end) with the replaced formulas in it.
    void Copy(std::size_t begin, std::size_t end)
    {
        // Splices starting in [begin, end) are applied in offset order, and each one resumes
        // copying at the end of the span it replaced.
        for (auto it = m_splices.lower_bound(begin); it != m_splices.end() && it->first < end; ++it) {
            m_rows.append(m_xml, begin, it->first - begin);
            m_rows += it->second.second;
            begin = it->second.first;
        }
        m_rows.append(m_xml, begin, end - begin);
    }

    // Copies an element, giving it an explicit position where it had none.
    void CopyWithPosition(Span span, std::size_t nameEnd, bool hasR, const std::string& position)
    {
        // The r goes right after the name, before the other attributes: <c s="1"> becomes <c
        // r="C2" s="1">.
        if (!hasR) {
            m_rows.append(m_xml, span.begin, nameEnd - span.begin);
            m_rows += " r=\"" + position + "\"";
            span.begin = nameEnd;
        }
        Copy(span.begin, span.end);
    }

    // Answers -1, which leaves s out, for a style outside the workbook's cellXfCount styles.
    long ValidStyle(long s) const { return s >= 0 && s < m_cellXfCount ? s : -1; }

    void WriteCells(std::uint32_t r, const Row* old, long rowStyle)
    {
        for (std::uint32_t c = 0; c < m_nCols; ++c) {
            long style = -1;
            bool existed = false;
            // The first old cell at column c gives its style, which is -1 if it had no s; its
            // content is not kept.
            if (old != nullptr)
                for (const Cell& cell : old->cells)
                    if (cell.col == c && !existed) {
                        existed = true;
                        style = cell.style;
                    }
            // A cell that did not exist takes the row's style, otherwise its column's.
            if (!existed)
                style = rowStyle >= 0 ? rowStyle : m_colStyles.Of(c);
            AppendCell(m_rows, r, c, m_patch.At(r, c), ValidStyle(style), m_addString, m_prefix);
        }
    }

    void NewRow(std::uint32_t r)
    {
        m_rows += "<" + m_names.row + " r=\"";
        AppendNumber(m_rows, r + 1ul);
        m_rows += "\">";
        // A new row has no style of its own.
        WriteCells(r, nullptr, -1);
        m_rows += "</" + m_names.row + ">";
    }

    // The export's row: its attributes (the spans hint would be stale), the new values, then
    // the cells right of the rectangle and anything else the row held.
    bool WriteExportRow(const Row& row)
    {
        m_rows += "<" + m_names.row + " r=\"";
        AppendNumber(m_rows, row.row + 1ul);
        m_rows += '"';
        long rowStyle = -1;
        std::uint32_t st;
        // The row's other attributes are copied as they stood; r is written fresh and spans is
        // dropped.
        if (!xml::ParseAttrs(row.attrs, m_attrs))
            return false;
        if (xml::IsTrue(xml::FindAttr(m_attrs, "customFormat")) && ParseUnsigned(xml::FindAttr(m_attrs, "s"), st))
            rowStyle = st;
        for (const xml::Attr& a : m_attrs)
            if (a.name != "r" && a.name != "spans")
                m_rows += " " + std::string(a.raw);
        m_rows += ">";
        WriteCells(row.row, &row, rowStyle);
        // Old cells in the export's columns are replaced by the written ones; the cells right of
        // them follow with an explicit r, since the written cells change what came before them.
        for (const Cell& cell : row.cells)
            if (cell.col >= m_nCols)
                CopyWithPosition(cell.span, cell.nameEnd, cell.hasR, xml::CellName(row.row, cell.col));
        // Other children follow the cells, so their place relative to the cells can change.
        for (const Span& other : row.others)
            Copy(other.begin, other.end);
        m_rows += "</" + m_names.row + ">";
        return true;
    }

    const std::string& m_xml;
    const Names& m_names;
    const std::string& m_prefix;
    const SheetPatch& m_patch;
    const AddString& m_addString;
    const long m_cellXfCount;
    const Splices& m_splices;
    const ColumnStyles& m_colStyles;
    const std::size_t m_nRows;
    const std::uint32_t m_nCols;
    std::vector<xml::Attr> m_attrs;
    std::string m_rows;
};

// The dimension grows to what the sheet now holds.
void GrowDimension(pugi::xml_node root, const std::string& prefix, const Box& area, std::size_t nRows,
                   const RowScan& scan)
{
    pugi::xml_node dim = root.child((prefix + "dimension").c_str());
    // Without a <dimension>, none is added.
    if (!dim)
        return;
    Box b = area;
    // With no export rows, the A1 area is dropped when cells exist, so only the cells found and
    // the old ref count.
    if (nRows == 0 && scan.anyCell)
        b = scan.bounds;
    else if (scan.anyCell)
        b = {std::min(b.r1, scan.bounds.r1), std::min(b.c1, scan.bounds.c1), std::max(b.r2, scan.bounds.r2),
             std::max(b.c2, scan.bounds.c2)};
    Box old;
    if (xml::ParseRange(dim.attribute("ref").value(), old.r1, old.c1, old.r2, old.c2))
        b = {std::min(b.r1, old.r1), std::min(b.c1, old.c1), std::max(b.r2, old.r2), std::max(b.c2, old.c2)};
    // e.g. an area of A1:B3, cells up to D2 and an old ref of A1:C5 give A1:D5.
    std::string ref = xml::CellName(b.r1, b.c1);
    if (b.r2 != b.r1 || b.c2 != b.c1)
        ref += ":" + xml::CellName(b.r2, b.c2);
    if (!dim.attribute("ref"))
        dim.append_attribute("ref");
    dim.attribute("ref").set_value(ref.c_str());
}

// The part's <sheetData>, made where the order of a worksheet's children puts it when missing.
pugi::xml_node SheetData(pugi::xml_node root, const std::string& prefix)
{
    if (pugi::xml_node sheetData = root.child((prefix + "sheetData").c_str()))
        return sheetData;
    // The listed names are the worksheet's child order, by which the new <sheetData> is placed.
    return xml::InsertInSequence(
        root, prefix, "sheetData",
        {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
         "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
         "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks",
         "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties",
         "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF", "drawingHF",
         "picture", "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"});
}

}  // namespace

bool SheetPart::Load(std::string xml)
{
    m_xml = std::move(xml);
    xml::Scanner sc(m_xml);
    xml::Tag root;
    // The root must have a start tag and be a worksheet: an empty root or any other name is
    // refused.
    if (!sc.Next(root) || root.kind != xml::Tag::Kind::Start)
        return false;
    const auto colon = root.name.find(':');
    m_prefix = colon == std::string_view::npos ? std::string() : std::string(root.name.substr(0, colon + 1));
    if (root.name.substr(m_prefix.size()) != "worksheet")
        return false;

    const std::string sheetData = m_prefix + "sheetData";
    std::string skeleton;
    xml::Tag t;
    while (sc.Next(t)) {
        if (t.kind == xml::Tag::Kind::End)
            break;  // the end of the root: no rows at all
        if (t.name == sheetData) {
            m_hasSheetData = true;
            xml::Tag end;
            if (!sc.SkipElement(t, end))
                return false;
            // An empty <sheetData/> becomes an open-close pair in the skeleton and gives an empty
            // row range at its end.
            if (t.kind == xml::Tag::Kind::Empty) {
                m_rowsBegin = m_rowsEnd = t.end;
                skeleton = m_xml.substr(0, t.begin) + "<" + sheetData + std::string(t.attrs) + "></" + sheetData + ">" +
                           m_xml.substr(t.end);
            } else {
                m_rowsBegin = t.end;
                m_rowsEnd = end.begin;
                // The skeleton is the part without the rows, so pugixml parses only the
                // surrounding elements.
                skeleton = m_xml.substr(0, m_rowsBegin) + m_xml.substr(m_rowsEnd);
            }
            break;
        }
        xml::Tag end;
        if (!sc.SkipElement(t, end))
            return false;
    }
    if (sc.Failed())
        return false;
    // Without a <sheetData>, the whole part is the skeleton and Write makes the element.
    return xml::ParsePart(m_hasSheetData ? skeleton : m_xml, m_skeleton);
}

bool SheetPart::IsProtected() const
{
    pugi::xml_node root = m_skeleton.document_element();
    pugi::xml_node prot = root.child((m_prefix + "sheetProtection").c_str());
    // Read from the skeleton, where <sheetProtection> lies outside the rows; only a true sheet
    // attribute counts.
    return prot && xml::IsTrue(prot.attribute("sheet"));
}

bool SheetPart::Write(const SheetPatch& patch, const AddString& addString, long cellXfCount, std::string& out,
                      std::string& error)
{
    const std::size_t nRows = patch.Rows();
    const std::uint32_t nCols = static_cast<std::uint32_t>(patch.columns);
    // e.g. 3 rows of 2 columns give A1:B3; with no rows or no columns, the ends stay at 0 instead
    // of wrapping below zero.
    const Box area{0, 0, static_cast<std::uint32_t>(nRows == 0 ? 0 : nRows - 1), nCols == 0 ? 0 : nCols - 1};
    // The rectangle and, below it, its columns emptied: what an earlier, longer export left there
    // would read as part of this one.
    const Box columns{0, 0, 0xFFFFFFFFu, area.c2};
    const Names names(m_prefix);
    auto malformed = [&] {
        error.clear();  // the caller names the part
        return false;
    };

    RowScan scan;
    // Malformed rows answer false with an empty error.
    if (!RowScanner(m_xml, m_rowsBegin, m_rowsEnd, names, nRows, nCols).Scan(scan))
        return malformed();
    // Blocks are tested against the export's columns down the whole sheet, because the rows below
    // the rectangle are emptied too.
    if (CutsBlock(scan, columns, nRows)) {
        error = msg::ArrayFormulaCut(patch.sheetName);
        return false;
    }

    pugi::xml_node root = m_skeleton.document_element();
    Splices splices = MovedSharedFormulas(scan, columns, nRows, names.f);
    // Emptied cells and moved formulas never share a span, because MovedSharedFormulas skips the
    // members in the export's columns.
    for (auto& [span, text] : scan.cleared)
        splices[span.begin] = {span.end, std::move(text)};
    const ColumnStyles colStyles(root, m_prefix);
    RowWriter rows(m_xml, names, m_prefix, patch, addString, cellXfCount, splices, colStyles);
    if (!rows.Write(scan, m_rowsBegin, m_rowsEnd))
        return malformed();

    // The part around the rows, with a marker where they go.
    GrowDimension(root, m_prefix, area, nRows, scan);
    // The marker goes into <sheetData> after the dimension has grown, and the element is made
    // first when the part had none.
    SheetData(root, m_prefix).append_child(pugi::node_pcdata).set_value(std::string(kRowsMarker).c_str());
    const std::string skeleton = xml::SavePart(m_skeleton);
    const std::size_t at = skeleton.find(kRowsMarker);
    // The marker must be found exactly once, or the place of the rows would be ambiguous; a second
    // Write on the same load also finds the earlier marker and answers false.
    if (at == std::string::npos || skeleton.find(kRowsMarker, at + 1) != std::string::npos)
        return malformed();
    out.clear();
    out.reserve(skeleton.size() + rows.Rows().size());
    // Everything before the marker, then the rebuilt rows, then everything after it.
    out.append(skeleton, 0, at);
    out += rows.Rows();
    out.append(skeleton, at + kRowsMarker.size());
    return true;
}

}  // namespace workbook::xlsx
