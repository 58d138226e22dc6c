#pragma once
// The order in which the lists sort texts: character by character, a Chinese character spelled
// as its first reading and any other character as itself folded (rowtext::Fold), spellings
// compared as strings (a shorter one first, "xi" before "xian"), a text that runs out first
// before a longer one; texts spelled alike by their code points.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/LargeBlocks.h"

// The place of each of count texts in that order (text i given as GBK by gbk(i)): ranks from
// 0, equal texts sharing theirs.
//
// Each character's spelling becomes its number among all spellings the texts use, so that a
// text is a short string of small numbers, packed as many to a 64-bit word as their width
// allows; the texts are then sorted a word at a time (a radix sort, then within each group that
// shares its words so far the next word), never comparing texts character by character.
LargeVector<std::uint32_t> PinyinRanks(std::size_t count, const std::function<std::string_view(std::size_t)>& gbk);
