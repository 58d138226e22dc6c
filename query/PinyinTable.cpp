/*
 * Looks up pinyin readings and syllable texts in generated tables, each list being the slice
 * between two consecutive begin offsets.
 */
#include "query/PinyinTable.h"

#include "query/PinyinTableData.h"

namespace pinyin {

std::span<const std::uint16_t> Readings(char32_t c)
{
    const std::size_t page = c / 256;
    if (page >= pinyindata::kPageCount)
        return {};
    // kPageOf gives the block of 256 set numbers for c's page; the set number then bounds c's
    // readings in kSetItems.
    const std::uint16_t set = pinyindata::kPageSets[std::size_t{pinyindata::kPageOf[page]} * 256 + c % 256];
    const std::uint16_t begin = pinyindata::kSetBegin[set];
    return {pinyindata::kSetItems + begin, std::size_t{pinyindata::kSetBegin[set + 1]} - begin};
}

std::string_view Syllable(std::uint16_t id)
{
    if (id >= pinyindata::kSyllableCount)
        return {};
    const std::size_t begin = pinyindata::kSyllableBegin[id];
    return {pinyindata::kSyllableText + begin, std::size_t{pinyindata::kSyllableBegin[id + 1]} - begin};
}

std::size_t SyllableCount()
{
    return pinyindata::kSyllableCount;
}

std::size_t TableBytes()
{
    return pinyindata::kDataBytes;
}

}  // namespace pinyin
