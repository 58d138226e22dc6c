// Times exporting the search list into workbooks: 100,000 rows into a new .xlsx and into an
// existing one, and the most an .xls sheet holds (65,535 rows under the header) into a new and
// an existing .xls. Target on the development machine: under 1 s per export, flushed to disk.
// For comparison in the same run: writing the finished file's bytes alone (temporary file,
// flush, rename) and converting the texts alone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "export/ExcelExporter.h"
#include "export/ExportRowText.h"
#include "export/FileReplace.h"
#include "platform/CodePage.h"
#include "tools/pricedb/DemoCatalogue.h"

namespace {

constexpr int kRows = 100000;
constexpr int kLegacyRows = 65535;

// The rows as OnExport hands them over: position, displayed texts, parsed-back numbers.
const std::vector<ExportRow>& Rows()
{
    static const std::vector<ExportRow> rows = [] {
        pricedb::DemoOptions options;
        options.products = kRows;
        const pricedb::DemoCatalogue cat = pricedb::GenerateDemoCatalogue(options);
        std::vector<ExportRow> out;
        out.reserve(cat.current.size());
        for (std::size_t k = 0; k < cat.current.size(); ++k) {
            const auto& p = cat.current[k];
            PriceRecord rec{p.nSeq, codepage::Utf8ToGbk(p.strName), codepage::Utf8ToGbk(p.strModel),
                            codepage::Utf8ToGbk(p.strUnit), p.nPackQty, p.fPrice};
            out.push_back(ExportRowFromRecord(rec, static_cast<std::int32_t>(k + 1)));
        }
        return out;
    }();
    return rows;
}

std::string TempPath(const char* ext)
{
    return (std::filesystem::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid()) + ext)).string();
}

bool Export(const std::string& path, int rows, std::string& error)
{
    ExcelExporter e;
    if (!e.OpenWorkbook(path)) {
        error = e.GetLastError();
        return false;
    }
    const auto& all = Rows();
    for (int k = 0; k < rows; ++k)
        e.WriteRow(all[static_cast<std::size_t>(k)]);
    if (!e.SaveAndClose(path)) {
        error = e.GetLastError();
        return false;
    }
    return true;
}

void Finish(benchmark::State& state, const std::string& path, int rows)
{
    state.counters["rows"] = rows;
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

// A new workbook each time: the file is removed before every export, outside the timing.
void NewWorkbook(benchmark::State& state, const char* ext, int rows)
{
    Rows();
    const std::string path = TempPath(ext);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        std::string error;
        if (!Export(path, rows, error))
            state.SkipWithError(error.c_str());
    }
    Finish(state, path, rows);
}

// An existing workbook holding an earlier export of the same size: read, its sheet rewritten.
void UpdateWorkbook(benchmark::State& state, const char* ext, int rows)
{
    const std::string path = TempPath(ext);
    std::string error;
    std::filesystem::remove(path);
    if (!Export(path, rows, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!Export(path, rows, error))
            state.SkipWithError(error.c_str());
    }
    Finish(state, path, rows);
}

void BM_NewXlsx(benchmark::State& state) { NewWorkbook(state, ".xlsx", kRows); }
void BM_UpdateXlsx(benchmark::State& state) { UpdateWorkbook(state, ".xlsx", kRows); }
void BM_NewXls(benchmark::State& state) { NewWorkbook(state, ".xls", kLegacyRows); }
void BM_UpdateXls(benchmark::State& state) { UpdateWorkbook(state, ".xls", kLegacyRows); }
BENCHMARK(BM_NewXlsx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdateXlsx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NewXls)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdateXls)->Unit(benchmark::kMillisecond)->Iterations(5);

// Only the disk: the bytes of a 100,000-row .xlsx through temporary file, flush and rename.
void BM_WriteBytesOnly(benchmark::State& state)
{
    const std::string path = TempPath(".xlsx");
    std::string error;
    if (!Export(path, kRows, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string bytes;
    workbook::ReadResult rr = workbook::ReadWholeFile(path, bytes, error);
    (void)rr;
    for (auto _ : state) {
        if (!workbook::ReplaceFileContents(path, bytes, error))
            state.SkipWithError(error.c_str());
    }
    Finish(state, path, kRows);
}
BENCHMARK(BM_WriteBytesOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

// Only the texts: the 300,000 GBK cell texts of 100,000 rows to UTF-8.
void BM_ConvertTextsOnly(benchmark::State& state)
{
    const auto& rows = Rows();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const ExportRow& r : rows)
            bytes += codepage::GbkToUtf8(r.strName).size() + codepage::GbkToUtf8(r.strModel).size() +
                     codepage::GbkToUtf8(r.strUnit).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_ConvertTextsOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
