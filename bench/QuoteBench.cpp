// Times a quote of 1,000 lines from the demo catalogue: the totals after an edit (goal ≤ 5 ms,
// what the window redraws after each keystroke in 数量 or 折扣率), the same edit in the window's
// quote view (the cell, the totals, the amount in words and, with Arg 1, the autosave), the A4
// PDF (goal ≤ 1 s), the workbook, and the quote file's save and load.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTableView>
#include <QTableWidget>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/CHistoryDlg.h"
#include "platform/CodePage.h"
#include "quote/Quote.h"
#include "quote/QuoteColumns.h"
#include "quote/QuoteFile.h"
#include "quote/QuoteHistory.h"
#include "quote/QuoteNumbering.h"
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

// A PDF of the first range(0) lines; with range(1) = 1 as a dealer sends it: tax before it (税额
// and 价税合计 columns), a number, terms and the issuer with a logo and a stamp.
void BM_PdfOfLines(benchmark::State& state)
{
    quote::Quote q;
    std::string error;
    q.Assign(Sample().Header(),
             std::vector<quote::QuoteLine>(Sample().Lines().begin(), Sample().Lines().begin() + state.range(0)), error);
    quote::QuoteIssuer issuer;
    const std::string logo = TempPath(".logo.png"), stamp = TempPath(".stamp.png");
    if (state.range(1) == 1) {
        q.SetTax(quote::TaxMode::Excluded, 1300, error);
        q.Header().strNumber = "BJ20261214-001";
        q.Header().strDelivery = "收款后 10 天";
        q.Header().strPayment = "款到发货";
        QImage image(300, 300, QImage::Format_ARGB32);
        image.fill(QColor(200, 0, 0, 120));
        image.save(QString::fromStdString(logo), "PNG");
        image.save(QString::fromStdString(stamp), "PNG");
        issuer.strName = "温州奥斯特阀门有限公司";
        issuer.strAddress = "浙江省温州市龙湾区";
        issuer.strLogo = logo;
        issuer.strStamp = stamp;
    }
    const std::string path = TempPath(".lines.pdf");
    for (auto _ : state)
        if (!quote::WriteQuotePdf(q, path, error, issuer))
            state.SkipWithError(error.c_str());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.SetLabel(state.range(1) == 1 ? "tax, number, terms, issuer" : "plain");
    for (const std::string& p : {path, logo, stamp})
        std::filesystem::remove(p);
}
BENCHMARK(BM_PdfOfLines)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond);

// 历史报价单 with 1,000 kept quotes of 20 lines (goal ≤ 100 ms): the list through its index, the
// dialog filled with it; against them in the same run, every file read as the list was made
// before the index, a listing that finds no index and rebuilds it, and the dialog as it was made
// before (every file read, the rows put in one by one).
void BM_HistoryList(benchmark::State& state)
{
    const std::filesystem::path folder = TempPath(".history");
    std::filesystem::create_directories(folder / quote::QuoteNumbering::kQuotesFolder);
    quote::Quote q;
    std::string error;
    q.Assign(Sample().Header(), std::vector<quote::QuoteLine>(Sample().Lines().begin(), Sample().Lines().begin() + 20),
             error);
    for (int i = 1; i <= 1000; ++i) {
        q.Header().strNumber = quote::FormatQuoteNumber("BJ", QDate(2026, 1, 1).addDays(i / 7), i);
        q.Header().date = QDate(2026, 1, 1).addDays(i / 7);
        quote::KeepNumberedQuote(folder.string(), q, error);
    }
    const std::filesystem::path index = folder / quote::QuoteNumbering::kQuotesFolder / quote::kHistoryIndexFile;
    std::vector<std::string> unreadable;
    // The index as the first look leaves it.
    std::size_t listed = quote::ListSentQuotes(folder.string(), unreadable).size();
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: listed = quote::ListSentQuotes(folder.string(), unreadable).size(); break;
        case 1: {
            CHistoryDlg dialog(folder.string());
            listed = static_cast<std::size_t>(dialog.m_table.rowCount());
            break;
        }
        case 2: listed = quote::ReadEverySentQuote(folder.string(), unreadable).size(); break;
        case 4: {
            // The dialog as it was made before: every file read, and the rows put in one by one.
            QTableWidget table(0, 5);
            for (const quote::SentQuote& sent : quote::ReadEverySentQuote(folder.string(), unreadable)) {
                const int row = table.rowCount();
                table.insertRow(row);
                const QStringList cells = {QString::fromStdString(sent.strNumber), sent.date.toString(Qt::ISODate),
                                           QString::fromStdString(sent.strCustomer),
                                           QString::fromStdString(quote::FormatCents(sent.gross)),
                                           QString::number(sent.nLines)};
                for (int c = 0; c < cells.size(); ++c)
                    table.setItem(row, c, new QTableWidgetItem(cells[c]));
            }
            listed = static_cast<std::size_t>(table.rowCount());
            break;
        }
        case 3:
            state.PauseTiming();
            std::filesystem::remove(index);
            state.ResumeTiming();
            listed = quote::ListSentQuotes(folder.string(), unreadable).size();
            break;
        }
    }
    if (listed != 1000)
        state.SkipWithError("not every quote was listed");
    static const char* const labels[] = {"list (index)", "dialog (index)", "every file read (before)",
                                         "list, index rebuilt", "dialog as before (every file read)"};
    state.SetLabel(labels[state.range(0)]);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HistoryList)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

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
