/*
 * Converts text between UTF-8 or UTF-16 and GB18030 through iconv descriptors kept per thread and
 * per direction, replacing bad input units with '?' instead of failing. CharLength walks GB18030
 * characters (1, 2 or 4 bytes), and FoldLowerInPlace, Find and CutToBytes all step by it so that
 * they never act on or stop inside a trail byte. The ASCII shortcuts skip iconv because such bytes
 * are identical in both encodings.
 */
#include "platform/CodePage.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>

namespace codepage {
namespace {

constexpr const char* kGbk = "GB18030";
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// One iconv descriptor per direction and thread: iconv_t is not safe to share between threads
// and opening one per call would dominate the loader's time on a large catalogue.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts inBytes bytes; an invalid or incomplete input unit of unitSize bytes is replaced
    // by replacement (already in the target encoding) and skipped.
    std::string Run(const char* in, std::size_t inBytes, std::size_t unitSize, std::string_view replacement)
    {
        std::string out;
        // A first guess at the output size; each E2BIG doubles it, and the loop retries from where
        // iconv stopped.
        out.resize(inBytes * 2 + 16);
        // Resets the descriptor's shift state, which an earlier call on this thread may have left
        // behind.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        std::size_t srcLeft = inBytes;
        std::size_t used = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            std::size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            // Computed even on error: iconv has already written the output for the input it
            // consumed.
            used = out.size() - dstLeft;
            // Any result other than -1 means all the input was consumed.
            if (rc != static_cast<std::size_t>(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else {  // EILSEQ or EINVAL: replace one unit and go on
                // EINVAL is an incomplete unit at the end, where fewer than unitSize bytes may be
                // left; min keeps srcLeft from wrapping below zero.
                std::size_t skip = std::min(unitSize, srcLeft);
                src += skip;
                srcLeft -= skip;
                if (out.size() - used < replacement.size())
                    out.resize(out.size() * 2 + replacement.size());
                std::memcpy(out.data() + used, replacement.data(), replacement.size());
                used += replacement.size();
                // Resets state again so the skipped bytes leave nothing pending.
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t m_cd;
};

bool IsAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

Converter& Utf8ToGbkConverter()
{
    thread_local Converter c(kGbk, "UTF-8");
    return c;
}
Converter& GbkToUtf8Converter()
{
    thread_local Converter c("UTF-8", kGbk);
    return c;
}
Converter& Utf16ToGbkConverter()
{
    thread_local Converter c(kGbk, kUtf16);
    return c;
}
Converter& GbkToUtf16Converter()
{
    thread_local Converter c(kUtf16, kGbk);
    return c;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    return Utf8ToGbkConverter().Run(utf8.data(), utf8.size(), 1, "?");
}

std::string GbkToUtf8(std::string_view gbk)
{
    if (IsAscii(gbk))
        return std::string(gbk);
    return GbkToUtf8Converter().Run(gbk.data(), gbk.size(), 1, "?");
}

std::string Utf16ToGbk(std::u16string_view utf16)
{
    // No ASCII shortcut here: every input unit is two bytes, and a bad unit is skipped two bytes
    // at a time.
    return Utf16ToGbkConverter().Run(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2, 2, "?");
}

std::u16string GbkToUtf16(std::string_view gbk)
{
    static constexpr char16_t kQuestion = u'?';
    std::string bytes = GbkToUtf16Converter().Run(
        gbk.data(), gbk.size(), 1, std::string_view(reinterpret_cast<const char*>(&kQuestion), 2));
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::size_t CharLength(std::string_view text, std::size_t pos)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = at(pos);
    // Bytes below 0x81 are single-byte characters; 0xFF is never a lead byte.
    if (lead < 0x81 || lead == 0xFF)
        return 1;
    std::size_t left = text.size() - pos;
    if (left < 2)
        return 1;
    unsigned char second = at(pos + 1);
    // For example, bytes 81 30 81 30 form one four-byte character, while 81 30 followed by 41
    // counts as one byte.
    if (second >= 0x30 && second <= 0x39) {
        // GB18030 four-byte form: lead, digit, lead, digit.
        if (left >= 4 && at(pos + 2) >= 0x81 && at(pos + 2) <= 0xFE && at(pos + 3) >= 0x30 && at(pos + 3) <= 0x39)
            return 4;
        return 1;
    }
    // Trail bytes are 0x40–0x7E and 0x80–0xFE; 0x7F or a byte below 0x40 makes the lead a single
    // byte.
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE))
        return 2;
    return 1;
}

void FoldLowerInPlace(std::string& gbk)
{
    FoldLowerInPlace(gbk.data(), gbk.size());
}

void FoldLowerInPlace(char* gbk, std::size_t size)
{
    const std::string_view text(gbk, size);
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t len = CharLength(text, pos);
        auto* p = reinterpret_cast<unsigned char*>(gbk + pos);
        // Only single-byte characters are lowered here, so a trail byte in 0x41–0x5A (as in B0 41)
        // is never turned into a small letter.
        if (len == 1) {
            if (p[0] >= 'A' && p[0] <= 'Z')
                p[0] = static_cast<unsigned char>(p[0] + 0x20);
        } else if (len == 2) {
            if (p[0] == 0xA3 && p[1] >= 0xC1 && p[1] <= 0xDA)  // full-width Ａ–Ｚ
                p[1] = static_cast<unsigned char>(p[1] + 0x20);
            else if (p[0] == 0xA6 && p[1] >= 0xA1 && p[1] <= 0xB8)  // Greek Α–Ω
                p[1] = static_cast<unsigned char>(p[1] + 0x20);
            else if (p[0] == 0xA7 && p[1] >= 0xA1 && p[1] <= 0xC1)  // Cyrillic А–Я, Ё
                p[1] = static_cast<unsigned char>(p[1] + 0x30);
        }
        pos += len;
    }
}

std::string FoldLower(std::string_view gbk)
{
    std::string out(gbk);
    FoldLowerInPlace(out);
    return out;
}

std::size_t Find(std::string_view haystack, std::string_view needle)
{
    // An empty needle matches at the start.
    if (needle.empty())
        return 0;
    std::size_t boundary = 0;  // always a character boundary at or before the next candidate
    std::size_t from = 0;
    while (true) {
        std::size_t hit = haystack.find(needle, from);
        if (hit == std::string_view::npos)
            return hit;
        // boundary only moves forward, so across all candidates the haystack is walked once.
        while (boundary < hit)
            boundary += CharLength(haystack, boundary);
        if (boundary == hit)
            return hit;
        // For example, with haystack B0 41 and needle 41, the hit at 1 lies inside the character
        // starting at 0; boundary reaches 2, and the search resumes there.
        from = boundary;  // the candidate began inside a character; resume at the next boundary
    }
}

std::string_view CutToBytes(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t len = CharLength(text, pos);
        // For example, "a" followed by B0 A1 with maxBytes 2 stops at pos 1, because the two-byte
        // character would end at 3.
        if (pos + len > maxBytes)
            break;
        pos += len;
    }
    return text.substr(0, pos);
}

}  // namespace codepage
