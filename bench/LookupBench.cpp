// The phone lookup over HTTP on 127.0.0.1, on a demo catalogue of 200,000 products as
// quorvel-pricedb makes it. Goal: a search answered within 20 ms (median, the JSON included);
// 500 requests from 50 connections at once all answered. Anchors in the same run: the same
// answer built in the process without HTTP, and the filter alone.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "bench/DemoRecords.h"
#include "catalogue/CatalogueSnapshot.h"
#include "lookup/LookupAnswer.h"
#include "lookup/LookupServer.h"
#include "platform/CodePage.h"
#include "query/CatalogueQueries.h"
#include "query/RowFilter.h"
#include "query/RowFilterIndex.h"

namespace {

constexpr char kCode[] = "555123";
const char* const kQueries[] = {"dlq", "dz47", "断路器 2p"};

const CatalogueSnapshotPtr& DemoSnapshot()
{
    static const CatalogueSnapshotPtr snapshot = [] {
        CatalogueSnapshotPtr s = CatalogueSnapshot::Empty()->WithCurrentPrices(benchdata::DemoPriceRecords(200000), true);
        RowFilterIndex::Of(s->Prices());  // made by the window's first keystroke already
        return s->WithPriceDate("2026-01-01");
    }();
    return snapshot;
}

LookupServer& Server()
{
    static LookupServer* server = [] {
        auto* s = new LookupServer(kCode);
        s->Publish(DemoSnapshot());
        std::string error;
        if (!s->Start("127.0.0.1", 0, error))
            std::abort();
        return s;
    }();
    return *server;
}

std::string FindPath(const char* query)
{
    return "/api/find?q=" + httplib::detail::encode_query_param(query);
}

void BM_LookupHttp(benchmark::State& state)
{
    const char* query = kQueries[state.range(0)];
    httplib::Client client("127.0.0.1", Server().Port());
    const httplib::Headers headers{{LookupServer::kCodeHeader, kCode}};
    std::vector<double> ms;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto res = client.Get(FindPath(query), headers);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (!res || res->status != 200) {
            state.SkipWithError("no answer");
            return;
        }
        bytes = res->body.size();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["json_bytes"] = static_cast<double>(bytes);
}

// The anchor: the same answer without HTTP.
void BM_LookupAnswerInProcess(benchmark::State& state)
{
    LookupQuery query;
    query.strText = kQueries[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(FindAnswerJson(*DemoSnapshot(), query));
}

// The anchor below it: the filter alone, as a keystroke in the window runs it.
void BM_FilterOnly(benchmark::State& state)
{
    const PriceTable& table = DemoSnapshot()->Prices();
    const RowIndices all = AllRows(table.size());
    const RowFilter filter(kQueries[state.range(0)]);
    RowIndices out;
    for (auto _ : state) {
        filter.Apply(table, all, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rows"] = static_cast<double>(out.size());
}

// 50 connections at once, 10 searches each: how many of the 500 were answered, and the slowest.
void BM_LookupFiftyConnections(benchmark::State& state)
{
    const int port = Server().Port();
    for (auto _ : state) {
        std::atomic<int> answered{0};
        std::vector<double> slowest(50);
        std::vector<std::thread> phones;
        for (int p = 0; p < 50; ++p) {
            phones.emplace_back([&, p] {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(30, 0);
                const httplib::Headers headers{{LookupServer::kCodeHeader, kCode}};
                for (int i = 0; i < 10; ++i) {
                    const auto t0 = std::chrono::steady_clock::now();
                    const auto res = client.Get(FindPath(kQueries[(p + i) % 3]), headers);
                    const double ms =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                    slowest[static_cast<std::size_t>(p)] = std::max(slowest[static_cast<std::size_t>(p)], ms);
                    if (res && res->status == 200)
                        ++answered;
                }
            });
        }
        for (std::thread& phone : phones)
            phone.join();
        state.counters["answered"] = answered.load();
        state.counters["slowest_ms"] = *std::max_element(slowest.begin(), slowest.end());
    }
}

}  // namespace

BENCHMARK(BM_LookupHttp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupAnswerInProcess)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterOnly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupFiftyConnections)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
