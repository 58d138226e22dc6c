// The quote's outputs read back by programs that are not ours: the PDF by poppler's pdftotext
// and pdffonts, the workbooks by xlrd and openpyxl.
#include "quote/AmountInWords.h"
#include "quote/QuotePdf.h"
#include "quote/QuoteWorkbook.h"

#include "tests/support/Fixture.h"
#include "tests/support/WorkbookTool.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <utility>

using namespace quote;

namespace {

// Painting text needs a GUI application. Each test that paints makes its own and ends it, as a
// program would: the font configuration it loads is released with it.
class GuiApplication {
public:
    GuiApplication() : m_app(m_argc, m_argv) {}

private:
    int m_argc = 1;
    char m_name[19] = "test_quote_outputs";
    char* m_argv[2] = {m_name, nullptr};
    QGuiApplication m_app;
};

Quote SampleQuote(int lines)
{
    Quote q;
    QuoteHeader& h = q.Header();
    h.strCustomer = "温州阀门贸易有限公司";
    h.strContact = "王经理";
    h.date = QDate(2026, 12, 14);
    h.strMakerPhone = "400-820-1234";
    h.strPriceDate = "2026-12-01";
    h.strNote = "价格含税";
    std::string error;
    EXPECT_TRUE(q.SetRate(8500, error));
    for (int i = 0; i < lines; ++i) {
        const std::string model = "Q41F-16P DN" + std::to_string(15 + i);
        EXPECT_TRUE(q.Add({"不锈钢球阀", model, "个", 555255 + i}, 1 + i % 3, i % 4 == 0 ? std::optional<Rate>(10000) : std::nullopt, error));
    }
    return q;
}

// The number format of each cell as the workbook's own reader gives it ("General" when none):
// openpyxl for .xlsx, xlrd for .xls (whose reading in the shared tool leaves formats out).
std::string Formats(const std::string& path, const std::vector<std::string>& cells)
{
    static const char* const script = R"(
import sys
path, cells = sys.argv[1], sys.argv[2:]
def place(name):
    col = 0
    for ch in name.rstrip('0123456789'):
        col = col * 26 + ord(ch) - 64
    return int(name[len(name.rstrip('0123456789')):]) - 1, col - 1
if path.lower().endswith('.xlsx'):
    import openpyxl
    sheet = openpyxl.load_workbook(path).worksheets[0]
    print(' '.join(sheet[c].number_format for c in cells))
else:
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    print(' '.join(book.format_map[book.xf_list[sheet.cell_xf_index(*place(c))].format_key].format_str
                   for c in cells))
)";
    std::vector<std::string> args = {"-c", script, path};
    args.insert(args.end(), cells.begin(), cells.end());
    const testsupport::ToolRun run = testsupport::RunTool("/usr/bin/python3", args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

std::string PdfText(const std::string& path)
{
    const testsupport::ToolRun run = testsupport::RunTool("/usr/bin/pdftotext", {"-layout", path, "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// The quote sheet's cells of a workbook read back, by their A1 names; a number must be stored as one.
struct QuoteSheetCells {
    QuoteSheetCells(const QJsonObject& book, std::string fileName)
        : cells(exporttest::SheetNamed(book, QString::fromUtf8(kQuoteSheetName))["cells"].toObject()),
          name(std::move(fileName))
    {
    }
    std::string Text(const char* cell) const { return exporttest::Text(cells[cell].toObject()).toStdString(); }
    double Number(const char* cell) const
    {
        const QJsonObject c = cells[cell].toObject();
        EXPECT_EQ(c["t"].toString(), "n") << name << " " << cell;
        return c["v"].toDouble();
    }

    QJsonObject cells;
    std::string name;
};

}  // namespace

TEST(QuoteOutputs, PdfHoldsTheQuoteInAnEmbeddedChineseFontOnNumberedPages)
{
    const GuiApplication app;
    testsupport::TempDir dir;
    struct Case {
        int lines;
        int pages;
    } cases[] = {{1, 1}, {120, 4}};
    for (const Case& c : cases) {
        const Quote q = SampleQuote(c.lines);
        const std::string path = dir.File("quote" + std::to_string(c.lines) + ".pdf");
        std::string error;
        ASSERT_TRUE(WriteQuotePdf(q, path, error)) << error;
        const std::string text = PdfText(path);
        EXPECT_NE(text.find("报价单"), std::string::npos) << text;
        EXPECT_NE(text.find("温州阀门贸易有限公司"), std::string::npos);
        EXPECT_NE(text.find("Q41F-16P DN15"), std::string::npos);
        const std::string last = "Q41F-16P DN" + std::to_string(15 + c.lines - 1);
        EXPECT_NE(text.find(last), std::string::npos) << last;
        EXPECT_NE(text.find(FormatCents(q.Totals().amount)), std::string::npos);
        EXPECT_NE(text.find(AmountInWords(q.Totals().amount)), std::string::npos);
        for (int p = 1; p <= c.pages; ++p) {
            const std::string footer = "第 " + std::to_string(p) + " 页 / 共 " + std::to_string(c.pages) + " 页";
            EXPECT_NE(text.find(footer), std::string::npos) << footer;
        }
        EXPECT_EQ(text.find("第 " + std::to_string(c.pages + 1) + " 页"), std::string::npos);
        // The title row of the table heads every page.
        std::size_t titles = 0;
        for (std::size_t at = text.find("型号规格"); at != std::string::npos; at = text.find("型号规格", at + 1))
            ++titles;
        EXPECT_EQ(titles, static_cast<std::size_t>(c.pages));

        const testsupport::ToolRun fonts = testsupport::RunTool("/usr/bin/pdffonts", {path});
        ASSERT_EQ(fonts.exitCode, 0) << fonts.err;
        // Each font's line ends in: emb sub uni object-number generation. Every one is embedded.
        std::istringstream lines(fonts.out);
        std::string line;
        int listed = 0;
        for (int n = 0; std::getline(lines, line); ++n) {
            std::istringstream words(line);
            const std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
            if (n < 2 || w.size() < 6)
                continue;
            ++listed;
            EXPECT_EQ(w[w.size() - 5], "yes") << line;
            EXPECT_NE(line.find("Ming"), std::string::npos) << line;
        }
        EXPECT_GE(listed, 1) << fonts.out;
    }
}

TEST(QuoteOutputs, WorkbookHoldsNumbersAsNumbersUnderTheHeaderAndAboveTheTotals)
{
    testsupport::TempDir dir;
    const Quote q = SampleQuote(3);
    for (const char* name : {"quote.xlsx", "quote.xls", "QUOTE.XLSX"}) {
        const std::string path = dir.File(name);
        std::string error;
        ASSERT_TRUE(WriteQuoteWorkbook(q, path, error)) << error;
        const QJsonObject book = exporttest::Read(path);
        EXPECT_EQ(book["format"].toString(), std::string_view(name).ends_with("xls") ? "xls" : "xlsx") << name;
        EXPECT_EQ(exporttest::SheetNames(book), QStringList{QString::fromUtf8(kQuoteSheetName)});
        EXPECT_TRUE(exporttest::Faults(path).empty()) << name;
        const QuoteSheetCells sheet{book, name};
        auto text = [&](const char* cell) { return sheet.Text(cell); };
        auto number = [&](const char* cell) { return sheet.Number(cell); };
        EXPECT_EQ(text("A1"), "报价单");
        EXPECT_EQ(text("B2"), "温州阀门贸易有限公司");
        EXPECT_EQ(text("B3"), "2026-12-14");
        EXPECT_EQ(number("D3"), 30);
        EXPECT_EQ(text("F3"), "2026-12-01");
        EXPECT_EQ(text("B4"), "400-820-1234");
        EXPECT_EQ(text("D4"), "价格含税");
        EXPECT_EQ(text("A5"), "序号");
        EXPECT_EQ(text("I5"), "金额(元)");
        // Line 2: 5552.56 at 85% is 4719.676, so 4719.68, twice.
        EXPECT_EQ(number("A7"), 2);
        EXPECT_EQ(text("C7"), "Q41F-16P DN16");
        EXPECT_EQ(number("E7"), 2);
        EXPECT_EQ(number("F7"), 5552.56);
        EXPECT_EQ(number("G7"), 85);
        EXPECT_EQ(number("H7"), 4719.68);
        EXPECT_EQ(number("I7"), 9439.36);
        EXPECT_EQ(number("G6"), 100);  // its own rate
        EXPECT_EQ(text("A9"), "合计");
        EXPECT_EQ(number("E9"), 6);
        EXPECT_EQ(number("I9"), 29150.95);
        EXPECT_EQ(text("A10"), "大写金额");
        EXPECT_EQ(text("B10"), AmountInWords(q.Totals().amount));
        // Money shows two decimals (5552.50, not 5552.5); counts and rates stay as they are.
        EXPECT_EQ(Formats(path, {"F6", "H7", "I7", "I9", "E7", "G7", "A7"}),
                  "0.00 0.00 0.00 0.00 General General General\n")
            << name;
    }
}

// With tax before it, the sheet gains 税额 and 价税合计 per line and in the totals, the three sums
// below, and 大写 of 价税合计; the number heads the sheet.
TEST(QuoteOutputs, WorkbookCarriesTheNumberAndTheTaxColumnsAsNumbers)
{
    testsupport::TempDir dir;
    Quote q = SampleQuote(3);
    q.Header().strNumber = "BJ20261214-001";
    std::string error;
    ASSERT_TRUE(q.SetTax(TaxMode::Excluded, 1300, error));
    for (const char* name : {"tax.xlsx", "tax.xls"}) {
        const std::string path = dir.File(name);
        ASSERT_TRUE(WriteQuoteWorkbook(q, path, error)) << error;
        EXPECT_TRUE(exporttest::Faults(path).empty()) << name;
        const QJsonObject book = exporttest::Read(path);
        const QuoteSheetCells sheet{book, name};
        auto text = [&](const char* cell) { return sheet.Text(cell); };
        auto number = [&](const char* cell) { return sheet.Number(cell); };
        EXPECT_EQ(text("G1"), "报价单号");
        EXPECT_EQ(text("H1"), "BJ20261214-001");
        EXPECT_EQ(text("E4"), "税率(%)");
        EXPECT_EQ(number("F4"), 13);
        EXPECT_EQ(text("G4"), "不含税");
        EXPECT_EQ(text("J5"), "税额(元)");
        EXPECT_EQ(text("K5"), "价税合计(元)");
        // 9439.36 × 13 % = 1227.1168: 1227.12 of tax on line 2.
        EXPECT_EQ(number("J7"), 1227.12);
        EXPECT_EQ(number("K7"), 10666.48);
        EXPECT_EQ(number("I9"), 29150.95);
        EXPECT_EQ(number("J9"), 3789.63);  // 721.83 + 1227.12 + 1840.68, tax per line
        EXPECT_EQ(number("K9"), 32940.58);
        EXPECT_EQ(text("A10"), "不含税金额");
        EXPECT_EQ(number("B10"), 29150.95);
        EXPECT_EQ(text("A11"), "税额");
        EXPECT_EQ(number("B11"), 3789.63);
        EXPECT_EQ(text("A12"), "价税合计");
        EXPECT_EQ(number("B12"), 32940.58);
        EXPECT_EQ(text("B13"), AmountInWords(3294058));
        EXPECT_EQ(Formats(path, {"J7", "K9", "B12"}), "0.00 0.00 0.00\n") << name;
    }
}

// A 60-line quote with tax, page by page: the titles head every page, each line is on exactly
// one page, and the totals with 大写 come after the last line.
TEST(QuoteOutputs, ALongTaxedQuoteReadsBackPageByPage)
{
    const GuiApplication app;
    testsupport::TempDir dir;
    Quote q = SampleQuote(60);
    q.Header().strNumber = "BJ20261214-007";
    std::string error;
    ASSERT_TRUE(q.SetTax(TaxMode::Included, 900, error));
    const std::string path = dir.File("long.pdf");
    ASSERT_TRUE(WriteQuotePdf(q, path, error)) << error;
    std::vector<std::string> pages;
    std::istringstream all(PdfText(path));
    for (std::string page; std::getline(all, page, '\f');)
        if (!page.empty())
            pages.push_back(page);
    ASSERT_GE(pages.size(), 2u);
    const std::string count = std::to_string(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string& page = pages[p];
        EXPECT_NE(page.find("型号规格"), std::string::npos) << "page " << p + 1;
        EXPECT_NE(page.find("税额(元)"), std::string::npos) << "page " << p + 1;
        EXPECT_NE(page.find("第 " + std::to_string(p + 1) + " 页 / 共 " + count + " 页"), std::string::npos);
        const bool last = p + 1 == pages.size();
        EXPECT_EQ(page.find(AmountInWords(q.Totals().gross)) != std::string::npos, last) << "page " << p + 1;
    }
    EXPECT_NE(pages.front().find("BJ20261214-007"), std::string::npos);
    EXPECT_NE(pages.front().find("税率：9%（含税）"), std::string::npos) << pages.front();
    const QuoteTotals totals = q.Totals();
    for (const Cents sum : {totals.net, totals.tax, totals.gross})
        EXPECT_NE(pages.back().find(FormatCents(sum)), std::string::npos) << FormatCents(sum);
    for (int i = 0; i < 60; ++i) {
        const std::string model = "Q41F-16P DN" + std::to_string(15 + i) + " ";
        int on = 0;
        for (const std::string& page : pages)
            on += page.find(model) != std::string::npos;
        EXPECT_EQ(on, 1) << model;
    }
}
