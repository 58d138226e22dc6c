// Times a quote of 1,000 lines from the demo catalogue: the totals after an edit (goal ≤ 5 ms,
// what the window redraws after each keystroke in 数量 or 折扣率), the same edit in the window's
// quote view (the cell, the totals, the amount in words and, with Arg 1, the autosave), the A4
// PDF (goal ≤ 1 s), the workbook, and the quote file's save and load.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/CodePage.h"
#include "quote/Quote.h"
#include "quote/QuoteColumns.h"
#include "quote/QuoteFile.h"
#include "quote/QuotePdf.h"
#include "quote/QuoteWorkbook.h"
#include "tools/pricedb/DemoCatalogue.h"
#include "views/CQuoteWnd.h"

namespace {

constexpr int kLines = 1000;

const quote::Quote& Sample()
{
    static const quote::Quote sample = [] {
        pricedb::DemoOptions options;
        options.products = kLines * 2;
        const pricedb::DemoCatalogue cat = pricedb::GenerateDemoCatalogue(options);
        quote::Quote q;
        q.Header().strCustomer = "温州阀门贸易有限公司";
        std::string error;
        for (std::size_t k = 0; k < cat.current.size() && q.Size() < kLines; ++k) {
            const auto& p = cat.current[k];
            const PriceRecord rec{p.nSeq, codepage::Utf8ToGbk(p.strName), codepage::Utf8ToGbk(p.strModel),
                                  codepage::Utf8ToGbk(p.strUnit), p.nPackQty, p.fPrice};
            if (const auto product = quote::ProductFromRecord(rec, error))
                q.Add(*product, 1 + static_cast<std::int64_t>(k % 7), k % 3 ? std::nullopt : std::optional<quote::Rate>(8550),
                      error);
        }
        return q;
    }();
    return sample;
}

std::string TempPath(const char* ext)
{
    return (std::filesystem::temp_directory_path() / ("quorvel-bench-quote-" + std::to_string(::getpid()) + ext))
        .string();
}

void BM_TotalsAfterEdit(benchmark::State& state)
{
    quote::Quote q = Sample();
    std::string error;
    std::size_t i = 0;
    for (auto _ : state) {
        const bool edited = state.range(0) == 0 ? q.SetQuantity(i % q.Size(), 1 + static_cast<std::int64_t>(i % 13), error)
                                                : q.SetLineRate(i % q.Size(), 8000 + static_cast<quote::Rate>(i % 2000), error);
        if (!edited)
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(q.Totals());
        ++i;
    }
    state.SetLabel(state.range(0) == 0 ? "数量" : "折扣率");
}
BENCHMARK(BM_TotalsAfterEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The edit as the quote view takes it from a cell editor: through the table's model, with the
// totals and the amount in words shown anew, and with Arg 1 the quote saved to its file.
void BM_WindowEdit(benchmark::State& state)
{
    const std::string path = TempPath(".autosave.json");
    CQuoteWnd view;
    std::string error;
    if (state.range(0) == 1)
        view.RestoreAutosave(path, error);
    std::vector<PriceRecord> records;
    for (const quote::QuoteLine& line : Sample().Lines())
        records.push_back({0, codepage::Utf8ToGbk(line.product.strName), codepage::Utf8ToGbk(line.product.strModel),
                           codepage::Utf8ToGbk(line.product.strUnit), 1,
                           static_cast<float>(line.product.listPrice) / 100.0f});
    std::vector<const PriceRecord*> pointers;
    for (const PriceRecord& record : records)
        pointers.push_back(&record);
    if (!view.AddRecords(pointers) || view.GetQuote().Size() != records.size())
        state.SkipWithError("the lines were not added");
    QAbstractItemModel* model = view.m_table.model();
    int i = 0;
    for (auto _ : state) {
        if (!model->setData(model->index(i % kLines, quote::COL_QUANTITY), QString::number(1 + i % 13)))
            state.SkipWithError("the edit was refused");
        ++i;
    }
    state.SetLabel(state.range(0) == 1 ? "with autosave" : "without autosave");
    std::filesystem::remove(path);
}
BENCHMARK(BM_WindowEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Pdf(benchmark::State& state)
{
    const quote::Quote& q = Sample();
    const std::string path = TempPath(".pdf");
    std::string error;
    for (auto _ : state)
        if (!quote::WriteQuotePdf(q, path, error))
            state.SkipWithError(error.c_str());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_Pdf)->Unit(benchmark::kMillisecond);

void BM_Workbook(benchmark::State& state)
{
    const quote::Quote& q = Sample();
    const std::string path = TempPath(state.range(0) == 0 ? ".xlsx" : ".xls");
    std::string error;
    for (auto _ : state)
        if (!quote::WriteQuoteWorkbook(q, path, error))
            state.SkipWithError(error.c_str());
    std::filesystem::remove(path);
}
BENCHMARK(BM_Workbook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveAndLoadFile(benchmark::State& state)
{
    const quote::Quote& q = Sample();
    const std::string path = TempPath(".json");
    std::string error;
    for (auto _ : state) {
        quote::Quote loaded;
        if (!quote::SaveQuoteFile(q, path, error) || !quote::LoadQuoteFile(path, loaded, error))
            state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveAndLoadFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The PDF paints text and the quote view is a widget: an application, but no display.
    int qtArgc = 3;
    char name[] = "bench_quote", platform[] = "-platform", offscreen[] = "offscreen";
    char* qtArgv[] = {name, platform, offscreen, nullptr};
    QApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
