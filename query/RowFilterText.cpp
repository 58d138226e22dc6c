/*
 * Implements the folding and decoding that the filter and the sort share. The UTF-8 and UTF-16
 * decoders turn each malformed unit into U+FFFD, and the UTF-16 one can record where each code
 * point starts, so matches can be mapped back to code units. GBK decoding takes double-byte
 * characters from a table built once from the code page converter. Bytes below 0x80 pass through,
 * and four-byte characters go to the converter.
 */
#include "query/RowFilterText.h"

#include <array>
#include <memory>

#include "platform/CodePage.h"
#include "platform/Utf8.h"

namespace rowtext {

char32_t Fold(char32_t c)
{
    // Subtracting 0xFEE0 maps U+FF01 to U+FF5E onto 0x21 to 0x7E: U+FF21 becomes 'A', which the
    // next step lowers to 'a'.
    if (c >= 0xFF01 && c <= 0xFF5E)
        c -= 0xFF01 - 0x21;
    else if (c == 0x3000)
        c = U' ';
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    // Nothing below the Greek capitals folds any further.
    if (c < 0x391)
        return c;
    // Greek and Cyrillic capitals move up by 0x20 (U+0391 to U+03B1, U+0410 to U+0430). U+03A2 is
    // unassigned and stays as it is.
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    // Ё lies outside the 0x410 block and moves by 0x50 instead.
    if (c == 0x401)
        return 0x451;
    return c;
}

std::u32string FromUtf8(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const unicode::Utf8Char c = unicode::DecodeUtf8(utf8, pos);
        // A length of 0 means no character starts at pos; skipping one byte keeps the loop moving.
        if (c.length == 0) {
            out.push_back(0xFFFD);
            ++pos;
        } else {
            out.push_back(c.cp);
            pos += c.length;
        }
    }
    return out;
}

std::u32string FromUtf16(std::u16string_view utf16, std::vector<int>* begin)
{
    std::u32string out;
    out.reserve(utf16.size());
    if (begin != nullptr)
        begin->clear();
    for (std::size_t pos = 0; pos < utf16.size();) {
        // There is one entry per code point, not per unit: "a" followed by a surrogate pair gives
        // begin {0, 1, 3}.
        if (begin != nullptr)
            begin->push_back(static_cast<int>(pos));
        const char16_t u = utf16[pos];
        if (u >= 0xD800 && u <= 0xDBFF && pos + 1 < utf16.size() && utf16[pos + 1] >= 0xDC00 &&
            utf16[pos + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[pos + 1]) - 0xDC00));
            pos += 2;
        } else {
            // A surrogate without its partner is one unit long and becomes U+FFFD.
            out.push_back(u >= 0xD800 && u <= 0xDFFF ? char32_t(0xFFFD) : char32_t(u));
            ++pos;
        }
    }
    if (begin != nullptr)
        begin->push_back(static_cast<int>(utf16.size()));
    return out;
}

namespace {

// Every double-byte character of the code page: lead bytes 0x81 to 0xFE, trail bytes 0x40 to
// 0xFE. Asking the converter a character at a time once is cheaper than asking it for every
// text of a price list, and keeps its answers.
class DoubleByteTable {
public:
    DoubleByteTable()
    {
        // The table holds 126 leads by 191 trails, 24066 entries. Index puts lead 0x81 with trail
        // 0x40 at 0 and lead 0xFE with trail 0xFE at the last entry.
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const std::u16string u = codepage::GbkToUtf16(std::string_view(pair, 2));
                // A pair that the converter does not turn into exactly one UTF-16 unit is stored
                // as '?'.
                m_cp[Index(lead, trail)] = u.size() == 1 ? u[0] : u'?';
            }
    }
    char32_t operator()(unsigned lead, unsigned trail) const { return m_cp[Index(lead, trail)]; }

private:
    static std::size_t Index(unsigned lead, unsigned trail) { return (lead - 0x81) * 191 + (trail - 0x40); }
    std::array<char16_t, 126 * 191> m_cp{};
};

const DoubleByteTable& DoubleBytes()
{
    // A function-local static, so the table is built on the first call and the language makes that
    // one-time build thread-safe.
    static const auto table = std::make_unique<DoubleByteTable>();
    return *table;
}

}  // namespace

std::u32string FromGbk(std::string_view gbk)
{
    std::u32string out;
    out.reserve(gbk.size());
    AppendFromGbk(gbk, out);
    return out;
}

void AppendFromGbk(std::string_view gbk, std::u32string& out)
{
    const DoubleByteTable& table = DoubleBytes();
    for (std::size_t pos = 0; pos < gbk.size();) {
        const auto lead = static_cast<unsigned char>(gbk[pos]);
        // Bytes below 0x80 are taken as one character without asking the code page.
        const std::size_t length = lead < 0x80 ? 1 : codepage::CharLength(gbk, pos);
        if (length == 1) {
            out.push_back(lead < 0x80 ? char32_t(lead) : U'?');
        } else if (length == 2) {
            out.push_back(table(lead, static_cast<unsigned char>(gbk[pos + 1])));
        } else {
            // Four-byte characters are rare in a price list: the converter reads them.
            const std::u32string wide = FromUtf16(codepage::GbkToUtf16(gbk.substr(pos, length)));
            out += wide.empty() ? std::u32string(1, U'?') : wide;
        }
        pos += length;
    }
}

}  // namespace rowtext
