#pragma once
// Names and parts of Office Open XML workbooks as the export writes them.

#include "export/SheetPatch.h"
#include "export/TextIndex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::xlsx {

inline constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kStrictMainNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";

inline constexpr std::string_view kWorksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr std::string_view kSharedStringsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

// Adds a text to the shared strings (in the form CellText gives) and answers its index.
using AddString = std::function<std::uint32_t(std::string_view)>;



// The worksheet part of a sheet the export makes.
std::string NewSheetXml(const SheetPatch& patch, const AddString& addString, bool selected);

// The XML of one cell: value, type and style as the export writes them. style < 0 leaves the
// s attribute out; prefix is that of the sheet's elements ("" or "x:").
void AppendCell(std::string& out, std::uint32_t row, std::uint32_t col, SheetCell cell, long style,
                const AddString& addString, std::string_view prefix = {});

// Shared strings of a new workbook.
class StringPool {
public:
    void Reserve(std::size_t n) { m_index.Reserve(n); }
    std::uint32_t Add(std::string_view text);
    std::string Xml(std::size_t references) const;

private:
    TextIndex m_index;
    std::string m_entries;  // the <si> elements, in index order
};

// The parts of a new workbook, in the order they go into the package.
struct Part {
    std::string name;
    std::string data;
};
std::vector<Part> NewWorkbookParts(const SheetPatch& patch);

}  // namespace workbook::xlsx
