/*
 * Writes the export's rectangle, from A1, into a worksheet held as a pugixml document. One pass
 * over <sheetData> gives every row and cell an explicit position and collects the cells of the
 * rectangle's rows, the shared and block formulas, and the bounds of the cells. A cut array
 * formula then refuses the write. Shared formulas whose first cell is overwritten are written out
 * in their other cells. Each cell of the rectangle is then emptied or made and given its new
 * value, and <dimension> is widened.
 */
#include "export/XlsxSheetEditor.h"

#include "export/ExportMessages.h"
#include "export/XlsxFormula.h"
#include "export/XmlPart.h"
#include "export/XmlText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

namespace workbook::xlsx {
namespace {

// A rectangle of 0-based rows and columns, both ends included.
struct Box {
    std::uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    bool Contains(std::uint32_t r, std::uint32_t c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
    bool Overlaps(const Box& o) const { return r1 <= o.r2 && o.r1 <= r2 && c1 <= o.c2 && o.c1 <= c2; }
    bool Inside(const Box& o) const { return r1 >= o.r1 && r2 <= o.r2 && c1 >= o.c1 && c2 <= o.c2; }
};

// Accepts only a whole string of decimal digits that fits 32 bits; empty text, a sign or trailing
// characters fail.
bool ParseUnsigned(std::string_view s, std::uint32_t& v)
{
    if (s.empty())
        return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// A cell's 0-based position and its <c> node.
struct CellPos {
    std::uint32_t row, col;
    pugi::xml_node node;
};

}  // namespace

bool SheetIsProtected(const pugi::xml_document& sheet)
{
    pugi::xml_node root = sheet.document_element();
    const std::string p = xml::PrefixOf(root);
    pugi::xml_node prot = root.child((p + "sheetProtection").c_str());
    // The sheet counts as protected only when <sheetProtection> has a true sheet attribute; the
    // element alone is not enough.
    return prot && xml::IsTrue(prot.attribute("sheet"));
}

bool WritePatchIntoSheet(pugi::xml_document& sheet, const SheetPatch& patch, const AddString& addString,
                         long cellXfCount, std::string& error)
{
    const std::size_t nRows = patch.Rows();
    // An empty patch changes nothing, not even the dimension.
    if (nRows == 0 || patch.columns == 0)
        return true;
    pugi::xml_node root = sheet.document_element();
    const std::string p = xml::PrefixOf(root);
    const std::string rowName = p + "row", cellName = p + "c", fName = p + "f", vName = p + "v";
    // The rectangle the export covers; e.g. 3 rows of 2 columns give rows 0..2 and columns 0..1,
    // that is A1:B3.
    const Box area{0, 0, static_cast<std::uint32_t>(nRows - 1), static_cast<std::uint32_t>(patch.columns - 1)};

    pugi::xml_node sheetData = root.child((p + "sheetData").c_str());
    if (!sheetData) {
        // A missing <sheetData> is made and placed by the order of the worksheet's children listed
        // here.
        sheetData = xml::InsertInSequence(root, p, "sheetData", {"sheetPr", "dimension", "sheetViews",
                                                                 "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
                                                                 "sheetProtection", "protectedRanges", "scenarios",
                                                                 "autoFilter", "sortState", "dataConsolidate",
                                                                 "customSheetViews", "mergeCells", "phoneticPr",
                                                                 "conditionalFormatting", "dataValidations",
                                                                 "hyperlinks", "printOptions", "pageMargins",
                                                                 "pageSetup", "headerFooter", "rowBreaks",
                                                                 "colBreaks", "customProperties", "cellWatches",
                                                                 "ignoredErrors", "smartTags", "drawing",
                                                                 "legacyDrawing", "legacyDrawingHF", "drawingHF",
                                                                 "picture", "oleObjects", "controls",
                                                                 "webPublishItems", "tableParts", "extLst"});
    }

    // Walk every row and cell once: positions (rows and cells may leave them implicit), the
    // formulas that span cells, and the bounds for <dimension>.
    std::map<std::uint32_t, pugi::xml_node> rowNodes;  // by 0-based row
    // Existing cells of the rectangle's rows, by 0-based row; the rows below it only count towards
    // the bounds.
    std::map<std::uint32_t, std::vector<CellPos>> targetCells;
    // First cells of shared formulas (those with ref), by si; sharedMembers holds the other cells
    // of each.
    std::map<std::string, CellPos> sharedMasters;
    std::map<std::string, std::vector<CellPos>> sharedMembers;
    std::vector<Box> blocks;  // array and data-table formulas
    bool anyCell = false;
    Box bounds;
    std::uint32_t nextRow = 0;
    for (pugi::xml_node row = sheetData.child(rowName.c_str()); row; row = row.next_sibling(rowName.c_str())) {
        std::uint32_t r1;
        pugi::xml_attribute ra = row.attribute("r");
        // A row without a usable r (missing, not a number, or 0) takes the number after the
        // previous row and gets that r written, so the later steps and the inserted rows can rely
        // on explicit numbers.
        if (!ra || !ParseUnsigned(ra.value(), r1) || r1 == 0) {
            r1 = nextRow + 1;
            if (!ra)
                ra = row.append_attribute("r");
            ra.set_value(r1);
        }
        const std::uint32_t r = r1 - 1;
        nextRow = r1;
        rowNodes.emplace(r, row);
        std::uint32_t nextCol = 0;
        for (pugi::xml_node c = row.child(cellName.c_str()); c; c = c.next_sibling(cellName.c_str())) {
            std::uint32_t cr = r, cc = nextCol;
            pugi::xml_attribute ca = c.attribute("r");
            // A cell whose r is missing, unreadable or names another row is placed after the
            // previous cell of its row and its r rewritten; e.g. after B5, such a cell becomes C5.
            if (!ca || !xml::ParseCellName(ca.value(), cr, cc) || cr != r) {
                cr = r;
                cc = nextCol;
                if (!ca)
                    ca = c.append_attribute("r");
                ca.set_value(xml::CellName(cr, cc).c_str());
            }
            nextCol = cc + 1;
            // The bounds start at the first cell, since the default box would pull them to A1.
            if (!anyCell)
                bounds = {cr, cc, cr, cc};
            anyCell = true;
            bounds = {std::min(bounds.r1, cr), std::min(bounds.c1, cc), std::max(bounds.r2, cr), std::max(bounds.c2, cc)};
            if (r < nRows)
                targetCells[r].push_back({cr, cc, c});
            pugi::xml_node f = c.child(fName.c_str());
            if (!f)
                continue;
            std::string_view t = f.attribute("t").value();
            if (t == "shared") {
                std::string si = f.attribute("si").value();
                if (f.attribute("ref"))
                    sharedMasters[si] = {cr, cc, c};
                else
                    sharedMembers[si].push_back({cr, cc, c});
            } else if (t == "array" || t == "dataTable") {
                Box b;
                if (xml::ParseRange(f.attribute("ref").value(), b.r1, b.c1, b.r2, b.c2))
                    blocks.push_back(b);
            }
        }
    }

    for (const Box& b : blocks) {
        // A block that lies partly inside the rectangle refuses the whole write before any cell
        // value changes; a block wholly inside or wholly outside is left to the steps below.
        if (b.Overlaps(area) && !b.Inside(area)) {
            error = msg::ArrayFormulaCut(patch.sheetName);
            return false;
        }
    }

    // A shared formula is written once, in its first cell; the others only point to it. When
    // that cell is overwritten, the others get the formula moved to their own place.
    for (const auto& [si, master] : sharedMasters) {
        // Only masters inside the rectangle lose their formula; members inside it are overwritten
        // too, so only the members outside are rewritten.
        if (!area.Contains(master.row, master.col))
            continue;
        std::string text = master.node.child(fName.c_str()).text().get();
        for (const CellPos& m : sharedMembers[si]) {
            if (area.Contains(m.row, m.col))
                continue;
            pugi::xml_node f = m.node.child(fName.c_str());
            // Dropping t, si and ref turns the member into an ordinary formula of its own.
            f.remove_attribute("t");
            f.remove_attribute("si");
            f.remove_attribute("ref");
            // The master's text is moved by the member's offset; e.g. a master at A1 and a member
            // at A4 shift it 3 rows down.
            std::string moved = xml::ShiftFormula(text, static_cast<long>(m.row) - static_cast<long>(master.row),
                                                  static_cast<long>(m.col) - static_cast<long>(master.col));
            f.text().set(moved.c_str());
        }
    }

    // Styles of columns, for cells that did not exist.
    std::vector<std::pair<Box, long>> colStyles;
    // Only <col> ranges with readable min, max and style, and min at least 1, are kept, as 0-based
    // column boxes; the row parts of these boxes are not used.
    if (pugi::xml_node cols = root.child((p + "cols").c_str())) {
        for (pugi::xml_node col = cols.child((p + "col").c_str()); col; col = col.next_sibling((p + "col").c_str())) {
            std::uint32_t mn, mx, st;
            if (ParseUnsigned(col.attribute("min").value(), mn) && ParseUnsigned(col.attribute("max").value(), mx) &&
                ParseUnsigned(col.attribute("style").value(), st) && mn >= 1)
                colStyles.push_back({Box{0, mn - 1, 0, mx - 1}, static_cast<long>(st)});
        }
    }
    // A style index is written only when it is one of the workbook's cellXfCount styles; -1 or an
    // index out of range leaves s out.
    auto validStyle = [&](long s) { return s >= 0 && s < cellXfCount; };

    for (std::uint32_t r = 0; r < nRows; ++r) {
        pugi::xml_node row;
        if (auto it = rowNodes.find(r); it != rowNodes.end()) {
            row = it->second;
        } else {
            // A missing row goes before the first row numbered after it, or at the end, which
            // keeps the rows in number order, as rowNodes is.
            auto next = rowNodes.upper_bound(r);
            row = next != rowNodes.end() ? sheetData.insert_child_before(rowName.c_str(), next->second)
                                         : sheetData.append_child(rowName.c_str());
            row.append_attribute("r").set_value(r + 1);
            rowNodes.emplace(r, row);
        }
        // The spans hint would no longer cover the row's cells.
        row.remove_attribute("spans");
        long rowStyle = -1;
        std::uint32_t st;
        // A row passes its s on to new cells only when its customFormat is true.
        if (xml::IsTrue(row.attribute("customFormat")) && ParseUnsigned(row.attribute("s").value(), st))
            rowStyle = st;

        std::vector<CellPos>& cells = targetCells[r];
        // The cells are sorted by column so the search below finds the cell at c, or the one a new
        // cell must precede; the sort is stable so duplicates keep their document order.
        std::stable_sort(cells.begin(), cells.end(), [](const CellPos& a, const CellPos& b) { return a.col < b.col; });
        for (std::uint32_t c = 0; c < patch.columns; ++c) {
            auto it = std::find_if(cells.begin(), cells.end(), [&](const CellPos& x) { return x.col >= c; });
            pugi::xml_node cell;
            long style = -1;
            // An existing cell keeps only r and its s; the s is read before every attribute but r
            // is removed, and put back below when it is valid.
            if (it != cells.end() && it->col == c) {
                cell = it->node;
                if (ParseUnsigned(cell.attribute("s").value(), st))
                    style = st;
                // Old content, type and metadata go; the position and the format stay.
                while (pugi::xml_node child = cell.first_child())
                    cell.remove_child(child);
                std::vector<std::string> drop;
                for (pugi::xml_attribute a : cell.attributes())
                    if (std::string_view(a.name()) != "r")
                        drop.emplace_back(a.name());
                for (const std::string& name : drop)
                    cell.remove_attribute(name.c_str());
            } else {
                cell = it != cells.end() ? row.insert_child_before(cellName.c_str(), it->node)
                                         : row.append_child(cellName.c_str());
                cell.append_attribute("r").set_value(xml::CellName(r, c).c_str());
                // Inserting at it keeps the cells sorted for the following columns' searches.
                cells.insert(it, {r, c, cell});
                style = rowStyle;
                // The row's style comes first, otherwise the last <col> range covering the column.
                if (style < 0)
                    for (const auto& [box, s] : colStyles)
                        if (c >= box.c1 && c <= box.c2)
                            style = s;
            }
            if (validStyle(style))
                cell.append_attribute("s").set_value(style);
            const SheetCell& value = patch.At(r, c);
            pugi::xml_node v;
            if (value.kind == SheetCell::Kind::Text) {
                cell.append_attribute("t").set_value("s");
                v = cell.append_child(vName.c_str());
                // Text goes into the shared strings, and the cell holds its index, with t="s".
                v.text().set(addString(xml::CellText(value.text)));
            } else if (!std::isfinite(value.number)) {
                // NaN and infinities have no number form in a cell, so they are written as the
                // #NUM! error.
                cell.append_attribute("t").set_value("e");
                v = cell.append_child(vName.c_str());
                v.text().set("#NUM!");
            } else {
                v = cell.append_child(vName.c_str());
                v.text().set(xml::NumberText(value.number).c_str());
            }
        }
    }

    if (pugi::xml_node dim = root.child((p + "dimension").c_str())) {
        Box b = area;
        // The new ref joins the rectangle, the cells found before writing and the old ref; e.g. an
        // area of A1:C10 with an old ref of B2:D4 gives A1:D10.
        if (anyCell)
            b = {std::min(b.r1, bounds.r1), std::min(b.c1, bounds.c1), std::max(b.r2, bounds.r2), std::max(b.c2, bounds.c2)};
        Box old;
        if (xml::ParseRange(dim.attribute("ref").value(), old.r1, old.c1, old.r2, old.c2))
            b = {std::min(b.r1, old.r1), std::min(b.c1, old.c1), std::max(b.r2, old.r2), std::max(b.c2, old.c2)};
        std::string ref = xml::CellName(b.r1, b.c1);
        // A single cell gives a single name such as A1 rather than A1:A1.
        if (b.r2 != b.r1 || b.c2 != b.c1)
            ref += ":" + xml::CellName(b.r2, b.c2);
        if (!dim.attribute("ref"))
            dim.append_attribute("ref");
        dim.attribute("ref").set_value(ref.c_str());
    }
    return true;
}

}  // namespace workbook::xlsx
