#pragma once
// Text as Jet 4 stores it: UCS-2 little-endian, or the "compressed" form (FF FE, then one byte
// per character whose high byte is zero, a 00 byte toggling to two-byte characters and back).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pricedb {

// Decodes strict UTF-8 into UTF-16 code units (characters beyond U+FFFF become surrogate
// pairs). False, with a reason, for malformed input or a NUL character, which no Jet reader
// hands back intact.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& out, std::string* error);

// Appends the stored bytes of text to out: compressed when that is shorter and possible (a
// character U+xx00 would read as a mode switch, so its presence forbids compression).
// The empty text stores no bytes.
void AppendJetText(std::u16string_view text, std::vector<std::uint8_t>& out);

}  // namespace pricedb
