#pragma once
// The one UTF-8 / UTF-16 codec of the program, for text outside the catalogue's GBK: workbook
// files (UTF-16 in BIFF8, UTF-8 in XML) and the Jet writer (UCS-2 on disk). GBK goes through
// iconv instead (CodePage.h). Header-only, so that every layer, the reader program and the
// tools can use it without linking anything.

#include <cstddef>
#include <string>
#include <string_view>

namespace unicode {

// One character read from UTF-8.
struct Utf8Char {
    char32_t cp = 0;
    std::size_t length = 0;  // bytes it takes; 0 when the bytes there are not UTF-8
    bool cutOff = false;     // a lead byte whose sequence the text's end cuts short
};

// The character that starts at text[pos] (pos < text.size()). Overlong forms, surrogates,
// values past U+10FFFF and broken sequences are not UTF-8: they come back with length 0.
inline Utf8Char DecodeUtf8(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    Utf8Char c;
    std::size_t length = 0;
    if (lead < 0x80) {
        c.cp = lead;
        length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        c.cp = lead & 0x1F;
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        c.cp = lead & 0x0F;
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        c.cp = lead & 0x07;
        length = 4;
    } else {
        return c;
    }
    if (pos + length > text.size()) {
        c.cutOff = true;
        return c;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto trail = static_cast<unsigned char>(text[pos + k]);
        if ((trail & 0xC0) != 0x80)
            return c;
        c.cp = (c.cp << 6) | (trail & 0x3F);
    }
    if ((length == 3 && c.cp < 0x800) || (length == 4 && (c.cp < 0x10000 || c.cp > 0x10FFFF)) ||
        (c.cp >= 0xD800 && c.cp <= 0xDFFF))
        return c;
    c.length = length;
    return c;
}

// Appends code point cp as UTF-8; a value beyond U+10FFFF appends nothing. The parameter is
// wide so that a number read from a file cannot wrap into a valid character.
inline void AppendUtf8(std::string& out, unsigned long cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x110000) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Appends code point cp (at most U+10FFFF) as UTF-16: a surrogate pair beyond U+FFFF.
inline void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Into out, reusing its storage. What is not UTF-8 becomes U+FFFD, one per bad byte, so that
// nothing is lost silently and nothing reads past the end.
inline void Utf8ToUtf16(std::string_view utf8, std::u16string& out)
{
    out.clear();
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char c = DecodeUtf8(utf8, i);
        if (c.length == 0) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        AppendUtf16(out, c.cp);
        i += c.length;
    }
}

inline std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    Utf8ToUtf16(utf8, out);
    return out;
}

// Unpaired surrogates become U+FFFD.
inline std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace unicode
