// The sort order of texts against a plain reading of it: each text spelled as one byte string
// that compares as the texts should, and the texts sorted by those strings.
#include "query/PinyinOrder.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/Utf8.h"
#include "query/PinyinTable.h"
#include "query/RowFilterText.h"

namespace {

// Each character's spelling followed by 1 (so that "xi an" comes before "xian"), then 0 and the
// code points, for texts spelled alike.
std::string SpelledKey(const std::string& gbk)
{
    const std::u32string text = rowtext::FromGbk(gbk);
    std::string key;
    for (char32_t c : text) {
        const auto readings = pinyin::Readings(c);
        if (readings.empty())
            unicode::AppendUtf8(key, rowtext::Fold(c));
        else
            key += pinyin::Syllable(readings[0]);
        key.push_back('\1');
    }
    key.push_back('\0');
    for (char32_t c : text)
        unicode::AppendUtf8(key, c);
    return key;
}

std::vector<std::uint32_t> ExpectedRanks(const std::vector<std::string>& texts)
{
    std::vector<std::pair<std::string, std::size_t>> keyed;
    for (std::size_t i = 0; i < texts.size(); ++i)
        keyed.emplace_back(SpelledKey(texts[i]), i);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::uint32_t> ranks(texts.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && keyed[i].first != keyed[i - 1].first)
            ++rank;
        ranks[keyed[i].second] = rank;
    }
    return ranks;
}

std::vector<std::uint32_t> Ranks(const std::vector<std::string>& texts)
{
    const auto ranks = PinyinRanks(texts.size(), [&](std::size_t i) { return std::string_view(texts[i]); });
    return {ranks.begin(), ranks.end()};
}

}  // namespace

TEST(PinyinOrder, SmallCasesInOrder)
{
    // 西安 (xi an) before 先 (xian), "ab" (a b) before 安 (an); a text before its longer self;
    // letters folded, then by code
    // point (A before a before Ａ); the empty text first.
    const std::vector<std::string> texts = {
        codepage::Utf8ToGbk("先"),
        codepage::Utf8ToGbk("西安"),
        "a",
        "A",
        codepage::Utf8ToGbk("Ａ"),
        "ab",
        "",
        codepage::Utf8ToGbk("安"),
        "a",
        "b",
    };
    EXPECT_EQ(Ranks(texts), (std::vector<std::uint32_t>{8, 7, 2, 1, 3, 4, 0, 5, 2, 6}));
    EXPECT_EQ(Ranks(texts), ExpectedRanks(texts));
    EXPECT_TRUE(Ranks({}).empty());
}

TEST(PinyinOrder, AgreesWithSpelledKeysOnManyTexts)
{
    // Characters that share spellings or prefixes of them, in both cases and widths, with
    // separators, digits, a character of four GB18030 bytes and bytes that are no character;
    // texts long enough to span several packed words, many with long common beginnings.
    const char* pieces[] = {"西", "安", "先", "重", "长", "行", "断路器", "绿", "吕", "a", "A",  "Ａ", "x",       "X",
                            "i",  "an", "-",  " ",  "/",  "×",  "0",      "9",  "Σ",  "σ", "𠀀", "?",  "NXB-16 ", "C1"};
    std::mt19937 rng(11);
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<std::string> texts;
        const std::size_t count = trial == 0 ? 40 : 3000;
        for (std::size_t i = 0; i < count; ++i) {
            std::string utf8 = i % 3 == 0 ? "DZ47-63 C16 1P " : "";
            const std::size_t length = rng() % (trial == 2 ? 30 : 8);
            for (std::size_t k = 0; k < length; ++k)
                utf8 += pieces[rng() % std::size(pieces)];
            std::string gbk = codepage::Utf8ToGbk(utf8);
            if (rng() % 50 == 0)
                gbk += "\xFF";  // no character
            texts.push_back(gbk);
            if (rng() % 10 == 0)
                texts.push_back(gbk);  // the same text again
        }
        EXPECT_EQ(Ranks(texts), ExpectedRanks(texts)) << "trial " << trial;
    }
}
