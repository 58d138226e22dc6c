// Exports into existing workbooks made by other writers (xlwt, openpyxl, or record by record):
// only columns A:F of the sheet "最新价格" change (A1:F(N+1) written, the values below emptied),
// everything else stays.
#include "tests/support/WorkbookTool.h"

#include "export/CompoundFile.h"
#include "export/ExcelExporter.h"
#include "export/ZipPackage.h"
#include "platform/CodePage.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace exporttest;

namespace {

const QString kPrice = QString::fromUtf8("最新价格");
const std::string kPriceUtf8 = "最新价格";

// The new rows 2..n+1 hold the export; checks every column of them.
void ExpectExportedRows(const QJsonObject& cells, const std::vector<ExportRow>& rows)
{
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const QString r = QString::number(k + 2);
        EXPECT_EQ(cells["A" + r].toObject()["v"].toDouble(), double(k + 1)) << r.toStdString();
        EXPECT_EQ(Text(cells["B" + r].toObject()), QString::fromStdString(codepage::GbkToUtf8(rows[k].strName)));
        EXPECT_EQ(Text(cells["C" + r].toObject()), QString::fromStdString(codepage::GbkToUtf8(rows[k].strModel)));
        EXPECT_EQ(cells["E" + r].toObject()["v"].toDouble(), double(rows[k].nPackQty));
        EXPECT_EQ(cells["F" + r].toObject()["t"].toString(), "n");
        EXPECT_EQ(cells["F" + r].toObject()["v"].toDouble(), rows[k].dPrice);
    }
}

struct Format {
    const char* ext;
    const char* book;  // fixture maker for the plain workbook
};

class UpdateWorkbook : public ::testing::TestWithParam<Format> {
protected:
    // A fixture and a copy of it as it was.
    std::string Fixture(const std::string& kind, const std::string& arg)
    {
        const std::string path = m_dir.Path(std::string("book") + GetParam().ext);
        Make(kind, path, arg);
        WriteBytes(m_dir.Path("original"), ReadBytes(path));
        return path;
    }
    std::string Original() const { return m_dir.Path("original"); }
    bool Legacy() const { return std::string(GetParam().ext) == ".xls"; }
    ScratchDir m_dir;
};

TEST_P(UpdateWorkbook, ReExportEmptiesTheColumnsBelowItsRows)
{
    // The sheet held an earlier export of `earlier` rows with notes in G:H; the new export of
    // `now` rows is all that A:F show, whether it is shorter or longer. G:H, the other sheets,
    // their styles and the formula that reads the price sheet stay.
    struct Case {
        int earlier, now;
    } cases[] = {{100, 10}, {3, 10}, {20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.earlier) + " rows, then " + std::to_string(c.now));
        const std::string path = Fixture(GetParam().book, std::to_string(c.earlier));
        auto rows = SampleRecords(c.now);
        std::string error;
        ASSERT_TRUE(Export(path, rows, &error)) << error;

        QJsonObject book = Read(path);
        EXPECT_EQ(SheetNames(book), (QStringList{QString::fromUtf8("客户"), kPrice, QString::fromUtf8("说明")}));
        QJsonObject cells = SheetNamed(book, kPrice)["cells"].toObject();
        EXPECT_EQ(Text(cells["A1"].toObject()), QString::fromUtf8("序列"));
        ExpectExportedRows(cells, rows);
        for (int r = c.now + 2; r <= std::max(c.earlier, c.now) + 2; ++r)
            for (const char* col : {"A", "B", "C", "D", "E", "F"})
                EXPECT_FALSE(cells.contains(col + QString::number(r))) << col << r;
        for (int r = 2; r <= c.earlier + 1; ++r) {
            EXPECT_EQ(Text(cells[QString("G%1").arg(r)].toObject()), QString::fromUtf8("备注%1").arg(r - 1)) << r;
            EXPECT_EQ(cells[QString("H%1").arg(r)].toObject()["v"].toDouble(), (r - 1) * 100.0) << r;
        }

        QJsonObject cust = SheetNamed(book, QString::fromUtf8("客户"))["cells"].toObject();
        EXPECT_TRUE(cust["A1"].toObject()["bold"].toBool());
        EXPECT_TRUE(cust["A1"].toObject().contains("fill"));
        if (!Legacy()) {
            EXPECT_EQ(cust["B3"].toObject()["v"].toString(), QString::fromUtf8("='最新价格'!F2*2"));
        }
        EXPECT_EQ(DiffOutside(Original(), path, kPriceUtf8), std::vector<std::string>{});
        EXPECT_EQ(Faults(path), std::vector<std::string>{});
    }
}

TEST_P(UpdateWorkbook, EmptiedCellsKeepTheirFormat)
{
    // B2 was bold. An export of no rows empties it; the next export's value there is bold again.
    const std::string path = Fixture(Legacy() ? "xls-styled" : "xlsx-styled", "0");
    ASSERT_TRUE(Export(path, {}));
    QJsonObject cells = SheetNamed(Read(path), kPrice)["cells"].toObject();
    EXPECT_EQ(cells.keys(), (QStringList{"A1", "B1", "C1", "D1", "E1", "F1"}));
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
    ASSERT_TRUE(Export(path, SampleRecords(2)));
    cells = SheetNamed(Read(path), kPrice)["cells"].toObject();
    EXPECT_TRUE(cells["B2"].toObject()["bold"].toBool());
    EXPECT_FALSE(cells["B3"].toObject()["bold"].toBool());
}

TEST_P(UpdateWorkbook, MissingSheetIsAddedAfterTheOthers)
{
    const std::string path = Fixture(GetParam().book, "-1");
    auto rows = SampleRecords(5);
    std::string error;
    ASSERT_TRUE(Export(path, rows, &error)) << error;
    QJsonObject book = Read(path);
    EXPECT_EQ(SheetNames(book), (QStringList{QString::fromUtf8("客户"), QString::fromUtf8("说明"), kPrice}));
    QJsonObject cells = SheetNamed(book, kPrice)["cells"].toObject();
    EXPECT_EQ(cells.size(), 6 * 6);
    ExpectExportedRows(cells, rows);
    EXPECT_EQ(DiffOutside(Original(), path, kPriceUtf8), std::vector<std::string>{});
    EXPECT_EQ(Faults(path), std::vector<std::string>{});

    // Once added, a second export finds the sheet instead of adding another.
    WriteBytes(Original(), ReadBytes(path));
    ASSERT_TRUE(Export(path, SampleRecords(2), &error)) << error;
    EXPECT_EQ(SheetNames(Read(path)).size(), 3);
    EXPECT_EQ(DiffOutside(Original(), path, kPriceUtf8), std::vector<std::string>{});
}

TEST_P(UpdateWorkbook, SharedFormulaLosingItsFirstCellMovesIntoTheOthers)
{
    // Columns F:G (.xls) or E:G (.xlsx) of rows 2..31 hold one shared formula whose first cell
    // the export overwrites. Its cells in G keep it, each as its own formula; those in the
    // export's columns are overwritten (rows 2..11) or emptied (rows 12..31).
    const std::string path = Legacy() ? Fixture("xls-crafted", "shared") : Fixture("xlsx-shared", "30");
    std::string error;
    ASSERT_TRUE(Export(path, SampleRecords(10), &error)) << error;
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
    QJsonObject cells = SheetNamed(Read(path), kPrice)["cells"].toObject();
    const char* emptied = Legacy() ? "F" : "E";
    for (int r = 12; r <= 31; ++r)
        EXPECT_FALSE(cells.contains(emptied + QString::number(r))) << r;
    if (Legacy()) {
        QJsonObject formulas = Tool({"formulas", path, kPriceUtf8}).toObject();
        EXPECT_EQ(formulas.size(), 28);  // G2..G31 but G4 and G5, which hold no formula
        for (int r = 2; r <= 31; ++r) {
            if (r == 4 || r == 5)
                continue;
            QJsonArray f = formulas[QString("G%1").arg(r)].toArray();
            // =F{r}*2 on its own: PtgRef (row r-1, column F, both relative), 2, multiply.
            char want[64];
            std::snprintf(want, sizeof want, "24%02x%02x05c01e020005", (r - 1) & 0xFF, (r - 1) >> 8);
            EXPECT_FALSE(f[0].toBool()) << r;
            EXPECT_EQ(f[1].toString().toStdString(), want) << r;
        }
        // The cells beside the export in the same row records stay: G4:H4 of a MULRK over C:H.
        EXPECT_EQ(cells["G4"].toObject()["v"].toDouble(), 306.0);
        EXPECT_EQ(cells["H4"].toObject()["v"].toDouble(), 307.0);
    } else {
        for (int r = 2; r <= 31; ++r)
            EXPECT_EQ(cells[QString("G%1").arg(r)].toObject()["v"].toString(), QString("=H%1*2").arg(r)) << r;
        EXPECT_EQ(cells["E11"].toObject()["t"].toString(), "n");
    }
}

TEST_P(UpdateWorkbook, ContentDecidesTheFormatNotTheName)
{
    // A workbook of the other format under this name is updated in its own format.
    const bool legacy = Legacy();
    const std::string other = m_dir.Path(legacy ? "x.xlsx" : "x.xls");
    Make(legacy ? "xlsx-book" : "xls-book", other, "3");
    const std::string path = m_dir.Path(std::string("renamed") + GetParam().ext);
    WriteBytes(path, ReadBytes(other));
    ASSERT_TRUE(Export(path, SampleRecords(1)));
    QJsonObject book = Read(path);
    EXPECT_EQ(book["format"].toString(), legacy ? "xlsx" : "xls");
    EXPECT_EQ(SheetNames(book).size(), 3);
    EXPECT_EQ(DiffOutside(other, path, kPriceUtf8), std::vector<std::string>{});
}

TEST_P(UpdateWorkbook, CellsKeepTheirFormatAndNewCellsTakeTheirRowsOrColumns)
{
    // B2 was bold; row 6 is formatted bold and column D italic, with no cells in them.
    const std::string path = Fixture(Legacy() ? "xls-styled" : "xlsx-styled", "0");
    ASSERT_TRUE(Export(path, SampleRecords(6)));
    QJsonObject cells = SheetNamed(Read(path), kPrice)["cells"].toObject();
    struct Expect { const char* cell; bool bold; bool italic; } expect[] = {
        {"B2", true, false},  {"B3", false, false}, {"A6", true, false}, {"C6", true, false},
        {"D2", false, true},  {"D5", false, true},  {"A5", false, false},
    };
    for (const auto& e : expect) {
        QJsonObject cell = cells[e.cell].toObject();
        EXPECT_EQ(cell["bold"].toBool(), e.bold) << e.cell;
        EXPECT_EQ(cell["italic"].toBool(), e.italic) << e.cell;
    }
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, UpdateWorkbook,
                         ::testing::Values(Format{".xls", "xls-book"}, Format{".xlsx", "xlsx-book"}),
                         [](const auto& info) { return std::string(info.param.ext + 1); });

// Worksheets as other writers lay them out.
class OoxmlLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(OoxmlLayout, RowsAreWrittenAndTheRestIsKept)
{
    ScratchDir dir;
    const std::string path = dir.Path("layout.xlsx");
    Make("xlsx-variant", path, GetParam());
    auto rows = SampleRecords(10);
    std::string error;
    ASSERT_TRUE(Export(path, rows, &error)) << error;
    QJsonObject cells = SheetNamed(Read(path), kPrice)["cells"].toObject();
    ExpectExportedRows(cells, rows);
    const std::string kind = GetParam();
    if (kind == "implicit") {
        // Row 12 was the 12th <row> without a position: 120, 121, ... in A, B, ...; A:F of it
        // are emptied and G:H stay in their places.
        EXPECT_FALSE(cells.contains("A12"));
        EXPECT_FALSE(cells.contains("F12"));
        EXPECT_EQ(cells["G12"].toObject()["v"].toDouble(), 126.0);
        EXPECT_EQ(cells["H12"].toObject()["v"].toDouble(), 127.0);
        EXPECT_EQ(cells["H30"].toObject()["v"].toDouble(), 307.0);
        EXPECT_EQ(cells["G5"].toObject()["v"].toDouble(), 56.0);
    } else if (kind == "prefixed") {
        EXPECT_EQ(Text(cells["G5"].toObject()), QString::fromUtf8("备注5"));
        EXPECT_FALSE(cells.contains("A30"));
        EXPECT_EQ(Text(cells["G30"].toObject()), QString::fromUtf8("备注30"));
    } else if (kind == "inline") {
        EXPECT_FALSE(cells.contains("A12"));
        EXPECT_EQ(Text(cells["G12"].toObject()), QString::fromUtf8(" 备注 "));
        EXPECT_EQ(Text(cells["G3"].toObject()), QString::fromUtf8(" 备注 "));
    } else {
        EXPECT_EQ(cells.size(), 6 * 11);
    }
    // The input's cells with a style number the workbook lacks lost it with their values.
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, OoxmlLayout, ::testing::Values("implicit", "prefixed", "empty", "inline"));

TEST(UpdateLegacyWorkbook, RichStringsAndTheirRunsSurviveAResplit)
{
    // 600 long strings with formatting runs and phonetic blocks over many CONTINUE records;
    // the export adds its own and the table is split anew.
    ScratchDir dir;
    const std::string path = dir.Path("rich.xls");
    Make("xls-rich-strings", path, "600");
    const std::string before = dir.Path("before.xls");
    WriteBytes(before, ReadBytes(path));
    ASSERT_TRUE(Export(path, SampleRecords(300, 8)));
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
    QJsonObject was = SheetNamed(Read(before), QString::fromUtf8("客户"));
    QJsonObject now = SheetNamed(Read(path), QString::fromUtf8("客户"));
    EXPECT_EQ(was, now);
    EXPECT_TRUE(was["cells"].toObject()["A2"].toObject().contains("runs"));
    EXPECT_EQ(DiffOutside(before, path, kPriceUtf8), std::vector<std::string>{});
}

TEST(UpdateLegacyWorkbook, WorkbookWithoutStringsGetsAStringTable)
{
    ScratchDir dir;
    const std::string path = dir.Path("numbers.xls");
    Make("xls-numbers-only", path);
    ASSERT_TRUE(Export(path, SampleRecords(3)));
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
    QJsonObject book = Read(path);
    EXPECT_EQ(SheetNames(book), (QStringList{"Data", kPrice}));
    EXPECT_EQ(SheetNamed(book, "Data")["cells"].toObject().size(), 5);
}

TEST(UpdateLegacyWorkbook, OtherStreamsAndClassIdsAreCopied)
{
    // Summary streams, a macro storage and the class ids Office keeps on storages.
    ScratchDir dir;
    const std::string path = dir.Path("streams.xls");
    Make("xls-book", path, "3");
    workbook::CompoundFile file;
    std::string error;
    ASSERT_TRUE(workbook::ReadCompoundFile(ReadBytes(path), file, error)) << error;
    file.rootClsid = {0x20, 0x08, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    workbook::CompoundEntry summary{"\x05SummaryInformation", false, std::string(300, '\x07'), {}, {}};
    workbook::CompoundEntry module{"Module1", false, std::string(5000, 'm'), {}, {}};
    workbook::CompoundEntry vba{"_VBA_PROJECT_CUR", true, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {module}};
    file.children.push_back(summary);
    file.children.push_back(vba);
    std::string bytes;
    ASSERT_TRUE(workbook::WriteCompoundFile(file, bytes, error)) << error;
    WriteBytes(path, bytes);
    const std::string before = dir.Path("before.xls");
    WriteBytes(before, bytes);

    ASSERT_TRUE(Export(path, SampleRecords(4)));
    EXPECT_EQ(DiffOutside(before, path, kPriceUtf8), std::vector<std::string>{});
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
}

TEST(UpdateLegacyWorkbook, ProtectedStructureStillAllowsWritingAnExistingSheet)
{
    ScratchDir dir;
    const std::string path = dir.Path("p.xls");
    Make("xls-protected-book", path, "5");
    std::string error;
    EXPECT_TRUE(Export(path, SampleRecords(2), &error)) << error;
}

TEST(UpdateOoxmlWorkbook, DocumentPropertiesStayConsistent)
{
    ScratchDir dir;
    const std::string path = dir.Path("app.xlsx");
    Make("xlsx-app-props", path, "-1");
    ASSERT_TRUE(Export(path, SampleRecords(2)));
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
    EXPECT_EQ(SheetNames(Read(path)).last(), kPrice);
}

TEST(UpdateOoxmlWorkbook, FormulasUsingTheWrittenSheetLoseTheirStoredResults)
{
    // Readers that trust stored results (LibreOffice) would show the ones computed from the
    // old prices; without a result they compute the formula. Formulas not using the sheet keep
    // theirs, and the formulas themselves stay as written.
    ScratchDir dir;
    const std::string path = dir.Path("cached.xlsx");
    Make("xlsx-cached", path, "3");
    const QJsonObject before = Tool({"results", path}).toObject();
    const QJsonObject readBefore = Read(path);
    ASSERT_TRUE(Export(path, SampleRecords(3)));
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
    const QJsonObject after = Tool({"results", path}).toObject();

    struct Case {
        const char* sheet;
        const char* cell;
        bool keepsResult;
    };
    const Case cases[] = {
        {"客户", "B3", false},     // '最新价格'!F2*2
        {"客户", "C3", true},      // 1+1
        {"客户", "D3", false},     // text result of 最新价格!B2, unquoted
        {"客户", "E3", false},     // through a defined name over the sheet
        {"客户", "F3", true},      // 1/0, an error result
        {"说明", "B2", false},     // first cell of a shared SUM(最新价格!F2:F4)
        {"说明", "B3", false},     // its member
        {"最新价格", "I2", false}, // F2*2 beside the export's columns
    };
    for (const Case& c : cases) {
        const QJsonObject was = before[QString::fromUtf8(c.sheet)].toObject()[c.cell].toObject();
        const QJsonObject now = after[QString::fromUtf8(c.sheet)].toObject()[c.cell].toObject();
        SCOPED_TRACE(std::string(c.sheet) + "!" + c.cell);
        ASSERT_FALSE(now.isEmpty());
        EXPECT_EQ(now["f"], was["f"]);
        EXPECT_EQ(now["fattrs"], was["fattrs"]);
        if (c.keepsResult) {
            EXPECT_EQ(now, was);
        } else {
            EXPECT_TRUE(now["v"].isNull());
            // A result type describes only the stored result; the rest of the cell stays.
            QJsonObject attrs = was["attrs"].toObject();
            attrs.remove("t");
            EXPECT_EQ(now["attrs"], attrs);
        }
    }
    // Every other cell of those sheets, with its style, reads as before.
    for (const char* sheet : {"客户", "说明"})
        EXPECT_EQ(SheetNamed(Read(path), QString::fromUtf8(sheet)), SheetNamed(readBefore, QString::fromUtf8(sheet)))
            << sheet;
}

// Workbooks that must not be touched: the export says why and leaves the file as it was.
struct Refusal {
    const char* name;
    const char* file;
    const char* kind;
    const char* arg;
    const char* says;  // part of the message
};

class RefusedWorkbook : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedWorkbook, IsLeftAsItWas)
{
    const Refusal& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Path(c.file);
    Make(c.kind, path, c.arg);
    const std::string before = ReadBytes(path);
    ExcelExporter exporter;
    bool opened = exporter.OpenWorkbook(path);
    std::string error = exporter.GetLastError();
    if (opened) {
        // Some workbooks show their problem only once the rows are known.
        for (const ExportRow& r : SampleRecords(10))
            exporter.WriteRow(r);
        EXPECT_FALSE(exporter.SaveAndClose(path));
        error = exporter.GetLastError();
    }
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(exporter.m_nRow, 0);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.file});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWorkbook,
    ::testing::Values(Refusal{"XlsEncrypted", "e.xls", "xls-crafted", "filepass", "加密"},
                      Refusal{"XlsSheetProtected", "s.xls", "xls-crafted", "protect-sheet", "受保护"},
                      Refusal{"XlsStructureProtected", "b.xls", "xls-protected-book", "-1", "结构受保护"},
                      Refusal{"XlsArrayCut", "a.xls", "xls-crafted", "array", "数组公式"},
                      Refusal{"XlsxSheetProtected", "s.xlsx", "xlsx-protected", "3", "受保护"},
                      Refusal{"XlsxStructureProtected", "b.xlsx", "xlsx-protected", "-1", "结构受保护"},
                      Refusal{"XlsxArrayCut", "a.xlsx", "xlsx-array", "30", "数组公式"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files made here that the tool cannot make: encrypted OOXML, an Excel 95 stream, an
// OpenDocument spreadsheet, damaged workbooks.
TEST(RefusedWorkbookFiles, AreLeftAsTheyWere)
{
    ScratchDir dir;
    auto compound = [](const char* stream, std::string data) {
        workbook::CompoundFile f;
        f.children.push_back({stream, false, std::move(data), {}, {}});
        std::string out, error;
        EXPECT_TRUE(workbook::WriteCompoundFile(f, out, error)) << error;
        return out;
    };
    auto zip = [](std::vector<workbook::ZipMember> members) {
        std::string out, error;
        EXPECT_TRUE(workbook::WriteZip(members, out, error)) << error;
        return out;
    };
    const std::string biff5Bof("\x09\x08\x08\x00\x00\x05\x05\x00\x00\x00\x00\x00\x0A\x00\x00\x00", 16);
    struct Case { const char* file; std::string bytes; const char* says; } cases[] = {
        {"enc.xlsx", compound("EncryptedPackage", std::string(600, 'e')), "加密"},
        {"old.xls", compound("Book", biff5Bof), "Excel 5.0/95"},
        {"v5.xls", compound("Workbook", biff5Bof), "Excel 5.0/95"},
        {"cut.xls", compound("Workbook", std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8)), "损坏"},
        {"cut.xlsx", std::string("PK\x03\x04", 4) + std::string(100, 'z'), "损坏"},
        {"calc.xls", zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<x/>"}}),
         "OpenDocument"},
        {"broken.xlsx",
         zip({{"[Content_Types].xml",
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
               "PartName=\"/xl/workbook.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
              {"_rels/.rels",
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
               "Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
               "Target=\"xl/workbook.xml\"/></Relationships>"},
              {"xl/workbook.xml", "<workbook><sheets>"}}),
         "损坏"},
    };
    for (auto& c : cases) {
        const std::string path = dir.Path(c.file);
        WriteBytes(path, c.bytes);
        // A workbook that cannot be written is no file to replace, whatever the caller allows.
        for (auto other : {ExcelExporter::OtherFile::Refuse, ExcelExporter::OtherFile::Replace}) {
            ExcelExporter exporter;
            EXPECT_FALSE(exporter.OpenWorkbook(path, other)) << c.file;
            EXPECT_FALSE(exporter.RefusedOtherFile()) << c.file;
            EXPECT_NE(exporter.GetLastError().find(c.says), std::string::npos) << c.file << ": " << exporter.GetLastError();
            EXPECT_EQ(ReadBytes(path), c.bytes) << c.file;
            EXPECT_EQ(exporter.m_nRow, 0);
        }
    }
}

// A file that is no workbook at all is refused, untouched, unless the caller allows replacing it:
// then a new workbook takes its place, in the format the name asks for.
TEST(NotAWorkbook, IsReplacedOnlyWhenAllowed)
{
    ScratchDir dir;
    std::string word, plainZip, error;
    {
        workbook::CompoundFile f;
        f.children.push_back({"WordDocument", false, std::string(700, 'w'), {}, {}});
        ASSERT_TRUE(workbook::WriteCompoundFile(f, word, error)) << error;
        ASSERT_TRUE(workbook::WriteZip({{"readme.txt", "hello"}}, plainZip, error)) << error;
    }
    struct Case { const char* file; std::string bytes; const char* format; } cases[] = {
        {"notes.xls", "序列,产品名称\n1,合页\n", "xls"},
        {"empty.xlsx", "", "xlsx"},
        {"plain.xlsx", plainZip, "xlsx"},
        {"plain.xls", plainZip, "xls"},
        {"word.xls", word, "xls"},
        {"page.xls", "<html><body><table><tr><td>1</td></tr></table></body></html>", "xls"},
        {"notes.txt", "买 DN50 球阀两个\n", "xls"},
        {"empty.xls", "", "xls"},
    };
    for (auto& c : cases) {
        const std::string path = dir.Path(c.file);
        WriteBytes(path, c.bytes);
        ExcelExporter exporter;
        EXPECT_FALSE(exporter.OpenWorkbook(path)) << c.file;
        EXPECT_TRUE(exporter.RefusedOtherFile()) << c.file;
        EXPECT_NE(exporter.GetLastError().find(path), std::string::npos) << exporter.GetLastError();
        EXPECT_NE(exporter.GetLastError().find("不是 Excel 工作簿"), std::string::npos) << exporter.GetLastError();
        EXPECT_EQ(exporter.m_nRow, 0);
        exporter.WriteRow(SampleRecords(1)[0]);  // nothing open: ignored
        EXPECT_FALSE(exporter.SaveAndClose(path));
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.file;

        ASSERT_TRUE(exporter.OpenWorkbook(path, ExcelExporter::OtherFile::Replace)) << c.file;
        EXPECT_FALSE(exporter.RefusedOtherFile());
        for (const ExportRow& r : SampleRecords(2))
            exporter.WriteRow(r);
        ASSERT_TRUE(exporter.SaveAndClose(path)) << c.file << ": " << exporter.GetLastError();
        QJsonObject book = Read(path);
        EXPECT_EQ(book["format"].toString(), c.format) << c.file;
        EXPECT_EQ(SheetNames(book), QStringList{kPrice}) << c.file;
        EXPECT_EQ(Faults(path), std::vector<std::string>{}) << c.file;
    }
}

}  // namespace
