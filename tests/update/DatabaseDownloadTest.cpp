/*
 * Tests the database download against a local HTTP server whose routes act out good transfers and
 * each way a transfer can fail, in a scratch folder that holds an old price.mdb. Each fixture test
 * builds options with Options and runs them through Run, which takes the folder's DownloadLock
 * first because DownloadDatabase needs one. It then checks the outcome, the database bytes, what
 * sits at the temporary name (FateOf) and the progress texts captured. Tests without the fixture
 * cover the progress percentages, the failure messages, the folder lock and finishing a swap cut
 * short by a crash.
 */
#include "update/DatabaseDownload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/update/TestHttpServer.h"
#include "tests/update/UpdateTestFiles.h"
#include "update/Ed25519.h"
#include "update/Sha256.h"

namespace fs = std::filesystem;

namespace {

// Every failing case checks that the database still holds exactly these bytes.
const std::string kOldDatabase = "the old price list, which must survive every failed download";
// Written at the temporary name before a run, so FateOf can tell a file the download never touched
// from one it wrote or removed.
const std::string kStaleTemp = "left over from an earlier attempt";

std::string RandomBytes(std::size_t size, unsigned seed)
{
    // Fixed seed: the same bytes on every run. Each 32-bit draw is cut down to one char.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// A server offering the new file in the ways servers fail, and a folder holding the old one.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        WriteBytes(DatabasePath(), kOldDatabase);
        httplib::Server& s = m_server.Server();
        // Handlers hold a reference and read m_payload at request time, so a test that later
        // changes m_payload gets the new bytes served.
        const std::string& payload = m_payload;
        s.Get("/price/price.mdb", [&payload](const httplib::Request&, httplib::Response& res) {
            res.set_content(payload, "application/octet-stream");
        });
        s.Get("/chunked", [&payload](const httplib::Request&, httplib::Response& res) {
            // No Content-Length; the body goes out in pieces of at most 4000 bytes until the
            // offset reaches the end.
            res.set_chunked_content_provider("application/octet-stream",
                                             [&payload](size_t offset, httplib::DataSink& sink) {
                if (offset >= payload.size()) {
                    sink.done();
                    return true;
                }
                return sink.write(payload.data() + offset, std::min<size_t>(4000, payload.size() - offset));
            });
        });
        // The error status comes with the full payload as its body, so only the status can mark
        // these answers as failures.
        for (int status : {404, 500}) {
            s.Get("/status" + std::to_string(status), [status, &payload](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                res.set_content(payload, "application/octet-stream");
            });
        }
        s.Get("/cut", [&payload](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(payload.size(), "application/octet-stream",
                                     [&payload](size_t, size_t, httplib::DataSink& sink) {
                // Half of the announced length is sent, then false aborts the response.
                sink.write(payload.data(), payload.size() / 2);
                return false;
            });
        });
        s.Get("/stall", [this, &payload](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(payload.size(), "application/octet-stream",
                                     [this, &payload](size_t offset, size_t, httplib::DataSink& sink) {
                // The first call sends 20000 bytes; the next call blocks until the server is
                // released and then aborts.
                if (offset == 0)
                    return sink.write(payload.data(), 20000);
                m_server.WaitForRelease();
                return false;
            });
        });
        s.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            // Blocks before any header is sent, so the client connects but hears nothing.
            m_server.WaitForRelease();
            res.set_content("", "text/plain");
        });
        // One byte every 50 ms, of a length that would take hours.
        s.Get("/dribble", [this](const httplib::Request&, httplib::Response& res) {
            // 10000000 bytes at one byte per 50 ms would take 500000 s.
            res.set_content_provider(10000000, "application/octet-stream",
                                     [this](size_t, size_t, httplib::DataSink& sink) {
                m_server.WaitForRelease(std::chrono::milliseconds(50));
                return sink.write("x", 1);
            });
        });
        // Without end and without a length.
        s.Get("/endless", [&payload](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [&payload](size_t, httplib::DataSink& sink) {
                // Every call writes the whole payload again and never calls done().
                return sink.write(payload.data(), payload.size());
            });
        });
        s.Get("/html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>Service temporarily unavailable</body></html>", "text/html");
        });
        // Says half the length and sends it all.
        s.Get("/overlong", [&payload](const httplib::Request&, httplib::Response& res) {
            // The announced length is payload.size()/2, but each call writes the whole payload.
            res.set_content_provider(payload.size() / 2, "application/octet-stream",
                                     [&payload](size_t, size_t, httplib::DataSink& sink) {
                return sink.write(payload.data(), payload.size());
            });
        });
        s.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "application/octet-stream");
        });
    }

    std::string DatabasePath() const { return m_folder.File("price.mdb"); }
    std::string TempPath() const { return m_folder.File(kTempFileName); }

    // The new file is accepted only as the bytes served: a stand-in for the database check.
    DownloadOptions Options(const std::string& path)
    {
        DownloadOptions options;
        // Paths that begin with "http" are used as they are, so a case can aim at another port;
        // any other path is made into a URL on the test server.
        options.strUrl = path.rfind("http", 0) == 0 ? path : m_server.Url(path);
        options.strDirectory = m_folder.Path().string();
        options.nExpectedSize = static_cast<std::int32_t>(m_payload.size());
        options.onProgress = [this](const std::string& text) { m_texts.push_back(text); };
        // why is set before the check so a rejection has a reason. priceDate comes from
        // m_strServedDate, which lets the version cases change the date the served list carries.
        options.validate = [this](const std::string& file, std::string& why, std::string& priceDate) {
            why = "not the served bytes";
            priceDate = m_strServedDate;
            return ReadBytes(file) == m_payload;
        };
        return options;
    }

    DownloadResult Run(const DownloadOptions& options)
    {
        std::string why;
        // On a refused lock the test fails and gets a default DownloadResult.
        std::optional<DownloadLock> lock = DownloadLock::TryAcquire(options.strDirectory, &why);
        EXPECT_TRUE(lock) << why;
        if (!lock)
            return {};
        return DownloadDatabase(options, *lock);
    }

    ScratchFolder m_folder;
    std::string m_payload = RandomBytes(300 * 1024 + 17, 7);
    TestHttpServer m_server;  // after the payload its handlers read, so it stops first
    std::vector<std::string> m_texts;
    // Reset for each case in FailuresLeaveTheDatabaseAlone, because some cases change it.
    std::string m_strServedDate = "2027-02-01";  // the price date the served list carries
};

ReleaseStatement StatementOf(const std::string& bytes)
{
    ReleaseStatement statement;
    statement.strVersion = "20270201";
    // Size and SHA-256 are taken from the given bytes, so a statement built from other bytes no
    // longer matches what the server sends.
    statement.nSize = bytes.size();
    statement.strSha256 = Sha256::Of({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    statement.nSignedAt = 1800000000;
    // Valid for 86400 s after signing.
    statement.nExpiresAt = 1800000000 + 86400;
    return statement;
}

enum class TempFate { Untouched, Absent, Empty, PartOfDownload, WholeDownload, Other };

// Order matters: the stale text and the empty file are checked before the payload comparisons.
// PartOfDownload means a strict prefix of the payload, e.g. the 20000 bytes that /stall sends.
TempFate FateOf(const std::string& path, const std::string& payload)
{
    std::optional<std::string> bytes = ReadBytes(path);
    if (!bytes)
        return TempFate::Absent;
    if (*bytes == kStaleTemp)
        return TempFate::Untouched;
    if (bytes->empty())
        return TempFate::Empty;
    if (*bytes == payload)
        return TempFate::WholeDownload;
    if (bytes->size() < payload.size() && payload.compare(0, bytes->size(), *bytes) == 0)
        return TempFate::PartOfDownload;
    return TempFate::Other;
}

}  // namespace

TEST(DownloadProgress, TextForReceivedAgainstExpected)
{
    // The table requires the percentage to be floored (10380901 of 10380902 is 99, exactly half is
    // 50) and capped at 100. It must not overflow on 4294967295 received. An expected size of 0
    // always shows 0 %, and a negative one shows 100 % once anything has arrived.
    struct Case { std::uint32_t received; std::int32_t expected; const char* text; } cases[] = {
        {0, 10380902, "版本更新中(0%)"},
        {10380901, 10380902, "版本更新中(99%)"},
        // Only the swap may say the data is current: the transfer stops at 100 %.
        {10380902, 10380902, "版本更新中(100%)"},
        {20000000, 10380902, "版本更新中(100%)"},
        {5190451, 10380902, "版本更新中(50%)"},
        {0, 0, "版本更新中(0%)"},
        {123456, 0, "版本更新中(0%)"},
        {0, -5, "版本更新中(0%)"},
        {1, -5, "版本更新中(100%)"},
        {4294967295u, 1, "版本更新中(100%)"},
        {4294967295u, 2147483647, "版本更新中(100%)"},
        {1, 2147483647, "版本更新中(0%)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadProgressText(c.received, c.expected), c.text) << c.received << "/" << c.expected;
}

TEST_F(DownloadTest, GoodDownloadReplacesTheDatabase)
{
    // The stale temporary file must be overwritten by the download and then renamed away.
    WriteBytes(TempPath(), kStaleTemp);
    // Checked at the end: the new database keeps the old file's mode 0640.
    chmod(DatabasePath().c_str(), 0640);
    DownloadResult result = Run(Options("/price/price.mdb"));
    ASSERT_EQ(result.outcome, DownloadOutcome::Replaced) << result.strDetail;
    EXPECT_TRUE(result.ShouldReload());
    EXPECT_EQ(result.nStatus, 200);
    EXPECT_EQ(result.nReceived, m_payload.size());
    EXPECT_EQ(ReadBytes(DatabasePath()), m_payload);
    EXPECT_FALSE(fs::exists(TempPath()));
    EXPECT_EQ(fs::status(DatabasePath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DownloadTest, GoodDownloadWithoutLengthOrOldDatabase)
{
    // Neither a Content-Length nor an old database is needed for a replacement.
    fs::remove(DatabasePath());
    DownloadResult result = Run(Options("/chunked"));
    ASSERT_EQ(result.outcome, DownloadOutcome::Replaced) << result.strDetail;
    EXPECT_EQ(ReadBytes(DatabasePath()), m_payload);
}

TEST_F(DownloadTest, FailuresLeaveTheDatabaseAlone)
{
    using O = DownloadOutcome;
    using F = TempFate;
    // The symlink case points the temporary name here; its bytes must stay as written.
    const std::string outside = m_folder.File("outside.txt");
    struct Case {
        const char* what;
        std::string path;
        std::function<void(DownloadOptions&)> prepare;
        O outcome;
        F fate;
        bool progressed;     // the link showed a progress text
        std::string reason;  // what the user is told, after "数据更新失败："
    } cases[] =
        {
            {"status 404", "/status404", nullptr, O::Unreachable, F::Untouched, false, "服务器返回错误（HTTP 404）"},
            {"status 500", "/status500", nullptr, O::Unreachable, F::Untouched, false, "服务器返回错误（HTTP 500）"},
            {"connection refused", "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/price/price.mdb", nullptr,
             O::Unreachable, F::Untouched, false, "无法连接更新服务器"},
            {"not an HTTP address", "file://" + DatabasePath(), nullptr, O::Unreachable, F::Untouched, false,
             "无法连接更新服务器"},
            // Whatever was received is removed again: no partial file is left beside the database.
            {"cut short", "/cut", nullptr, O::TransferBroken, F::Absent, true, "下载中断"},
            // The speed window only where a stall is played: a loaded machine may be slow to answer.
            {"silent after connecting", "/silent", [](DownloadOptions& o) { o.nLowSpeedSeconds = 1; }, O::Unreachable,
             F::Untouched, false, "无法连接更新服务器"},
            {"stalled", "/stall", [](DownloadOptions& o) { o.nLowSpeedSeconds = 1; }, O::TransferBroken, F::Absent,
             true, "下载中断"},
            {"dribbling", "/dribble", [](DownloadOptions& o) { o.nLowSpeedSeconds = 2; }, O::TransferBroken, F::Absent,
             true, "下载中断"},
            {"more than announced", "/overlong", nullptr, O::NotADatabase, F::Absent, true,
             "服务器返回的不是价格数据库"},
            {"empty body", "/empty", nullptr, O::NotADatabase, F::Absent, true, "服务器返回的不是价格数据库"},
            {"an HTML page", "/html", [](DownloadOptions& o) { o.validate = nullptr; }, O::NotADatabase, F::Absent,
             true, "服务器返回的不是价格数据库"},
            {"too large, announced", "/price/price.mdb", [](DownloadOptions& o) { o.nMaxBytes = 100000; }, O::TooLarge,
             F::Untouched, false, "下载的文件过大"},
            {"too large, not announced", "/chunked", [](DownloadOptions& o) { o.nMaxBytes = 100000; }, O::TooLarge,
             F::Absent, true, "下载的文件过大"},
            {"endless, not announced", "/endless", [](DownloadOptions& o) { o.nMaxBytes = 4 << 20; }, O::TooLarge,
             F::Absent, true, "下载的文件过大"},
            // Only the list that was offered, and only a newer one, takes the old one's place.
            {"older than offered", "/price/price.mdb",
             [this](DownloadOptions& o) {
        // The served list's date is changed while a version is offered, so the list no longer
        // matches the offer.
        m_strServedDate = "2026-06-01";
        o.strOfferedVersion = "20270201";
             },
             O::VersionMismatch, F::Absent, true, "下载的价格数据与服务器声明的版本不符"},
            {"as offered but not newer", "/price/price.mdb",
             [](DownloadOptions& o) {
        // Offered and installed versions are equal, so valid bytes are still refused as not newer.
        o.strOfferedVersion = "20270201";
        o.strInstalledVersion = "20270201";
             },
             O::VersionMismatch, F::Absent, true, "下载的价格数据与服务器声明的版本不符"},
      {"without a date", "/price/price.mdb",
       [this](DownloadOptions& o) {
        // A list that carries no date cannot match the offered version.
        m_strServedDate.clear();
        o.strOfferedVersion = "20270201";
       },
       O::VersionMismatch, F::Absent, true, "下载的价格数据与服务器声明的版本不符"},
        {"not the statement's size", "/price/price.mdb",
         [this](DownloadOptions& o) { o.statement = StatementOf(m_payload + "x"); }, O::VersionMismatch, F::Absent,
         true, "下载的价格数据与服务器声明的版本不符"},
        {"not the statement's digest", "/price/price.mdb",
         [this](DownloadOptions& o) {
        std::string other = m_payload;
        // One bit is flipped, so the size still matches but the SHA-256 does not.
        other[1000] ^= 1;
        o.statement = StatementOf(other);
         },
         O::VersionMismatch, F::Absent, true, "下载的价格数据与服务器声明的版本不符"},
        {"temporary name is a folder", "/price/price.mdb",
         [this](DownloadOptions&) {
        // The loop has just written the stale file; it is replaced by a folder of the same name.
        fs::remove(TempPath());
        fs::create_directory(TempPath());
         },
         O::TempFileFailed, F::Absent, false, "无法创建临时文件"},
        {"temporary name links elsewhere", "/price/price.mdb",
         [this, outside](DownloadOptions&) {
        fs::remove(TempPath());
        WriteBytes(outside, kStaleTemp);
        fs::create_symlink(outside, TempPath());
         },
         O::TempFileFailed, F::Untouched, false, "无法创建临时文件"},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all because an earlier case may have left a folder at the temporary name; every
        // case then starts with the same stale file.
        fs::remove_all(TempPath());
        WriteBytes(TempPath(), kStaleTemp);
        m_texts.clear();
        // Undoes the date changes some prepare lambdas make.
        m_strServedDate = "2027-02-01";
        DownloadOptions options = Options(c.path);
        if (c.prepare)
            c.prepare(options);

        DownloadResult result = Run(options);
        EXPECT_EQ(result.outcome, c.outcome) << result.strDetail;
        EXPECT_FALSE(result.ShouldReload());
        EXPECT_FALSE(result.strDetail.empty());
        EXPECT_EQ(ReadBytes(DatabasePath()), kOldDatabase);
        EXPECT_EQ(FateOf(TempPath(), m_payload), c.fate);
        // Cases that fail before the transfer starts must show no progress text at all.
        EXPECT_EQ(!m_texts.empty(), c.progressed);
        if (!m_texts.empty()) {
            EXPECT_EQ(m_texts.front(), "版本更新中(0%)");
        }
        // The "latest" text must never appear after a failed download.
        EXPECT_EQ(std::count(m_texts.begin(), m_texts.end(), kTextDataVersionLatest), 0);
        EXPECT_EQ(UpdateFailureReason(result), "数据更新失败：" + c.reason);
    }
    EXPECT_EQ(ReadBytes(outside), kStaleTemp);
}

TEST_F(DownloadTest, FullDiskLeavesTheDatabaseAlone)
{
    DownloadResult result;
    {
        // For as long as the object lives, the process cannot write past 64 KiB. The block ends it
        // before the checks read any files.
        FileSizeLimit fullDisk(64 * 1024);
        ASSERT_TRUE(fullDisk.IsSet());
        result = Run(Options("/price/price.mdb"));
    }

    EXPECT_EQ(result.outcome, DownloadOutcome::WriteFailed) << result.strDetail;
    // The system's text for an over-size write is classed as lack of disk space, and the message
    // names the temporary file.
    EXPECT_EQ(UpdateFailureMessage(result), "数据更新失败：磁盘空间不足\n" + TempPath() + ": File too large");
    EXPECT_EQ(ReadBytes(DatabasePath()), kOldDatabase);
    EXPECT_EQ(FateOf(TempPath(), m_payload), TempFate::Absent);
    // The transfer had begun, so progress was shown before the write failed.
    ASSERT_FALSE(m_texts.empty());
    EXPECT_EQ(std::count(m_texts.begin(), m_texts.end(), kTextDataVersionLatest), 0);
}

TEST_F(DownloadTest, UnwritableFolderLeavesTheDatabaseAlone)
{
    using O = DownloadOutcome;
    using F = TempFate;
    struct Case {
        const char* what;
        bool staleTemp;  // a writable temporary file from an earlier attempt is there
        O outcome;
        F fate;
    } cases[] = {
        {"no temporary file can be made", false, O::TempFileFailed, F::Absent},
        // The old temporary file takes the download, but it cannot be renamed over price.mdb.
        {"the old temporary file is reused", true, O::NotReplaced, F::WholeDownload},
    };
    // Root writes into read-only folders: the download runs as an ordinary user then.
    const bool asRoot = geteuid() == 0;
    // The child process gets the folder path as a string before the fork.
    const std::string folder = m_folder.Path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(TempPath());
        if (c.staleTemp)
            WriteBytes(TempPath(), kStaleTemp);
        if (asRoot) {
            for (const std::string& path : {folder, DatabasePath(), TempPath()})
                ASSERT_TRUE(!fs::exists(path) || chown(path.c_str(), 65534, 65534) == 0) << path;
        }
        const DownloadOptions options = Options("/price/price.mdb");
        // Flushes stdio buffers so output pending before the fork is not written twice, by parent
        // and child.
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The group is changed before the user: after setuid the process could no longer
            // change its group.
            if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(100);
            std::optional<DownloadLock> lock = DownloadLock::TryAcquire(folder, nullptr);
            if (!lock)
                _exit(101);
            // Read and search only: no file can be created in the folder or renamed within it.
            chmod(folder.c_str(), 0500);
            DownloadResult result = DownloadDatabase(options, *lock);
            if (result.outcome != c.outcome)
                std::fprintf(stderr, "%s\n", result.strDetail.c_str());
            // Write permission is restored so the parent's checks and the scratch folder's removal
            // can work.
            chmod(folder.c_str(), 0700);
            // The outcome becomes the exit code. _exit skips the test framework's exit handlers in
            // the child.
            _exit(static_cast<int>(result.outcome));
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.outcome))
            << "100: no user to switch to, 101: no lock; else the outcome";
        EXPECT_EQ(ReadBytes(DatabasePath()), kOldDatabase);
        // In the reuse case the whole download sits in the old temporary file, because only the
        // rename failed.
        EXPECT_EQ(FateOf(TempPath(), m_payload), c.fate);
    }
}

TEST_F(DownloadTest, FailedSwapLeavesNoTemporaryFile)
{
    // A folder in the database's place cannot be renamed over.
    fs::remove(DatabasePath());
    // A folder with a file inside at the database's name cannot be replaced by a rename.
    fs::create_directories(fs::path(DatabasePath()) / "inside");
    DownloadResult result = Run(Options("/price/price.mdb"));
    EXPECT_EQ(result.outcome, DownloadOutcome::NotReplaced) << result.strDetail;
    EXPECT_EQ(UpdateFailureReason(result), "数据更新失败：无法替换价格数据库");
    // Even a failed swap asks for a reload.
    EXPECT_TRUE(result.ShouldReload());
    EXPECT_TRUE(fs::is_directory(fs::path(DatabasePath()) / "inside"));
    // The downloaded file is removed after the failed rename.
    EXPECT_FALSE(fs::exists(TempPath()));
}

TEST_F(DownloadTest, ProgressTextsFollowTheAnnouncedSize)
{
    const auto size = static_cast<std::int32_t>(m_payload.size());
    auto percentOf = [](const std::string& text) {
        EXPECT_EQ(text.rfind("版本更新中(", 0), 0u) << text;
        // stoi reads the digits after '(' and stops at '%'.
        return std::stoi(text.substr(text.find('(') + 1));
    };
    struct Case { const char* what; std::int32_t expected; int firstFull; } cases[] = {
        // firstFull: the index of the first 100 %; -1: the last text only, -2: none
        {"exact size", size, -1},
        {"announced half", size / 2, 0},
        {"announced 0", 0, -2},
        {"announced negative", -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case replaced the database, so the old bytes are written back first.
        WriteBytes(DatabasePath(), kOldDatabase);
        m_texts.clear();
        DownloadOptions options = Options("/price/price.mdb");
        options.nExpectedSize = c.expected;
        ASSERT_EQ(Run(options).outcome, DownloadOutcome::Replaced);
        // 0 %, one text per ten reads of 1 KiB, then the whole transfer; never "latest", which
        // is the window's to say once the file is in place.
        ASSERT_GE(m_texts.size(), 3u);
        EXPECT_EQ(m_texts.front(), "版本更新中(0%)");
        int previous = 0;
        int firstFull = -2;
        for (std::size_t i = 0; i < m_texts.size(); ++i) {
            int percent = percentOf(m_texts[i]);
            EXPECT_GE(percent, previous) << m_texts[i];
            EXPECT_LE(percent, 100) << m_texts[i];
            previous = percent;
            if (percent == 100 && firstFull == -2)
                firstFull = i + 1 == m_texts.size() ? -1 : static_cast<int>(i);
        }
        if (c.firstFull == 0) {
            EXPECT_GT(firstFull, 0);  // reached half way, while the transfer went on
        } else {
            EXPECT_EQ(firstFull, c.firstFull);
        }
    }
    // A file that ends before the tenth read shows only 0 % and the whole.
    m_payload = RandomBytes(5000, 3);
    m_texts.clear();
    ASSERT_EQ(Run(Options("/price/price.mdb")).outcome, DownloadOutcome::Replaced);
    EXPECT_EQ(m_texts, (std::vector<std::string>{"版本更新中(0%)", "版本更新中(100%)"}));
}

TEST(UpdateFailureMessageTest, ReasonAndTheSystemsWords)
{
    using O = DownloadOutcome;
    // From the table: a success gives no message, and an HTTP status error stands alone. A status
    // of 200 with Unreachable is read as a broken transfer. ENOSPC and EDQUOT mean disk space
    // whether the write or the creation failed, and any other errno keeps the outcome's own
    // reason. An empty detail adds no second line.
    struct Case { O outcome; long status; int error; const char* detail; const char* message; } cases[] = {
        {O::Replaced, 200, 0, "", ""},
        // The status says it all; a silence after the status line is a broken download.
        {O::Unreachable, 404, 0, "the server answered with status 404", "数据更新失败：服务器返回错误（HTTP 404）"},
        {O::Unreachable, 0, 0, "Couldn't connect to server", "数据更新失败：无法连接更新服务器\nCouldn't connect to server"},
        {O::Unreachable, 200, 0, "Operation timed out", "数据更新失败：下载中断\nOperation timed out"},
        {O::WriteFailed, 200, ENOSPC, "t: No space left on device", "数据更新失败：磁盘空间不足\nt: No space left on device"},
        {O::WriteFailed, 200, EDQUOT, "t: Disk quota exceeded", "数据更新失败：磁盘空间不足\nt: Disk quota exceeded"},
        {O::WriteFailed, 200, EIO, "t: Input/output error", "数据更新失败：无法写入临时文件\nt: Input/output error"},
        {O::TempFileFailed, 200, ENOSPC, "t: No space left on device", "数据更新失败：磁盘空间不足\nt: No space left on device"},
        {O::TempFileFailed, 200, EACCES, "t: Permission denied", "数据更新失败：无法创建临时文件\nt: Permission denied"},
        {O::FolderUnavailable, 0, 0, "", "数据更新失败：无法使用价格数据库所在的文件夹"},
    };
    for (const Case& c : cases) {
        DownloadResult result;
        result.outcome = c.outcome;
        result.nStatus = c.status;
        result.nErrno = c.error;
        result.strDetail = c.detail;
        EXPECT_EQ(UpdateFailureMessage(result), c.message) << c.detail;
    }
}

TEST_F(DownloadTest, ClosingTheProgramEndsAStalledDownload)
{
    // Passed to the download through pCancel and set from the closer thread.
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable progressed;
    bool writing = false;
    DownloadOptions options = Options("/stall");
    options.pCancel = &cancel;
    // The first text comes once the temporary file holds the start of the download.
    options.onProgress = [&](const std::string&) {
        {
            std::lock_guard lock(mutex);
            writing = true;
        }
        progressed.notify_all();
    };
    // The program closes while the server holds back the rest.
    std::thread closer([&] {
        std::unique_lock lock(mutex);
        // Waits at most 20 s for the first progress text, then cancels either way, so the test
        // cannot hang.
        progressed.wait_for(lock, std::chrono::seconds(20), [&] { return writing; });
        cancel = true;
    });
    // Blocks while /stall holds back the rest of the body; only the cancel flag can end it.
    DownloadResult result = Run(options);
    closer.join();
    EXPECT_EQ(result.outcome, DownloadOutcome::TransferBroken);
    EXPECT_EQ(result.strDetail, "cancelled");
    EXPECT_EQ(ReadBytes(DatabasePath()), kOldDatabase);
    EXPECT_EQ(FateOf(TempPath(), m_payload), TempFate::Absent);
}

TEST(DownloadLockTest, SecondDownloadInTheSameFolderIsRefused)
{
    ScratchFolder folder;
    ScratchFolder other;
    std::string why;
    std::optional<DownloadLock> first = DownloadLock::TryAcquire(folder.Path().string(), &why);
    ASSERT_TRUE(first) << why;
    bool busy = false;
    // The second try in the same folder fails and sets busy.
    EXPECT_FALSE(DownloadLock::TryAcquire(folder.Path().string(), &why, &busy));
    EXPECT_EQ(why, "another update of this database is running");
    EXPECT_TRUE(busy);
    // A lock on one folder does not block another folder.
    EXPECT_TRUE(DownloadLock::TryAcquire(other.Path().string(), &why)) << why;
    // Destroying the first lock releases it, so the folder can be locked again.
    first.reset();
    EXPECT_TRUE(DownloadLock::TryAcquire(folder.Path().string(), &why)) << why;
    // A path that does not exist fails without being reported as busy.
    EXPECT_FALSE(DownloadLock::TryAcquire(folder.File("missing"), &why, &busy));
    EXPECT_FALSE(busy);
}

TEST_F(DownloadTest, TheOfferedListVouchedForByTheStatementIsInstalled)
{
    DownloadOptions options = Options("/price/price.mdb");
    options.strOfferedVersion = "20270201";
    options.strInstalledVersion = "20261201";
    // The statement matches the served bytes, and the offered version is newer than the installed
    // one.
    options.statement = StatementOf(m_payload);
    DownloadResult result = Run(options);
    ASSERT_EQ(result.outcome, DownloadOutcome::Replaced) << result.strDetail;
    EXPECT_EQ(ReadBytes(DatabasePath()), m_payload);
}

TEST_F(DownloadTest, TheSignatureIsSwappedWithTheList)
{
    std::string why;
    std::optional<ed25519::PrivateKey> key = ed25519::PrivateKey::Generate(why);
    ASSERT_TRUE(key) << why;
    // The line is the payload's base64 signature plus a newline, served under the list's URL with
    // ".sig" appended.
    const std::string line = ed25519::EncodeBase64(*key->Sign(
                                 {reinterpret_cast<const unsigned char*>(m_payload.data()), m_payload.size()}, why)) +
                             "\n";
    m_server.Server().Get("/price/price.mdb.sig", [line](const httplib::Request&, httplib::Response& res) {
        res.set_content(line, "text/plain");
    });
    const std::string signature = DatabasePath() + ".sig";
    WriteBytes(signature, "the old list's signature\n");

    DownloadOptions options = Options("/price/price.mdb");
    // With a public key given, the signature is fetched and checked, and it is renamed into place
    // along with the list.
    options.strPublicKeys = ed25519::EncodeBase64(key->Public());
    DownloadResult result = Run(options);
    ASSERT_EQ(result.outcome, DownloadOutcome::Replaced) << result.strDetail;
    EXPECT_TRUE(result.bSignatureVerified);
    // The served signature replaced the old one, and its ".new" file was renamed away.
    EXPECT_EQ(ReadBytes(signature), line);
    EXPECT_FALSE(fs::exists(signature + ".new"));

    // A failed signed update leaves the pair as it was.
    m_payload += "changed";
    WriteBytes(DatabasePath(), kOldDatabase);
    WriteBytes(signature, "the old list's signature\n");
    result = Run(options);
    EXPECT_EQ(result.outcome, DownloadOutcome::SignatureMismatch);
    EXPECT_EQ(ReadBytes(DatabasePath()), kOldDatabase);
    EXPECT_EQ(ReadBytes(signature), "the old list's signature\n");

    // An unsigned list does not keep the old list's signature beside it.
    options.strPublicKeys.clear();
    ASSERT_EQ(Run(options).outcome, DownloadOutcome::Replaced);
    EXPECT_FALSE(fs::exists(signature));
}

TEST_F(DownloadTest, AnInterruptedSwapEndsWithAMatchingPair)
{
    const std::string signature = DatabasePath() + ".sig";
    struct Case {
        const char* what;
        // A temporary file still present means the list was not renamed yet, so the old signature
        // must stay. When it is gone, the ".new" signature must take its place.
        bool tempLeft;  // the crash came before the list's rename
        std::string expected;
    } cases[] = {
        {"before the list was renamed", true, "old\n"},
        {"after the list was renamed", false, "new\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(signature, "old\n");
        WriteBytes(signature + ".new", "new\n");
        fs::remove(TempPath());
        if (c.tempLeft)
            WriteBytes(TempPath(), "the new list, not yet in place");
        FinishInterruptedSwap(m_folder.Path().string(), "price.mdb", kTempFileName);
        EXPECT_EQ(ReadBytes(signature), c.expected);
        EXPECT_FALSE(fs::exists(signature + ".new"));
    }
}
