// Times the three catalogue queries on a catalogue of 200,000 products, the size of a large
// maker's list. Targets on the development machine: a search under 5 ms, the price-adjustment
// list under 50 ms.

#include <benchmark/benchmark.h>

#include <random>

#include "platform/CodePage.h"
#include "query/CatalogueQueries.h"

namespace {

constexpr int kProducts = 200000;

struct Fixture {
    std::vector<PriceRecord> prices;
    HistoryMap history;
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
        out.prices.reserve(kProducts);
        for (int i = 0; i < kProducts; ++i) {
            // Unique by construction (series, frame, poles, curve, current), 10 to 24 bytes.
            const int frame = 16 + (i / 10) % 1000;
            std::string model = std::string(series[i % 10]) + "-" + std::to_string(frame) +
                                words[(i / 10000) % 4] + " " + std::to_string(1 + (i / 40000) % 4) +
                                "P " + "BCD"[(i / 160000) % 3] + std::to_string(1 + rng() % 125);
            model += std::to_string(i % 10);
            const float price = static_cast<float>(rng() % 100000) / 100.0f;
            PriceRecord rec{i + 1, names[rng() % 4], model, codepage::Utf8ToGbk("只"), 10, price};
            out.prices.push_back(rec);
            rec.fPrice = i % 100 == 0 ? price + 1.0f : price;
            out.history[rec.strModel] = rec;
        }
        out.prices[kProducts / 2].strModel += "ZQX-RARE";
        return out;
    }();
    return f;
}

// Each search runs twice over: into a new array (the first query after a load) and into the
// array the previous query filled (what the view does from then on: no allocation).
void RunSearch(benchmark::State& state, const char* text)
{
    const auto& cat = Catalogue();
    const bool reuse = state.range(0) != 0;
    std::vector<PriceRecord> rows;
    for (auto _ : state) {
        if (!reuse)
            rows = {};
        SearchRows(cat.prices, text, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

void BM_SearchCommonShortText(benchmark::State& state) { RunSearch(state, "c1"); }
void BM_SearchRareText(benchmark::State& state) { RunSearch(state, "zqx-rare"); }
void BM_SearchAll(benchmark::State& state) { RunSearch(state, "*"); }

void BM_PriceChanges(benchmark::State& state)
{
    const auto& cat = Catalogue();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto list = BuildPriceChanges(cat.prices, cat.history);
        rows = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

BENCHMARK(BM_SearchCommonShortText)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRareText)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAll)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceChanges)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
