#pragma once
// Small UTF-8 / UTF-16 helpers for the workbook writers. Workbook files keep text as UTF-16
// (BIFF8) or UTF-8 (XML); the catalogue's GBK is converted to UTF-8 before it reaches them.

#include <cstddef>
#include <string>
#include <string_view>

namespace workbook {

// Malformed UTF-8 becomes U+FFFD, one per bad byte, so nothing is lost silently and nothing
// reads past the end.
std::u16string Utf8ToUtf16(std::string_view utf8);
// The same into out, reusing its storage.
void Utf8ToUtf16(std::string_view utf8, std::u16string& out);
// Appends code point cp as UTF-8; a value beyond U+10FFFF appends nothing.
void AppendUtf8(std::string& out, unsigned long cp);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Excel keeps at most this many UTF-16 units in one cell.
inline constexpr std::size_t kMaxCellChars = 32767;

// The longest prefix of text holding at most maxUnits UTF-16 units, never splitting a
// surrogate pair.
std::u16string_view CutUtf16(std::u16string_view text, std::size_t maxUnits);

// ASCII-only case folding, as Excel compares sheet names for A-Z; other characters compare as
// they are.
bool SameSheetName(std::u16string_view a, std::u16string_view b);

}  // namespace workbook
