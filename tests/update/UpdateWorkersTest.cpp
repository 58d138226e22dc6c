#include "update/UpdateWorkers.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "tests/update/TestHttpServer.h"
#include "update/VersionCheck.h"

TEST(UpdateWorkersTest, OneDownloadAtATime)
{
    UpdateWorkers workers;
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    int runs = 0;
    auto work = [&](const std::atomic<bool>&) {
        std::unique_lock lock(mutex);
        ++runs;
        changed.wait(lock, [&] { return release; });
    };
    ASSERT_TRUE(workers.StartDownload(work));
    EXPECT_TRUE(workers.DownloadRunning());
    EXPECT_FALSE(workers.StartDownload(work));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    while (workers.DownloadRunning())
        std::this_thread::yield();
    EXPECT_TRUE(workers.StartDownload(work));
    workers.StopAll();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(workers.StartDownload(work));
    EXPECT_FALSE(workers.StartCheck(work));
}

TEST(UpdateWorkersTest, ClosingEndsAStalledCheckAndWaitsForIt)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool requestArrived = false;
    bool serverAnswered = false;
    TestHttpServer server;  // after what its handler uses, so it stops first
    server.Server().Post("/vexora/GetNewVerAccessDB", [&](const httplib::Request&, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            requestArrived = true;
        }
        changed.notify_all();
        server.WaitForRelease();
        std::lock_guard lock(mutex);
        serverAnswered = true;
        res.set_content("20130501&9.9", "text/plain");
    });
    const std::string url = server.Url("/vexora/GetNewVerAccessDB");
    VersionCheckResult result;
    result.bAnswered = true;
    UpdateWorkers workers;
    ASSERT_TRUE(workers.StartCheck([&](const std::atomic<bool>& stop) {
        VersionCheckOptions options;
        options.strUrl = url;
        options.pCancel = &stop;
        result = RequestVersionReply(options);
    }));
    // Close only once the server holds the request: the check is then really stalled, however
    // slowly the threads got going.
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return requestArrived; }));
    }
    workers.StopAll();  // returns once the check has ended, long before its 30 s limit
    EXPECT_FALSE(result.bAnswered);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(serverAnswered);  // the close ended it, not an answer
}
