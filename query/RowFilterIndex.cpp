/*
 * Builds the per-table index in one pass over the rows. Each name, model and unit is decoded from
 * GBK, folded and stripped of separators, and each character is interned as a number into the
 * table's alphabet. The token numbers go into one flat array, and each text gets an entry in the
 * masks, begin and source arrays. Names and units go through a map so that equal texts get one
 * number, while each model is added once per row. Intern keeps each character's own masks, and
 * AddText ORs them into the text's masks. TextRanks later orders each field's texts by pinyin
 * once, reading their bytes back through SourceText.
 */
#include "query/RowFilterIndex.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <unordered_map>

#include "query/PinyinOrder.h"
#include "query/PinyinTable.h"
#include "query/RowFilterText.h"

namespace {

// What one character adds to a text's masks.
std::uint64_t ReadingInitials(std::span<const std::uint16_t> readings)
{
    // ORs the SymbolBit of the first letter of each reading's syllable; a reading whose syllable
    // is empty adds nothing.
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
            // Every letter of every reading counts, and a v also sets u, so a term typed with u is
            // not ruled out: the syllable lv sets l, v and u.
            bits |= SymbolBit(static_cast<unsigned char>(ch));
            if (ch == 'v')
                bits |= SymbolBit(U'u');
        }
    return bits;
}

}  // namespace

// A zero in m_vecBmpTokens means that BMP character has no token yet, so all 65536 slots start at
// zero.
RowFilterIndex::RowFilterIndex(const PriceTable& table) : m_pTable(&table), m_vecBmpTokens(0x10000, 0)
{
    // Each decoded model character takes at least one byte, so the models' byte total bounds their
    // tokens; names and units come on top and may grow the vector, and shrink_to_fit below gives
    // back what is left over.
    std::size_t modelBytes = 0;
    for (const PriceRecord& rec : table.Records())
        modelBytes += rec.strModel.size();
    m_vecRows.reserve(table.size());
    m_vecRowInitials.reserve(table.size());
    m_vecTextSource.reserve(table.size() + 1024);
    m_vecTextBegin.reserve(table.size() + 1025);
    m_vecMasks.reserve(table.size() + 1024);
    m_vecTokens.reserve(modelBytes + 1024);

    // Most rows share their name and unit with the row before; the others look them up.
    std::unordered_map<std::string_view, std::uint32_t> shared;
    std::string_view lastName, lastUnit;
    std::uint32_t lastNameText = 0, lastUnitText = 0;
    auto sharedText =
        [&](std::string_view gbk, std::uint32_t row, Field field, std::string_view& last, std::uint32_t& lastText) {
        // Row 0 is always looked up: last starts empty, and an empty unit on row 0 would otherwise
        // match it and take lastText 0, the name's text. Name and unit use the same map, so a unit
        // with the same bytes as some name gets that name's text number.
        if (row == 0 || gbk != last) {
            // The map keys view the record strings themselves, so no bytes are copied. AddText
            // runs only for a text not seen before.
            const auto [it, added] = shared.try_emplace(gbk, 0);
            if (added)
                it->second = AddText(gbk, row, field);
            last = gbk;
            lastText = it->second;
        }
        return lastText;
    };
    for (std::uint32_t row = 0; row < table.size(); ++row) {
        const PriceRecord& rec = table[row];
        const std::uint32_t name = sharedText(rec.strName, row, kName, lastName, lastNameText);
        const std::uint32_t model = AddText(rec.strModel, row, kModel);
        const std::uint32_t unit = sharedText(rec.strUnit, row, kUnit, lastUnit, lastUnitText);
        m_vecRows.push_back({name, model, unit});
        // The union of the three texts' initials lets a row be skipped before any of its texts is
        // read.
        m_vecRowInitials.push_back(m_vecMasks[name].initials | m_vecMasks[model].initials | m_vecMasks[unit].initials);
    }
    m_vecTokens.shrink_to_fit();
    // Assigning a fresh string frees the decode buffer, which clear() would keep.
    m_strScratch = std::u32string();
}

const RowFilterIndex& RowFilterIndex::Of(const PriceTable& table)
{
    return table.FilterData<RowFilterIndex>([&] { return std::make_unique<const RowFilterIndex>(table); });
}

std::uint32_t RowFilterIndex::AddText(std::string_view gbk, std::uint32_t row, Field field)
{
    // m_vecTextSource, m_vecMasks and m_vecTextBegin each grow by one per call, so text t is their
    // entry t. m_vecTextBegin starts with a 0, so text t spans tokens [begin[t], begin[t+1]).
    const auto t = static_cast<std::uint32_t>(m_vecTextSource.size());
    // Packs where the bytes live: row 7's model is 7 * 3 + 1 = 22, which SourceText splits back as
    // 22 / 3 = 7 and 22 % 3 = 1.
    m_vecTextSource.push_back(row * 3 + field);
    Masks masks;
    m_strScratch.clear();
    rowtext::AppendFromGbk(gbk, m_strScratch);
    for (char32_t c : m_strScratch) {
        // Folding comes before the separator test so that full-width separators are dropped too:
        // U+FF0D folds to '-'.
        c = rowtext::Fold(c);
        if (rowtext::IsSeparator(c))
            continue;
        const std::uint16_t token = Intern(c);
        m_vecTokens.push_back(token);
        // The overflow token stays in the text so positions still line up, but it adds no masks:
        // m_vecTokenMasks has no entry for it.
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

std::string_view RowFilterIndex::SourceText(std::uint32_t t) const
{
    const PriceRecord& rec = (*m_pTable)[m_vecTextSource[t] / 3];
    switch (m_vecTextSource[t] % 3) {
    case kName: return rec.strName;
    case kModel: return rec.strModel;
    default: return rec.strUnit;
    }
}

std::uint16_t RowFilterIndex::Intern(char32_t c)
{
    std::uint16_t* slot = nullptr;
    if (c < 0x10000) {
        // BMP slots hold token + 1 so that zero can mean absent; characters beyond the BMP go
        // through the map.
        slot = &m_vecBmpTokens[c];
        if (*slot != 0)
            return static_cast<std::uint16_t>(*slot - 1);
    } else if (auto it = m_mapWideTokens.find(c); it != m_mapWideTokens.end()) {
        return it->second;
    }
    // Tokens run from 0 to 0xFFFD, so token + 1 still fits the 16-bit slot. Once that many
    // characters exist, every new character gets kOverflowToken and is not stored.
    if (m_vecAlphabet.size() >= kOverflowToken - 1)
        return kOverflowToken;
    const auto token = static_cast<std::uint16_t>(m_vecAlphabet.size());
    m_vecAlphabet.push_back(c);
    Masks own;
    own.bloom = TokenBloom(token);
    // A folded ASCII letter or digit is its own initial and letter. Any other character takes its
    // pinyin readings, and one with no readings gets no bits.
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
    // Only looks up and never adds, so a query character that no text holds gets kOverflowToken.
    if (c < 0x10000)
        return m_vecBmpTokens[c] != 0 ? static_cast<std::uint16_t>(m_vecBmpTokens[c] - 1) : kOverflowToken;
    const auto it = m_mapWideTokens.find(c);
    return it != m_mapWideTokens.end() ? it->second : kOverflowToken;
}

std::size_t RowFilterIndex::MemoryBytes() const
{
    // Counts capacity, not size. Each hash-map entry is reckoned as 32 bytes.
    return m_vecRows.capacity() * sizeof(RowTexts) + m_vecRowInitials.capacity() * sizeof(std::uint64_t) +
           m_vecTextSource.capacity() * sizeof(std::uint32_t) + m_vecTextBegin.capacity() * sizeof(std::uint32_t) +
           m_vecTokens.capacity() * sizeof(std::uint16_t) + m_vecMasks.capacity() * sizeof(Masks) +
           m_vecAlphabet.capacity() * sizeof(char32_t) + m_vecBmpTokens.capacity() * sizeof(std::uint16_t) +
           m_vecTokenMasks.capacity() * sizeof(Masks) + m_mapWideTokens.size() * 32;
}

const LargeVector<std::uint32_t>& RowFilterIndex::TextRanks(Field field) const
{
    // Each field's ranks are built at most once, on first call, even when threads ask at the same
    // time.
    std::call_once(m_ranked[field], [&] {
        // The texts of this field, each once.
        LargeVector<std::uint32_t> texts;
        // Names and units repeat across rows, so seen keeps each text number once, in order of its
        // first row.
        std::vector<bool> seen(TextCount(), false);
        for (const RowTexts& row : m_vecRows) {
            const std::uint32_t t = field == kName ? row.name : field == kModel ? row.model : row.unit;
            if (!seen[t]) {
                seen[t] = true;
                texts.push_back(t);
            }
        }
        const LargeVector<std::uint32_t> ranks =
            PinyinRanks(texts.size(), [&](std::size_t i) { return SourceText(texts[i]); });
        LargeVector<std::uint32_t>& byText = m_vecRanks[field];
        // Ranks are indexed by text number. Texts of other fields keep rank 0 and are never read
        // through this field.
        byText.assign(TextCount(), 0);
        for (std::size_t i = 0; i < texts.size(); ++i)
            byText[texts[i]] = ranks[i];
    });
    return m_vecRanks[field];
}
