#pragma once
// The arrays that tools/pinyin-gen/make_pinyin_table.py generates at build time from the
// Unicode Han database; read them through PinyinTable.h.

#include <cstddef>
#include <cstdint>

namespace pinyindata {

extern const std::size_t kSyllableCount;
extern const std::size_t kPageCount;
extern const std::size_t kDataBytes;
// The syllables back to back; syllable i is [kSyllableBegin[i], kSyllableBegin[i + 1]).
extern const char kSyllableText[];
extern const std::uint16_t kSyllableBegin[];
// Reading list s is kSetItems[kSetBegin[s]] to kSetItems[kSetBegin[s + 1] - 1].
extern const std::uint16_t kSetBegin[];
extern const std::uint16_t kSetItems[];
// The list of code point c is kPageSets[kPageOf[c / 256] * 256 + c % 256].
extern const std::uint16_t kPageOf[];
extern const std::uint16_t kPageSets[];

}  // namespace pinyindata
