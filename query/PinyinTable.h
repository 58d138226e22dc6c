#pragma once
// The toneless Mandarin readings of the Chinese characters (plain a-z, ü written v), from the
// Unicode Han database, turned into a table when the program is built.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pinyin {

// The readings of code point c as syllable numbers, the most usual first; empty for a code
// point that has none.
std::span<const std::uint16_t> Readings(char32_t c);

// Syllable numbers follow the alphabetical order of the syllables.
std::string_view Syllable(std::uint16_t id);
std::size_t SyllableCount();

// The size of the table in the program, in bytes.
std::size_t TableBytes();

}  // namespace pinyin
