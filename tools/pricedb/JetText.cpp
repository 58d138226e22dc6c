#include "tools/pricedb/JetText.h"

namespace pricedb {

bool Utf8ToUtf16(std::string_view utf8, std::u16string& out, std::string* error)
{
    out.clear();
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        char32_t cp;
        std::size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            len = 4;
        } else {
            if (error)
                *error = "invalid UTF-8 byte sequence";
            return false;
        }
        if (i + len > n) {
            if (error)
                *error = "invalid UTF-8 byte sequence (cut off)";
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                if (error)
                    *error = "invalid UTF-8 byte sequence";
                return false;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF)) {
            if (error)
                *error = "invalid UTF-8 byte sequence";
            return false;
        }
        if (cp == 0) {
            if (error)
                *error = "text contains a NUL character";
            return false;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return true;
}

namespace {

void AppendPlain(std::u16string_view text, std::vector<std::uint8_t>& out)
{
    for (char16_t ch : text) {
        out.push_back(static_cast<std::uint8_t>(ch));
        out.push_back(static_cast<std::uint8_t>(ch >> 8));
    }
}

// Size of the compressed form, or 0 when the text cannot be compressed.
std::size_t CompressedSize(std::u16string_view text)
{
    std::size_t size = 2;
    bool narrow = true;
    for (char16_t ch : text) {
        if ((ch & 0xFF) == 0)
            return 0;
        bool wantNarrow = (ch >> 8) == 0;
        if (wantNarrow != narrow) {
            ++size;
            narrow = wantNarrow;
        }
        size += narrow ? 1 : 2;
    }
    return size;
}

}  // namespace

void AppendJetText(std::u16string_view text, std::vector<std::uint8_t>& out)
{
    if (text.empty())
        return;
    std::size_t compressed = CompressedSize(text);
    // Readers take a stored value of only "FF FE" as plain UCS-2, so the compressed form needs
    // at least one character byte; being shorter than plain guarantees that.
    if (compressed == 0 || compressed >= text.size() * 2) {
        AppendPlain(text, out);
        return;
    }
    out.push_back(0xFF);
    out.push_back(0xFE);
    bool narrow = true;
    for (char16_t ch : text) {
        bool wantNarrow = (ch >> 8) == 0;
        if (wantNarrow != narrow) {
            out.push_back(0x00);
            narrow = wantNarrow;
        }
        out.push_back(static_cast<std::uint8_t>(ch));
        if (!narrow)
            out.push_back(static_cast<std::uint8_t>(ch >> 8));
    }
}

}  // namespace pricedb
