#pragma once
// The character rules the filter and the sort share: how a character folds (case, full-width
// forms), which characters are separators, and decoding a cell's text to code points.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rowtext {

// Full-width ASCII and the ideographic space to their ASCII forms, then capitals (ASCII, Greek,
// Cyrillic) to small letters; every other code point stays.
char32_t Fold(char32_t c);

// The characters that a term and a field may differ by: - / . _ * × and space (after folding).
inline bool IsSeparator(char32_t c)
{
    return c == U'-' || c == U'/' || c == U'.' || c == U'_' || c == U'*' || c == U'×' || c == U' ';
}

// What separates the terms of a query: ASCII white space and the ideographic space.
inline bool IsQuerySpace(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v' || c == U'\u3000';
}

inline bool IsAsciiAlnum(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

// UTF-8 and UTF-16 to code points; a malformed sequence becomes U+FFFD.
std::u32string FromUtf8(std::string_view utf8);
// begin[i] is the code unit where code point i starts; begin has one more entry, the end.
std::u32string FromUtf16(std::u16string_view utf16, std::vector<int>* begin = nullptr);

// GBK (GB18030) bytes to code points, fast for the double-byte characters that price lists
// hold (one table lookup each, the table made once from the code page's converter). A byte that
// is no character becomes '?', as the lists show it.
std::u32string FromGbk(std::string_view gbk);
void AppendFromGbk(std::string_view gbk, std::u32string& out);

}  // namespace rowtext
