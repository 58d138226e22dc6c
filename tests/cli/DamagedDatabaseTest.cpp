// quorvel-cli on a price database whose load ends in an error: the price-adjustment list would be
// built from previous prices that were not read, so changes and export --changes give none.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/DamagedDatabase.h"

using namespace testsupport;

namespace {

ToolRun Cli(const std::vector<std::string>& args)
{
    return RunTool(QUORVEL_CLI, args);
}

TEST(CliDamagedDatabase, NoPriceAdjustmentListFromAnIncompleteLoad)
{
    TempDir dir;
    std::string sound;
    for (const DamagedDatabase& db : MakeDamagedDatabases(dir.path(), &sound)) {
        SCOPED_TRACE(db.name);
        ToolRun run = Cli({"--db", db.path, "changes"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.empty()) << run.out.substr(0, 200);
        EXPECT_NE(run.err.find(db.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("上期价格未能读取，无法生成调价列表"), std::string::npos) << run.err;

        run = Cli({"--db", db.path, "find", "", "--changes"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.empty()) << run.out.substr(0, 200);
        EXPECT_NE(run.err.find("上期价格未能读取，无法生成调价列表"), std::string::npos) << run.err;

        const std::string out = dir.File(std::string(db.name) + ".xlsx");
        run = Cli({"--db", db.path, "export", out, "--changes"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("上期价格未能读取，无法生成调价列表"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out));

        // What was read of the current prices is still listed, with the load's error.
        run = Cli({"--db", db.path, "search", "*"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.out.empty());
    }
    // The sound file lists its changes.
    ToolRun run = Cli({"--db", sound, "changes"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GT(std::count(run.out.begin(), run.out.end(), '\n'), 10);
}

}  // namespace
