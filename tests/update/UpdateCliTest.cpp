/*
 * Runs the command-line program as a child process against a real or scripted update server and
 * checks its exit status, its output and the local database file afterwards. A fixture sets up two
 * generated price databases, an older one in the local folder and a newer one served by the
 * update-server tool. Each test then asks for a version check, an update, a failing update or an
 * update that is killed halfway. The tests check that a failed or interrupted update leaves the
 * old file byte-for-byte in place and leaves no price.mdb.bak download behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include "tests/update/PriceDbFixtures.h"
#include "tests/update/TestHttpServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/update/UpdateTestFiles.h"
#include "update/DownloadLock.h"
#include "update/DownloadedDatabaseCheck.h"

namespace fs = std::filesystem;

namespace {

// Result of one run of the program, with exit code and output gathered together so a failed
// expectation can print what the program said.
struct CliRun {
    int status = -1;  // exit status, -1 when the program did not exit normally
    std::string output;  // standard output and standard error together
};

// fileSizeLimit: when not 0, the program's writes past that size fail as on a full disk.
CliRun RunCli(std::vector<std::string> args, const std::string& workDir = "", rlim_t fileSizeLimit = 0)
{
    // The program path goes first, so callers pass only the arguments.
    args.insert(args.begin(), QUORVEL_CLI);
    std::optional<FileSizeLimit> limit;
    if (fileSizeLimit != 0)
        limit.emplace(fileSizeLimit);
    testsupport::ChildProcess process(args, true, workDir);
    // The limit is dropped once the child has started, so later steps of the test write without
    // it.
    limit.reset();  // the program keeps it
    CliRun run;
    // The output is read to the end before waiting, so the child never blocks on a full pipe.
    run.output = process.ReadAll();
    int status = process.Wait();
    // A child killed by a signal has no exit code, so it becomes -1 and fails any expected status.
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
        // The served file is dated later than the local one (2013-05-01 against 2012-12-01), so a
        // check against this server finds a newer version.
        ASSERT_TRUE(MakePriceDatabase(m_served.File("price.mdb"), "2013-05-01", 3000));
        ASSERT_TRUE(MakePriceDatabase(LocalDb(), "2012-12-01", 200));
        // Both files are kept as bytes so that tests can compare the local file afterwards and
        // restore it between cases.
        m_old = *ReadBytes(LocalDb());
        m_new = *ReadBytes(m_served.File("price.mdb"));
        // Port 0 lets the server choose a free port, and it prints the port on its first output
        // line.
        m_server = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
            QUORVEL_UPDATE_SERVER, "--root", m_served.Path().string(), "--port", "0"});
        m_serverUrl = "http://127.0.0.1:" + m_server->ReadLine() + "/";
    }

    std::string LocalDb() const { return m_local.File("price.mdb"); }

    ScratchFolder m_served;
    ScratchFolder m_local;
    std::string m_old;
    std::string m_new;
    std::unique_ptr<testsupport::ChildProcess> m_server;
    std::string m_serverUrl;
};

}  // namespace

TEST_F(UpdateCli, CheckUpdateSaysWhatTheWindowWould)
{
    char size[32];
    // The size in the question is in megabytes with two decimals: 3145728 bytes would give "3.00".
    // This is the same text the server puts after the date in its reply.
    std::snprintf(size, sizeof size, "%.2f", static_cast<double>(m_new.size()) / 1048576.0);
    const std::string question = std::string(" 检测到新版本（") + size + "），是否更新？ \n";
    const std::string undatedPath = m_local.File("undated.mdb");
    ASSERT_TRUE(MakePriceDatabase(undatedPath, "", 200));
    const std::string undated = *ReadBytes(undatedPath);
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/";
    // local is a reference; m_old, m_new and undated all outlive the loop.
    struct Case { const char* what; std::string server; const std::string& local; int status; std::string says; } cases[] = {
        {"an older local database", m_serverUrl, m_old, 0, question},
        {"the same version here", m_serverUrl, m_new, 0, "已经是最新版本，无需更新！\n"},
        {"a local database without a date", m_serverUrl, undated, 0, question},
        {"no server", refused, m_old, 1, "服务器未正常相应，请确认网络正常！\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own local file, so no case depends on the one before it.
        WriteBytes(LocalDb(), c.local);
        CliRun run = RunCli({"--db", LocalDb(), "--server", c.server, "check-update"});
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
        // A version check never writes the database, whatever the answer.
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
    // The program ran in m_local with no --db, so only the default path in the working folder can
    // explain the change to LocalDb().
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "products\t3000\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "date\t2013-05-01\n")) << run.output;
    EXPECT_EQ(ReadBytes(LocalDb()), m_new);
    // The download goes to price.mdb.bak first, and a successful update leaves no such file.
    EXPECT_FALSE(fs::exists(m_local.File("price.mdb.bak")));

    // After the update the local date matches the offered one, so a second run stops at the
    // version check.
    run = RunCli({"--db", LocalDb(), "--server", m_serverUrl, "update"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "已经是最新版本，无需更新！")) << run.output;
}

TEST_F(UpdateCli, FailedUpdatesSayWhyAndKeepTheDatabase)
{
    // A copy that the handlers hold by reference; it is declared before bad so it outlives the
    // server's threads.
    const std::string newer = m_new;
    TestHttpServer bad;  // after what its handlers send, so it stops first
    // The pattern matches any prefix, so each of /html/, /wrong/, /gone/ and /cut/ gets the same
    // offer of 20990101, newer than the local date, and the program goes on to download.
    bad.Server().Post("/.*/vexora/GetNewVerAccessDB", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("20990101&0.50\r\n", "text/plain");
    });
    bad.Server().Get("/html/price/price.mdb", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>Sorry</body></html>", "text/html");
    });
    bad.Server().Get("/wrong/price/price.mdb", [&newer](const httplib::Request&, httplib::Response& res) {
        res.set_content(newer, "application/octet-stream");
    });
    bad.Server().Get("/gone/price/price.mdb", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
    });
    bad.Server().Get("/cut/price/price.mdb", [&newer](const httplib::Request&, httplib::Response& res) {
        // The declared length is the full size, but only half is written before the provider
        // returns false, so the client sees a transfer cut short.
        res.set_content_provider(newer.size(), "application/octet-stream",
                                 [&newer](size_t, size_t, httplib::DataSink& sink) {
            sink.write(newer.data(), newer.size() / 2);
            return false;
        });
    });
    // The window's reason in Chinese, then the English detail.
    struct Case {
        const char* what;
        std::string server;
        rlim_t fileSizeLimit;
        const char* reason;
        const char* why;
    } cases[] = {
        {"an HTML page", bad.Url("/html/"), 0, "数据更新失败：服务器返回的不是价格数据库\n",
         "the download is not a price database"},
        {"status 404", bad.Url("/gone/"), 0, "数据更新失败：服务器返回错误（HTTP 404）\n", "status 404"},
        {"cut short", bad.Url("/cut/"), 0, "数据更新失败：下载中断\n", "the transfer did not complete"},
        {"a full disk", m_serverUrl, 64 * 1024, "数据更新失败：磁盘空间不足\n", "File too large"},
        // A list whose date is not the version offered (20990101).
        {"not the offered version", bad.Url("/wrong/"), 0, "数据更新失败：下载的价格数据与服务器声明的版本不符\n",
         "offered version 20990101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing it first means the check after each run reflects only that run.
        fs::remove(m_local.File("price.mdb.bak"));
        CliRun run = RunCli({"--db", LocalDb(), "--server", c.server, "update"}, "", c.fileSizeLimit);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, c.reason)) << run.output;
        EXPECT_TRUE(Contains(run.output, c.why)) << run.output;
        EXPECT_EQ(ReadBytes(LocalDb()), m_old);
        // No partial download is left behind.
        EXPECT_FALSE(fs::exists(m_local.File("price.mdb.bak")));
    }

    // A folder that is not there cannot take a download.
    CliRun run = RunCli({"--db", m_local.File("gone/price.mdb"), "--server", m_serverUrl, "update"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "数据更新失败：无法使用价格数据库所在的文件夹\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "No such file or directory")) << run.output;

    // Another update of the same folder is running.
    std::optional<DownloadLock> lock = DownloadLock::TryAcquire(m_local.Path().string(), nullptr);
    ASSERT_TRUE(lock);
    run = RunCli({"--db", LocalDb(), "--server", m_serverUrl, "update"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "数据正在更新中，请稍后再试！\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "another update of this database is running")) << run.output;
    EXPECT_EQ(ReadBytes(LocalDb()), m_old);
}

TEST_F(UpdateCli, KilledInTheMiddleOfADownloadLeavesAWorkingDatabase)
{
    const std::string newer = m_new;
    TestHttpServer slow;  // after what its handlers send, so it stops first
    // The offered version equals the served file's date, so only the kill can stop this update.
    slow.Server().Post("/vexora/GetNewVerAccessDB", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("20130501&1.00\r\n", "text/plain");
    });
    slow.Server().Get("/price/price.mdb", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(newer.size(), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
            // The first chunk arrives at once and gets written to price.mdb.bak.
            if (offset == 0)
                return sink.write(newer.data(), newer.size() / 2);
            // Every later chunk blocks here, so the download stays half done while the test kills
            // the program.
            slow.WaitForRelease();
            return false;
        });
    });
    {
        testsupport::ChildProcess cli({QUORVEL_CLI, "--db", LocalDb(), "--server", slow.Url("/"), "update"}, true);
        const std::string temp = m_local.File("price.mdb.bak");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The test waits up to 20 s for bytes in the temporary file, which proves the download has
        // started writing.
        while (!(fs::exists(temp) && fs::file_size(temp) > 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(temp));
        // SIGKILL gives the program no chance to clean up, so the test covers the worst
        // interruption.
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
