#pragma once
// Text helpers for the Office Open XML writer: escaping, cell references, numbers.

#include <cstdint>
#include <string>
#include <string_view>

namespace workbook::xml {

// Escapes for element content and for attribute values in double quotes.
void AppendEscaped(std::string& out, std::string_view text);
void AppendEscapedAttr(std::string& out, std::string_view text);
std::string Escaped(std::string_view text);
std::string EscapedAttr(std::string_view text);

// A cell text as spreadsheet XML keeps it (still to be XML-escaped): characters that XML
// cannot carry become _xHHHH_, a literal _xHHHH_ in the text gets its underscore escaped so it
// reads back as written, and the text is cut to the cell limit. Most texts need none of this
// and come back as they are; otherwise the result is built in scratch.
std::string_view CellText(std::string_view utf8, std::string& scratch);
std::string CellText(std::string_view utf8);
// Leading or trailing white space, tabs or line breaks: the text needs xml:space="preserve".
bool NeedsPreserve(std::string_view text);

// "A1" style references; rows and columns counted from 0 here.
std::string CellName(std::uint32_t row, std::uint32_t col);
void AppendCellName(std::string& out, std::uint32_t row, std::uint32_t col);
std::string ColumnName(std::uint32_t col);
bool ParseCellName(std::string_view name, std::uint32_t& row, std::uint32_t& col);
// "A1:F10" or "A1"; false when malformed.
bool ParseRange(std::string_view ref, std::uint32_t& row1, std::uint32_t& col1, std::uint32_t& row2, std::uint32_t& col2);

// The shortest text that reads back as exactly the same double.
std::string NumberText(double v);
void AppendNumberText(std::string& out, double v);

}  // namespace workbook::xml
