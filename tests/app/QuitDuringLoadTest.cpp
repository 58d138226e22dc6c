// Quitting while a large price list is still loading: the reader process is ended at once, the
// load is told to nobody, and the program is gone without waiting for the load. The time taken
// is printed beside a whole load of the same list; the bound here only catches a hang.
#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "platform/MessageBox.h"
#include "tests/support/Fixture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/WindowTestSetUp.h"

namespace {

// The process ids of this test's living (not yet reaped) children.
std::string Children()
{
    std::string all;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* task = readdir(tasks)) {
            if (task->d_name[0] == '.')
                continue;
            std::ifstream in(std::string("/proc/self/task/") + task->d_name + "/children");
            std::string pids;
            std::getline(in, pids);
            all += pids;
        }
        closedir(tasks);
    }
    return all;
}

TEST(QuitDuringLoad, EndsTheReaderAtOnceAndWaitsForNothing)
{
    testsupport::TempDir dir;
    ASSERT_EQ(testsupport::RunPriceDb({"demo", dir.File("price.mdb"), "--products", "200000"}).exitCode, 0);
    const QString oldDir = testsupport::EnterFolder(dir.path());
    std::vector<QString> messages;
    testsupport::RecordMessageBoxes(messages);

    // The anchors: the same list loaded whole, and quitting once it is.
    QElapsedTimer timer;
    qint64 wholeLoad = 0, quitLoaded = 0;
    {
        auto loaded = std::make_unique<CQuorvelApp>();
        timer.start();
        ASSERT_TRUE(loaded->InitInstance());
        ASSERT_TRUE(PumpUntil([&] { return loaded->m_bDataLoaded.load(); }));
        wholeLoad = timer.elapsed();
        timer.start();
        loaded->m_pMainWnd->close();
        loaded->ExitInstance();
        loaded.reset();
        quitLoaded = timer.elapsed();
    }

    auto app = std::make_unique<CQuorvelApp>();
    ASSERT_TRUE(app->InitInstance());
    ASSERT_TRUE(PumpUntil([] { return !Children().empty(); }));  // the reader is reading
    QApplication::processEvents();
    EXPECT_FALSE(app->m_bDataLoaded.load());
    timer.start();
    app->m_pMainWnd->close();
    app->ExitInstance();
    app.reset();
    const qint64 quit = timer.elapsed();
    std::printf("quit during a load of 200000 products: %lld ms (quit once loaded: %lld ms, a whole load: %lld ms)\n",
                static_cast<long long>(quit), static_cast<long long>(quitLoaded), static_cast<long long>(wholeLoad));
    EXPECT_LT(quit, 5000);  // a hang, not a measure
    EXPECT_EQ(Children(), "");
    EXPECT_TRUE(messages.empty());  // an ended load is no failure to tell of

    SetMessageBoxHandler(nullptr);
    QDir::setCurrent(oldDir);
}

}  // namespace
