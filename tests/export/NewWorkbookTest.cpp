// New workbooks, read back by xlrd (.xls) and openpyxl (.xlsx) and walked by our own checker.
#include "tests/support/WorkbookTool.h"

#include "export/ExcelExporter.h"
#include "export/ExportRecords.h"
#include "platform/CodePage.h"
#include "query/ResultColumns.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <cmath>

using namespace exporttest;

namespace {

// Sheet name the tests look up in each read-back workbook.
const QString kPrice = QString::fromUtf8("最新价格");

// Compares the first four bytes with the compound-file signature that legacy .xls files begin
// with.
bool IsCompoundFile(const std::string& path)
{
    return ReadBytes(path).rfind("\xD0\xCF\x11\xE0", 0) == 0;
}

// Converts UTF-8 to QString for comparison with the texts read back from cells.
QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// A catalogue record with UTF-8 texts converted to GBK, as the list shows it.
PriceRecord Catalogued(int seq, const std::string& name, const std::string& model, const std::string& unit, int pack,
                       float price)
{
    // Records store GBK text, so tests can write their expectations in UTF-8 and convert them
    // here.
    return PriceRecord{seq, codepage::Utf8ToGbk(name), codepage::Utf8ToGbk(model), codepage::Utf8ToGbk(unit), pack,
                       price};
}

// Each test runs once with ".xls" and once with ".xlsx"; Target joins a stem with that extension
// inside a fresh scratch directory.
class NewWorkbook : public ::testing::TestWithParam<const char*> {
protected:
    std::string Target(const std::string& stem = "报价") const { return m_dir.Path(stem + GetParam()); }
    bool Legacy() const { return std::string(GetParam()) == ".xls"; }
    ScratchDir m_dir;
};

TEST_P(NewWorkbook, HoldsHeaderAndOneRowPerListRow)
{
    const std::string path = Target();
    // What the list shows for three records stored as 17, 42 and 99.
    std::vector<PriceRecord> records = {
        Catalogued(17, "不锈钢合页", "HG-4\"x3\"", "副", 24, 12.3f),
        Catalogued(42, "静音滑轨", "SL-450", "套", 10, 0.0f),
        Catalogued(99, "铝合金拉手", "LS-128", "个", -5, 1234567.8f),
    };
    std::string error;
    // Writes the three records to a new file; error is shown only when the outcome is not Written.
    ASSERT_EQ(ExportRecords(path, records, ExcelExporter::OtherFile::Refuse, error), ExportOutcome::Written) << error;

    EXPECT_EQ(IsCompoundFile(path), Legacy()) << "the name decides the format of a new file";
    QJsonObject book = Read(path);
    ASSERT_EQ(SheetNames(book), QStringList{kPrice});
    QJsonObject cells = SheetNamed(book, kPrice)["cells"].toObject();
    // Six columns times the header and three rows; any cell beyond F4 changes the count.
    EXPECT_EQ(cells.size(), 6 * 4) << "nothing outside A1:F4";

    const char* header[] = {"序列", "产品名称", "型号规格", "单位", "装箱数", "单价"};
    const char* cols = "ABCDEF";
    for (int c = 0; c < 6; ++c) {
        QJsonObject cell = cells[QString("%1%2").arg(cols[c]).arg(1)].toObject();
        EXPECT_EQ(cell["t"].toString(), "s");
        EXPECT_EQ(Text(cell), Q(header[c]));
    }
    struct Expect { double seq; const char* name; const char* model; const char* unit; double pack; double price; };
    const Expect rows[] = {
        {1, "不锈钢合页", "HG-4\"x3\"", "副", 24, 12.3},
        {2, "静音滑轨", "SL-450", "套", 10, 0.0},
        {3, "铝合金拉手", "LS-128", "个", -5, 1234567.75},  // the float nearest 1234567.8 shows so
    };
    for (int k = 0; k < 3; ++k) {
        const QString r = QString::number(k + 2);
        const Expect& e = rows[k];
        // Sequence, packing quantity and price must be numeric cells; the sequence is 1 to 3, and
        // the packing quantity of -5 stays negative.
        for (auto [col, value] : {std::pair{"A", e.seq}, {"E", e.pack}, {"F", e.price}}) {
            QJsonObject cell = cells[col + r].toObject();
            EXPECT_EQ(cell["t"].toString(), "n") << col << k;
            EXPECT_EQ(cell["v"].toDouble(), value) << col << k;
        }
        // Name, model and unit must be text cells with the UTF-8 form of the GBK text.
        for (auto [col, text] : {std::pair{"B", e.name}, {"C", e.model}, {"D", e.unit}}) {
            QJsonObject cell = cells[col + r].toObject();
            EXPECT_EQ(cell["t"].toString(), "s") << col << k;
            EXPECT_EQ(Text(cell), Q(text)) << col << k;
        }
    }
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
}

// Column F holds the price the list shows, as the double nearest its two-decimal text: never
// the single-precision value behind it, whose extra digits office suites show ("51.0999984741211").
// In a new workbook and in one updated in place.
TEST_P(NewWorkbook, PricesAreTheTwoDecimalValuesTheListShows)
{
    // The cases sit on rounding edges. 1234567.89f is stored as 1234567.875 and shows as
    // "1234567.88". 0.125f shows as "0.12". 2.675f is stored just below 2.675, so it shows as
    // "2.67". -0.001f shows as "-0.00" but must be exported as a positive zero.
    struct Case { float stored; const char* shown; } cases[] = {
        {51.1f, "51.10"},         {38.9f, "38.90"},       {0.0f, "0.00"},   {12.0f, "12.00"},
        {0.01f, "0.01"},          {99999.99f, "99999.99"}, {1234567.89f, "1234567.88"},
        {-3.3f, "-3.30"},         {-0.001f, "-0.00"},      {0.125f, "0.12"}, {2.675f, "2.67"},
    };
    std::vector<PriceRecord> records;
    for (const Case& c : cases) {
        // Fails first if the list's formatting of a price has changed, so that change is not
        // blamed on the export.
        ASSERT_EQ(FormatPrice(c.stored), c.shown) << "the list shows another text";
        // The shown text is also used as the model, so a failing cell is easy to match to its
        // case.
        records.push_back(Catalogued(0, "球阀", c.shown, "个", 1, c.stored));
    }
    const std::string updated = Target("已有");
    // An existing workbook, made by the tool, of the same format; the second export updates it in
    // place.
    Make(Legacy() ? "xls-book" : "xlsx-book", updated, "30");
    for (const std::string& path : {Target(), updated}) {
        SCOPED_TRACE(path);
        std::string error;
        ASSERT_EQ(ExportRecords(path, records, ExcelExporter::OtherFile::Refuse, error), ExportOutcome::Written)
            << error;
        const QJsonObject cells = SheetNamed(Read(path), kPrice)["cells"].toObject();
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            const QJsonObject cell = cells[QString("F%1").arg(k + 2)].toObject();
            // Each expected value is the shown text read as a double.
            const double expected = QByteArray(cases[k].shown).toDouble();
            EXPECT_EQ(cell["t"].toString(), "n") << cases[k].shown;
            EXPECT_EQ(cell["v"].toDouble(), expected) << cases[k].shown;
            if (expected == 0.0) {
                EXPECT_FALSE(std::signbit(cell["v"].toDouble())) << "a negative zero";
            }
        }
        EXPECT_EQ(Faults(path), std::vector<std::string>{});
    }
}

TEST_P(NewWorkbook, TextsArriveAsTheListShowsThem)
{
    std::string cut;  // a name longer than the list's buffer, as the list hands it over
    for (int i = 0; i < 70; ++i)
        cut += "价";
    // "X" plus 70 characters is 141 GBK bytes; cutting to 99 keeps "X" and 49 characters.
    std::string gbkCut(codepage::CutToBytes(codepage::Utf8ToGbk("X" + cut), 99));
    const std::string shown = codepage::GbkToUtf8(gbkCut);
    ASSERT_EQ(gbkCut.size(), 99u);

    // Each text tests one edge case: padding spaces, XML special characters, a literal _x0041_
    // that must not be decoded, a tab and a newline, control characters, a character outside the
    // BMP, half- and full-width forms, formula-like text and leading zeros. All must come back
    // unchanged as text.
    const std::vector<std::string> texts = {
        shown,
        "  前后空格  ",
        "A&B <c> \"d\" 'e'",
        "literal _x0041_ stays",
        "tab\there\nline",
        std::string("ctrl\x01\x1F") + "end",
        "𠀀 outside the BMP",
        "半角ｶﾀｶﾅ and ＦＵＬＬ",
        "=SUM(A1:A2)",
        "0123",
    };
    std::vector<ExportRow> rows;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // The name is set to the GBK bytes of the text, as the list hands it over; the unit is
        // left empty.
        ExportRow r = Record(0, texts[k], "M" + std::to_string(k), "", 1, 1.0);
        r.strName = codepage::Utf8ToGbk(texts[k]);
        rows.push_back(r);
    }
    const std::string path = Target();
    ASSERT_TRUE(Export(path, rows));
    QJsonObject cells = SheetNamed(Read(path), kPrice)["cells"].toObject();
    for (std::size_t k = 0; k < texts.size(); ++k) {
        QJsonObject cell = cells[QString("B%1").arg(k + 2)].toObject();
        EXPECT_EQ(cell["t"].toString(), "s") << k;
        EXPECT_EQ(Text(cell), Q(texts[k])) << k;
        // An empty unit is an empty text cell, or no cell where the reader skips empty texts.
        QJsonObject unit = cells[QString("D%1").arg(k + 2)].toObject();
        EXPECT_TRUE(unit.isEmpty() || Text(unit).isEmpty()) << k;
    }
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
}

TEST_P(NewWorkbook, ManyLongTextsKeepTheStructureSound)
{
    // Enough long Chinese strings to split the shared strings over many records and the
    // cells over many row blocks.
    auto records = SampleRecords(3000, 6);
    const std::string path = Target();
    ASSERT_TRUE(Export(path, records));
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
    QJsonObject cells = SheetNamed(Read(path), kPrice)["cells"].toObject();
    // The header plus 3000 rows, six cells each.
    EXPECT_EQ(cells.size(), 6 * 3001);
    // Checks the first, second, a middle and the last data row.
    for (int k : {0, 1, 1234, 2999}) {
        const QString r = QString::number(k + 2);
        EXPECT_EQ(Text(cells["B" + r].toObject()), Q(codepage::GbkToUtf8(records[k].strName))) << k;
        EXPECT_EQ(cells["F" + r].toObject()["v"].toDouble(), records[k].dPrice) << k;
    }
}

TEST_P(NewWorkbook, EmptyListStillGivesTheHeader)
{
    const std::string path = Target();
    ASSERT_TRUE(Export(path, {}));
    QJsonObject cells = SheetNamed(Read(path), kPrice)["cells"].toObject();
    // An empty list still gives the six header cells and nothing else.
    EXPECT_EQ(cells.size(), 6);
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, NewWorkbook, ::testing::Values(".xls", ".xlsx"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST(NewWorkbookNames, OnlyANameEndingInXlsxGivesOfficeOpenXml)
{
    ScratchDir dir;
    // Only a final .xlsx, in any case, gives OOXML; "e.xlsx.xls" ends in .xls, and a bare ".xlsx"
    // counts.
    struct Case { const char* name; bool ooxml; } cases[] = {
        {"a.xlsx", true},  {"b.XLSX", true},  {"c.XlSx", true}, {"d.xls", false},     {"e.xlsx.xls", false},
        {"f", false},      {"g.csv", false},  {"h.xlsm", false}, {"最新价格.xls", false}, {".xlsx", true},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path(c.name);
        ASSERT_TRUE(Export(path, SampleRecords(1))) << c.name;
        EXPECT_EQ(IsCompoundFile(path), !c.ooxml) << c.name;
        // Compares the first four bytes with the zip local-header signature that OOXML packages
        // begin with.
        EXPECT_EQ(ReadBytes(path).rfind("PK\x03\x04", 0) == 0, c.ooxml) << c.name;
    }
}

TEST(NewWorkbookLimits, LegacyFormatStopsAtItsRowLimit)
{
    ScratchDir dir;
    const std::string path = dir.Path("big.xls");
    // 65536 sheet rows: the header and 65535 data rows fit exactly, one more does not.
    std::string error;
    // 65536 records plus the header make 65537 sheet rows, one past the limit, and the error must
    // point to .xlsx.
    ASSERT_FALSE(Export(path, SampleRecords(65536), &error));
    EXPECT_NE(error.find(".xlsx"), std::string::npos) << error;
    // The refusal comes before anything is written, so the directory stays empty.
    EXPECT_TRUE(dir.Entries().empty()) << "nothing written";
    // The same list fits in the OOXML format.
    ASSERT_TRUE(Export(dir.Path("big.xlsx"), SampleRecords(65536), &error)) << error;
}

TEST(NewWorkbookLimits, LargeLegacyFileReadsBack)
{
    // Past about 7 MB a compound file needs extra allocation-table sectors; readers that
    // mishandle them lose the end of the stream.
    ScratchDir dir;
    const std::string path = dir.Path("big.xls");
    // 30000 rows, each model lengthened by 90 bytes, to push the file past 7 MB.
    auto records = SampleRecords(30000, 10);
    for (ExportRow& r : records)
        r.strModel = std::string(90, 'M') + r.strModel;
    ASSERT_TRUE(Export(path, records));
    // Makes sure the file really reached the size where the extra table sectors are needed.
    ASSERT_GT(ReadBytes(path).size(), 7u * 1024 * 1024);
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
    // Asks only for the row count and a few cells; row 30001 is the last data row, below the
    // header.
    QJsonObject cells = Tool({"cells", path, "最新价格", "B2", "C30001", "B30001", "F30001"}).toObject();
    EXPECT_EQ(cells["rows"].toInt(), 30001);
    EXPECT_EQ(cells["B2"].toString(), Q(codepage::GbkToUtf8(records.front().strName)));
    EXPECT_EQ(cells["C30001"].toString(), Q(codepage::GbkToUtf8(records.back().strModel)));
    EXPECT_EQ(cells["B30001"].toString(), Q(codepage::GbkToUtf8(records.back().strName)));
    EXPECT_EQ(cells["F30001"].toDouble(), records.back().dPrice);
}

}  // namespace
