#pragma once
// Text in the catalogue is 8-bit GBK, as the maker's files and the original tool hold it.
// We convert with GB18030, GBK's strict superset: every GBK character keeps its bytes, and a
// character that GBK lacks still survives as a four-byte sequence instead of turning into '?'.

#include <cstddef>
#include <string>
#include <string_view>

namespace codepage {

// Conversions. Bytes that are not valid in the source encoding become '?' (never dropped
// silently, never a crash).
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);
std::u16string GbkToUtf16(std::string_view gbk);

// Length in bytes of the character that starts at text[pos]: 1, 2 or 4. A lead byte cut off
// by the end of the text counts as one byte, so walking never runs past the end.
std::size_t CharLength(std::string_view text, std::size_t pos);

// Lower-case folding for the search: ASCII A-Z, the full-width Latin capitals and the Greek
// and Cyrillic capitals of GBK become their small forms; every other byte stays as it is, so
// the length never changes.
std::string FoldLower(std::string_view gbk);
void FoldLowerInPlace(std::string& gbk);
void FoldLowerInPlace(char* gbk, std::size_t size);

// Finds needle in haystack, accepting only matches that start on a character boundary of the
// haystack (never in the trail byte of a double-byte character). Returns npos when none.
std::size_t Find(std::string_view haystack, std::string_view needle);
inline bool Contains(std::string_view haystack, std::string_view needle)
{
    return Find(haystack, needle) != std::string_view::npos;
}

// The longest prefix of text of at most maxBytes bytes that ends on a character boundary.
std::string_view CutToBytes(std::string_view text, std::size_t maxBytes);

}  // namespace codepage
