/*
 * Starts the update-server tool as a child on a free loopback port and tests it from the outside.
 * One route answers version checks and another serves price.mdb. The tests cover the raw HTTP
 * replies and an end-to-end run of the version check, download lock and download library against
 * the tool. They also cover a crowd of clients that send their request headers very slowly, and
 * the exit status 2 the tool gives for arguments it cannot use. Each test starts its own server
 * process over a scratch folder holding the served file.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/update/PriceDbFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/update/UpdateTestFiles.h"
#include "update/DatabaseDownload.h"
#include "update/VersionCheck.h"

namespace fs = std::filesystem;

namespace {

// The tool offering a folder, on a free port of 127.0.0.1.
class RunningServer {
public:
    explicit RunningServer(const std::string& root)
        : m_process({QUORVEL_UPDATE_SERVER, "--root", root, "--port", "0"})
    {
        // The tool prints its chosen port first; atoi turns anything else into 0, which the tests'
        // Port() > 0 check catches.
        m_nPort = std::atoi(m_process.ReadLine().c_str());
    }
    int Port() const { return m_nPort; }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_nPort) + path;
    }
    testsupport::ChildProcess& Process() { return m_process; }

private:
    testsupport::ChildProcess m_process;
    int m_nPort = 0;
};

class UpdateServerTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakePriceDatabase(m_served.File("price.mdb"), "2013-05-01", 3000));
        ASSERT_TRUE(MakePriceDatabase(m_local.File("price.mdb"), "2012-12-01", 200));
    }

    ScratchFolder m_served;
    ScratchFolder m_local;
};

}  // namespace

TEST_F(UpdateServerTool, AnswersTheCheckAndServesTheFile)
{
    RunningServer server(m_served.Path().string());
    ASSERT_GT(server.Port(), 0);
    const std::string served = *ReadBytes(m_served.File("price.mdb"));

    httplib::Client client("127.0.0.1", server.Port());
    // The check is a POST with an empty form body. The reply is the served date without dashes,
    // then &, then the size in megabytes: "2013-05-01" becomes "20130501&".
    httplib::Result check = client.Post("/vexora/GetNewVerAccessDB", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->status, 200);
    char size[32];
    std::snprintf(size, sizeof size, "%.2f", static_cast<double>(served.size()) / 1048576.0);
    EXPECT_EQ(check->body, std::string("20130501&") + size + "\r\n");

    httplib::Result file = client.Get("/price/price.mdb");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, served);
    EXPECT_EQ(file->get_header_value("Content-Length"), std::to_string(served.size()));

    // Only the two addresses exist.
    for (const char* path : {"/price/../price.mdb", "/price/price.mdb.bak", "/", "/price/"}) {
        httplib::Result other = client.Get(path);
        ASSERT_TRUE(other);
        EXPECT_NE(other->status, 200) << path;
    }

    // A newer file put in place is offered from the next check on.
    ASSERT_TRUE(MakePriceDatabase(m_served.File("price.mdb"), "2013-06-15", 10));
    check = client.Post("/vexora/GetNewVerAccessDB", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->body.substr(0, 9), "20130615&");

    // SIGTERM is expected to end the tool with status 0.
    server.Process().Signal(SIGTERM);
    int status = server.Process().Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(UpdateServerTool, UpdatesAnOlderDatabaseEndToEnd)
{
    RunningServer server(m_served.Path().string());
    ASSERT_GT(server.Port(), 0);
    VersionCheckOptions check;
    check.strUrl = server.Url("/vexora/GetNewVerAccessDB");
    VersionCheckResult reply = RequestVersionReply(check);
    ASSERT_TRUE(reply.bAnswered) << reply.strError;
    // The local date 2012-12-01 is older than the offered 2013-05-01, so this is NewerVersion. The
    // same date gives AlreadyLatest.
    VersionDecision decision = DecideVersionReply(reply.bAnswered, reply.strReply, "2012-12-01");
    ASSERT_EQ(decision.verdict, VersionVerdict::NewerVersion);
    EXPECT_EQ(DecideVersionReply(reply.bAnswered, reply.strReply, "2013-05-01").verdict,
              VersionVerdict::AlreadyLatest);

    DownloadOptions download;
    download.strUrl = server.Url("/price/price.mdb");
    download.strDirectory = m_local.Path().string();
    // The expected size comes from the size text of the reply.
    download.nExpectedSize = ParseExpectedDownloadSize(decision.strSizeText).nBytes;
    std::string why;
    // DownloadDatabase takes the held lock on the target folder, so the lock must be acquired
    // first.
    std::optional<DownloadLock> lock = DownloadLock::TryAcquire(download.strDirectory, &why);
    ASSERT_TRUE(lock) << why;
    DownloadResult result = DownloadDatabase(download, *lock);
    ASSERT_EQ(result.outcome, DownloadOutcome::Replaced) << result.strDetail;
    EXPECT_EQ(ReadBytes(m_local.File("price.mdb")), ReadBytes(m_served.File("price.mdb")));
}

TEST_F(UpdateServerTool, NoDatabaseToOfferIsAnError)
{
    fs::remove(m_served.File("price.mdb"));
    RunningServer server(m_served.Path().string());
    ASSERT_GT(server.Port(), 0);
    VersionCheckOptions check;
    check.strUrl = server.Url("/vexora/GetNewVerAccessDB");
    // With no price.mdb in the root, the check gets no usable answer and the file route gives 404.
    EXPECT_FALSE(RequestVersionReply(check).bAnswered);
    httplib::Client client("127.0.0.1", server.Port());
    httplib::Result file = client.Get("/price/price.mdb");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 404);
}

// 200 clients send their request header one byte every 2 s, as a crowd of bad links or an
// attacker would: the version checks of everyone else are still answered at once, and the slow
// clients are hung up on once their 10 s for the header are over. Runs about 13 s.
TEST_F(UpdateServerTool, SlowClientsDoNotStarveTheVersionCheck)
{
    RunningServer server(m_served.Path().string());
    ASSERT_GT(server.Port(), 0);
    constexpr int kSlow = 200;
    const std::string header =
        "POST /vexora/GetNewVerAccessDB HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
    std::vector<int> slow;
    for (int i = 0; i < kSlow; ++i) {
        // Raw sockets let the test send the header byte by byte at its own pace, which an HTTP
        // client cannot do.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(server.Port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        slow.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::thread dribble([&] {
        // One byte every 2 s, made of 20 sleeps of 100 ms so that stop ends the thread quickly.
        // The header has dozens of bytes, so it never completes within the test.
        for (std::size_t sent = 0; !stop && sent < header.size(); ++sent) {
            for (int fd : slow)
                ::send(fd, &header[sent], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int t = 0; t < 20 && !stop; ++t)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    std::vector<double> seconds;
    const auto start = std::chrono::steady_clock::now();
    // Checks run for 12 s, each with a 500 ms pause, and each must be answered within 2 s. At
    // least 10 of them mean that checks were not delayed.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(12)) {
        VersionCheckOptions check;
        check.strUrl = server.Url("/vexora/GetNewVerAccessDB");
        const auto asked = std::chrono::steady_clock::now();
        VersionCheckResult reply = RequestVersionReply(check);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
        EXPECT_TRUE(reply.bAnswered) << reply.strError;
        EXPECT_LT(seconds.back(), 2.0) << "check " << seconds.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_GE(seconds.size(), 10u);

    // 12 s after connecting, past their 10 s: every slow client has been hung up on.
    int hungUp = 0;
    for (int fd : slow) {
        pollfd p{fd, POLLIN, 0};
        char byte;
        // A socket that becomes readable and then gives end-of-file or an error has been closed by
        // the server. A socket still open after the 1 s poll is not counted.
        if (::poll(&p, 1, 1000) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0)
            ++hungUp;
    }
    EXPECT_EQ(hungUp, kSlow);
    stop = true;
    dribble.join();
    for (int fd : slow)
        ::close(fd);
}

TEST(UpdateServerToolArguments, RefusesWhatItCannotServe)
{
    ScratchFolder folder;
    // The cases are no arguments, --root without a value, a folder that does not exist, a port
    // above 65535, a port that is not a number, and an unknown option.
    struct Case { std::vector<std::string> args; } cases[] = {
        {{}},
        {{"--root"}},
        {{"--root", folder.File("missing")}},
        {{"--root", folder.Path().string(), "--port", "70000"}},
        {{"--root", folder.Path().string(), "--port", "x"}},
        {{"--root", folder.Path().string(), "--colour", "red"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{QUORVEL_UPDATE_SERVER};
        args.insert(args.end(), c.args.begin(), c.args.end());
        testsupport::ChildProcess process(args);
        int status = process.Wait();
        // Every refusal must exit with status 2, not start serving or fail some other way.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << testing::PrintToString(c.args);
    }
}
