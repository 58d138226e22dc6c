// Times the catalogue queries on a catalogue of 200,000 products, the size of a large maker's
// list, beside anchors measured in the same run: what the fastest possible version of each query
// would still cost. Goals on the development machine: a search and "*" within 1 ms, the
// price-adjustment list within 10 ms.
//
//   BM_Search*, BM_PriceChanges   the queries as the window runs them
//   BM_Anchor*                    one memchr pass over the folded models (a search cannot read
//                                 less); filling an index vector ("*"); one hash probe per
//                                 product (the adjustment list)
//   BM_Scan*                      the candidate scanners for the search, over the same folded
//                                 models: the search keeps the fastest (query/ModelSearch)
//   BM_FoldModels                 what a load pays once to fold the models
//   BM_Filter*, BM_Sort*          the filter bar and the column sort of the result lists

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "bench/DemoRecords.h"
#include "catalogue/PreviousPrices.h"
#include "catalogue/PriceChangeList.h"
#include "catalogue/PriceTable.h"
#include "platform/CodePage.h"
#include "query/CatalogueQueries.h"
#include "query/ModelSearch.h"
#include "query/PinyinTable.h"
#include "query/RowFilter.h"
#include "query/RowFilterIndex.h"
#include "query/RowSort.h"

namespace {

constexpr int kProducts = 200000;

struct Fixture {
    std::vector<PriceRecord> records;
    std::shared_ptr<const PriceTable> prices;
    PreviousPrices history;
    std::array<std::size_t, 256> byteCounts{};  // over the folded models, for the rare-byte scanner
};

// Models in the maker's style: series, frame size, poles and current, some with Chinese words
// and full-width letters; every hundredth product carries a price change.
const Fixture& Catalogue()
{
    static const Fixture f = [] {
        Fixture out;
        std::mt19937 rng(42);
        const char* series[] = {"NXB", "DZ47", "NM1", "CJX2", "NXC", "JR36", "LW5D", "NXZ", "RT18", "NH40"};
        const std::string words[] = {codepage::Utf8ToGbk("型"), codepage::Utf8ToGbk("漏电"),
                                     codepage::Utf8ToGbk("ＡＣ"), ""};
        const std::string names[] = {codepage::Utf8ToGbk("小型断路器"), codepage::Utf8ToGbk("交流接触器"),
                                     codepage::Utf8ToGbk("热过载继电器"), codepage::Utf8ToGbk("熔断器底座")};
        out.records.reserve(kProducts);
        out.history.Reserve(kProducts);  // as the loader fills the previous prices: reserved, in table order
        for (int i = 0; i < kProducts; ++i) {
            // Unique by construction (series, frame, poles, curve, current), 10 to 24 bytes.
            const int frame = 16 + (i / 10) % 1000;
            std::string model = std::string(series[i % 10]) + "-" + std::to_string(frame) +
                                words[(i / 10000) % 4] + " " + std::to_string(1 + (i / 40000) % 4) +
                                "P " + "BCD"[(i / 160000) % 3] + std::to_string(1 + rng() % 125);
            model += std::to_string(i % 10);
            const float price = static_cast<float>(rng() % 100000) / 100.0f;
            PriceRecord rec{i + 1, names[rng() % 4], model, codepage::Utf8ToGbk("只"), 10, price};
            out.records.push_back(rec);
            rec.fPrice = i % 100 == 0 ? price + 1.0f : price;
            out.history.Add(rec);
        }
        out.records[kProducts / 2].strModel += "ZQX-RARE";
        out.prices = std::make_shared<const PriceTable>(out.records);
        for (unsigned char c : out.prices->Models().Text())
            ++out.byteCounts[c];
        return out;
    }();
    return f;
}

const char* const kCommonShortText = "c1";
const char* const kRareText = "zqx-rare";

// Each search runs twice over: into a new array (what the window does) and into the array of an
// earlier query.
void RunSearch(benchmark::State& state, const char* text)
{
    const PriceTable& prices = *Catalogue().prices;
    const bool reuse = state.range(0) != 0;
    RowIndices rows;
    for (auto _ : state) {
        if (!reuse)
            rows = {};
        SearchRows(prices, text, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

void BM_SearchCommonShortText(benchmark::State& state) { RunSearch(state, kCommonShortText); }
void BM_SearchRareText(benchmark::State& state) { RunSearch(state, kRareText); }
void BM_SearchAll(benchmark::State& state) { RunSearch(state, "*"); }

// The list a load builds once for its snapshot; opening the view then only copies its rows.
void BM_PriceChanges(benchmark::State& state)
{
    const Fixture& f = Catalogue();
    std::size_t rows = 0;
    for (auto _ : state) {
        PriceChangeList list(f.prices, f.history);
        rows = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_AnchorMemchrPass(benchmark::State& state)
{
    const std::string_view text = Catalogue().prices->Models().Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memchr(text.data(), '\x01', text.size()));  // in no model
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_AnchorFillIndexVector(benchmark::State& state)
{
    for (auto _ : state) {
        RowIndices rows(kProducts);
        for (std::uint32_t i = 0; i < kProducts; ++i)
            rows[i] = i;
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_AnchorHashProbe(benchmark::State& state)
{
    const Fixture& f = Catalogue();
    for (auto _ : state) {
        std::size_t found = 0;
        for (const PriceRecord& rec : f.records)
            found += f.history.Find(rec.strModel).has_value();
        benchmark::DoNotOptimize(found);
    }
}

// --- the candidate scanners ------------------------------------------------------------------

// memchr for the needle's first byte, then the rest compared.
class MemchrScanner {
public:
    explicit MemchrScanner(std::string_view needle) : m_needle(needle) {}
    std::size_t Next(std::string_view text, std::size_t from) const
    {
        const std::size_t k = m_needle.size();
        while (from + k <= text.size()) {
            const void* p = std::memchr(text.data() + from, m_needle[0], text.size() - k + 1 - from);
            if (p == nullptr)
                break;
            const auto at = static_cast<std::size_t>(static_cast<const char*>(p) - text.data());
            if (std::memcmp(text.data() + at, m_needle.data(), k) == 0)
                return at;
            from = at + 1;
        }
        return std::string_view::npos;
    }

private:
    std::string_view m_needle;
};

// Two-byte skip: memchr for the needle's rarest byte in these models, the second-rarest byte
// checked at its distance, then the whole needle compared.
class RareBytesScanner {
public:
    RareBytesScanner(std::string_view needle, const std::array<std::size_t, 256>& counts) : m_needle(needle)
    {
        auto rarer = [&](std::size_t a, std::size_t b) {
            return counts[static_cast<unsigned char>(needle[a])] < counts[static_cast<unsigned char>(needle[b])];
        };
        for (std::size_t i = 1; i < needle.size(); ++i) {
            if (rarer(i, m_rare1)) {
                m_rare2 = m_rare1;
                m_rare1 = i;
            } else if (m_rare2 == m_rare1 || rarer(i, m_rare2)) {
                m_rare2 = i;
            }
        }
    }
    std::size_t Next(std::string_view text, std::size_t from) const
    {
        const std::size_t k = m_needle.size();
        const char* base = text.data();
        std::size_t at = from;  // candidate start
        while (at + k <= text.size()) {
            const void* p = std::memchr(base + at + m_rare1, m_needle[m_rare1], text.size() - k + 1 - at);
            if (p == nullptr)
                break;
            at = static_cast<std::size_t>(static_cast<const char*>(p) - base) - m_rare1;
            if (base[at + m_rare2] == m_needle[m_rare2] && std::memcmp(base + at, m_needle.data(), k) == 0)
                return at;
            ++at;
        }
        return std::string_view::npos;
    }

private:
    std::string_view m_needle;
    std::size_t m_rare1 = 0;
    std::size_t m_rare2 = 0;
};

class HorspoolScanner {
public:
    explicit HorspoolScanner(std::string_view needle) : m_searcher(needle.begin(), needle.end()) {}
    std::size_t Next(std::string_view text, std::size_t from) const
    {
        const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), m_searcher);
        return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
    }

private:
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> m_searcher;
};

// glibc's memmem, for comparison.
class MemmemScanner {
public:
    explicit MemmemScanner(std::string_view needle) : m_needle(needle) {}
    std::size_t Next(std::string_view text, std::size_t from) const
    {
        const void* p = memmem(text.data() + from, text.size() - from, m_needle.data(), m_needle.size());
        return p == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(p) - text.data());
    }

private:
    std::string_view m_needle;
};

const char* ScanText(const benchmark::State& state) { return state.range(0) == 0 ? kCommonShortText : kRareText; }

template <class Scanner>
void RunScan(benchmark::State& state, const Scanner& scanner)
{
    const FoldedModels& models = Catalogue().prices->Models();
    RowIndices rows;
    for (auto _ : state) {
        FindModelsWith(models, ScanText(state), scanner, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

// The search's own scanner: AVX2 (SSE2 on a processor without it), and its SSE2 way alone.
void BM_ScanAvx2(benchmark::State& state) { RunScan(state, ModelScanner(ScanText(state))); }
void BM_ScanSse2(benchmark::State& state) { RunScan(state, ModelScanner(ScanText(state), ModelScanner::Width::Sse2)); }
void BM_ScanMemchr(benchmark::State& state) { RunScan(state, MemchrScanner(ScanText(state))); }
void BM_ScanRareBytes(benchmark::State& state)
{
    RunScan(state, RareBytesScanner(ScanText(state), Catalogue().byteCounts));
}
void BM_ScanHorspool(benchmark::State& state) { RunScan(state, HorspoolScanner(ScanText(state))); }
void BM_ScanMemmem(benchmark::State& state) { RunScan(state, MemmemScanner(ScanText(state))); }

void BM_FoldModels(benchmark::State& state)
{
    const Fixture& f = Catalogue();
    for (auto _ : state) {
        FoldedModels models(f.records);
        benchmark::DoNotOptimize(models.Text().data());
    }
}

}  // namespace

BENCHMARK(BM_SearchCommonShortText)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRareText)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAll)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceChanges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorMemchrPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorFillIndexVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorHashProbe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanAvx2)->ArgName("rare")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSse2)->ArgName("rare")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMemchr)->ArgName("rare")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRareBytes)->ArgName("rare")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanHorspool)->ArgName("rare")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMemmem)->ArgName("rare")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldModels)->Unit(benchmark::kMillisecond);
// The filter and the sort of the result lists, on a demo catalogue of 200,000 products as
// quorvel-pricedb makes it (realistic Chinese names, 542 of them, and models). Goals: filtering
// for a one-letter term, a three-letter pinyin term or a model fragment within 5 ms; sorting by
// price within 30 ms, by name within 300 ms; the filter's data within 30 MB.
namespace {

const PriceTable& DemoTable()
{
    static const std::unique_ptr<const PriceTable> table = [] {
        return std::make_unique<const PriceTable>(benchdata::DemoPriceRecords(kProducts));
    }();
    return *table;
}

// Every row of the demo table through the filter, as a keystroke in the bar runs it (the
// table's index already made).
void RunFilter(benchmark::State& state, const char* query)
{
    const PriceTable& table = DemoTable();
    const RowIndices all = AllRows(table.size());
    RowFilterIndex::Of(table);
    const RowFilter filter(query);
    RowIndices out;
    for (auto _ : state) {
        filter.Apply(table, all, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rows"] = static_cast<double>(out.size());
}

void BM_FilterOneLetter(benchmark::State& state) { RunFilter(state, "f"); }
void BM_FilterOneRareLetter(benchmark::State& state) { RunFilter(state, "k"); }
void BM_FilterPinyinThreeLetters(benchmark::State& state) { RunFilter(state, "bxg"); }
void BM_FilterPinyinWholeSyllables(benchmark::State& state) { RunFilter(state, "buxiugang"); }
void BM_FilterModelFragment(benchmark::State& state) { RunFilter(state, "j41h-16"); }
void BM_FilterChineseText(benchmark::State& state) { RunFilter(state, "不锈"); }
void BM_FilterThreeTerms(benchmark::State& state) { RunFilter(state, "bxg dn50 q41"); }

// What the first keystroke on a new table pays once: the index of its texts. Reports the
// index's size and the pinyin table's.
void BM_FilterIndexBuild(benchmark::State& state)
{
    const PriceTable& table = DemoTable();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const RowFilterIndex index(table);
        bytes = index.MemoryBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["index_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["answers_MB_per_term"] = static_cast<double>(RowFilterIndex::Of(table).TextCount()) / 1e6;
    state.counters["pinyin_table_KB"] = static_cast<double>(pinyin::TableBytes()) / 1e3;
}

void RunSort(benchmark::State& state, int subItem)
{
    const PriceTable& table = DemoTable();
    for (auto field : {RowFilterIndex::kName, RowFilterIndex::kModel, RowFilterIndex::kUnit})
        RowFilterIndex::Of(table).TextRanks(field);
    const RowIndices all = AllRows(table.size());
    RowIndices rows;
    for (auto _ : state) {
        rows = all;
        SortSearchRows(table, subItem, state.range(0) != 0, rows);
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_SortByPrice(benchmark::State& state) { RunSort(state, 6); }
void BM_SortByName(benchmark::State& state) { RunSort(state, 2); }
void BM_SortByModel(benchmark::State& state) { RunSort(state, 3); }

// The first sort by a text column also places every distinct text of the column in pinyin
// order, once: 542 names, 200,000 models (each time in a new index, whose making is timed too).
void BM_SortTextRanks(benchmark::State& state)
{
    const PriceTable& table = DemoTable();
    const auto field = static_cast<RowFilterIndex::Field>(state.range(0));
    for (auto _ : state) {
        const RowFilterIndex index(table);
        benchmark::DoNotOptimize(index.TextRanks(field).data());
    }
}

}  // namespace

BENCHMARK(BM_FilterOneLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterOneRareLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterPinyinThreeLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterPinyinWholeSyllables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterModelFragment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterChineseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterThreeTerms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterIndexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByPrice)->ArgName("descending")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName)->ArgName("descending")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByModel)->ArgName("descending")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTextRanks)->ArgName("field")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
