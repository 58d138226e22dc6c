// quorvel-cli search and changes print what the two result views show, on a database made by
// quorvel-pricedb.
#include <gtest/gtest.h>

#include "tests/support/Fixture.h"

using namespace testsupport;

namespace {

const char* const kNew =
    "seq,name,model,unit,qty,price\n"
    "11,小型断路器,NXB-63 1P C16,只,12,25.5\n"
    "12,交流接触器,CJX2 ＡＢ,台,5,10\n"
    "13,小型断路器,nxb-125 3P,只,1,0.125\n"
    "14,熔断器,RT18,个,40,9.9\n";
const char* const kHistory =
    "seq,name,model,unit,qty,price\n"
    "1,小型断路器,NXB-63 1P C16,只,12,25.5\n"
    "2,交流接触器,CJX2 ＡＢ,台,5,9.5\n";
const char* const kTexts = "kind,line,text\n4,1,2026-12-01\n";

class CliQueries : public ::testing::Test {
protected:
    void SetUp() override { m_db = MakeDatabase(m_dir.path(), kNew, kHistory, kTexts); }

    ToolRun Cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--db", m_db});
        return RunTool(QUORVEL_CLI, args);
    }

    TempDir m_dir;
    std::string m_db;
};

}  // namespace

TEST_F(CliQueries, SearchPrintsTheSearchViewsRows)
{
    const std::string header = "序列\t产品名称\t型号规格\t单位\t装箱数\t面价(元)\n";
    struct Case { std::string text; std::string rows; } cases[] = {
        {"nxb", "11\t小型断路器\tNXB-63 1P C16\t只\t12\t25.50\n13\t小型断路器\tnxb-125 3P\t只\t1\t0.12\n"},
        {"ａｂ", "12\t交流接触器\tCJX2 ＡＢ\t台\t5\t10.00\n"},
        {"3p ", ""},
        {"*", "11\t小型断路器\tNXB-63 1P C16\t只\t12\t25.50\n12\t交流接触器\tCJX2 ＡＢ\t台\t5\t10.00\n"
              "13\t小型断路器\tnxb-125 3P\t只\t1\t0.12\n14\t熔断器\tRT18\t个\t40\t9.90\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Cli({"search", c.text});
        EXPECT_EQ(run.exitCode, 0) << c.text << run.err;
        EXPECT_EQ(run.out, header + c.rows) << c.text;
    }
}

TEST_F(CliQueries, EmptySearchIsRefused)
{
    const ToolRun run = Cli({"search", ""});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "请输入型号规格信息\n");
    EXPECT_EQ(Cli({"search"}).exitCode, 2);
    EXPECT_EQ(Cli({"search", "a", "b"}).exitCode, 2);
}

TEST_F(CliQueries, ChangesPrintsThePriceAdjustmentViewsRows)
{
    const ToolRun run = Cli({"changes"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "序列\t产品名称\t型号规格\t原列表价(元)\t现列表价(元)\n"
              "1\t交流接触器\tCJX2 ＡＢ\t9.50\t10.00\n"
              "2\t小型断路器\tnxb-125 3P\t0.00\t0.12\n"
              "3\t熔断器\tRT18\t0.00\t9.90\n");
    EXPECT_EQ(Cli({"changes", "x"}).exitCode, 2);
}

TEST_F(CliQueries, MissingDatabaseIsReported)
{
    const ToolRun run = RunTool(QUORVEL_CLI, {"--db", m_dir.File("none.mdb"), "search", "a"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "初始化数据库接口失败!\n" + m_dir.File("none.mdb") + ": No such file or directory\n");
}
