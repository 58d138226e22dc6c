// quorvel-cli export: the list of a price database made by quorvel-pricedb, written into a
// workbook and read back by xlrd / openpyxl.
#include "WorkbookTool.h"

#include "tests/support/Fixture.h"

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

const QString kPrice = QString::fromUtf8("最新价格");

testsupport::ToolRun Cli(const std::vector<std::string>& args)
{
    return testsupport::RunTool(QUORVEL_CLI, args);
}

std::string LongName()
{
    std::string s;
    for (int i = 0; i < 60; ++i)
        s += "价";
    return s;  // 120 bytes in GBK, more than the list hands over
}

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

QString Text(const QJsonObject& cell)
{
    return cell.contains("raw") ? cell["raw"].toString() : cell["v"].toString();
}

TEST(CliExport, WritesTheListAsTheWindowDoes)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    for (const char* name : {"all.xlsx", "all.xls"}) {
        const std::string out = dir.File(name);
        testsupport::ToolRun run = Cli({"--db", db, "export", out});
        ASSERT_EQ(run.exitCode, 0) << run.output();
        QJsonObject cells = SheetNamed(Read(out), kPrice)["cells"].toObject();
        EXPECT_EQ(cells.size(), 6 * 4) << name;
        EXPECT_EQ(Text(cells["F1"].toObject()), QString::fromUtf8("单价"));
        // Positions, not the stored 17, 42, 99; prices as the list shows them, as floats.
        for (int r = 2; r <= 4; ++r)
            EXPECT_EQ(cells[QString("A%1").arg(r)].toObject()["v"].toDouble(), r - 1.0) << name;
        EXPECT_EQ(cells["F2"].toObject()["v"].toDouble(), 12.300000190734863);
        EXPECT_EQ(cells["F3"].toObject()["v"].toDouble(), 0.0);
        EXPECT_EQ(cells["F4"].toObject()["v"].toDouble(), 1234567.75);
        EXPECT_EQ(cells["E2"].toObject()["v"].toDouble(), 10.0);
        // The long name arrives as the list shows it: 99 bytes, 49 characters.
        EXPECT_EQ(Text(cells["B3"].toObject()), QString::fromStdString(LongName()).left(49));
        EXPECT_EQ(Text(cells["C4"].toObject()), "Z41H-16C DN100");
        EXPECT_EQ(Faults(out), std::vector<std::string>{});
    }
}

TEST(CliExport, SearchChoosesTheRows)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    const std::string out = dir.File("q.xlsx");
    ASSERT_EQ(Cli({"--db", db, "export", out, "--search", "q41f"}).exitCode, 0);
    QJsonObject cells = SheetNamed(Read(out), kPrice)["cells"].toObject();
    EXPECT_EQ(cells.size(), 6 * 3);
    EXPECT_EQ(Text(cells["C2"].toObject()), "Q41F-16P DN50");
    EXPECT_EQ(Text(cells["C3"].toObject()), "Q41F-25 DN80");

    // Into the same workbook again with a shorter list: the third row stays from before.
    ASSERT_EQ(Cli({"--db", db, "export", "--search=DN100", out}).exitCode, 0);
    cells = SheetNamed(Read(out), kPrice)["cells"].toObject();
    EXPECT_EQ(Text(cells["C2"].toObject()), "Z41H-16C DN100");
    EXPECT_EQ(Text(cells["C3"].toObject()), "Q41F-25 DN80");

    ASSERT_EQ(Cli({"--db", db, "export", out, "--search", "*"}).exitCode, 0);
    EXPECT_EQ(SheetNamed(Read(out), kPrice)["cells"].toObject().size(), 6 * 4);
}

TEST(CliExport, FailuresSayWhyAndWriteNothing)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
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
        EXPECT_FALSE(std::filesystem::exists(dir.File("a.xls")));
    }
}

}  // namespace
