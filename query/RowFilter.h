#pragma once
// The filter of the result lists: what the user types into the filter bar, split into terms,
// each of which must match a row's product name, model/specification or unit. A term matches a
// field as a substring (case and full-width/half-width ignored), as a substring once the
// separators - / . _ * × and space are dropped from both, or, when it is made of Latin letters
// and digits, as the pinyin of a run of the field's characters (any prefix of any reading of
// each Chinese character, letters and digits as themselves). Widget-free: the window and the
// command line share it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/PriceChangeList.h"
#include "catalogue/PriceTable.h"

// Which rows of the price-adjustment list to show beside the typed terms.
enum class ChangeKind { All, Up, Down, New };  // 全部 / 上调 / 下调 / 新增

class RowFilter {
public:
    // No terms: every row passes.
    RowFilter() = default;
    // The query as typed in the bar (UTF-8).
    explicit RowFilter(std::string_view queryUtf8);

    bool Empty() const { return m_vecTerms.empty(); }

    // Whether every row that this filter lets pass also passes previous, so that the rows
    // previous let through are all this one needs to look at (as when the user types on at the
    // end of the query). Judged by the terms alone: false whenever that cannot be told.
    bool Narrows(const RowFilter& previous) const;

    // Rows of table among rows (positions into the table, in list order) that match every
    // term, in the same order. out may not alias rows.
    void Apply(const PriceTable& table, const RowIndices& rows, RowIndices& out) const;

    // Rows k of changes among rows (positions into the list) that match every term (name,
    // model, unit of Current(k)) and are of kind (Up: new > old > 0; Down: new < old, old > 0;
    // New: old == 0).
    void ApplyChanges(const PriceChangeList& changes, ChangeKind kind, const RowIndices& rows, RowIndices& out) const;

    // The parts of one cell as the list shows it (UTF-16, as QString::utf16() gives it) that
    // the terms match, as [begin, end) code-unit ranges, sorted and merged.
    std::vector<std::pair<int, int>> Highlights(std::u16string_view cellText) const;

    // One term, folded: code points after case and width folding, as typed and with the
    // separators dropped.
    struct Term {
        std::u32string folded;
        std::u32string stripped;
        bool pinyin = false;  // stripped is made of a-z and 0-9 only
    };
    const std::vector<Term>& Terms() const { return m_vecTerms; }

private:
    std::vector<Term> m_vecTerms;
};

// Whether a change-list row is of kind, by its old and new price.
bool IsChangeOfKind(float oldPrice, float newPrice, ChangeKind kind);
