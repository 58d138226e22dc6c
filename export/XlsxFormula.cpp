/*
 * Rewrites a formula's text left to right so that the relative parts of its A1 references move by
 * a row and column distance. String literals, quoted sheet names, bracketed parts, error literals,
 * numbers, function names and other names are copied unchanged. Each word that ParsePart accepts
 * as a cell, or as both ends of a whole-column or whole-row range, is moved by Shift and written
 * back by PartText. If either end would leave the sheet, the whole reference becomes #REF!.
 */
#include "export/XlsxFormula.h"

#include <cctype>

namespace workbook::xml {
namespace {

constexpr long kMaxRow = 1048576;
constexpr long kMaxCol = 16384;

// Characters that may continue a word. Bytes at or above 0x80 count, so a UTF-8 name stays one
// word.
bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\\' || c == '?' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Bijective base 26. For example, col 28 gives rem 1 ('B') and col 1, then rem 0 ('A'), so the
// result is "AB". A col of 0 or less gives an empty string.
std::string ColumnText(long col)  // 1-based
{
    std::string s;
    while (col > 0) {
        long rem = (col - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + rem));
        col = (col - 1) / 26;
    }
    return s;
}

// One part of a reference: "$A$1", "A1", "$A" or "1" (the last two in whole-column and
// whole-row ranges).
struct Part {
    bool colAbs = false, rowAbs = false;
    long col = 0, row = 0;  // 1-based, 0 when absent
};

// Accepts an optional '$', at most three letters, an optional '$' after letters, then digits, with
// nothing left over. Values accumulate into p, so p must start fresh. "XFE" fails against kMaxCol,
// and "A0" fails on the last line. With no digits, only a column is left, so "C" passes with row
// 0.
bool ParsePart(std::string_view t, Part& p)
{
    std::size_t i = 0;
    if (i < t.size() && t[i] == '$') {
        p.colAbs = true;
        ++i;
    }
    std::size_t start = i;
    while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) {
        p.col = p.col * 26 + (std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 1);
        ++i;
    }
    std::size_t letters = i - start;
    // With no letters, a leading '$' belongs to the row, so "$5" is an absolute row 5.
    if (letters == 0) {
        p.rowAbs = p.colAbs;
        p.colAbs = false;
    }
    if (letters > 3 || p.col > kMaxCol)
        return false;
    if (letters > 0 && i < t.size() && t[i] == '$') {
        p.rowAbs = true;
        ++i;
    }
    start = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        p.row = p.row * 10 + (t[i] - '0');
        if (p.row > kMaxRow)
            return false;
        ++i;
    }
    if (i != t.size())
        return false;
    if (letters == 0 && i == start)
        return false;
    return i == start || p.row >= 1;
}

// Moves only the parts that are present and relative. The result fails when a part ends outside
// the sheet; for example, B2 with dCol 16383 reaches column 16385, which is over kMaxCol.
bool Shift(Part& p, long dRow, long dCol)
{
    if (p.col > 0 && !p.colAbs)
        p.col += dCol;
    if (p.row > 0 && !p.rowAbs)
        p.row += dRow;
    return (p.col == 0 || (p.col >= 1 && p.col <= kMaxCol)) && (p.row == 0 || (p.row >= 1 && p.row <= kMaxRow));
}

// A part with col 0 or row 0 omits it, so whole-column and whole-row ends print as "$C" or "5".
std::string PartText(const Part& p)
{
    std::string s;
    if (p.col > 0)
        s += (p.colAbs ? "$" : "") + ColumnText(p.col);
    if (p.row > 0)
        s += (p.rowAbs ? "$" : "") + std::to_string(p.row);
    return s;
}

}  // namespace

// For example, "=A1+$B$2+SUM(C:C)" with dRow 1 and dCol 1 gives "=B2+$B$2+SUM(D:D)".
std::string ShiftFormula(std::string_view f, long dRow, long dCol)
{
    std::string out;
    out.reserve(f.size() + 8);
    std::size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        // A doubled quote stands for the quote itself. An unterminated literal runs to the end of
        // the formula.
        if (c == '"' || c == '\'') {  // string literal or quoted sheet name, doubled quotes inside
            std::size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == c) {
                    if (j + 1 < f.size() && f[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        // Depth is counted so that nested brackets are copied whole, up to the matching ']'.
        if (c == '[') {  // external book index or structured reference: nothing to move inside
            int depth = 0;
            std::size_t j = i;
            for (; j < f.size(); ++j) {
                if (f[j] == '[')
                    ++depth;
                else if (f[j] == ']' && --depth == 0)
                    break;
            }
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        // Copied as-is, so that "#REF!" is never parsed as a reference.
        if (c == '#') {  // error literal such as #REF! or #N/A
            std::size_t j = i + 1;
            while (j < f.size() && (std::isalnum(static_cast<unsigned char>(f[j])) || f[j] == '/' || f[j] == '!' ||
                                    f[j] == '?' || f[j] == '_'))
                ++j;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (!(IsNameChar(c) || c == '$')) {
            out.push_back(c);
            ++i;
            continue;
        }
        // A word: a reference, a number, a function or sheet name, or a defined name.
        std::size_t j = i;
        while (j < f.size() && (IsNameChar(f[j]) || f[j] == '$'))
            ++j;
        std::string_view word = f.substr(i, j - i);
        // The word stops at '+' or '-', which are not name characters. The signed exponent digits
        // are therefore attached here, so the 3 of 1.5E+3 is never read as a row.
        if (std::isdigit(static_cast<unsigned char>(c)) && j < f.size() && (f[j] == '+' || f[j] == '-') &&
            (word.back() == 'E' || word.back() == 'e')) {
            // 1.5E+3: the exponent belongs to the number
            std::size_t k = j + 1;
            while (k < f.size() && std::isdigit(static_cast<unsigned char>(f[k])))
                ++k;
            out.append(f.substr(i, k - i));
            i = k;
            continue;
        }
        // A word before '(' is a function, one before '!' is a sheet name, and one before '[' is a
        // table. The sheet name is copied, and the reference after "Sheet1!" is still shifted as
        // the next word.
        const bool call = j < f.size() && (f[j] == '(' || f[j] == '!' || f[j] == '[');
        Part a;
        if (call || !ParsePart(word, a)) {
            out.append(word);
            i = j;
            continue;
        }
        // A range of whole columns or rows needs both ends; a bare number or name is not one.
        Part b;
        std::size_t end = j;
        bool range = false;
        if (j < f.size() && f[j] == ':') {
            std::size_t k = j + 1;
            while (k < f.size() && (IsNameChar(f[k]) || f[k] == '$'))
                ++k;
            // Both ends must have the same shape: two cells, two columns or two rows. "A1:C" is
            // rejected, so A1 is then shifted alone and ":C" is copied.
            if (ParsePart(f.substr(j + 1, k - j - 1), b) && (b.col > 0) == (a.col > 0) && (b.row > 0) == (a.row > 0)) {
                range = true;
                end = k;
            }
        }
        const bool cell = a.col > 0 && a.row > 0;
        // A bare number such as 12 parses as a row, but it only moves as one end of a range such
        // as 1:3.
        if (!cell && !range) {
            out.append(word);  // a number, or a name such as TRUE
            i = j;
            continue;
        }
        bool okA = Shift(a, dRow, dCol);
        bool okB = !range || Shift(b, dRow, dCol);
        if (!okA || !okB)
            out += "#REF!";
        else
            out += range ? PartText(a) + ":" + PartText(b) : PartText(a);
        i = end;
    }
    return out;
}

}  // namespace workbook::xml
