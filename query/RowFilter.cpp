#include "query/RowFilter.h"

#include <algorithm>
#include <array>

#include "query/PinyinTable.h"
#include "query/RowFilterIndex.h"
#include "query/RowFilterText.h"

namespace {

// A pinyin term is matched by a bit-parallel automaton: bit e of a state says that the first e
// letters of the term are spelled by the characters up to here. 64 bits hold terms of up to 63
// letters; a longer one is matched as a plain substring only.
using Mask = std::uint64_t;
constexpr std::size_t kMaxPinyinTerm = 63;

bool MatchedAsPinyin(const RowFilter::Term& term)
{
    return term.pinyin && term.stripped.size() <= kMaxPinyinTerm;
}

// Over one character the state moves to the OR of (state << shift) & ends over its steps.
struct Step {
    std::uint8_t shift;
    Mask ends;
};

// A pinyin term's letters and digits, and where each occurs in it.
struct PinyinTerm {
    explicit PinyinTerm(const std::u32string& symbols) : size(symbols.size())
    {
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            at[Slot(symbols[i])] |= Mask{1} << i;
            all |= SymbolBit(symbols[i]);
        }
        first = SymbolBit(symbols[0]);
    }
    static std::size_t Slot(char32_t c) { return c >= U'a' ? c - U'a' : 26 + c - U'0'; }
    // Places of the term a letter of a reading can stand for: a reading's v also takes u.
    Mask ReadingLetterAt(char ch) const
    {
        if (ch < 'a' || ch > 'z')
            return 0;
        return at[Slot(static_cast<unsigned char>(ch))] | (ch == 'v' ? at[Slot(U'u')] : 0);
    }

    std::size_t size;
    std::array<Mask, 36> at{};
    std::uint64_t all = 0;    // SymbolBit of every symbol
    std::uint64_t first = 0;  // SymbolBit of the first one
};

// The steps of term over folded character c (not a separator): a letter or digit stands for
// itself; a Chinese character for any non-empty prefix of any of its readings.
void CharacterSteps(const PinyinTerm& term, char32_t c, std::vector<Step>& out)
{
    if (rowtext::IsAsciiAlnum(c)) {
        if (const Mask at = term.at[PinyinTerm::Slot(c)])
            out.push_back({1, at << 1});
        return;
    }
    std::array<Mask, 8> ends{};  // by prefix length; no syllable is longer than 6 letters
    for (std::uint16_t r : pinyin::Readings(c)) {
        const std::string_view reading = pinyin::Syllable(r);
        Mask starts = ~Mask{0};
        for (std::size_t len = 1; len <= reading.size() && len <= term.size && len < ends.size(); ++len) {
            starts &= term.ReadingLetterAt(reading[len - 1]) >> (len - 1);
            if (starts == 0)
                break;
            ends[len] |= starts << len;
        }
    }
    for (std::size_t len = 1; len < ends.size(); ++len)
        if (ends[len] != 0)
            out.push_back({static_cast<std::uint8_t>(len), ends[len]});
}

Mask Advance(Mask state, const Step* begin, const Step* end)
{
    Mask next = 0;
    for (const Step* s = begin; s != end; ++s)
        next |= (state << s->shift) & s->ends;
    return next;
}

// One term made ready for the texts of one table.
class TableTerm {
public:
    TableTerm(const RowFilter::Term& term, const RowFilterIndex& index) : m_index(index)
    {
        if (MatchedAsPinyin(term))
            PreparePinyin(term.stripped);
        else
            PreparePlain(term.stripped);
    }

    bool Matches(std::uint32_t text) const { return m_bPinyin ? MatchesPinyin(text) : MatchesPlain(text); }

    // False when no text of a row with these initials can match (RowFilterIndex::RowInitials).
    bool MayMatchRow(std::uint64_t rowInitials) const { return !m_bPinyin || (rowInitials & m_first) != 0; }
    // Whether MayMatchRow is the whole answer: a single letter or digit matches any text that
    // holds a character it can start.
    bool SettledByRow() const { return m_bPinyin && m_single; }

private:
    void PreparePinyin(const std::u32string& symbols)
    {
        m_bPinyin = true;
        const PinyinTerm term(symbols);
        m_first = term.first;
        m_all = term.all;
        m_target = Mask{1} << term.size;
        m_single = term.size == 1;
        m_vecStepBegin.reserve(m_index.AlphabetSize() + 1);
        m_vecStepBegin.push_back(0);
        for (std::size_t t = 0; t < m_index.AlphabetSize(); ++t) {
            CharacterSteps(term, m_index.Character(static_cast<std::uint16_t>(t)), m_vecSteps);
            m_vecStepBegin.push_back(static_cast<std::uint32_t>(m_vecSteps.size()));
        }
    }

    void PreparePlain(const std::u32string& stripped)
    {
        for (char32_t c : stripped) {
            const std::uint16_t token = m_index.TokenOf(c);
            if (token == RowFilterIndex::kOverflowToken)
                m_bImpossible = true;
            m_vecTokens.push_back(token);
            m_bloom |= RowFilterIndex::TokenBloom(token);
        }
    }

    bool MatchesPinyin(std::uint32_t text) const
    {
        if ((m_index.Initials(text) & m_first) == 0)
            return false;
        if (m_single)  // a character that can start the term spells all of it
            return true;
        if ((m_index.Letters(text) & m_all) != m_all)
            return false;
        Mask state = 1;
        for (std::uint16_t token : m_index.Tokens(text)) {
            if (token == RowFilterIndex::kOverflowToken) {
                state = 1;
                continue;
            }
            const Mask next = Advance(state, m_vecSteps.data() + m_vecStepBegin[token],
                                      m_vecSteps.data() + m_vecStepBegin[token + 1u]);
            if (next & m_target)
                return true;
            state = next | 1;
        }
        return false;
    }

    bool MatchesPlain(std::uint32_t text) const
    {
        if (m_bImpossible || (m_index.Bloom(text) & m_bloom) != m_bloom)
            return false;
        const auto tokens = m_index.Tokens(text);
        return std::search(tokens.begin(), tokens.end(), m_vecTokens.begin(), m_vecTokens.end()) != tokens.end();
    }

    const RowFilterIndex& m_index;
    bool m_bPinyin = false;
    // pinyin
    std::uint64_t m_first = 0, m_all = 0;
    Mask m_target = 0;
    bool m_single = false;
    std::vector<std::uint32_t> m_vecStepBegin;  // per character of the alphabet
    std::vector<Step> m_vecSteps;
    // plain
    std::vector<std::uint16_t> m_vecTokens;
    std::uint64_t m_bloom = 0;
    bool m_bImpossible = false;
};

// The terms of a filter against one table. Names and units are shared by many rows: the answer
// for each is kept once known (in a small table, where another text may take its place). Each
// row has a model of its own, asked once.
class TableMatcher {
public:
    TableMatcher(const std::vector<RowFilter::Term>& terms, const RowFilterIndex& index) : m_index(index)
    {
        for (const RowFilter::Term& term : terms) {
            // Separators alone carry nothing to look for: such a term lets every row pass.
            if (term.stripped.empty())
                continue;
            m_vecTerms.emplace_back(term, index);
        }
        m_vecKnown.resize(m_vecTerms.size() * kKnown);
    }

    bool RowMatches(std::uint32_t row)
    {
        const std::uint64_t initials = m_index.RowInitials(row);
        for (const TableTerm& term : m_vecTerms)
            if (!term.MayMatchRow(initials))
                return false;
        const RowFilterIndex::RowTexts& texts = m_index.Row(row);
        for (std::size_t i = 0; i < m_vecTerms.size(); ++i) {
            if (m_vecTerms[i].SettledByRow())
                continue;
            if (!SharedTextMatches(i, texts.name) && !m_vecTerms[i].Matches(texts.model) &&
                !SharedTextMatches(i, texts.unit))
                return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kKnown = 4096;  // answers kept per term
    struct Known {
        std::uint32_t text = UINT32_MAX;
        bool match = false;
    };

    bool SharedTextMatches(std::size_t term, std::uint32_t text)
    {
        Known& known = m_vecKnown[term * kKnown + text % kKnown];
        if (known.text != text)
            known = {text, m_vecTerms[term].Matches(text)};
        return known.match;
    }

    const RowFilterIndex& m_index;
    std::vector<TableTerm> m_vecTerms;
    std::vector<Known> m_vecKnown;
};

void AddRange(std::vector<std::pair<int, int>>& ranges, int begin, int end)
{
    if (end > begin)
        ranges.emplace_back(begin, end);
}

// Every run of text (folded, separators dropped; at[i] the cell character of text[i]) that
// spells the pinyin term, as cell code-unit ranges.
void PinyinRuns(const PinyinTerm& term, const std::u32string& text, const std::vector<std::size_t>& at,
                const std::vector<int>& unitBegin, std::vector<std::pair<int, int>>& ranges)
{
    std::vector<std::vector<Step>> steps(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        CharacterSteps(term, text[i], steps[i]);
    const Mask target = Mask{1} << term.size;
    for (std::size_t start = 0; start < text.size(); ++start) {
        Mask state = 1;
        std::size_t last = text.size();
        for (std::size_t i = start; i < text.size() && state != 0; ++i) {
            state = Advance(state, steps[i].data(), steps[i].data() + steps[i].size());
            if (state & target)
                last = i;
        }
        if (last != text.size())
            AddRange(ranges, unitBegin[at[start]], unitBegin[at[last] + 1]);
    }
}

void SubstringRuns(const std::u32string& needle, const std::u32string& text, const std::vector<std::size_t>& at,
                   const std::vector<int>& unitBegin, std::vector<std::pair<int, int>>& ranges)
{
    if (needle.empty())
        return;
    for (std::size_t i = text.find(needle); i != std::u32string::npos; i = text.find(needle, i + 1))
        AddRange(ranges, unitBegin[at[i]], unitBegin[at[i + needle.size() - 1] + 1]);
}

std::vector<std::pair<int, int>> Merged(std::vector<std::pair<int, int>> ranges)
{
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& r : ranges) {
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

}  // namespace

RowFilter::RowFilter(std::string_view queryUtf8)
{
    std::u32string query = rowtext::FromUtf8(queryUtf8);
    for (char32_t& c : query)
        c = rowtext::Fold(c);
    std::size_t pos = 0;
    while (pos < query.size()) {
        while (pos < query.size() && rowtext::IsQuerySpace(query[pos]))
            ++pos;
        std::size_t end = pos;
        while (end < query.size() && !rowtext::IsQuerySpace(query[end]))
            ++end;
        if (end > pos) {
            Term term;
            term.folded = query.substr(pos, end - pos);
            for (char32_t c : term.folded)
                if (!rowtext::IsSeparator(c))
                    term.stripped.push_back(c);
            term.pinyin = !term.stripped.empty() &&
                          std::all_of(term.stripped.begin(), term.stripped.end(), rowtext::IsAsciiAlnum);
            m_vecTerms.push_back(std::move(term));
        }
        pos = end;
    }
}

namespace {

// Whether every text that term matches is also matched by earlier. A pinyin term that begins
// with earlier's letters spells them too, with the same characters cut short; a text that holds
// term's characters holds any part of them, and a pinyin term's letters spell themselves.
bool Implies(const RowFilter::Term& term, const RowFilter::Term& earlier)
{
    if (earlier.stripped.empty())
        return true;  // lets every row pass
    if (MatchedAsPinyin(earlier) && term.stripped.starts_with(earlier.stripped))
        return true;
    return !MatchedAsPinyin(term) && term.stripped.find(earlier.stripped) != std::u32string::npos;
}

}  // namespace

bool RowFilter::Narrows(const RowFilter& previous) const
{
    return std::all_of(previous.m_vecTerms.begin(), previous.m_vecTerms.end(), [this](const Term& earlier) {
        return std::any_of(m_vecTerms.begin(), m_vecTerms.end(),
                           [&earlier](const Term& term) { return Implies(term, earlier); });
    });
}

void RowFilter::Apply(const PriceTable& table, const RowIndices& rows, RowIndices& out) const
{
    out.clear();
    if (Empty()) {
        out = rows;
        return;
    }
    TableMatcher matcher(m_vecTerms, RowFilterIndex::Of(table));
    out.reserve(rows.size());  // grown in place: each new block of memory costs its page faults
    for (std::uint32_t row : rows)
        if (matcher.RowMatches(row))
            out.push_back(row);
}

void RowFilter::ApplyChanges(const PriceChangeList& changes, ChangeKind kind, const RowIndices& rows,
                             RowIndices& out) const
{
    out.clear();
    if (rows.empty())
        return;
    TableMatcher matcher(m_vecTerms, RowFilterIndex::Of(changes.Table()));
    for (std::uint32_t k : rows)
        if (IsChangeOfKind(changes.OldPrice(k), changes.Current(k).fPrice, kind) &&
            matcher.RowMatches(changes.TableRow(k)))
            out.push_back(k);
}

std::vector<std::pair<int, int>> RowFilter::Highlights(std::u16string_view cellText) const
{
    std::vector<int> unitBegin;
    std::u32string folded = rowtext::FromUtf16(cellText, &unitBegin);
    std::u32string stripped;
    std::vector<std::size_t> all, strippedAt;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        folded[i] = rowtext::Fold(folded[i]);
        all.push_back(i);
        if (!rowtext::IsSeparator(folded[i])) {
            stripped.push_back(folded[i]);
            strippedAt.push_back(i);
        }
    }
    std::vector<std::pair<int, int>> ranges;
    for (const Term& term : m_vecTerms) {
        SubstringRuns(term.folded, folded, all, unitBegin, ranges);
        if (MatchedAsPinyin(term))
            PinyinRuns(PinyinTerm(term.stripped), stripped, strippedAt, unitBegin, ranges);
        else
            SubstringRuns(term.stripped, stripped, strippedAt, unitBegin, ranges);
    }
    return Merged(std::move(ranges));
}

bool IsChangeOfKind(float oldPrice, float newPrice, ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::All: return true;
    case ChangeKind::Up: return oldPrice > 0 && newPrice > oldPrice;
    case ChangeKind::Down: return oldPrice > 0 && newPrice < oldPrice;
    case ChangeKind::New: return oldPrice == 0;
    }
    return false;
}
