// quorvel-cli run as a program on databases made by quorvel-pricedb.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/Fixture.h"

using testsupport::MakeDatabase;
using testsupport::RunTool;
using testsupport::TempDir;
using testsupport::ToolRun;

namespace {

const char* kPriceHeader = "seq,name,model,unit,qty,price\n";
const char* kTextHeader = "kind,line,text\n";

ToolRun Cli(const std::vector<std::string>& args)
{
    return RunTool(QUORVEL_CLI, args);
}

std::string Database(const TempDir& dir, bool withHistory = true)
{
    return MakeDatabase(dir.path(),
                        std::string(kPriceHeader) +
                            "1,球阀,Q41F-16P DN50,个,10,128.5\n"
                            "2,\"tab\there\",\"line\nbreak\",\"cr\rx\",1,0.1\n"
                            "3,\"back\\slash\",M-3  ,台,2147483647,1234567.89\n",
                        withHistory ? std::optional<std::string>(std::string(kPriceHeader) +
                                                                 "7,b,b,u,1,2.675\n"
                                                                 "8,中,中,u,1,0.005\n"
                                                                 "9,A,A,u,1,99999.99\n"
                                                                 "10,a,a,u,1,0.125\n"
                                                                 "11,B-1,B-1,u,-1,1e10\n")
                                    : std::nullopt,
                        std::string(kTextHeader) + "1,1,关于我们\n2,20,地址\n3,2,\"第二行\"\n4,1,2026-12-01\n5,1,400-123-4567\n");
}

}  // namespace

TEST(Cli, InfoGivesCountsDateAndTelephone)
{
    TempDir dir;
    ToolRun run = Cli({"--db", Database(dir), "info"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "products\t3\nhistory\t5\ndate\t2026-12-01\nphone\t400-123-4567\n");
    EXPECT_EQ(run.err, "");
}

TEST(Cli, DumpNewEscapesFieldsAndFormatsPrices)
{
    TempDir dir;
    std::string db = Database(dir);
    const std::string header = "seq\tname\tmodel\tunit\tpack_qty\tprice\n";
    ToolRun shown = Cli({"--db=" + db, "dump", "new"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out, header +
                             "1\t球阀\tQ41F-16P DN50\t个\t10\t128.50\n"
                             "2\ttab\\there\tline\\nbreak\tcr\\rx\t1\t0.10\n"
                             "3\tback\\\\slash\tM-3\t台\t2147483647\t1234567.88\n");
    ToolRun exact = Cli({"--db", db, "dump", "new", "--exact"});
    EXPECT_EQ(exact.exitCode, 0);
    EXPECT_EQ(exact.out, header +
                             "1\t球阀\tQ41F-16P DN50\t个\t10\t128.5\n"
                             "2\ttab\\there\tline\\nbreak\tcr\\rx\t1\t0.100000001\n"
                             "3\tback\\\\slash\tM-3\t台\t2147483647\t1234567.88\n");
}

TEST(Cli, DumpHistoryInModelByteOrder)
{
    TempDir dir;
    std::string db = Database(dir);
    const std::string header = "seq\tname\tmodel\tunit\tpack_qty\tprice\n";
    EXPECT_EQ(Cli({"--db", db, "dump", "history"}).out, header +
                                                            "9\tA\tA\tu\t1\t99999.99\n"
                                                            "11\tB-1\tB-1\tu\t-1\t10000000000.00\n"
                                                            "10\ta\ta\tu\t1\t0.12\n"
                                                            "7\tb\tb\tu\t1\t2.67\n"
                                                            "8\t中\t中\tu\t1\t0.00\n");
    EXPECT_EQ(Cli({"--db", db, "dump", "history", "--exact"}).out, header +
                                                                       "9\tA\tA\tu\t1\t99999.9922\n"
                                                                       "11\tB-1\tB-1\tu\t-1\t1e+10\n"
                                                                       "10\ta\ta\tu\t1\t0.125\n"
                                                                       "7\tb\tb\tu\t1\t2.67499995\n"
                                                                       "8\t中\t中\tu\t1\t0.00499999989\n");
}

TEST(Cli, DumpTextsListsEveryLineOfTheThreeTexts)
{
    TempDir dir;
    ToolRun run = Cli({"--db", Database(dir), "dump", "texts"});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = run.out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(run.out.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 1u + 5 + 20 + 10);
    EXPECT_EQ(lines[0], "kind\tline\ttext");
    EXPECT_EQ(lines[1], "1\t1\t关于我们");
    EXPECT_EQ(lines[2], "1\t2\t");
    EXPECT_EQ(lines[6], "2\t1\t");
    EXPECT_EQ(lines[25], "2\t20\t地址");
    EXPECT_EQ(lines[26], "3\t1\t");
    EXPECT_EQ(lines[27], "3\t2\t第二行");
    EXPECT_EQ(lines[35], "3\t10\t");
}

TEST(Cli, LoadErrorStillPrintsWhatWasRead)
{
    TempDir dir;
    ToolRun run = Cli({"--db", Database(dir, false), "dump", "new"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.err, "导入数据库出错：SELECT * FROM tHisPrice,找不到表 tHisPrice\n");
    EXPECT_NE(run.out.find("1\t球阀\tQ41F-16P DN50\t个\t10\t128.50\n"), std::string::npos);
    ToolRun info = Cli({"--db", Database(dir, false), "info"});
    EXPECT_NE(info.exitCode, 0);
    EXPECT_EQ(info.out, "products\t3\nhistory\t0\ndate\t2026-12-01\nphone\t400-123-4567\n");
}

TEST(Cli, DatabaseThatDoesNotOpen)
{
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("missing.mdb"), "No such file or directory"},
        {testsupport::WriteTextFile(dir.path(), "x.mdb", "not a database"), "not an Access database"},
        {dir.path(), "Is a directory"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        ToolRun run = Cli({"--db", path, "info"});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "初始化数据库接口失败!\n" + path + ": " + reason + "\n");
    }
}

TEST(Cli, WithoutDbReadsPriceMdbInTheCurrentDirectory)
{
    TempDir dir;
    std::string db = Database(dir);
    std::filesystem::create_directory(dir.File("work"));
    std::filesystem::copy_file(db, dir.File("work/price.mdb"));
    ToolRun run = RunTool("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" info", "sh", dir.File("work"), QUORVEL_CLI});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 12), "products\t3\nh");
    std::filesystem::create_directory(dir.File("empty"));
    ToolRun none = RunTool("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" info", "sh", dir.File("empty"), QUORVEL_CLI});
    EXPECT_EQ(none.err, "初始化数据库接口失败!\n" + dir.File("empty") + "/price.mdb: No such file or directory\n");
}

// The program reads the database through the reader program: a copy of the program finds the
// reader placed beside it first, and without a working reader no database opens.
TEST(Cli, ReaderProgramBesideTheProgram)
{
    TempDir dir;
    const std::string db = Database(dir);
    const std::string cli = dir.File("quorvel-cli");
    std::filesystem::copy_file(QUORVEL_CLI, cli);
    ToolRun alone = Cli({"--db", db, "info"});
    EXPECT_EQ(RunTool(cli, {"--db", db, "info"}).out, alone.out);  // the build's reader serves a moved copy

    const std::string reader = testsupport::WriteTextFile(dir.path(), "quorvel-mdb-reader",
                                                          "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\nexit 1\n");
    std::filesystem::permissions(reader, std::filesystem::perms::owner_all);
    ToolRun broken = RunTool(cli, {"--db", db, "info"});
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err, "初始化数据库接口失败!\n" + db + ": the database reader program ended without an answer\n");
    EXPECT_TRUE(std::filesystem::exists(dir.File("ran")));

    std::filesystem::remove(reader);
    std::filesystem::copy_file(QUORVEL_MDB_READER_BUILT, reader);
    ToolRun beside = RunTool(cli, {"--db", db, "info"});
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_EQ(beside.out, alone.out);

    setenv("QUORVEL_MDB_READER", dir.File("missing-reader").c_str(), 1);
    ToolRun missing = RunTool(cli, {"--db", db, "info"});
    unsetenv("QUORVEL_MDB_READER");
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_EQ(missing.err, "初始化数据库接口失败!\n" + db + ": the database reader program could not be started\n");
}

TEST(Cli, VersionAndHelp)
{
    const ToolRun version = Cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quorvel-cli " QUORVEL_VERSION_EXPECTED "\n");
    const ToolRun help = Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
}

TEST(Cli, UsageErrors)
{
    const std::vector<std::vector<std::string>> cases = {
        {}, {"bogus"}, {"dump"}, {"dump", "new", "extra"}, {"dump", "new", "history"}, {"--db"}, {"info", "x"},
        {"--frobnicate", "info"}, {"--server", "ftp://example.org/", "info"},
    };
    for (const auto& args : cases) {
        ToolRun run = Cli(args);
        EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}
