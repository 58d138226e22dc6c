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
    EXPECT_EQ(run.err, "初始化数据库接口失败!\nquorvel-cli: cannot open " + m_dir.File("none.mdb") +
                           ": 文件不存在 (No such file or directory)\n");
}

TEST_F(CliQueries, FindPrintsTheFilteredAndSortedList)
{
    const std::string search = "序列\t产品名称\t型号规格\t单位\t装箱数\t面价(元)\n";
    const std::string r11 = "11\t小型断路器\tNXB-63 1P C16\t只\t12\t25.50\n";
    const std::string r12 = "12\t交流接触器\tCJX2 ＡＢ\t台\t5\t10.00\n";
    const std::string r13 = "13\t小型断路器\tnxb-125 3P\t只\t1\t0.12\n";
    const std::string r14 = "14\t熔断器\tRT18\t个\t40\t9.90\n";
    const std::string changes = "序列\t产品名称\t型号规格\t原列表价(元)\t现列表价(元)\t差额(元)\t涨幅\n";
    const std::string c1 = "1\t交流接触器\tCJX2 ＡＢ\t9.50\t10.00\t+0.50\t+5.3%\n";
    const std::string c2 = "2\t小型断路器\tnxb-125 3P\t0.00\t0.12\t+0.12\t新增\n";
    const std::string c3 = "3\t熔断器\tRT18\t0.00\t9.90\t+9.90\t新增\n";
    struct Case { std::vector<std::string> args; std::string out; } cases[] = {
        {{"find", "dlq"}, search + r11 + r13},
        {{"find", "nxb63 ｃ１６"}, search + r11},
        {{"find", "dlq", "--sort", "6:desc"}, search + r11 + r13},
        {{"find", "--sort=6", "dlq"}, search + r13 + r11},
        // pinyin order of the names: jiao, rong, xiao (ties as listed)
        {{"find", "", "--sort", "2"}, search + r12 + r14 + r11 + r13},
        {{"find", "", "--sort", "2:desc"}, search + r11 + r13 + r14 + r12},
        {{"find", "zz"}, search},
        {{"find", "--changes", ""}, changes + c1 + c2 + c3},
        {{"find", "rdq", "--changes"}, changes + c3},
        {{"find", "", "--changes", "--sort", "6:desc"}, changes + c3 + c1 + c2},
        {{"find", "", "--changes", "--sort", "7"}, changes + c1 + c2 + c3},
        {{"find", "--", "--changes"}, search},
    };
    for (const auto& c : cases) {
        const ToolRun run = Cli(c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args[1] << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[1];
    }
}

TEST_F(CliQueries, FindRefusesWhatItCannotTake)
{
    const std::vector<std::string> refused[] = {
        {"find"},
        {"find", "a", "b"},
        {"find", "a", "--sort"},
        {"find", "a", "--sort", "0"},
        {"find", "a", "--sort", "7"},  // the search view has six columns
        {"find", "a", "--changes", "--sort", "8"},
        {"find", "a", "--sort", "2:up"},
        {"find", "a", "--sort", "x"},
        {"find", "a", "--unknown"},
    };
    for (const auto& args : refused) {
        const ToolRun run = Cli(args);
        EXPECT_EQ(run.exitCode, 2) << args.back();
        EXPECT_EQ(run.out, "") << args.back();
        EXPECT_NE(run.err, "") << args.back();
    }
}
