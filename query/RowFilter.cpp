#include "query/RowFilter.h"

#include <algorithm>

#include "query/RowFilterText.h"

namespace {

std::u32string FoldAll(std::u32string text)
{
    for (char32_t& c : text)
        c = rowtext::Fold(c);
    return text;
}

bool FieldMatches(const std::string& gbk, const RowFilter::Term& term)
{
    return FoldAll(rowtext::FromGbk(gbk)).find(term.folded) != std::u32string::npos;
}

bool RecordMatches(const PriceRecord& rec, const std::vector<RowFilter::Term>& terms)
{
    return std::all_of(terms.begin(), terms.end(), [&](const RowFilter::Term& term) {
        return FieldMatches(rec.strName, term) || FieldMatches(rec.strModel, term) || FieldMatches(rec.strUnit, term);
    });
}

}  // namespace

RowFilter::RowFilter(std::string_view queryUtf8)
{
    const std::u32string query = FoldAll(rowtext::FromUtf8(queryUtf8));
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

void RowFilter::Apply(const PriceTable& table, const RowIndices& rows, RowIndices& out) const
{
    out.clear();
    for (std::uint32_t row : rows)
        if (RecordMatches(table[row], m_vecTerms))
            out.push_back(row);
}

void RowFilter::ApplyChanges(const PriceChangeList& changes, ChangeKind kind, const RowIndices& rows,
                             RowIndices& out) const
{
    out.clear();
    for (std::uint32_t k : rows)
        if (IsChangeOfKind(changes.OldPrice(k), changes.Current(k).fPrice, kind) &&
            RecordMatches(changes.Current(k), m_vecTerms))
            out.push_back(k);
}

std::vector<std::pair<int, int>> RowFilter::Highlights(std::u16string_view cellText) const
{
    std::basic_string<int> begin;
    const std::u32string text = FoldAll(rowtext::FromUtf16(cellText, &begin));
    std::vector<std::pair<int, int>> ranges;
    for (const Term& term : m_vecTerms)
        for (std::size_t at = text.find(term.folded); at != std::u32string::npos; at = text.find(term.folded, at + 1))
            ranges.emplace_back(begin[at], begin[at + term.folded.size()]);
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
