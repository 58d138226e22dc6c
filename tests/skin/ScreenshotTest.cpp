// quorvel --screenshot: the real program, started in a folder with or without price.mdb.
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/Fixture.h"

namespace {

// Runs the program with its current directory in dir, as a user starts it beside price.mdb.
testsupport::ToolRun RunIn(const std::string& dir, const std::vector<std::string>& args)
{
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    testsupport::ToolRun run;
    try {
        run = testsupport::RunTool(QUORVEL_PROGRAM, args);
    } catch (...) {
        std::filesystem::current_path(old);
        throw;
    }
    std::filesystem::current_path(old);
    return run;
}

// Dark pixels (text) in a rectangle; the empty list has only its grey grid there.
int DarkPixels(const QImage& img, const QRect& r)
{
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark += qGray(img.pixel(x, y)) < 60;
    return dark;
}

}  // namespace

TEST(Screenshot, ShowsTheWindowAfterTheLoadAtTheAskedSize)
{
    testsupport::TempDir loaded;
    testsupport::MakeDatabase(loaded.path(),
                              "seq,name,model,unit,qty,price\n"
                              "1,交流接触器,CJX2-0910,台,20,45.5\n"
                              "2,交流接触器,CJX2-1210,台,20,52\n"
                              "3,小型断路器,NXB-63 C16,只,120,13.8\n",
                              std::nullopt, "kind,line,text\n4,1,2026-12-01\n5,1,400-820-1234\n");
    testsupport::TempDir empty;

    for (const char* size : {"820x600", "1920x1040"}) {
        SCOPED_TRACE(size);
        const std::string file = loaded.File(std::string("shot-") + size + ".png");
        const testsupport::ToolRun run = RunIn(loaded.path(), {"--screenshot", file, "--size", size});
        ASSERT_EQ(run.exitCode, 0) << run.output();
        EXPECT_NE(run.out.find("written"), std::string::npos);
        const QImage shot(QString::fromStdString(file));
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(QString::number(shot.width()) + "x" + QString::number(shot.height()), QString(size));
    }

    // Against the same window without a database: the rows and the date from the database.
    const std::string emptyFile = empty.File("shot.png");
    const testsupport::ToolRun run = RunIn(empty.path(), {"--screenshot", emptyFile, "--size", "820x600"});
    ASSERT_EQ(run.exitCode, 0) << run.output();
    EXPECT_NE(run.err.find("初始化数据库接口失败!"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("did not end"), std::string::npos) << run.err;  // the failed open ends the wait
    const QImage withData(QString::fromStdString(loaded.File("shot-820x600.png")));
    const QImage withoutData(QString::fromStdString(emptyFile));
    ASSERT_EQ(withoutData.size(), QSize(820, 600));
    const QRect rows(214, 190, 580, 60);  // the first rows of the search view's list
    EXPECT_GT(DarkPixels(withData, rows), 200);
    EXPECT_EQ(DarkPixels(withoutData, rows), 0);
    const QRect date(10, 10, 190, 20);
    EXPECT_NE(withData.copy(date), withoutData.copy(date));
}

TEST(Screenshot, BadCommandLinesStopBeforeAnythingStarts)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("shot.png");
    const std::vector<std::vector<std::string>> cases = {
        {"--screenshot", file, "--size", "800x600"},   // below the window's minimum
        {"--screenshot", file, "--size", "1024"},
        {"--screenshot", file, "--size", "99999x800"},
        {"--screenshot", file, "--size"},
        {"--screenshot"},
        {"--size", "1024x768"},                          // a size without a screenshot
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const testsupport::ToolRun run = RunIn(dir.path(), args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("usage: quorvel"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}
