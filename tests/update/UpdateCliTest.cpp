#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "tests/update/PriceDbFixtures.h"
#include "tests/update/TestHttpServer.h"
#include "tests/update/ToolProcess.h"
#include "tests/update/UpdateTestFiles.h"
#include "update/DownloadLock.h"
#include "update/DownloadedDatabaseCheck.h"

namespace fs = std::filesystem;

namespace {

struct CliRun {
    int status = -1;  // exit status, -1 when the program did not exit normally
    std::string output;  // standard output and standard error together
};

CliRun RunCli(std::vector<std::string> args, const std::string& workDir = "")
{
    args.insert(args.begin(), QUORVEL_CLI);
    ToolProcess process(args, true, workDir);
    CliRun run;
    run.output = process.ReadAll();
    int status = process.Wait();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// An old database here, a newer one offered by quorvel-update-server.
class UpdateCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakePriceDatabase(m_served.File("price.mdb"), "2013-05-01", 3000));
        ASSERT_TRUE(MakePriceDatabase(LocalDb(), "2012-12-01", 200));
        m_old = *ReadBytes(LocalDb());
        m_new = *ReadBytes(m_served.File("price.mdb"));
        m_server = std::make_unique<ToolProcess>(std::vector<std::string>{
            QUORVEL_UPDATE_SERVER, "--root", m_served.Path().string(), "--port", "0"});
        m_serverUrl = "http://127.0.0.1:" + m_server->ReadLine() + "/";
    }

    std::string LocalDb() const { return m_local.File("price.mdb"); }

    ScratchFolder m_served;
    ScratchFolder m_local;
    std::string m_old;
    std::string m_new;
    std::unique_ptr<ToolProcess> m_server;
    std::string m_serverUrl;
};

}  // namespace

TEST_F(UpdateCli, CheckUpdateSaysWhatTheWindowWould)
{
    char size[32];
    std::snprintf(size, sizeof size, "%.2f", static_cast<double>(m_new.size()) / 1048576.0);
    const std::string question = std::string(" 检测到新版本（") + size + "），是否更新？ \n";
    const std::string undatedPath = m_local.File("undated.mdb");
    ASSERT_TRUE(MakePriceDatabase(undatedPath, "", 200));
    const std::string undated = *ReadBytes(undatedPath);
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/";
    struct Case { const char* what; std::string server; const std::string& local; int status; std::string says; } cases[] = {
        {"an older local database", m_serverUrl, m_old, 0, question},
        {"the same version here", m_serverUrl, m_new, 0, "已经是最新版本，无需更新！\n"},
        {"a local database without a date", m_serverUrl, undated, 0, question},
        {"no server", refused, m_old, 1, "服务器未正常相应，请确认网络正常！\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(LocalDb(), c.local);
        CliRun run = RunCli({"--db", LocalDb(), "--server", c.server, "check-update"});
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
        EXPECT_EQ(ReadBytes(LocalDb()), c.local);
    }
    // Why there was no answer is said too.
    CliRun run = RunCli({"--db", LocalDb(), "--server", refused, "check-update"});
    EXPECT_TRUE(Contains(run.output, "Couldn't connect")) << run.output;
}

TEST_F(UpdateCli, UpdateReplacesReloadsAndShowsTheNewDatabase)
{
    // Without --db, as the window does: price.mdb in the current folder.
    CliRun run = RunCli({"--server", m_serverUrl, "update"}, m_local.Path().string());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "products\t3000\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "date\t2013-05-01\n")) << run.output;
    EXPECT_EQ(ReadBytes(LocalDb()), m_new);
    EXPECT_FALSE(fs::exists(m_local.File("price.mdb.bak")));

    run = RunCli({"--db", LocalDb(), "--server", m_serverUrl, "update"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "已经是最新版本，无需更新！")) << run.output;
}

TEST_F(UpdateCli, FailedUpdatesSayWhyAndKeepTheDatabase)
{
    const std::string newer = m_new;
    TestHttpServer bad;  // after what its handlers send, so it stops first
    bad.Server().Post("/.*/vexora/GetNewVerAccessDB", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("20990101&0.50\r\n", "text/plain");
    });
    bad.Server().Get("/html/price/price.mdb", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>Sorry</body></html>", "text/html");
    });
    bad.Server().Get("/gone/price/price.mdb", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
    });
    bad.Server().Get("/cut/price/price.mdb", [&newer](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(newer.size(), "application/octet-stream",
                                 [&newer](size_t, size_t, httplib::DataSink& sink) {
            sink.write(newer.data(), newer.size() / 2);
            return false;
        });
    });
    struct Case { const char* base; const char* why; bool tempLeft; } cases[] = {
        {"html", "the download is not a price database", true},
        {"gone", "status 404", false},
        {"cut", "the transfer did not complete", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        fs::remove(m_local.File("price.mdb.bak"));
        CliRun run = RunCli({"--db", LocalDb(), "--server", bad.Url("/") + c.base + "/", "update"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, c.why)) << run.output;
        EXPECT_EQ(ReadBytes(LocalDb()), m_old);
        EXPECT_EQ(fs::exists(m_local.File("price.mdb.bak")), c.tempLeft);
    }

    // Another update of the same folder is running.
    std::optional<DownloadLock> lock = DownloadLock::TryAcquire(m_local.Path().string(), nullptr);
    ASSERT_TRUE(lock);
    CliRun run = RunCli({"--db", LocalDb(), "--server", m_serverUrl, "update"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "another update of this database is running")) << run.output;
    EXPECT_EQ(ReadBytes(LocalDb()), m_old);
}

TEST_F(UpdateCli, KilledInTheMiddleOfADownloadLeavesAWorkingDatabase)
{
    const std::string newer = m_new;
    TestHttpServer slow;  // after what its handlers send, so it stops first
    slow.Server().Post("/vexora/GetNewVerAccessDB", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("20130501&1.00\r\n", "text/plain");
    });
    slow.Server().Get("/price/price.mdb", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(newer.size(), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0)
                return sink.write(newer.data(), newer.size() / 2);
            slow.WaitForRelease();
            return false;
        });
    });
    {
        ToolProcess cli({QUORVEL_CLI, "--db", LocalDb(), "--server", slow.Url("/"), "update"}, true);
        const std::string temp = m_local.File("price.mdb.bak");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(fs::exists(temp) && fs::file_size(temp) > 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(temp));
        cli.Signal(SIGKILL);
        cli.Wait();
    }
    EXPECT_EQ(ReadBytes(LocalDb()), m_old);
    std::string why;
    EXPECT_TRUE(IsUsablePriceDatabase(LocalDb(), why)) << why;
    CliRun info = RunCli({"--db", LocalDb(), "info"});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_TRUE(Contains(info.output, "products\t200\n")) << info.output;
    EXPECT_TRUE(Contains(info.output, "date\t2012-12-01\n")) << info.output;

    // The next update starts afresh over what the killed one left.
    CliRun run = RunCli({"--db", LocalDb(), "--server", m_serverUrl, "update"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadBytes(LocalDb()), m_new);
}
