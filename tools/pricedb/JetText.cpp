#include "tools/pricedb/JetText.h"

#include "platform/Utf8.h"

namespace pricedb {

bool Utf8ToUtf16(std::string_view utf8, std::u16string& out, std::string* error)
{
    auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    out.clear();
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const unicode::Utf8Char c = unicode::DecodeUtf8(utf8, i);
        if (c.length == 0)
            return fail(c.cutOff ? "invalid UTF-8 byte sequence (cut off)" : "invalid UTF-8 byte sequence");
        if (c.cp == 0)
            return fail("text contains a NUL character");
        unicode::AppendUtf16(out, c.cp);
        i += c.length;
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
