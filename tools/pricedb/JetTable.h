#pragma once
// A table being written: its columns and its rows, packed into data pages as they are added.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pricedb {

// Column types of Access. Long Integer, Single and Text carry the price tables; Integer,
// Double and Date/Time are there for completeness and for the system catalogue, whose Binary,
// Memo and OLE columns only ever hold NULL here.
enum class JetType : std::uint8_t {
    Integer = 0x03,
    Long = 0x04,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
};

struct JetColumn {
    std::string name;   // UTF-8, 1 to 64 characters
    JetType type = JetType::Text;
    int maxChars = 255; // Text: the field size, 1 to 255 characters (UTF-16 units)
};

// One value of a row. A text is UTF-8 and only borrowed for the AddRow call.
class JetCell {
public:
    enum class Kind : std::uint8_t { Null, Int, Single, Double, Text };

    JetCell() = default;  // NULL

    static JetCell Null() { return JetCell(Kind::Null); }
    static JetCell Int(std::int32_t v) { JetCell c(Kind::Int); c.m_int = v; return c; }
    static JetCell Single(float v) { JetCell c(Kind::Single); c.m_single = v; return c; }
    static JetCell Double(double v) { JetCell c(Kind::Double); c.m_double = v; return c; }
    static JetCell Text(std::string_view utf8) { JetCell c(Kind::Text); c.m_text = utf8; return c; }
    static JetCell Text(const char* utf8) { return Text(std::string_view(utf8)); }
    // A cell only points at its text: a temporary string could be gone before the row is added.
    static JetCell Text(std::string&&) = delete;

    Kind kind() const { return m_kind; }
    std::int32_t intValue() const { return m_int; }
    float singleValue() const { return m_single; }
    double doubleValue() const { return m_double; }
    std::string_view text() const { return m_text; }

private:
    explicit JetCell(Kind kind) : m_kind(kind) {}
    Kind m_kind = Kind::Null;
    std::int32_t m_int = 0;
    float m_single = 0.0f;
    double m_double = 0.0;
    std::string_view m_text;
};

class JetTable {
public:
    // Checks the columns; on failure the reason is in error and the table must not be used.
    JetTable(std::string name, std::vector<JetColumn> columns, bool systemTable = false);

    // Non-empty when the name or the columns are unusable.
    const std::string& definitionError() const { return m_definitionError; }

    // Adds one row, a cell per column in column order (Long and Integer take Int cells,
    // Single takes Single, Double and Date/Time take Double, Text takes Text; any column
    // takes Null). False, with a reason naming the column, when a value does not fit; the
    // table is then unchanged.
    bool AddRow(std::span<const JetCell> cells, std::string* error);

    const std::string& name() const { return m_name; }
    const std::vector<JetColumn>& columns() const { return m_columns; }
    bool isSystemTable() const { return m_system; }
    std::uint32_t rowCount() const { return m_rowCount; }
    std::size_t pageCount() const { return m_pages.size() / kPageBytes; }

    // The table definition page, given its data pages' usage map and free-space map rows.
    std::vector<std::uint8_t> DefinitionPage(std::uint32_t usageMapRow, std::uint32_t freeMapRow) const;

    // Data pages, in order; the owner field is filled in when the file is laid out.
    std::uint8_t* page(std::size_t i) { return m_pages.data() + i * kPageBytes; }
    const std::uint8_t* page(std::size_t i) const { return m_pages.data() + i * kPageBytes; }

private:
    static constexpr std::size_t kPageBytes = 4096;

    struct Layout {
        bool fixed = false;
        std::uint16_t size = 0;       // bytes of a fixed column; maximum bytes of a variable one
        std::uint16_t fixedOffset = 0;
        std::uint16_t varIndex = 0;
    };

    bool CheckDefinition();
    bool EncodeRow(std::span<const JetCell> cells, std::string* error);
    void PlaceRow();
    void StartPage();

    std::string m_name;
    std::vector<JetColumn> m_columns;
    bool m_system;
    std::string m_definitionError;
    std::vector<Layout> m_layout;
    std::uint16_t m_fixedSize = 0;
    std::uint16_t m_varCount = 0;

    std::vector<std::uint8_t> m_pages;  // whole pages, back to back
    std::size_t m_pageRows = 0;         // rows on the last page
    std::size_t m_pageFreeEnd = 0;      // where the last page's next row must end
    std::uint32_t m_rowCount = 0;

    // Scratch space reused by every row.
    std::vector<std::uint8_t> m_row;
    std::vector<std::uint8_t> m_varData;
    std::vector<std::uint16_t> m_varOffsets;
    std::vector<std::pair<std::size_t, std::size_t>> m_varSpans;  // start and length in m_varData
    std::vector<std::uint8_t> m_mask;
    std::u16string m_utf16;
};

}  // namespace pricedb
