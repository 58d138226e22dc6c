#pragma once
// Text helpers for the workbook writers. Workbook files keep text as UTF-16 (BIFF8) or UTF-8
// (XML); the catalogue's GBK is converted to UTF-8 before it reaches them, and the program's
// one codec (platform/Utf8.h) converts between the two.

#include "platform/Utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace workbook {

using unicode::AppendUtf8;
using unicode::Utf16ToUtf8;
using unicode::Utf8ToUtf16;

// Excel keeps at most this many UTF-16 units in one cell.
inline constexpr std::size_t kMaxCellChars = 32767;

// The longest prefix of text holding at most maxUnits UTF-16 units, never splitting a
// surrogate pair.
std::u16string_view CutUtf16(std::u16string_view text, std::size_t maxUnits);

// ASCII-only case folding, as Excel compares sheet names for A-Z; other characters compare as
// they are.
bool SameSheetName(std::u16string_view a, std::u16string_view b);

}  // namespace workbook
