/*
 * Turns text and numbers into the forms an Office Open XML part holds. The two escapers replace
 * XML's markup characters. CellText recodes a cell string through UTF-16, writes characters that
 * cannot be sent as _xHHHH_ codes and cuts the text to kMaxCellChars; its result still needs one
 * of the escapers. The cell-name helpers convert between zero-based row and column numbers and
 * one-based A1 names. The number helpers print doubles with std::to_chars.
 */
#include "export/XmlText.h"

#include "export/Utf.h"

#include <charconv>
#include <cstdio>

namespace workbook::xml {
namespace {

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void AppendCode(std::string& out, char32_t c)
{
    char buf[16];
    // The code is written with at least four upper-case hex digits, so U+001F becomes _x001F_.
    std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(c));
    out += buf;
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c); break;
        }
    }
}

void AppendEscapedAttr(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Tab, line feed and carriage return go as character references because XML normalises
        // them to spaces inside attribute values.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out.push_back(c); break;
        }
    }
}

std::string Escaped(std::string_view text)
{
    std::string out;
    AppendEscaped(out, text);
    return out;
}

std::string EscapedAttr(std::string_view text)
{
    std::string out;
    AppendEscapedAttr(out, text);
    return out;
}

std::string_view CellText(std::string_view utf8, std::string& scratch)
{
    // Only control characters, U+FFFE/U+FFFF (EF BF BE/BF), an underscore (a possible _xHHHH_)
    // or a text long enough to reach the cell limit need the slow path.
    bool plain = utf8.size() <= kMaxCellChars;
    for (std::size_t i = 0; plain && i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Any underscore sends the text to the slow path, which then checks for the full pattern.
        // A carriage return falls under the control test.
        if ((c < 0x20 && c != '\t' && c != '\n') || c == '_' || (c == 0xEF && i + 2 < utf8.size() &&
                                                                 static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
                                                                 static_cast<unsigned char>(utf8[i + 2]) >= 0xBE))
            plain = false;
    }
    if (plain)
        return utf8;
    // The returned view points into scratch, so it is valid only while scratch is left unchanged.
    scratch = CellText(utf8);
    return scratch;
}

std::string CellText(std::string_view utf8)
{
    std::u16string units = Utf8ToUtf16(utf8);
    std::u16string_view cut = CutUtf16(units, kMaxCellChars);
    std::string out;
    out.reserve(utf8.size() + 8);
    std::size_t i = 0;
    while (i < cut.size()) {
        char16_t c = cut[i];
        // Control characters other than tab and line feed, a carriage return (which XML would
        // turn into a line feed) and the two non-characters cannot travel as themselves.
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0xFFFE || c == 0xFFFF) {
            AppendCode(out, c);
            ++i;
            continue;
        }
        // The < 0x80 test stops a wide unit from passing as hex after the cast; U+0141, for
        // example, would otherwise narrow to 'A'.
        auto hexAt = [&](std::size_t k) { return cut[k] < 0x80 && IsHex(static_cast<char>(cut[k])); };
        if (c == '_' && i + 6 < cut.size() && cut[i + 1] == 'x' && hexAt(i + 2) && hexAt(i + 3) && hexAt(i + 4) &&
            hexAt(i + 5) && cut[i + 6] == '_') {
            // Only the underscore is replaced and the rest is copied on later passes, so "_x0041_"
            // becomes "_x005F_x0041_".
            out += "_x005F_";
            ++i;
            continue;
        }
        std::size_t n = (c >= 0xD800 && c <= 0xDBFF && i + 1 < cut.size()) ? 2 : 1;
        out += Utf16ToUtf8(cut.substr(i, n));
        i += n;
    }
    return out;
}

bool NeedsPreserve(std::string_view t)
{
    if (t.empty())
        return false;
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    return ws(t.front()) || ws(t.back()) || t.find_first_of("\t\n") != std::string_view::npos;
}

std::string ColumnName(std::uint32_t col)
{
    std::string s;
    // Bijective base 26: shifting to one-based makes the digits 1..26. So 0 gives "A" and 25 gives
    // "Z". 26 gives "AA" (27: rem 0 'A', then 1: rem 0 'A'), and 701 gives "ZZ".
    ++col;
    while (col > 0) {
        std::uint32_t rem = (col - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + rem));
        col = (col - 1) / 26;
    }
    return s;
}

std::string CellName(std::uint32_t row, std::uint32_t col)
{
    std::string s;
    AppendCellName(s, row, col);
    return s;
}

void AppendCellName(std::string& out, std::uint32_t row, std::uint32_t col)
{
    char buf[24];
    // Letters are written backwards from buf + 8 and the row forwards from the same point, so both
    // meet without a copy. For example, row 0 and column 27 give "AB1".
    char* p = buf + 8;
    char* letters = p;
    ++col;
    while (col > 0) {
        *--letters = static_cast<char>('A' + (col - 1) % 26);
        col = (col - 1) / 26;
    }
    auto res = std::to_chars(p, buf + sizeof buf, static_cast<unsigned long>(row) + 1);
    out.append(letters, res.ptr);
}

bool ParseCellName(std::string_view name, std::uint32_t& row, std::uint32_t& col)
{
    std::size_t i = 0;
    if (i < name.size() && name[i] == '$')
        ++i;
    std::uint32_t c = 0;
    std::size_t letters = 0;
    while (i < name.size() && ((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= 'a' && name[i] <= 'z'))) {
        // Clearing bit 0x20 upper-cases an ASCII letter, so "$b$3" parses like "B3": c is 2 and r
        // is 3, giving row 2 and column 1.
        char ch = static_cast<char>(name[i] & ~0x20);
        c = c * 26 + static_cast<std::uint32_t>(ch - 'A' + 1);
        ++i;
        if (++letters > 3)
            return false;
    }
    if (letters == 0)
        return false;
    if (i < name.size() && name[i] == '$')
        ++i;
    std::uint32_t r = 0;
    std::size_t digits = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
        r = r * 10 + static_cast<std::uint32_t>(name[i] - '0');
        ++i;
        if (++digits > 7)
            return false;
    }
    // The accepted range is rows 1..1048576 and columns up to 16384 ("XFD": 24*676 + 6*26 + 4).
    // Anything after the digits fails through i != name.size().
    if (digits == 0 || i != name.size() || r == 0 || r > 1048576 || c > 16384)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

bool ParseRange(std::string_view ref, std::uint32_t& row1, std::uint32_t& col1, std::uint32_t& row2,
                std::uint32_t& col2)
{
    auto colon = ref.find(':');
    if (colon == std::string_view::npos) {
        if (!ParseCellName(ref, row1, col1))
            return false;
        row2 = row1;
        col2 = col1;
        return true;
    }
    // Only the first colon splits the text. The corners come back as written, not put in order.
    return ParseCellName(ref.substr(0, colon), row1, col1) && ParseCellName(ref.substr(colon + 1), row2, col2);
}

void AppendNumberText(std::string& out, double v)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

std::string NumberText(double v)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

}  // namespace workbook::xml
