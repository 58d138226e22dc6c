// Times writing a price database of 200,000 products (tNewPrice and tHisPrice, plus tText) with
// the Jet 4 writer. Target on the development machine: under 2 s for the whole write, flushed
// to disk. The catalogue is generated once, outside the timings; its generation is timed apart.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <string>

#include "tools/pricedb/DemoCatalogue.h"

namespace {

constexpr int kProducts = 200000;

const pricedb::DemoCatalogue& Catalogue()
{
    static const pricedb::DemoCatalogue cat = [] {
        pricedb::DemoOptions options;
        options.products = kProducts;
        return pricedb::GenerateDemoCatalogue(options);
    }();
    return cat;
}

std::string TempPath()
{
    return (std::filesystem::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid()) + ".mdb")).string();
}

// Encoding both price tables and the texts into pages, and writing the file beside the target,
// flushed to disk, then renamed.
void BM_WriteDatabase(benchmark::State& state)
{
    const auto& cat = Catalogue();
    const std::string path = TempPath();
    for (auto _ : state) {
        std::string error;
        if (!pricedb::WriteCatalogueDatabase(path, cat, "2026-12-01", &error))
            state.SkipWithError(error.c_str());
    }
    state.counters["rows"] = static_cast<double>(cat.current.size() + cat.previous.size());
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteDatabase)->Unit(benchmark::kMillisecond)->Iterations(5);

// The encoding alone: rows into pages, no file.
void BM_EncodeTables(benchmark::State& state)
{
    const auto& cat = Catalogue();
    for (auto _ : state) {
        pricedb::JetDatabaseWriter db;
        std::string error;
        bool ok = pricedb::AddPriceTable(db, pricedb::kNewPriceTable, cat.current, &error)
                  && pricedb::AddPriceTable(db, pricedb::kHisPriceTable, cat.previous, &error)
                  && pricedb::AddTextTable(db, cat.texts, &error);
        if (!ok)
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(db);
    }
}
BENCHMARK(BM_EncodeTables)->Unit(benchmark::kMillisecond)->Iterations(5);

// Generating the demo catalogue (what `quorvel-pricedb demo` does before writing).
void BM_GenerateCatalogue(benchmark::State& state)
{
    for (auto _ : state) {
        pricedb::DemoOptions options;
        options.products = kProducts;
        benchmark::DoNotOptimize(pricedb::GenerateDemoCatalogue(options));
    }
}
BENCHMARK(BM_GenerateCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
