#pragma once
// The export's worksheet part of an existing .xlsx. Only the rows the export writes are
// rebuilt; below them the cells of its columns that hold anything are emptied (their style
// stays), and the cells elsewhere whose shared formula loses its first cell get it written out;
// everything else is copied as it stands. The parts around the rows (dimension, columns, protection, …) are
// small and edited as a tree.

#include "export/SheetPatch.h"
#include "export/XlsxParts.h"

#include <pugixml.hpp>

#include <string>

namespace workbook::xlsx {

class SheetPart {
public:
    // False when the part is not a well-formed worksheet.
    bool Load(std::string xml);
    bool IsProtected() const;

    // Cells keep their style where they had one (when it is one of the workbook's cellXfCount
    // styles); new cells take their row's or column's style, as Excel does. Below the rectangle
    // its columns are emptied of values and formulas. Shared formulas that lose their first cell
    // are written out in the cells that keep them; an array or data-table formula cut by the
    // rectangle's columns is refused (false with a text for the user).
    // False with an empty text when the rows are malformed.
    bool Write(const SheetPatch& patch, const AddString& addString, long cellXfCount, std::string& out,
               std::string& error);

private:
    std::string m_xml;
    std::string m_prefix;  // of the worksheet's elements, "" or "x:"
    bool m_hasSheetData = false;
    std::size_t m_rowsBegin = 0, m_rowsEnd = 0;  // the text inside <sheetData>
    pugi::xml_document m_skeleton;              // the part without its rows
};

}  // namespace workbook::xlsx
