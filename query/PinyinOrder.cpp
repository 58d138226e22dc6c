/*
 * Ranks GBK texts in pinyin order in two passes and a sort. The first pass collects every distinct
 * character and numbers their spellings (Spellings). The second packs each text into 64-bit words
 * of those numbers (Ranking). SortGroup then sorts text indices one word depth at a time with
 * SortByHead, going deeper only into groups that still tie. Texts whose words match to the end are
 * compared by decoded code points, and Ranks turns the order into dense ranks; gbk(i) is read
 * again during the sort, so it must give the same text each time.
 */
#include "query/PinyinOrder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <unordered_map>

#include "platform/LargeBlocks.h"
#include "platform/Utf8.h"
#include "query/PinyinTable.h"
#include "query/RowFilterText.h"

namespace {

// What character c sorts as.
std::string Spelling(char32_t c)
{
    // A character with readings sorts as the first one the table lists; any other character sorts
    // as its folded self in UTF-8.
    const auto readings = pinyin::Readings(c);
    if (!readings.empty())
        return std::string(pinyin::Syllable(readings[0]));
    std::string utf8;
    unicode::AppendUtf8(utf8, rowtext::Fold(c));
    return utf8;
}

// The number of each character's spelling among the spellings of every character seen, from 1
// in the order of the spellings; 0 stands for the end of a text, before every spelling.
class Spellings {
public:
    // Before Finish, m_vecBmp and m_mapWide only mark a character as seen, and m_vecChars keeps
    // each distinct character once.
    void Add(char32_t c)
    {
        if (c < 0x10000) {
            if (m_vecBmp[c] == 0) {
                m_vecBmp[c] = 1;
                m_vecChars.push_back(c);
            }
        } else if (m_mapWide.emplace(c, 0).second) {
            m_vecChars.push_back(c);
        }
    }

    // Numbers the spellings of the characters added.
    void Finish()
    {
        std::vector<std::pair<std::string, char32_t>> spelled;
        spelled.reserve(m_vecChars.size());
        for (char32_t c : m_vecChars)
            spelled.emplace_back(Spelling(c), c);
        // Sorting the pairs puts equal spellings side by side so they share one number; numbers
        // rise with the spelling from 1, e.g. spellings a, xi, xi, xian get 1, 2, 2, 3.
        std::sort(spelled.begin(), spelled.end());
        for (std::size_t i = 0; i < spelled.size(); ++i) {
            if (i == 0 || spelled[i].first != spelled[i - 1].first)
                ++m_nCount;
            const char32_t c = spelled[i].second;
            if (c < 0x10000)
                m_vecBmp[c] = m_nCount;
            else
                m_mapWide[c] = m_nCount;
        }
    }

    // Only for characters passed to Add, after Finish; a wide character never added makes at()
    // throw.
    std::uint32_t Number(char32_t c) const { return c < 0x10000 ? m_vecBmp[c] : m_mapWide.at(c); }
    std::uint32_t Count() const { return m_nCount; }

private:
    std::vector<std::uint32_t> m_vecBmp = std::vector<std::uint32_t>(0x10000, 0);
    std::unordered_map<char32_t, std::uint32_t> m_mapWide;
    std::vector<char32_t> m_vecChars;
    std::uint32_t m_nCount = 0;
};

struct Item {
    std::uint64_t head;  // the word of the text that the sort looks at now
    std::uint32_t text;
};

// Sorts items by head: a least-significant-byte-first radix sort for many, skipping the bytes
// in which no head differs.
void SortByHead(Item* begin, Item* end, LargeVector<Item>& scratch)
{
    const auto n = static_cast<std::size_t>(end - begin);
    if (n < 512) {
        std::sort(begin, end, [](const Item& a, const Item& b) { return a.head < b.head; });
        return;
    }
    // A byte of differing with no bit set is one where every head matches the first, so a pass
    // over it would move nothing and is skipped.
    std::uint64_t differing = 0;
    for (const Item* it = begin; it != end; ++it)
        differing |= it->head ^ begin->head;
    scratch.resize(std::max(scratch.size(), n));
    Item* from = begin;
    Item* to = scratch.data();
    for (unsigned shift = 0; shift < 64; shift += 8) {
        if (((differing >> shift) & 0xFF) == 0)
            continue;
        // Counting one bucket up turns the prefix sums into start offsets. Items keep their
        // current order within a bucket, so each pass is stable and higher bytes keep the order
        // the lower ones set.
        std::array<std::size_t, 257> start{};
        for (std::size_t i = 0; i < n; ++i)
            ++start[((from[i].head >> shift) & 0xFF) + 1];
        for (std::size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (std::size_t i = 0; i < n; ++i)
            to[start[(from[i].head >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // After an odd number of passes the sorted items sit in scratch, e.g. heads differing only in
    // their top byte.
    if (from != begin)
        std::copy(from, from + n, begin);
}

class Ranking {
public:
    Ranking(std::size_t count, const std::function<std::string_view(std::size_t)>& gbk) : m_gbk(gbk)
    {
        // Every ASCII character counts as seen, so that only texts with other bytes are decoded
        // to find the characters they hold (models are mostly ASCII).
        for (char32_t c = 0; c < 0x80; ++c)
            m_spellings.Add(c);
        std::size_t bytes = 0;
        std::u32string text;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view one = gbk(i);
            bytes += one.size();
            if (IsAscii(one))
                continue;
            text.clear();
            rowtext::AppendFromGbk(one, text);
            for (char32_t c : text)
                m_spellings.Add(c);
        }
        m_spellings.Finish();
        // Wide enough for the largest number, Count: e.g. 300 spellings need 9 bits, 7 fit in a
        // word, and the last slot takes bits 1 to 9, leaving bit 0 unused.
        m_nBits = std::max(1, static_cast<int>(std::bit_width(m_spellings.Count())));
        m_nPerWord = 64 / m_nBits;
        m_lastSlot = ((std::uint64_t{1} << m_nBits) - 1) << (64 - m_nBits * m_nPerWord);
        std::array<std::uint32_t, 0x80> ascii{};
        for (char32_t c = 0; c < 0x80; ++c)
            ascii[c] = m_spellings.Number(c);
        m_vecWords.reserve(bytes / m_nPerWord + count);
        m_vecWordBegin.reserve(count + 1);
        m_vecWordBegin.push_back(0);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view one = gbk(i);
            if (IsAscii(one)) {
                for (std::size_t k = 0; k < one.size(); ++k)
                    Put(k, ascii[static_cast<unsigned char>(one[k])]);
            } else {
                text.clear();
                rowtext::AppendFromGbk(one, text);
                for (std::size_t k = 0; k < text.size(); ++k)
                    Put(k, m_spellings.Number(text[k]));
            }
            // A text without characters adds no words, so Word gives it 0 at every depth.
            m_vecWordBegin.push_back(static_cast<std::uint32_t>(m_vecWords.size()));
        }
    }

    LargeVector<std::uint32_t> Ranks()
    {
        const std::size_t count = m_vecWordBegin.size() - 1;
        LargeVector<Item> items(count);
        for (std::size_t i = 0; i < count; ++i)
            items[i].text = static_cast<std::uint32_t>(i);
        SortGroup(items.data(), items.data() + count, 0);
        // The scratch is only used by SortByHead, so it is released before the ranks are
        // allocated.
        m_scratch = {};
        LargeVector<std::uint32_t> ranks(count, 0);
        std::uint32_t rank = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Texts that Equal joins are adjacent after the sort, so comparing neighbours gives
            // dense ranks, e.g. 0, 0, 1.
            if (i > 0 && !Equal(items[i - 1].text, items[i].text))
                ++rank;
            ranks[items[i].text] = rank;
        }
        return ranks;
    }

private:
    static bool IsAscii(std::string_view gbk)
    {
        return std::all_of(gbk.begin(), gbk.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
    }

    // Spelling number n of the k-th character of the text being packed: the first in the
    // highest bits of the text's first word.
    void Put(std::size_t k, std::uint32_t n)
    {
        const std::size_t slot = k % m_nPerWord;
        if (slot == 0)
            m_vecWords.push_back(0);
        // Slot 0 lands in the highest bits, so comparing words as integers compares earlier
        // characters first; unused low slots stay 0.
        m_vecWords.back() |= std::uint64_t{n} << (64 - m_nBits * (slot + 1));
    }

    std::uint64_t Word(std::uint32_t text, std::size_t depth) const
    {
        const std::size_t at = std::size_t{m_vecWordBegin[text]} + depth;
        // Past a text's last word it reads as 0, the end-of-text number, which sorts before every
        // spelling.
        return at < m_vecWordBegin[text + 1] ? m_vecWords[at] : 0;
    }

    // Items that share their first depth words, sorted from there on.
    void SortGroup(Item* begin, Item* end, std::size_t depth)
    {
        for (Item* it = begin; it != end; ++it)
            it->head = Word(it->text, depth);
        SortByHead(begin, end, m_scratch);
        for (Item* run = begin; run != end;) {
            Item* runEnd = run + 1;
            while (runEnd != end && runEnd->head == run->head)
                ++runEnd;
            if (runEnd - run > 1) {
                // A word whose last place is empty ends its texts: they are spelled alike.
                if ((run->head & m_lastSlot) == 0)
                    SortByCodePoints(run, runEnd);
                else
                    SortGroup(run, runEnd, depth + 1);
            }
            run = runEnd;
        }
    }

    // The pairs sort by decoded text, then by text index; only this run's slice is reordered.
    void SortByCodePoints(Item* begin, Item* end) const
    {
        std::vector<std::pair<std::u32string, std::uint32_t>> texts;
        for (Item* it = begin; it != end; ++it)
            texts.emplace_back(rowtext::FromGbk(m_gbk(it->text)), it->text);
        std::sort(texts.begin(), texts.end());
        for (std::size_t i = 0; i < texts.size(); ++i)
            begin[i].text = texts[i].second;
    }

    // Different characters can share a spelling number, so equal words alone do not make texts
    // equal; the decoded texts are compared too.
    bool Equal(std::uint32_t a, std::uint32_t b) const
    {
        const std::uint64_t* words = m_vecWords.data();
        return std::equal(words + m_vecWordBegin[a], words + m_vecWordBegin[a + 1], words + m_vecWordBegin[b],
                          words + m_vecWordBegin[b + 1]) &&
               rowtext::FromGbk(m_gbk(a)) == rowtext::FromGbk(m_gbk(b));
    }

    // A reference to the caller's callable: a Ranking must not outlive it, which PinyinRanks keeps
    // by building and using one in one expression.
    const std::function<std::string_view(std::size_t)>& m_gbk;
    Spellings m_spellings;
    int m_nBits = 1;
    std::size_t m_nPerWord = 64;
    std::uint64_t m_lastSlot = 0;
    LargeVector<std::uint64_t> m_vecWords;
    std::vector<std::uint32_t> m_vecWordBegin;  // of each text, and the end
    LargeVector<Item> m_scratch;
};

}  // namespace

LargeVector<std::uint32_t> PinyinRanks(std::size_t count, const std::function<std::string_view(std::size_t)>& gbk)
{
    return Ranking(count, gbk).Ranks();
}
