// The download of a 10 MiB database over the loopback, against a bare libcurl transfer of the
// same bytes into memory: what the temporary file, the progress texts and the flush cost.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <filesystem>
#include <thread>

#include "update/DatabaseDownload.h"

namespace {

// The one size for the served payload, the expected size given to the download and the bytes
// counted per iteration.
constexpr std::size_t kSize = 10 * 1024 * 1024;

// Serves one payload of kSize bytes on a loopback port from a thread of its own; both benchmarks
// reach it through Server(), so it is built once.
struct LoopbackServer {
    LoopbackServer() : payload(kSize, 'q')
    {
        server.Get("/price/price.mdb", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(payload, "application/octet-stream");
        });
        // Binding before the thread starts fixes the port, so Url() is valid as soon as the
        // constructor returns.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~LoopbackServer()
    {
        // stop() must come before join(), or listen_after_bind never returns and the join waits
        // for ever.
        server.stop();
        thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/price/price.mdb"; }

    std::string payload;
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

LoopbackServer& Server()
{
    // A function-local static: made on first use and destroyed at program exit.
    static LoopbackServer server;
    return server;
}

void BM_DownloadDatabase(benchmark::State& state)
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvel-bench-update";
    std::filesystem::create_directories(folder);
    DownloadOptions options;
    options.strUrl = Server().Url();
    options.strDirectory = folder.string();
    options.nExpectedSize = static_cast<std::int32_t>(kSize);
    std::size_t texts = 0;
    options.onProgress = [&texts](const std::string&) { ++texts; };
    // Accepts every file, so the timing covers the transfer, the temporary file, the progress
    // texts and the flush, not any check of the contents.
    options.validate = [](const std::string&, std::string&, std::string&) { return true; };
    // Taken once outside the loop and held for every iteration.
    std::optional<DownloadLock> lock = DownloadLock::TryAcquire(options.strDirectory, nullptr);
    for (auto _ : state) {
        DownloadResult result = DownloadDatabase(options, *lock);
        if (result.outcome != DownloadOutcome::Replaced)
            state.SkipWithError(result.strDetail.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
    // Progress texts per download: 300 texts over 3 iterations reports 100.
    state.counters["texts"] = static_cast<double>(texts) / static_cast<double>(state.iterations());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DownloadDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

// The libcurl write callback appends each chunk to the string; returning size * count tells
// libcurl that every byte was taken.
size_t Keep(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_BareCurlIntoMemory(benchmark::State& state)
{
    std::string url = Server().Url();
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        std::string body;
        // Reserving the whole payload keeps reallocation out of the measured transfer.
        body.reserve(kSize);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_BareCurlIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
