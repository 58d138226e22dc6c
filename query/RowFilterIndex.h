#pragma once
// What the filter and the sort read of a price table, made once per table (PriceTable::
// FilterData) so that a keystroke never decodes a text: every name, model and unit decoded,
// folded and with its separators dropped, as numbers into the table's own alphabet (every
// distinct character it holds), plus masks that rule most texts out of a pinyin term without
// reading them. Names and units repeat over many rows and are kept once each; models are nearly
// all different and are kept per row, so that the index is made without a look-up per model.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/PriceTable.h"
#include "platform/LargeBlocks.h"

// Bits of the letters a-z (0 to 25) and the digits 0-9 (26 to 35), 0 for anything else.
inline std::uint64_t SymbolBit(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return std::uint64_t{1} << (c - U'a');
    if (c >= U'0' && c <= U'9')
        return std::uint64_t{1} << (26 + c - U'0');
    return 0;
}

class RowFilterIndex {
public:
    // table must outlive the index (as it does when the table holds it).
    explicit RowFilterIndex(const PriceTable& table);
    // The index of table, made on first use.
    static const RowFilterIndex& Of(const PriceTable& table);

    // The texts of one row, as numbers of distinct texts.
    struct RowTexts {
        std::uint32_t name, model, unit;
    };
    const RowTexts& Row(std::size_t row) const { return m_vecRows[row]; }

    // Initials of the row's name, model and unit together: a pinyin term whose first letter is
    // not among them matches none of its texts.
    std::uint64_t RowInitials(std::size_t row) const { return m_vecRowInitials[row]; }

    std::size_t TextCount() const { return m_vecTextBegin.size() - 1; }
    // Text t folded, without separators, as characters of the alphabet.
    std::span<const std::uint16_t> Tokens(std::uint32_t t) const
    {
        return {m_vecTokens.data() + m_vecTextBegin[t], m_vecTextBegin[t + 1] - m_vecTextBegin[t]};
    }
    // SymbolBit of every letter or digit a pinyin run could start with in text t (its letters
    // and digits, the first letter of each reading of its Chinese characters), and of every one
    // it could hold at all (a reading's v also counts as u).
    std::uint64_t Initials(std::uint32_t t) const { return m_vecMasks[t].initials; }
    std::uint64_t Letters(std::uint32_t t) const { return m_vecMasks[t].letters; }
    // A 64-bit summary of the characters of text t (TokenBloom of each).
    std::uint64_t Bloom(std::uint32_t t) const { return m_vecMasks[t].bloom; }
    static std::uint64_t TokenBloom(std::uint16_t token) { return std::uint64_t{1} << ((token * 0x9E37u) >> 10 & 63); }

    // The alphabet: the characters (folded) of every text, each once. A table with more
    // distinct characters than numbers puts the rest on kOverflowToken, which matches nothing.
    static constexpr std::uint16_t kOverflowToken = 0xFFFF;
    std::size_t AlphabetSize() const { return m_vecAlphabet.size(); }
    char32_t Character(std::uint16_t token) const { return m_vecAlphabet[token]; }
    // The token of folded character c; kOverflowToken when no text holds it.
    std::uint16_t TokenOf(char32_t c) const;

    // The place of each name (field 0), model (1) or unit (2) among all of its field in pinyin
    // order (then by code point), by text number; made for each field on first use. Equal
    // texts share their place.
    enum Field : std::uint32_t { kName, kModel, kUnit };
    const LargeVector<std::uint32_t>& TextRanks(Field field) const;

    // Bytes the index takes (not counting the ranks).
    std::size_t MemoryBytes() const;

private:
    struct Masks {
        std::uint64_t initials = 0, letters = 0, bloom = 0;
    };
    std::uint32_t AddText(std::string_view gbk, std::uint32_t row, Field field);
    std::uint16_t Intern(char32_t c);
    std::string_view SourceText(std::uint32_t t) const;

    const PriceTable* m_pTable;
    std::vector<RowTexts> m_vecRows;
    std::vector<std::uint64_t> m_vecRowInitials;
    std::vector<std::uint32_t> m_vecTextSource;  // row * 3 + field of the text's first row
    std::u32string m_strScratch;                 // while the index is made
    std::vector<std::uint32_t> m_vecTextBegin{0};
    std::vector<std::uint16_t> m_vecTokens;
    std::vector<Masks> m_vecMasks;
    std::vector<char32_t> m_vecAlphabet;
    std::vector<std::uint16_t> m_vecBmpTokens;                    // token + 1 of each BMP character, 0 for none
    std::unordered_map<char32_t, std::uint16_t> m_mapWideTokens;  // beyond the BMP
    std::vector<Masks> m_vecTokenMasks;                           // of each alphabet character alone

    mutable std::once_flag m_ranked[3];
    mutable LargeVector<std::uint32_t> m_vecRanks[3];
};
