/*
 * Validates a table's name and columns once, lays out each column as a fixed slot or a numbered
 * variable value, then encodes rows one at a time into scratch buffers and packs them into
 * 4096-byte data pages held back to back. The constructor runs CheckDefinition, which fills
 * m_layout, m_fixedSize and m_varCount; EncodeRow and DefinitionPage both read that layout. AddRow
 * encodes first, touching only scratch members, and calls PlaceRow and counts the row only when
 * encoding succeeds, so a refused row leaves the pages and the row count as they were.
 * DefinitionPage writes the table definition from the same layout and the row count at the time of
 * the call.
 */
#include "tools/pricedb/JetTable.h"

#include <algorithm>
#include <limits>

#include "tools/pricedb/JetFormat.h"
#include "tools/pricedb/JetText.h"

namespace pricedb {
namespace {

using namespace jet;

// Fixed header of a Jet 4 table definition up to the first column entry.
constexpr std::size_t kTdefHeaderSize = 63;
// Bytes of one column entry in the table definition; the column names follow after all the
// entries.
constexpr std::size_t kTdefColumnSize = 25;
// A value that Access writes into every table and column definition.
constexpr std::uint32_t kTdefMagic = 1625;
// Written only into the entries of Text and Memo columns.
constexpr std::uint16_t kGeneralSortOrder = 0x0409;
// Counted in UTF-16 code units, so a character beyond U+FFFF uses two of them.
constexpr std::size_t kMaxNameChars = 64;
constexpr std::size_t kMaxColumns = 255;

// Types with a slot of known size in each row's fixed area; every other type is stored as a
// variable value after that area.
bool IsFixed(JetType type)
{
    switch (type) {
    case JetType::Integer:
    case JetType::Long:
    case JetType::Single:
    case JetType::Double:
    case JetType::DateTime:
        return true;
    default:
        return false;
    }
}

// These variable columns are numbered after all the other variable columns.
bool IsLongValue(JetType type)
{
    return type == JetType::Memo || type == JetType::Ole;
}

// Called only for types IsFixed accepts, so the default covers Double and Date/Time.
std::uint16_t FixedSize(JetType type)
{
    switch (type) {
    case JetType::Integer: return 2;
    case JetType::Long:
    case JetType::Single: return 4;
    default: return 8;
    }
}

// Names that Access itself would refuse: empty, too long, control characters, a leading
// space or one of . ! ` [ ].
bool CheckName(const std::string& name, const char* what, std::u16string& utf16, std::string* error)
{
    std::string why;
    if (name.empty()) {
        *error = std::string(what) + " name is empty";
        return false;
    }
    // utf16 is left filled for the caller, which sizes the name's part of the definition from it.
    if (!Utf8ToUtf16(name, utf16, &why)) {
        *error = std::string(what) + " name: " + why;
        return false;
    }
    if (utf16.size() > kMaxNameChars) {
        *error = std::string(what) + " name \"" + name + "\" is longer than 64 characters";
        return false;
    }
    // front() cannot hit an empty string here: non-empty UTF-8 that converts yields at least one
    // unit, because a NUL is refused.
    bool bad = utf16.front() == u' ';
    for (char16_t ch : utf16)
        bad = bad || ch < 0x20 || ch == u'.' || ch == u'!' || ch == u'`' || ch == u'[' || ch == u']';
    if (bad) {
        *error = std::string(what) + " name \"" + name + "\" has a character Access does not allow";
        return false;
    }
    return true;
}

// Lowercases only A to Z, so the duplicate check treats "Price" and "PRICE" as one name but
// compares every other letter exactly.
std::string FoldAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Display names that appear only in row error messages.
const char* TypeName(JetType type)
{
    switch (type) {
    case JetType::Integer: return "Integer";
    case JetType::Long: return "Long Integer";
    case JetType::Single: return "Single";
    case JetType::Double: return "Double";
    case JetType::DateTime: return "Date/Time";
    case JetType::Binary: return "Binary";
    case JetType::Text: return "Text";
    case JetType::Ole: return "OLE Object";
    case JetType::Memo: return "Memo";
    }
    return "unknown";
}

}  // namespace

// Errors go to m_definitionError instead of an exception; AddRow refuses every row while it is
// set.
JetTable::JetTable(std::string name, std::vector<JetColumn> columns, bool systemTable)
    : m_name(std::move(name)), m_columns(std::move(columns)), m_system(systemTable)
{
    CheckDefinition();
}

bool JetTable::CheckDefinition()
{
    std::u16string utf16;
    std::string error;
    if (!CheckName(m_name, "table", utf16, &error)) {
        m_definitionError = error;
        return false;
    }
    // An empty column list or one of more than 255 columns is refused before any layout is built.
    if (m_columns.empty() || m_columns.size() > kMaxColumns) {
        m_definitionError = "table " + m_name + " needs 1 to 255 columns";
        return false;
    }
    std::vector<std::string> folded;
    std::size_t tdefSize = kTdefHeaderSize + 2;  // the header and the closing FF FF
    m_layout.resize(m_columns.size());
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const JetColumn& col = m_columns[i];
        if (!CheckName(col.name, "column", utf16, &error)) {
            m_definitionError = "table " + m_name + ": " + error;
            return false;
        }
        std::string key = FoldAscii(col.name);
        if (std::find(folded.begin(), folded.end(), key) != folded.end()) {
            m_definitionError = "table " + m_name + ": column name \"" + col.name + "\" appears twice";
            return false;
        }
        folded.push_back(key);
        // Each column adds its entry, a 2-byte length and its name in UTF-16; a five-letter name
        // adds 25 + 2 + 10 = 37 bytes.
        tdefSize += kTdefColumnSize + 2 + utf16.size() * 2;

        Layout& lay = m_layout[i];
        lay.fixed = IsFixed(col.type);
        // Fixed slots are packed in column order: columns Long, Text, Integer give the Long offset
        // 0, the Integer offset 4, and m_fixedSize 6.
        if (lay.fixed) {
            lay.size = FixedSize(col.type);
            lay.fixedOffset = m_fixedSize;
            m_fixedSize = static_cast<std::uint16_t>(m_fixedSize + lay.size);
        } else if (col.type == JetType::Text) {
            if (col.maxChars < 1 || col.maxChars > 255) {
                m_definitionError = "table " + m_name + ": text column " + col.name + " must hold 1 to 255 characters";
                return false;
            }
            // Field size in bytes, two per UTF-16 unit: 255 characters give 510.
            lay.size = static_cast<std::uint16_t>(col.maxChars * 2);
        } else {
            // Memo and OLE record a size of 0.
            lay.size = col.type == JetType::Binary ? 255 : 0;
        }
    }
    // Variable columns are numbered in column order, long values (Memo, OLE) after the others,
    // as Access lays them out.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            if (!m_layout[i].fixed && IsLongValue(m_columns[i].type) == (pass == 1))
                m_layout[i].varIndex = m_varCount++;
    // Checked only after every column, so a name, duplicate or field-size error is reported first.
    if (tdefSize > kPageBytes) {
        m_definitionError = "table " + m_name + ": the column definitions do not fit on one page";
        return false;
    }
    return true;
}

std::vector<std::uint8_t> JetTable::DefinitionPage(std::uint32_t usageMapRow, std::uint32_t freeMapRow) const
{
    // The page starts zeroed, so every header field not written below, the two index counts
    // included, is 0.
    std::vector<std::uint8_t> page(kPageSize, 0);
    std::uint8_t* p = page.data();
    p[0] = kPageTableDef;
    p[1] = 0x01;
    Put32(p + 12, kTdefMagic);
    // The row count as of this call, so the definition reflects only the rows added before it is
    // built.
    Put32(p + 16, m_rowCount);
    p[24] = 0x01;  // lets Access number an AutoNumber column, were one added later
    p[40] = m_system ? 0x53 : 0x4E;
    const auto count = static_cast<std::uint16_t>(m_columns.size());
    // The column count is written at both 41 and 45, with the variable column count between them.
    Put16(p + 41, count);
    Put16(p + 43, m_varCount);
    Put16(p + 45, count);
    // No indexes: both index counts at 47 and 51 stay 0.
    Put32(p + 55, usageMapRow);
    Put32(p + 59, freeMapRow);

    // Column entries follow the header back to back, 25 bytes each, in column order.
    std::size_t pos = kTdefHeaderSize;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const JetColumn& col = m_columns[i];
        const Layout& lay = m_layout[i];
        std::uint8_t* c = p + pos;
        c[0] = static_cast<std::uint8_t>(col.type);
        Put32(c + 1, kTdefMagic);
        Put16(c + 5, static_cast<std::uint16_t>(i));
        // Fixed columns carry the number the next variable column would get.
        std::uint16_t varIndex = lay.varIndex;
        if (lay.fixed) {
            varIndex = 0;
            for (std::size_t k = 0; k < i; ++k)
                if (!m_layout[k].fixed && !IsLongValue(m_columns[k].type))
                    ++varIndex;
        }
        Put16(c + 7, varIndex);
        Put16(c + 9, static_cast<std::uint16_t>(i));
        if (col.type == JetType::Text || col.type == JetType::Memo)
            Put16(c + 11, kGeneralSortOrder);
        // Bit 0x01 marks a fixed column; 0x02 is set in every entry.
        c[15] = static_cast<std::uint8_t>(0x02 | (lay.fixed ? 0x01 : 0x00));
        if (col.type == JetType::Text || col.type == JetType::Memo)
            c[16] = 0x01;  // values may be stored compressed
        // Variable columns get offset 0; their size field holds the byte maximum set in
        // CheckDefinition.
        Put16(c + 21, lay.fixed ? lay.fixedOffset : 0);
        Put16(c + 23, lay.size);
        pos += kTdefColumnSize;
    }
    std::u16string utf16;
    for (const JetColumn& col : m_columns) {
        // Each name passed CheckName in the constructor; it is stored as its byte length followed
        // by its UTF-16 units, two bytes each.
        Utf8ToUtf16(col.name, utf16, nullptr);
        Put16(p + pos, static_cast<std::uint16_t>(utf16.size() * 2));
        pos += 2;
        for (char16_t ch : utf16) {
            Put16(p + pos, ch);
            pos += 2;
        }
    }
    // End of the (empty) list of long-value column usage maps.
    Put16(p + pos, 0xFFFF);
    pos += 2;
    // Offset 8 holds the length of the definition; offset 2 holds the page size minus that length
    // minus 8, or 0 when that would go below zero.
    Put32(p + 8, static_cast<std::uint32_t>(pos));
    Put16(p + 2, static_cast<std::uint32_t>(kPageSize > pos + 8 ? kPageSize - pos - 8 : 0));
    return page;
}

bool JetTable::AddRow(std::span<const JetCell> cells, std::string* error)
{
    // A table whose definition failed never encodes a row; every call gets the definition error
    // back.
    if (!m_definitionError.empty()) {
        if (error)
            *error = m_definitionError;
        return false;
    }
    if (!EncodeRow(cells, error))
        return false;
    // Placed only after encoding succeeded, so a refused row changes no page and no count.
    PlaceRow();
    ++m_rowCount;
    return true;
}

bool JetTable::EncodeRow(std::span<const JetCell> cells, std::string* error)
{
    auto fail = [&](std::size_t col, const std::string& why) {
        if (error)
            *error = "column " + m_columns[col].name + ": " + why;
        return false;
    };
    // Every column needs a cell, Null included; a count mismatch is refused before any scratch
    // buffer is touched.
    if (cells.size() != m_columns.size()) {
        if (error)
            *error = "expected " + std::to_string(m_columns.size()) + " values, got " + std::to_string(cells.size());
        return false;
    }
    const std::size_t count = m_columns.size();
    // One null-mask bit per column: 9 columns need 2 bytes, and column 8 is bit 0 of byte 1.
    const std::size_t maskSize = (count + 7) / 8;
    // The row begins with a 2-byte column count, then the zeroed fixed area, so a NULL fixed
    // column keeps zeros in its slot.
    m_row.assign(2 + m_fixedSize, 0);
    Put16(m_row.data(), static_cast<std::uint32_t>(count));
    std::vector<std::uint8_t>& mask = m_mask;
    mask.assign(maskSize, 0);
    m_varData.clear();
    // One more offset than there are variable columns; the last one marks where the variable data
    // ends.
    m_varOffsets.assign(m_varCount + 1, 0);
    // Variable values are stored in the order of their numbers; gather each one's bytes first.
    std::vector<std::pair<std::size_t, std::size_t>>& varSpans = m_varSpans;
    varSpans.assign(m_varCount, {0, 0});

    for (std::size_t i = 0; i < count; ++i) {
        const JetCell& cell = cells[i];
        const JetColumn& col = m_columns[i];
        const Layout& lay = m_layout[i];
        // A NULL keeps its mask bit 0 and its variable span empty, so it takes no variable bytes.
        if (cell.kind() == JetCell::Kind::Null)
            continue;
        std::uint8_t* fixed = m_row.data() + 2 + lay.fixedOffset;
        switch (col.type) {
        case JetType::Long:
            if (cell.kind() != JetCell::Kind::Int)
                return fail(i, "a Long Integer column takes a whole number");
            // Negative values are stored as their 32-bit two's complement pattern.
            Put32(fixed, static_cast<std::uint32_t>(cell.intValue()));
            break;
        case JetType::Integer:
            if (cell.kind() != JetCell::Kind::Int)
                return fail(i, "an Integer column takes a whole number");
            // Integer slots hold 16 bits, so a value outside -32768 to 32767 is refused instead of
            // cut: 40000 fails.
            if (cell.intValue() < std::numeric_limits<std::int16_t>::min()
                || cell.intValue() > std::numeric_limits<std::int16_t>::max())
                return fail(i, std::to_string(cell.intValue()) + " is out of the Integer range");
            Put16(fixed, static_cast<std::uint16_t>(cell.intValue()));
            break;
        case JetType::Single:
            if (cell.kind() != JetCell::Kind::Single)
                return fail(i, "a Single column takes a single-precision number");
            PutFloat(fixed, cell.singleValue());
            break;
        case JetType::Double:
        case JetType::DateTime:
            if (cell.kind() != JetCell::Kind::Double)
                return fail(i, std::string("a ") + TypeName(col.type) + " column takes a double-precision number");
            PutDouble(fixed, cell.doubleValue());
            break;
        case JetType::Text: {
            if (cell.kind() != JetCell::Kind::Text)
                return fail(i, "a Text column takes a text");
            std::string why;
            if (!Utf8ToUtf16(cell.text(), m_utf16, &why))
                return fail(i, why);
            // The limit counts UTF-16 units, as maxChars does.
            if (m_utf16.size() > static_cast<std::size_t>(col.maxChars))
                return fail(i, "a text of " + std::to_string(m_utf16.size()) + " characters does not fit (at most "
                                   + std::to_string(col.maxChars) + ")");
            // Bytes go into m_varData in column order; the span records where they lie so they can
            // be copied out in varIndex order below. An empty text appends nothing but still sets
            // its mask bit, which tells it apart from NULL.
            std::size_t start = m_varData.size();
            AppendJetText(m_utf16, m_varData);
            varSpans[lay.varIndex] = {start, m_varData.size() - start};
            break;
        }
        default:
            // Binary, Memo and OLE take only NULL, which skipped this switch above.
            return fail(i, std::string("this writer stores only NULL in a ") + TypeName(col.type) + " column");
        }
        // A set bit means a value is present: column 10 sets bit 2 of byte 1.
        mask[i / 8] = static_cast<std::uint8_t>(mask[i / 8] | (1u << (i % 8)));
    }

    // Without variable columns a row holds neither offsets nor a variable count, only the count,
    // fixed area and mask.
    if (m_varCount > 0) {
        std::size_t pos = m_row.size();
        for (std::size_t v = 0; v < m_varCount; ++v) {
            // Offsets count from the row start: with a 12-byte fixed area the first value starts
            // at 14, and a 5-byte text puts the end offset at 19.
            m_varOffsets[v] = static_cast<std::uint16_t>(pos);
            const auto [start, len] = varSpans[v];
            m_row.insert(m_row.end(), m_varData.begin() + static_cast<std::ptrdiff_t>(start),
                         m_varData.begin() + static_cast<std::ptrdiff_t>(start + len));
            pos += len;
        }
        m_varOffsets[m_varCount] = static_cast<std::uint16_t>(pos);
        // End of the data, the offsets from the last column back to the first, their count.
        for (std::size_t v = m_varCount + 1; v-- > 0;) {
            m_row.push_back(static_cast<std::uint8_t>(m_varOffsets[v]));
            m_row.push_back(static_cast<std::uint8_t>(m_varOffsets[v] >> 8));
        }
        m_row.push_back(static_cast<std::uint8_t>(m_varCount));
        m_row.push_back(static_cast<std::uint8_t>(m_varCount >> 8));
    }
    // The null mask closes the row.
    m_row.insert(m_row.end(), mask.begin(), mask.end());
    // Checked on the finished row, mask included.
    if (m_row.size() > kMaxRowSize) {
        if (error)
            *error = "the row takes " + std::to_string(m_row.size()) + " bytes, more than a page holds ("
                     + std::to_string(kMaxRowSize) + ")";
        return false;
    }
    return true;
}

void JetTable::StartPage()
{
    // Appends a zeroed page to the buffer; the row count and free-space fields stay 0 until
    // PlaceRow writes them.
    m_pages.resize(m_pages.size() + kPageBytes, 0);
    std::uint8_t* p = page(pageCount() - 1);
    p[0] = kPageData;
    p[1] = 0x01;
    m_pageRows = 0;
    // Rows are written from the page end downward.
    m_pageFreeEnd = kPageSize;
}

void JetTable::PlaceRow()
{
    const std::size_t len = m_row.size();
    // Room is needed for the row and one more 2-byte entry in the row offset table, which grows
    // upward from kDataRowTable; the per-page row limit is checked as well.
    auto fits = [&] {
        return m_pageRows < kMaxRowsPerPage && kDataRowTable + 2 * (m_pageRows + 1) + len <= m_pageFreeEnd;
    };
    // The first row always opens a page; a row that does not fit starts a new page, and the
    // earlier page keeps the rows it has.
    if (m_pages.empty() || !fits())
        StartPage();
    std::uint8_t* p = page(pageCount() - 1);
    // The row ends where the previous one began, so later rows lie nearer the page start.
    const std::size_t start = m_pageFreeEnd - len;
    std::copy(m_row.begin(), m_row.end(), p + start);
    Put16(p + kDataRowTable + 2 * m_pageRows, static_cast<std::uint32_t>(start));
    ++m_pageRows;
    m_pageFreeEnd = start;
    Put16(p + kDataRowCount, static_cast<std::uint32_t>(m_pageRows));
    // Free space is the gap between the end of the offset table and the lowest row.
    Put16(p + kDataFreeSpace, static_cast<std::uint32_t>(m_pageFreeEnd - kDataRowTable - 2 * m_pageRows));
}

}  // namespace pricedb
