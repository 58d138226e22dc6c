// quorvel-cli quote: a quote from a CSV of models and quantities at the prices of a database made
// by quorvel-pricedb, printed as TSV and written as PDF and workbook; a CSV line that cannot be
// quoted is named, and then no file is written.
#include "tests/support/Fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

testsupport::ToolRun Cli(const std::vector<std::string>& args)
{
    return testsupport::RunTool(QUORVEL_CLI, args);
}

std::string Database(const testsupport::TempDir& dir)
{
    return testsupport::MakeDatabase(dir.path(),
                                     "seq,name,model,unit,qty,price\n"
                                     "17,球阀,Q41F-16P DN50,个,10,5552.55\n"
                                     "42,闸阀,\"Z41H-16C, DN80\",台,2,0.01\n"
                                     "99,截止阀,J41H-16C DN100,台,1,51.1\n"
                                     "100,大型阀门,BIG-1,台,1,9999999999\n",
                                     std::string_view("seq,name,model,unit,qty,price\n1,球阀,Q41F-16P DN50,个,10,11\n"),
                                     "kind,line,text\n4,1,2026-12-01\n5,1,0577-1234 5678\n");
}

}  // namespace

TEST(CliQuote, PrintsTheLinesAndTotalsAndWritesTheFilesAskedFor)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    const std::string csv = testsupport::WriteTextFile(dir.path(), "lines.csv",
                                                       "\xEF\xBB\xBFmodel,qty,rate\r\n"
                                                       "Q41F-16P DN50,2,\r\n"
                                                       "\"Z41H-16C, DN80\",1,50\r\n"
                                                       "\r\n"
                                                       " J41H-16C DN100 , 3 ,87.5\r\n"
                                                       "Q41F-16P DN50,1\r\n");
    const std::string pdf = dir.File("out.pdf"), xlsx = dir.File("out.xlsx");
    const testsupport::ToolRun run = Cli({"--db", db, "quote", csv, "--customer", "温州贸易", "--rate", "90",
                                          "--date=2026-12-14", "--pdf", pdf, "--xlsx", xlsx});
    ASSERT_EQ(run.exitCode, 0) << run.output();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "序号\t产品名称\t型号规格\t单位\t数量\t面价(元)\t折扣率\t单价(元)\t金额(元)\n"
              "1\t球阀\tQ41F-16P DN50\t个\t3\t5552.55\t90\t4997.30\t14991.90\n"
              "2\t闸阀\tZ41H-16C, DN80\t台\t1\t0.01\t50\t0.01\t0.01\n"
              "3\t截止阀\tJ41H-16C DN100\t台\t3\t51.10\t87.5\t44.71\t134.13\n"
              "合计\t7\t15126.04\n"
              "大写\t壹万伍仟壹佰贰拾陆元零肆分\n");
    const testsupport::ToolRun text = testsupport::RunTool("/usr/bin/pdftotext", {pdf, "-"});
    EXPECT_NE(text.out.find("温州贸易"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("2026-12-14"), std::string::npos);
    EXPECT_NE(text.out.find("0577-1234 5678"), std::string::npos);
    EXPECT_NE(text.out.find("15126.04"), std::string::npos);
    EXPECT_NE(text.out.find("第 1 页 / 共 1 页"), std::string::npos);
    EXPECT_TRUE(std::filesystem::file_size(xlsx) > 0);

    // Without files asked for, only the TSV; the date defaults to today's, the rate to 100.
    const testsupport::ToolRun plain = Cli({"--db", db, "quote", csv});
    ASSERT_EQ(plain.exitCode, 0) << plain.output();
    EXPECT_NE(plain.out.find("1\t球阀\tQ41F-16P DN50\t个\t3\t5552.55\t100\t5552.55\t16657.65\n"), std::string::npos)
        << plain.out;
}

TEST(CliQuote, ALineThatCannotBeQuotedIsNamedAndNoFileIsWritten)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    struct Case {
        const char* csv;
        std::vector<std::string> options;
        const char* message;  // part of standard error
        int status;
    } cases[] = {
        {"model,qty\nQ41F-16P DN50,1\nNO-SUCH,2\n", {}, "lines.csv:3: model \"NO-SUCH\" is not in the price list", 1},
        {"model,qty\nQ41F-16P DN50,0\n", {}, "lines.csv:2: quantity \"0\"", 1},
        {"model,qty\nQ41F-16P DN50,1.5\n", {}, "lines.csv:2: quantity \"1.5\"", 1},
        {"model,qty\nQ41F-16P DN50,-2\n", {}, "lines.csv:2: quantity \"-2\"", 1},
        {"model,qty\nQ41F-16P DN50,\n", {}, "lines.csv:2: quantity \"\"", 1},
        {"model,qty,rate\n\nQ41F-16P DN50,1,100.5\n", {}, "lines.csv:3: rate \"100.5\"", 1},
        {"model,qty,rate\nQ41F-16P DN50,1,-5\n", {}, "lines.csv:2: rate \"-5\"", 1},
        {"model,qty,rate\nQ41F-16P DN50,1,85.555\n", {}, "lines.csv:2: rate \"85.555\"", 1},
        {"model,qty,rate\nQ41F-16P DN50,1,85\nQ41F-16P DN50,1,90\n", {}, "lines.csv:3: model \"Q41F-16P DN50\" is quoted above with another rate", 1},
        {"model,qty\nBIG-1,2\n", {}, "lines.csv:2: 金额超过 100 亿元", 1},
        {"model,qty\n\"Q41F-16P DN50,1\n", {}, "lines.csv:2: a quoted field is not closed", 1},
        {"model,qty\nQ41F-16P DN50,1,85\n", {}, "lines.csv:2: more fields than the header names", 1},
        {"型号,数量\nQ41F-16P DN50,1\n", {}, "lines.csv:1: the header must be model,qty", 1},
        {"", {}, "lines.csv is empty", 1},
        {"model,qty\n", {}, "lines.csv has no lines to quote", 1},
        {"model,qty\nQ41F-16P DN50,1\n", {"--rate", "101"}, "--rate takes a percentage", 2},
        {"model,qty\nQ41F-16P DN50,1\n", {"--date", "2026-02-30"}, "--date takes a date as YYYY-MM-DD", 2},
        {"model,qty\nQ41F-16P DN50,1\n", {"--xlsx", "out.csv"}, "--xlsx takes a workbook name ending in .xlsx or .xls", 2},
        {"model,qty\nQ41F-16P DN50,1\n", {"--pdf"}, "--pdf needs a value", 2},
        {"model,qty\nQ41F-16P DN50,1\n", {"--colour", "red"}, "quote takes LINES.csv", 2},
    };
    for (const Case& c : cases) {
        const std::string csv = testsupport::WriteTextFile(dir.path(), "lines.csv", c.csv);
        std::vector<std::string> args = {"--db", db, "quote", csv, "--pdf", dir.File("q.pdf"), "--xlsx", dir.File("q.xls")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const testsupport::ToolRun run = Cli(args);
        EXPECT_EQ(run.exitCode, c.status) << c.csv << run.output();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_FALSE(std::filesystem::exists(dir.File("q.pdf"))) << c.message;
        EXPECT_FALSE(std::filesystem::exists(dir.File("q.xls"))) << c.message;
    }
    const testsupport::ToolRun missing = Cli({"--db", db, "quote", dir.File("none.csv")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.csv"), std::string::npos) << missing.err;
}
