#include "query/RowFilterIndex.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <unordered_map>

#include "query/PinyinTable.h"
#include "query/RowFilterText.h"

namespace {

// What one character adds to a text's masks.
std::uint64_t ReadingInitials(std::span<const std::uint16_t> readings)
{
    std::uint64_t bits = 0;
    for (std::uint16_t r : readings) {
        const std::string_view s = pinyin::Syllable(r);
        if (!s.empty())
            bits |= SymbolBit(static_cast<unsigned char>(s[0]));
    }
    return bits;
}

std::uint64_t ReadingLetters(std::span<const std::uint16_t> readings)
{
    std::uint64_t bits = 0;
    for (std::uint16_t r : readings)
        for (char ch : pinyin::Syllable(r)) {
            bits |= SymbolBit(static_cast<unsigned char>(ch));
            if (ch == 'v')
                bits |= SymbolBit(U'u');
        }
    return bits;
}

}  // namespace

RowFilterIndex::RowFilterIndex(const PriceTable& table) : m_vecBmpTokens(0x10000, 0)
{
    std::unordered_map<std::string_view, std::uint32_t> known;
    known.reserve(table.size() * 2);
    m_vecRows.reserve(table.size());
    auto textOf = [&](const std::string& gbk) {
        const auto [it, added] = known.try_emplace(gbk, 0);
        if (added)
            it->second = AddText(gbk);
        return it->second;
    };
    for (const PriceRecord& rec : table.Records())
        m_vecRows.push_back({textOf(rec.strName), textOf(rec.strModel), textOf(rec.strUnit)});
    m_vecTokens.shrink_to_fit();
}

const RowFilterIndex& RowFilterIndex::Of(const PriceTable& table)
{
    return table.FilterData<RowFilterIndex>([&] { return std::make_unique<const RowFilterIndex>(table); });
}

std::uint32_t RowFilterIndex::AddText(const std::string& gbk)
{
    const auto t = static_cast<std::uint32_t>(m_vecTextGbk.size());
    m_vecTextGbk.push_back(gbk);
    Masks masks;
    for (char32_t c : rowtext::FromGbk(gbk)) {
        c = rowtext::Fold(c);
        if (rowtext::IsSeparator(c))
            continue;
        const std::uint16_t token = Intern(c);
        m_vecTokens.push_back(token);
        if (token == kOverflowToken)
            continue;
        const Masks& own = m_vecTokenMasks[token];
        masks.initials |= own.initials;
        masks.letters |= own.letters;
        masks.bloom |= own.bloom;
    }
    m_vecMasks.push_back(masks);
    m_vecTextBegin.push_back(static_cast<std::uint32_t>(m_vecTokens.size()));
    return t;
}

std::uint16_t RowFilterIndex::Intern(char32_t c)
{
    std::uint16_t* slot = nullptr;
    if (c < 0x10000) {
        slot = &m_vecBmpTokens[c];
        if (*slot != 0)
            return static_cast<std::uint16_t>(*slot - 1);
    } else if (auto it = m_mapWideTokens.find(c); it != m_mapWideTokens.end()) {
        return it->second;
    }
    if (m_vecAlphabet.size() >= kOverflowToken - 1)
        return kOverflowToken;
    const auto token = static_cast<std::uint16_t>(m_vecAlphabet.size());
    m_vecAlphabet.push_back(c);
    Masks own;
    own.bloom = TokenBloom(token);
    if (const std::uint64_t bit = SymbolBit(c)) {
        own.initials = own.letters = bit;
    } else {
        const auto readings = pinyin::Readings(c);
        own.initials = ReadingInitials(readings);
        own.letters = ReadingLetters(readings);
    }
    m_vecTokenMasks.push_back(own);
    if (slot != nullptr)
        *slot = static_cast<std::uint16_t>(token + 1);
    else
        m_mapWideTokens.emplace(c, token);
    return token;
}

std::uint16_t RowFilterIndex::TokenOf(char32_t c) const
{
    if (c < 0x10000)
        return m_vecBmpTokens[c] != 0 ? static_cast<std::uint16_t>(m_vecBmpTokens[c] - 1) : kOverflowToken;
    const auto it = m_mapWideTokens.find(c);
    return it != m_mapWideTokens.end() ? it->second : kOverflowToken;
}

std::size_t RowFilterIndex::MemoryBytes() const
{
    return m_vecRows.capacity() * sizeof(RowTexts) + m_vecTextGbk.capacity() * sizeof(std::string_view) +
           m_vecTextBegin.capacity() * sizeof(std::uint32_t) + m_vecTokens.capacity() * sizeof(std::uint16_t) +
           m_vecMasks.capacity() * sizeof(Masks) + m_vecAlphabet.capacity() * sizeof(char32_t) +
           m_vecBmpTokens.capacity() * sizeof(std::uint16_t) + m_vecTokenMasks.capacity() * sizeof(Masks) +
           m_mapWideTokens.size() * 32;
}

namespace {

// The order of the sort: each character spelled as its first reading (a Chinese character) or
// as itself folded, followed by 1 so that a shorter spelling comes first ("xi an" before
// "xian"); texts spelled alike go by their code points.
std::u32string SortSpelling(const std::u32string& text)
{
    std::u32string key;
    key.reserve(text.size() * 3);
    for (char32_t c : text) {
        const auto readings = pinyin::Readings(c);
        if (readings.empty()) {
            key.push_back(rowtext::Fold(c));
        } else {
            for (char ch : pinyin::Syllable(readings[0]))
                key.push_back(static_cast<unsigned char>(ch));
        }
        key.push_back(1);
    }
    return key;
}

}  // namespace

const std::vector<std::uint32_t>& RowFilterIndex::TextRanks() const
{
    std::call_once(m_ranked, [&] {
        const std::size_t count = m_vecTextGbk.size();
        std::vector<std::u32string> text(count), spelling(count);
        for (std::size_t t = 0; t < count; ++t) {
            text[t] = rowtext::FromGbk(m_vecTextGbk[t]);
            spelling[t] = SortSpelling(text[t]);
        }
        std::vector<std::uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (const int c = spelling[a].compare(spelling[b]); c != 0)
                return c < 0;
            if (const int c = text[a].compare(text[b]); c != 0)
                return c < 0;
            return m_vecTextGbk[a] < m_vecTextGbk[b];
        });
        m_vecRanks.assign(count, 0);
        for (std::size_t place = 0; place < count; ++place)
            m_vecRanks[order[place]] = static_cast<std::uint32_t>(place);
    });
    return m_vecRanks;
}
