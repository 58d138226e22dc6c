/*
 * Cuts UTF-16 text to a unit limit without splitting a surrogate pair, and compares sheet names
 * with case folded for ASCII letters only.
 */
#include "export/Utf.h"

namespace workbook {

std::u16string_view CutUtf16(std::u16string_view text, std::size_t maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    std::size_t n = maxUnits;
    // Example: with maxUnits 3 and a high surrogate at index 2, n becomes 2, so the high half is
    // dropped rather than kept without its low half.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;  // keep the pair whole
    return text.substr(0, n);
}

bool SameSheetName(std::u16string_view a, std::u16string_view b)
{
    // Folding A–Z never changes a length, so texts of different lengths can never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        // Subtracting 32 maps a–z onto A–Z. Any other unit, including non-ASCII letters, must
        // match exactly.
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace workbook
