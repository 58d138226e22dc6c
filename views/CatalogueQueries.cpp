#include "views/CatalogueQueries.h"

#include <array>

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

}  // namespace

void AllPrices(std::span<const PriceRecord> prices, std::vector<PriceRecord>& rows)
{
    rows.assign(prices.begin(), prices.end());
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
            rows[count] = rec;  // assigning over an old row keeps its text buffers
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
