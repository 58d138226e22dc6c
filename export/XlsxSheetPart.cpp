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

constexpr std::string_view kRowsMarker = "@@quorvel-rows-0b6f3e1c@@";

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

struct Span {
    std::size_t begin = 0, end = 0;
};

struct Cell {
    std::uint32_t col = 0;
    Span span;
    std::size_t nameEnd = 0;  // where an r attribute can go
    bool hasR = false;
    long style = -1;
};

struct Row {
    std::uint32_t row = 0;  // 0-based
    Span span;
    std::size_t nameEnd = 0;
    std::string_view attrs;
    bool hasR = false;
    std::vector<Cell> cells;    // kept for the rows the export writes
    std::vector<Span> others;   // other children of those rows
};

struct Formula {
    std::uint32_t row = 0, col = 0;
    Span span;                // the <f> element
    std::string_view attrs;   // its attributes
    std::string text;         // the master's formula, unescaped
};

// Everything the export needs to know about the rows, gathered in one pass.
struct RowScan {
    std::vector<Row> rows;
    std::map<std::string, Formula, std::less<>> masters;
    std::map<std::string, std::vector<Formula>, std::less<>> members;
    std::vector<Box> blocks;  // array and data-table formulas
    bool anyCell = false;
    Box bounds;
};

void AppendNumber(std::string& out, unsigned long n)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, res.ptr);
}

}  // namespace

bool SheetPart::Load(std::string xml)
{
    m_xml = std::move(xml);
    xml::Scanner sc(m_xml);
    xml::Tag root;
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
            if (t.kind == xml::Tag::Kind::Empty) {
                m_rowsBegin = m_rowsEnd = t.end;
                skeleton = m_xml.substr(0, t.begin) + "<" + sheetData + std::string(t.attrs) + "></" + sheetData + ">" +
                           m_xml.substr(t.end);
            } else {
                m_rowsBegin = t.end;
                m_rowsEnd = end.begin;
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
    return xml::ParsePart(m_hasSheetData ? skeleton : m_xml, m_skeleton);
}

bool SheetPart::IsProtected() const
{
    pugi::xml_node root = m_skeleton.document_element();
    pugi::xml_node prot = root.child((m_prefix + "sheetProtection").c_str());
    return prot && xml::IsTrue(prot.attribute("sheet"));
}

bool SheetPart::Write(const SheetPatch& patch, const AddString& addString, long cellXfCount, std::string& out,
                      std::string& error)
{
    const std::size_t nRows = patch.Rows();
    const std::uint32_t nCols = static_cast<std::uint32_t>(patch.columns);
    const Box area{0, 0, static_cast<std::uint32_t>(nRows == 0 ? 0 : nRows - 1), nCols == 0 ? 0 : nCols - 1};
    const std::string rowName = m_prefix + "row", cellName = m_prefix + "c", fName = m_prefix + "f";

    // One pass over the rows: positions (rows and cells may leave them implicit), the formulas
    // that span cells, the cells the export overwrites, the bounds.
    RowScan scan;
    xml::Scanner sc(m_xml, m_rowsBegin);
    std::vector<xml::Attr> attrs;
    std::uint32_t nextRow = 0;
    xml::Tag t;
    auto fail = [&] {
        error.clear();  // malformed: the caller names the part
        return false;
    };
    while (sc.Pos() < m_rowsEnd && sc.Next(t) && t.begin < m_rowsEnd) {
        xml::Tag end;
        if (t.kind == xml::Tag::Kind::End)
            return fail();
        if (t.name != rowName) {
            if (!sc.SkipElement(t, end))
                return fail();
            continue;
        }
        Row row;
        row.span.begin = t.begin;
        row.nameEnd = t.begin + 1 + t.name.size();
        row.attrs = t.attrs;
        if (!xml::ParseAttrs(t.attrs, attrs))
            return fail();
        std::uint32_t r1 = 0;
        const std::string_view rAttr = xml::FindAttr(attrs, "r");
        row.hasR = !rAttr.empty();
        if (row.hasR && !(ParseUnsigned(rAttr, r1) && r1 >= 1))
            return fail();
        row.row = row.hasR ? r1 - 1 : nextRow;
        nextRow = row.row + 1;
        const bool target = row.row < nRows;
        std::uint32_t nextCol = 0;
        if (t.kind == xml::Tag::Kind::Empty) {
            row.span.end = t.end;
            scan.rows.push_back(std::move(row));
            continue;
        }
        while (true) {
            xml::Tag c;
            if (!sc.Next(c))
                return fail();
            if (c.kind == xml::Tag::Kind::End) {
                if (c.name != rowName)
                    return fail();
                row.span.end = c.end;
                break;
            }
            if (c.name != cellName) {
                if (!sc.SkipElement(c, end))
                    return fail();
                if (target)
                    row.others.push_back({c.begin, end.end});
                continue;
            }
            Cell cell;
            cell.span.begin = c.begin;
            cell.nameEnd = c.begin + 1 + c.name.size();
            if (!xml::ParseAttrs(c.attrs, attrs))
                return fail();
            std::uint32_t cr = 0, cc = 0;
            const std::string_view cAttr = xml::FindAttr(attrs, "r");
            cell.hasR = !cAttr.empty();
            if (cell.hasR && !(xml::ParseCellName(cAttr, cr, cc) && cr == row.row))
                return fail();
            cell.col = cell.hasR ? cc : nextCol;
            nextCol = cell.col + 1;
            std::uint32_t st;
            if (ParseUnsigned(xml::FindAttr(attrs, "s"), st))
                cell.style = st;
            if (c.kind == xml::Tag::Kind::Empty) {
                cell.span.end = c.end;
            } else {
                // The cell's children: only a formula matters here.
                int depth = 1;
                xml::Tag x, fStart;
                bool inF = false;
                while (depth > 0) {
                    if (!sc.Next(x))
                        return fail();
                    if (x.kind == xml::Tag::Kind::End) {
                        if (depth == 2 && inF && x.name == fName) {
                            Formula f;
                            f.row = row.row;
                            f.col = cell.col;
                            f.span = {fStart.begin, x.end};
                            f.attrs = fStart.attrs;
                            if (!xml::ParseAttrs(fStart.attrs, attrs))
                                return fail();
                            std::string_view type = xml::FindAttr(attrs, "t");
                            if (type == "shared" && !xml::FindAttr(attrs, "ref").empty()) {
                                f.text = xml::Unescape(std::string_view(m_xml).substr(fStart.end, x.begin - fStart.end));
                                scan.masters[std::string(xml::FindAttr(attrs, "si"))] = std::move(f);
                            } else if (type == "shared") {
                                scan.members[std::string(xml::FindAttr(attrs, "si"))].push_back(std::move(f));
                            } else if (type == "array" || type == "dataTable") {
                                Box b;
                                if (xml::ParseRange(xml::FindAttr(attrs, "ref"), b.r1, b.c1, b.r2, b.c2))
                                    scan.blocks.push_back(b);
                            }
                            inF = false;
                        }
                        if (--depth == 0 && x.name != cellName)
                            return fail();
                    } else if (x.kind == xml::Tag::Kind::Start) {
                        if (depth == 1 && x.name == fName) {
                            inF = true;
                            fStart = x;
                        }
                        ++depth;
                    } else if (depth == 1 && x.name == fName) {  // <f .../>: a member of a shared formula
                        if (!xml::ParseAttrs(x.attrs, attrs))
                            return fail();
                        if (xml::FindAttr(attrs, "t") == "shared") {
                            Formula f;
                            f.row = row.row;
                            f.col = cell.col;
                            f.span = {x.begin, x.end};
                            f.attrs = x.attrs;
                            scan.members[std::string(xml::FindAttr(attrs, "si"))].push_back(std::move(f));
                        }
                    }
                }
                cell.span.end = x.end;
            }
            if (!scan.anyCell)
                scan.bounds = {row.row, cell.col, row.row, cell.col};
            scan.anyCell = true;
            scan.bounds = {std::min(scan.bounds.r1, row.row), std::min(scan.bounds.c1, cell.col),
                           std::max(scan.bounds.r2, row.row), std::max(scan.bounds.c2, cell.col)};
            if (target)
                row.cells.push_back(cell);
        }
        scan.rows.push_back(std::move(row));
    }
    if (sc.Failed())
        return fail();

    for (const Box& b : scan.blocks) {
        if (nRows > 0 && b.Overlaps(area) && !b.Inside(area)) {
            error = msg::ArrayFormulaCut(patch.sheetName);
            return false;
        }
    }

    // A shared formula is written once, in its first cell; the others only point to it. When
    // that cell is overwritten, the others get the formula moved to their own place.
    std::map<std::size_t, std::pair<std::size_t, std::string>> splices;  // begin -> (end, new text)
    for (const auto& [si, master] : scan.masters) {
        if (nRows == 0 || !area.Contains(master.row, master.col))
            continue;
        auto members = scan.members.find(si);
        if (members == scan.members.end())
            continue;
        for (const Formula& m : members->second) {
            if (area.Contains(m.row, m.col))
                continue;
            std::string f = "<" + fName;
            if (xml::ParseAttrs(m.attrs, attrs))
                for (const xml::Attr& a : attrs)
                    if (a.name != "t" && a.name != "si" && a.name != "ref")
                        f += " " + std::string(a.raw);
            f += ">";
            xml::AppendEscaped(f, xml::ShiftFormula(master.text, static_cast<long>(m.row) - master.row,
                                                    static_cast<long>(m.col) - master.col));
            f += "</" + fName + ">";
            splices[m.span.begin] = {m.span.end, std::move(f)};
        }
    }

    // Styles of columns, for cells that did not exist.
    std::vector<std::pair<Box, long>> colStyles;
    pugi::xml_node root = m_skeleton.document_element();
    const std::string colName = m_prefix + "col";
    for (pugi::xml_node col = root.child((m_prefix + "cols").c_str()).child(colName.c_str()); col;
         col = col.next_sibling(colName.c_str())) {
        std::uint32_t mn, mx, st;
        if (ParseUnsigned(col.attribute("min").value(), mn) && ParseUnsigned(col.attribute("max").value(), mx) &&
            ParseUnsigned(col.attribute("style").value(), st) && mn >= 1)
            colStyles.push_back({Box{0, mn - 1, 0, mx - 1}, static_cast<long>(st)});
    }
    auto colStyle = [&](std::uint32_t c) {
        long s = -1;
        for (const auto& [box, st] : colStyles)
            if (c >= box.c1 && c <= box.c2)
                s = st;
        return s;
    };
    auto valid = [&](long s) { return s >= 0 && s < cellXfCount ? s : -1; };

    std::string rows;
    rows.reserve(m_rowsEnd - m_rowsBegin + nRows * nCols * 40);
    // Copies [begin, end) with the replaced formulas in it.
    auto copy = [&](std::size_t begin, std::size_t end) {
        for (auto it = splices.lower_bound(begin); it != splices.end() && it->first < end; ++it) {
            rows.append(m_xml, begin, it->first - begin);
            rows += it->second.second;
            begin = it->second.first;
        }
        rows.append(m_xml, begin, end - begin);
    };
    // Copies an element, giving it an explicit position where it had none.
    auto copyWithPosition = [&](Span span, std::size_t nameEnd, bool hasR, const std::string& position) {
        if (!hasR) {
            rows.append(m_xml, span.begin, nameEnd - span.begin);
            rows += " r=\"" + position + "\"";
            span.begin = nameEnd;
        }
        copy(span.begin, span.end);
    };
    auto writeCells = [&](std::uint32_t r, const Row* old, long rowStyle) {
        for (std::uint32_t c = 0; c < nCols; ++c) {
            long style = -1;
            bool existed = false;
            if (old != nullptr)
                for (const Cell& cell : old->cells)
                    if (cell.col == c && !existed) {
                        existed = true;
                        style = cell.style;
                    }
            if (!existed)
                style = rowStyle >= 0 ? rowStyle : colStyle(c);
            AppendCell(rows, r, c, patch.At(r, c), valid(style), addString, m_prefix);
        }
    };
    auto newRow = [&](std::uint32_t r) {
        rows += "<" + rowName + " r=\"";
        AppendNumber(rows, r + 1ul);
        rows += "\">";
        writeCells(r, nullptr, -1);
        rows += "</" + rowName + ">";
    };

    std::vector<long> present(nRows, -1);
    for (std::size_t i = 0; i < scan.rows.size(); ++i)
        if (scan.rows[i].row < nRows && present[scan.rows[i].row] < 0)
            present[scan.rows[i].row] = static_cast<long>(i);
    std::size_t pos = m_rowsBegin;
    std::uint32_t nextNew = 0;
    for (std::size_t i = 0; i < scan.rows.size(); ++i) {
        const Row& row = scan.rows[i];
        rows.append(m_xml, pos, row.span.begin - pos);
        pos = row.span.end;
        for (; nextNew < nRows && nextNew < row.row; ++nextNew)
            if (present[nextNew] < 0)
                newRow(nextNew);
        if (row.row < nRows && present[row.row] == static_cast<long>(i)) {
            // The export's row: its attributes (the spans hint would be stale), the new values,
            // then the cells right of the rectangle and anything else the row held.
            rows += "<" + rowName + " r=\"";
            AppendNumber(rows, row.row + 1ul);
            rows += '"';
            long rowStyle = -1;
            std::uint32_t st;
            if (!xml::ParseAttrs(row.attrs, attrs))
                return fail();
            if (xml::IsTrue(xml::FindAttr(attrs, "customFormat")) && ParseUnsigned(xml::FindAttr(attrs, "s"), st))
                rowStyle = st;
            for (const xml::Attr& a : attrs)
                if (a.name != "r" && a.name != "spans")
                    rows += " " + std::string(a.raw);
            rows += ">";
            writeCells(row.row, &row, rowStyle);
            for (const Cell& cell : row.cells)
                if (cell.col >= nCols)
                    copyWithPosition(cell.span, cell.nameEnd, cell.hasR, xml::CellName(row.row, cell.col));
            for (const Span& other : row.others)
                copy(other.begin, other.end);
            rows += "</" + rowName + ">";
            if (nextNew == row.row)
                ++nextNew;
            continue;
        }
        std::string position;
        if (!row.hasR)
            AppendNumber(position, row.row + 1ul);
        copyWithPosition(row.span, row.nameEnd, row.hasR, position);
    }
    rows.append(m_xml, pos, m_rowsEnd - pos);
    for (; nextNew < nRows; ++nextNew)
        if (present[nextNew] < 0)
            newRow(nextNew);

    // The part around the rows: the dimension grows to what the sheet now holds.
    if (pugi::xml_node dim = root.child((m_prefix + "dimension").c_str())) {
        Box b = area;
        if (nRows == 0 && scan.anyCell)
            b = scan.bounds;
        else if (scan.anyCell)
            b = {std::min(b.r1, scan.bounds.r1), std::min(b.c1, scan.bounds.c1), std::max(b.r2, scan.bounds.r2),
                 std::max(b.c2, scan.bounds.c2)};
        Box old;
        if (xml::ParseRange(dim.attribute("ref").value(), old.r1, old.c1, old.r2, old.c2))
            b = {std::min(b.r1, old.r1), std::min(b.c1, old.c1), std::max(b.r2, old.r2), std::max(b.c2, old.c2)};
        std::string ref = xml::CellName(b.r1, b.c1);
        if (b.r2 != b.r1 || b.c2 != b.c1)
            ref += ":" + xml::CellName(b.r2, b.c2);
        if (!dim.attribute("ref"))
            dim.append_attribute("ref");
        dim.attribute("ref").set_value(ref.c_str());
    }
    pugi::xml_node sheetData = root.child((m_prefix + "sheetData").c_str());
    if (!sheetData)
        sheetData = xml::InsertInSequence(
            root, m_prefix, "sheetData",
            {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
             "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
             "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks",
             "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks",
             "customProperties", "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing",
             "legacyDrawingHF", "drawingHF", "picture", "oleObjects", "controls", "webPublishItems", "tableParts",
             "extLst"});
    sheetData.append_child(pugi::node_pcdata).set_value(std::string(kRowsMarker).c_str());
    const std::string skeleton = xml::SavePart(m_skeleton);
    const std::size_t at = skeleton.find(kRowsMarker);
    if (at == std::string::npos || skeleton.find(kRowsMarker, at + 1) != std::string::npos)
        return fail();
    out.clear();
    out.reserve(skeleton.size() + rows.size());
    out.append(skeleton, 0, at);
    out += rows;
    out.append(skeleton, at + kRowsMarker.size());
    return true;
}

}  // namespace workbook::xlsx
