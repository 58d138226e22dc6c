// quorvel-cli export: the list of a price database made by quorvel-pricedb, written into a
// workbook and read back by xlrd / openpyxl.
#include "tests/support/WorkbookTool.h"

#include "tests/support/Fixture.h"

#include <gtest/gtest.h>

#include <iomanip>

using namespace exporttest;

namespace {

// Sheet name that every test here uses to find the price list in the read-back workbook, so the
// tests do not depend on the sheet's position.
const QString kPrice = QString::fromUtf8("最新价格");

// Runs the quorvel-cli binary with these arguments and returns its ToolRun; the tests check
// exitCode, out, err and output() from it.
testsupport::ToolRun Cli(const std::vector<std::string>& args)
{
    return testsupport::RunTool(QUORVEL_CLI, args);
}

// Each character is three bytes in UTF-8, so this is 180 bytes. The list cuts it on a character
// boundary, and 49 characters remain in the exported cell.
std::string LongName()
{
    std::string s;
    for (int i = 0; i < 60; ++i)
        s += "价";
    return s;  // 120 bytes in GBK, more than the list hands over
}

// Three rows cover a plain price, a zero price with an over-long name, and a price a float cannot
// hold exactly. The second text holds an earlier price for the first model only. The changes sheet
// compares against it, so the other two rows count as new there.
std::string Database(const testsupport::TempDir& dir)
{
    return testsupport::MakeDatabase(dir.path(),
                                     "seq,name,model,unit,qty,price\n"
                                     "17,球阀,Q41F-16P DN50,个,10,12.3\n"
                                     "42," + LongName() + ",Q41F-25 DN80,台,2,0\n"
                                     "99,闸阀,Z41H-16C DN100,台,1,1234567.8\n",
                                     std::string_view("seq,name,model,unit,qty,price\n1,球阀,Q41F-16P DN50,个,10,11\n"),
                                     "kind,line,text\n4,1,2026-12-01\n");
}

TEST(CliExport, WritesTheListAsTheWindowDoes)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    // Both formats are exported from the same database, and each must give the same cells.
    for (const char* name : {"all.xlsx", "all.xls"}) {
        const std::string out = dir.File(name);
        testsupport::ToolRun run = Cli({"--db", db, "export", out});
        ASSERT_EQ(run.exitCode, 0) << run.output();
        QJsonObject cells = SheetNamed(Read(out), kPrice)["cells"].toObject();
        // Six columns times the header and three rows; a stray or missing cell changes the count.
        EXPECT_EQ(cells.size(), 6 * 4) << name;
        EXPECT_EQ(Text(cells["F1"].toObject()), QString::fromUtf8("单价"));
        // Positions, not the stored 17, 42, 99; prices as the list shows them.
        for (int r = 2; r <= 4; ++r)
            EXPECT_EQ(cells[QString("A%1").arg(r)].toObject()["v"].toDouble(), r - 1.0) << name;
        // 12.3 is the double nearest the shown text "12.30", not the float stored for the row.
        EXPECT_EQ(cells["F2"].toObject()["v"].toDouble(), 12.3);
        // A zero price still gets a numeric cell, which is why it counts among the 24.
        EXPECT_EQ(cells["F3"].toObject()["v"].toDouble(), 0.0);
        EXPECT_EQ(cells["F4"].toObject()["v"].toDouble(), 1234567.75);  // the float nearest 1234567.8 shows so
        EXPECT_EQ(cells["E2"].toObject()["v"].toDouble(), 10.0);
        // The long name arrives as the list shows it: 99 bytes, 49 characters.
        EXPECT_EQ(Text(cells["B3"].toObject()), QString::fromStdString(LongName()).left(49));
        EXPECT_EQ(Text(cells["C4"].toObject()), "Z41H-16C DN100");
        // An empty list from Faults means the structure check found nothing wrong in the file.
        EXPECT_EQ(Faults(out), std::vector<std::string>{});
    }
}

TEST(CliExport, SearchChoosesTheRows)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    const std::string out = dir.File("q.xlsx");
    // "q41f" matches both Q41F models although its case differs, so the sheet has the header and
    // two rows.
    ASSERT_EQ(Cli({"--db", db, "export", out, "--search", "q41f"}).exitCode, 0);
    QJsonObject cells = SheetNamed(Read(out), kPrice)["cells"].toObject();
    EXPECT_EQ(cells.size(), 6 * 3);
    EXPECT_EQ(Text(cells["C2"].toObject()), "Q41F-16P DN50");
    EXPECT_EQ(Text(cells["C3"].toObject()), "Q41F-25 DN80");

    // Into the same workbook again with a shorter list: nothing of the longer one stays below.
    ASSERT_EQ(Cli({"--db", db, "export", "--search=DN100", out}).exitCode, 0);
    // Here the search is given as --search=DN100 before the file name, which checks the other
    // spelling and order of the option.
    cells = SheetNamed(Read(out), kPrice)["cells"].toObject();
    EXPECT_EQ(Text(cells["C2"].toObject()), "Z41H-16C DN100");
    // Only the header and the one DN100 row remain; the third row from the earlier export was
    // removed, not left behind.
    EXPECT_EQ(cells.size(), 6 * 2);

    // "*" selects every row, so the header and all three rows come back.
    ASSERT_EQ(Cli({"--db", db, "export", out, "--search", "*"}).exitCode, 0);
    EXPECT_EQ(SheetNamed(Read(out), kPrice)["cells"].toObject().size(), 6 * 4);
}

// The generated demo catalogue, exported whole: every price cell holds exactly what the list
// shows for that row (quorvel-cli search "*" prints the list's texts), read as a number.
TEST(CliExport, EveryPriceIsTheListsTextOnTheDemoCatalogue)
{
    testsupport::TempDir dir;
    const std::string db = dir.File("demo.mdb");
    // The fixed seed makes the 2000-product catalogue the same on every run.
    ASSERT_EQ(testsupport::RunPriceDb({"demo", db, "--products", "2000", "--seed", "1"}).exitCode, 0);
    const testsupport::ToolRun list = Cli({"--db", db, "search", "*"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    QStringList shown;  // column 面价(元) of every row, header left out
    for (const QString& line : QString::fromStdString(list.out).split('\n', Qt::SkipEmptyParts).mid(1))
        shown << line.split('\t').value(5);
    // Fails early if the search output is not one header line plus one tab-separated line per
    // product. That would make the price comparisons meaningless.
    ASSERT_EQ(shown.size(), 2000);

    for (const char* name : {"demo.xls", "demo.xlsx"}) {
        SCOPED_TRACE(name);
        const std::string out = dir.File(name);
        ASSERT_EQ(Cli({"--db", db, "export", out}).exitCode, 0);
        const QJsonObject cells = SheetNamed(Read(out), kPrice)["cells"].toObject();
        int differing = 0;
        // List row k lands in sheet row k + 2, below the header; for example, k = 0 is F2.
        for (int k = 0; k < shown.size(); ++k) {
            const QJsonObject cell = cells[QString("F%1").arg(k + 2)].toObject();
            bool isNumber = false;
            const double expected = shown[k].toDouble(&isNumber);
            ASSERT_TRUE(isNumber) << shown[k].toStdString();
            // A cell differs if it is not numeric or if its value is not exactly the shown text
            // read as a double.
            if (cell["t"].toString() != "n" || cell["v"].toDouble() != expected) {
                // Only the first five differences are reported, so a systematic mismatch does not
                // flood the log. differing still counts them all, and 17 digits tell any two
                // doubles apart.
                if (++differing <= 5)
                    ADD_FAILURE() << "F" << k + 2 << " holds " << std::setprecision(17) << cell["v"].toDouble()
                                  << ", the list shows " << shown[k].toStdString();
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// An existing file that is not a workbook is not replaced without --replace; an existing
// workbook is updated in place either way.
TEST(CliExport, ReplacesAFileThatIsNoWorkbookOnlyWhenAsked)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    const std::string notes = dir.File("notes.txt");
    const std::string bytes = "周一给客户回电话\n";
    testsupport::WriteTextFile(dir.path(), "notes.txt", bytes);

    // Without --replace the export must exit with 1, name the file and mention --replace in its
    // error, print nothing on standard output and keep the bytes unchanged.
    testsupport::ToolRun run = Cli({"--db", db, "export", notes});
    EXPECT_EQ(run.exitCode, 1) << run.output();
    EXPECT_NE(run.err.find(notes), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("不是 Excel 工作簿"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--replace"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(ReadBytes(notes), bytes);

    run = Cli({"--db", db, "export", notes, "--replace"});
    ASSERT_EQ(run.exitCode, 0) << run.output();
    QJsonObject book = Read(notes);
    // The name does not end in .xlsx, so the replacement is written in the legacy format.
    EXPECT_EQ(book["format"].toString(), "xls");
    EXPECT_EQ(SheetNamed(book, kPrice)["cells"].toObject().size(), 6 * 4);

    // Now a workbook: --replace does not make it a new one, and the rows of the earlier, longer
    // list are cleared below the new one.
    run = Cli({"--db", db, "export", "--replace", "--search", "DN100", notes});
    // This run lists the file name last, after both options, and the export must still update the
    // existing workbook.
    ASSERT_EQ(run.exitCode, 0) << run.output();
    const QJsonObject cells = SheetNamed(Read(notes), kPrice)["cells"].toObject();
    EXPECT_EQ(Text(cells["C2"].toObject()), "Z41H-16C DN100");
    // Rows 3 and 4 of the earlier three-row export must be gone.
    EXPECT_FALSE(cells.contains("C3"));
    EXPECT_FALSE(cells.contains("C4"));
}

TEST(CliExport, ChangesGoIntoTheirOwnSheet)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    const QString sheet = QString::fromUtf8("调价列表");
    for (const char* name : {"changes.xls", "changes.xlsx"}) {
        SCOPED_TRACE(name);
        const std::string out = dir.File(name);
        // On success the command prints the number of rows written, a tab and the path; here that
        // is three.
        testsupport::ToolRun run = Cli({"--db", db, "export", out, "--changes"});
        ASSERT_EQ(run.exitCode, 0) << run.output();
        EXPECT_EQ(run.out, "3\t" + out + "\n");
        // The price list's sheet goes into the same workbook beside it.
        ASSERT_EQ(Cli({"--db", db, "export", out}).exitCode, 0);
        const QJsonObject book = Read(out);
        // The changes sheet was written first, and the price sheet is added after it in the same
        // workbook.
        EXPECT_EQ(SheetNames(book), (QStringList{sheet, kPrice}));
        const QJsonObject cells = SheetNamed(book, sheet)["cells"].toObject();
        // Seven columns times the header and three rows.
        EXPECT_EQ(cells.size(), 7 * 4);
        const char* titles[] = {"序列", "产品名称", "型号规格", "原列表价(元)", "现列表价(元)", "差额(元)", "涨幅"};
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(Text(cells[QString(QChar('A' + c)) + "1"].toObject()), QString::fromUtf8(titles[c]));
        // Numbers where the list shows amounts, the shown text where it shows none.
        struct Expect { const char* cell; char type; QVariant value; } expect[] = {
            {"A2", 'n', 1}, {"B2", 's', QString::fromUtf8("球阀")}, {"C2", 's', "Q41F-16P DN50"},
            {"D2", 'n', 11.0}, {"E2", 'n', 12.3}, {"F2", 'n', 1.3}, {"G2", 's', "+11.8%"},
            {"A4", 'n', 3}, {"D4", 'n', 0.0}, {"E4", 'n', 1234567.75}, {"G4", 's', QString::fromUtf8("新增")},
        };
        // Worked values for row 2: 12.3 − 11 gives a difference of 1.3, and 1.3 / 11 is 11.818…%,
        // which shows as "+11.8%". Row 4 has no earlier price, so its original price is 0 and its
        // change column is text.
        for (const Expect& e : expect) {
            const QJsonObject cell = cells[e.cell].toObject();
            EXPECT_EQ(cell["t"].toString(), QString(QChar(e.type))) << e.cell;
            if (e.type == 'n') {
                EXPECT_EQ(cell["v"].toDouble(), e.value.toDouble()) << e.cell;
            } else {
                EXPECT_EQ(Text(cell), e.value.toString()) << e.cell;
            }
        }
        EXPECT_EQ(Faults(out), std::vector<std::string>{});
    }
    // Combining --changes with --search ends with status 2, the same status the argument errors
    // below get.
    testsupport::ToolRun run = Cli({"--db", db, "export", dir.File("x.xls"), "--changes", "--search", "DN"});
    EXPECT_EQ(run.exitCode, 2) << run.output();
}

TEST(CliExport, FailuresSayWhyAndWriteNothing)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    // Status 2 is for arguments that cannot be parsed, and 1 for arguments that parse but cannot
    // be carried out: no matching row, or a folder that does not exist. says is a fragment the
    // error output must contain.
    struct Case { std::vector<std::string> args; int status; const char* says; } cases[] = {
        {{"export"}, 2, "name of the workbook"},
        {{"export", "a.xls", "b.xls"}, 2, "file name"},
        {{"export", "a.xls", "--search"}, 2, "needs a text"},
        {{"export", "a.xls", "--search", ""}, 2, "请输入型号规格信息"},
        {{"export", "a.xls", "--search", "NO-SUCH-MODEL"}, 1, "empty"},
        {{"export", "no/such/folder/a.xls"}, 1, "无法保存"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--db", db};
        for (const std::string& a : c.args)
            args.push_back(a == "a.xls" || a == "b.xls" || a.starts_with("no/") ? dir.File(a) : a);
        testsupport::ToolRun run = Cli(args);
        EXPECT_EQ(run.exitCode, c.status) << c.args.back() << ": " << run.output();
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Checked after every case, so no failure may leave a file behind, not even a partial one.
        EXPECT_FALSE(std::filesystem::exists(dir.File("a.xls")));
    }
}

}  // namespace
