#include "query/CatalogueQueries.h"

#include <array>
#include <cstring>

#include "platform/CodePage.h"

namespace {

constexpr std::array<unsigned char, 256> kAsciiLower = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    return table;
}();

bool IsAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// For a folded needle of ASCII bytes only: whether the raw model holds it up to ASCII case
// anywhere. A match in the folded model starts on a character boundary with an ASCII byte, so it
// is a run of single-byte characters, and folding changes those only from A-Z to a-z; a model
// that fails this test therefore has no match. Most models fail it, and they cost no folded
// copy.
bool MayContainAscii(std::string_view model, std::string_view needle)
{
    if (needle.size() > model.size())
        return false;
    const auto first = static_cast<unsigned char>(needle[0]);
    const std::size_t last = model.size() - needle.size();
    for (std::size_t p = 0; p <= last; ++p) {
        if (kAsciiLower[static_cast<unsigned char>(model[p])] != first)
            continue;
        std::size_t i = 1;
        while (i < needle.size() &&
               kAsciiLower[static_cast<unsigned char>(model[p + i])] == static_cast<unsigned char>(needle[i]))
            ++i;
        if (i == needle.size())
            return true;
    }
    return false;
}

constexpr std::size_t kPrefetchAhead = 16;

// Copying over the rows of an earlier query, record by record, is what showing every price
// costs. Texts of the same length, the usual case when the view already shows those prices, are
// copied straight into the buffer the row holds, without the general assignment's checks.
void CopyText(std::string& to, const std::string& from)
{
    if (to.size() == from.size())
        std::memcpy(to.data(), from.data(), from.size());
    else
        to = from;
}

void CopyOver(PriceRecord& row, const PriceRecord& rec)
{
    row.nSeq = rec.nSeq;
    CopyText(row.strName, rec.strName);
    CopyText(row.strModel, rec.strModel);
    CopyText(row.strUnit, rec.strUnit);
    row.nPackQty = rec.nPackQty;
    row.fPrice = rec.fPrice;
}

}  // namespace

void AllPrices(std::span<const PriceRecord> prices, std::vector<PriceRecord>& rows)
{
    const std::size_t n = prices.size();
    if (rows.size() > n)
        rows.resize(n);
    const std::size_t kept = rows.size();
    rows.reserve(n);
    for (std::size_t i = 0; i < kept; ++i) {
        if (i + kPrefetchAhead < kept) {
            __builtin_prefetch(prices[i + kPrefetchAhead].strModel.data());
            __builtin_prefetch(rows[i + kPrefetchAhead].strModel.data(), 1);
        }
        CopyOver(rows[i], prices[i]);
    }
    for (std::size_t i = kept; i < n; ++i) {
        if (i + kPrefetchAhead < n)
            __builtin_prefetch(prices[i + kPrefetchAhead].strModel.data());
        rows.push_back(prices[i]);
    }
}

void FindByModel(std::span<const PriceRecord> prices, std::string_view text, std::vector<PriceRecord>& rows)
{
    const std::string needle = codepage::FoldLower(text);
    const bool prefilter = !needle.empty() && IsAscii(needle);
    std::size_t count = 0;
    std::string folded;  // reused for every model: one allocation for the whole walk
    for (std::size_t i = 0; i < prices.size(); ++i) {
        // Long models live on the heap, away from their records: asking for them a few records
        // ahead keeps the walk from waiting on memory at every record.
        if (i + kPrefetchAhead < prices.size())
            __builtin_prefetch(prices[i + kPrefetchAhead].strModel.data());
        const PriceRecord& rec = prices[i];
        if (prefilter && !MayContainAscii(rec.strModel, needle))
            continue;
        folded.assign(rec.strModel);
        codepage::FoldLowerInPlace(folded);
        if (!codepage::Contains(folded, needle))
            continue;
        if (count < rows.size())
            CopyOver(rows[count], rec);  // over an old row: its text buffers are kept
        else
            rows.push_back(rec);
        ++count;
    }
    rows.resize(count);
}

void SearchRows(std::span<const PriceRecord> prices, std::string_view text, std::vector<PriceRecord>& rows)
{
    if (IsSearchAllText(text))
        AllPrices(prices, rows);
    else
        FindByModel(prices, text, rows);
}

std::vector<PriceRecord> SearchRows(std::span<const PriceRecord> prices, std::string_view text)
{
    std::vector<PriceRecord> rows;
    SearchRows(prices, text, rows);
    return rows;
}

std::vector<PriceChangeRecord> BuildPriceChanges(std::span<const PriceRecord> prices,
                                                 const HistoryMap& history)
{
    std::vector<PriceChangeRecord> rows;
    std::int32_t nSeq = 0;
    for (const PriceRecord& rec : prices) {
        const auto it = history.find(rec.strModel);
        const bool known = it != history.end();
        // Plain float equality on purpose: equal values are passed over, NaN never is.
        if (known && it->second.fPrice == rec.fPrice)
            continue;
        rows.push_back({++nSeq, rec.strName, rec.strModel, known ? it->second.fPrice : 0.0f, rec.fPrice});
    }
    return rows;
}
