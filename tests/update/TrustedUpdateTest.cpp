// Trusted updates end to end: quorvel-update-server over HTTP and HTTPS, price lists signed with
// quorvel-pricedb, quorvel-cli updating with the keys and the CA file of its settings.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/update/PriceDbFixtures.h"
#include "tests/update/TestCertificates.h"
#include "tests/support/ChildProcess.h"
#include "tests/update/UpdateTestFiles.h"
#include "tests/update/TestHttpServer.h"
#include "update/DatabaseDownload.h"
#include "update/Ed25519.h"
#include "update/ReleaseStatement.h"
#include "update/VersionCheck.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and standard error together
};

ProgramRun RunProgram(std::vector<std::string> args)
{
    testsupport::ChildProcess process(args, true);
    ProgramRun run;
    run.output = process.ReadAll();
    int status = process.Wait();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// quorvel-update-server on a free port of 127.0.0.1.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args)
    {
        args.insert(args.begin(), {QUORVEL_UPDATE_SERVER, "--port", "0"});
        m_process = std::make_unique<testsupport::ChildProcess>(args);
        m_strPort = m_process->ReadLine();
    }
    std::string Base(const char* scheme) const { return std::string(scheme) + "://127.0.0.1:" + m_strPort + "/"; }

private:
    std::unique_ptr<testsupport::ChildProcess> m_process;
    std::string m_strPort;
};

// An old list here; a newer one served, plainly with the maker's signature file beside it, and
// over HTTPS signed by the server itself with key A. Keys A and B, a CA that vouches for the
// HTTPS server and one that does not.
class TrustedUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakePriceDatabase(Served(), "2013-05-01", 3000));
        ASSERT_TRUE(MakePriceDatabase(LocalDb(), "2012-12-01", 200));
        ASSERT_TRUE(MakePriceDatabase(m_keys.File("other.mdb"), "2013-05-01", 2999));
        m_old = *ReadBytes(LocalDb());
        m_new = *ReadBytes(Served());
        m_keyA = Keygen("a.pem");
        m_keyB = Keygen("b.pem");
        ASSERT_FALSE(m_keyA.empty());
        ASSERT_FALSE(m_keyB.empty());
        ASSERT_TRUE(MakeTestCa(m_keys, "maker-ca", m_ca));
        ASSERT_TRUE(MakeServerCertificate(m_keys, m_ca, m_serverCert));
        ASSERT_TRUE(MakeTestCa(m_keys, "unknown-ca", m_unknownCa));
        // quorvel-cli reads its settings from here.
        fs::create_directories(m_config.Path() / "Norwenda");
        setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);

        m_plain = std::make_unique<ServerProcess>(std::vector<std::string>{"--root", m_served.Path().string()});
        m_https = std::make_unique<ServerProcess>(std::vector<std::string>{
            "--root", m_served.Path().string(), "--cert", m_serverCert.strCert, "--key", m_serverCert.strKey,
            "--sign-key", m_keys.File("a.pem")});
    }

    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    std::string Served() const { return m_served.File("price.mdb"); }
    std::string LocalDb() const { return m_local.File("price.mdb"); }

    // A new key pair; the public key as the setting takes it.
    std::string Keygen(const std::string& name)
    {
        ProgramRun run = RunProgram({std::getenv("QUORVEL_PRICEDB"), "keygen", m_keys.File(name)});
        return run.status == 0 ? run.output.substr(0, run.output.find('\n')) : "";
    }

    // The signature line of file under key (a.pem or b.pem).
    std::string SignatureOf(const std::string& key, const std::string& file)
    {
        ProgramRun run = RunProgram({std::getenv("QUORVEL_PRICEDB"), "sign", m_keys.File(key), file});
        EXPECT_EQ(run.status, 0) << run.output;
        std::optional<std::string> line = ReadBytes(file + ".sig");
        fs::remove(file + ".sig");
        // Only the signature is wanted here; the statement beside it has tests of its own.
        fs::path folder = fs::path(file).parent_path();
        fs::remove(folder / "release.json");
        fs::remove(folder / "release.json.sig");
        return line.value_or("");
    }

    void WriteSettings(const std::string& publicKeys, const std::string& caFile)
    {
        std::string conf = "[General]\n";
        if (!publicKeys.empty())
            conf += "UpdatePublicKey=" + publicKeys + "\n";
        if (!caFile.empty())
            conf += "UpdateCaFile=" + caFile + "\n";
        WriteBytes((m_config.Path() / "Norwenda" / "Quorvel.conf").string(), conf);
    }

    ScratchFolder m_served;
    ScratchFolder m_local;
    ScratchFolder m_keys;
    ScratchFolder m_config;
    std::string m_old;
    std::string m_new;
    std::string m_keyA;
    std::string m_keyB;
    TestCertificate m_ca;
    TestCertificate m_serverCert;
    TestCertificate m_unknownCa;
    std::unique_ptr<ServerProcess> m_plain;
    std::unique_ptr<ServerProcess> m_https;
};

}  // namespace

TEST_F(TrustedUpdate, OnlyAVerifiedSignatureReplacesTheDatabase)
{
    const std::string byA = SignatureOf("a.pem", Served());
    const std::string byB = SignatureOf("b.pem", Served());
    const std::string ofOther = SignatureOf("a.pem", m_keys.File("other.mdb"));
    const std::string replaced = "date\t2013-05-01\n";
    const std::string verified = "signature verified under the maker's public key";
    struct Case {
        const char* what;
        bool https;
        std::optional<std::string> signature;  // DIR/price.mdb.sig of the plain server
        std::string keys;                      // the setting UpdatePublicKey
        std::string caSetting;                 // the setting UpdateCaFile
        std::vector<std::string> options;      // more options of quorvel-cli
        bool replaced;
        std::vector<std::string> says;
    } cases[] = {
        {"signed and verified", false, byA, m_keyA, "", {}, true, {replaced, verified}},
        {"signature missing", false, std::nullopt, m_keyA, "", {}, false,
         {"数据更新失败：无法获取签名\n", "price.mdb.sig: the server answered with status 404"}},
        {"signature of another file", false, ofOther, m_keyA, "", {}, false,
         {"数据更新失败：签名验证失败\n", "does not match the file"}},
        {"signature malformed", false, "this is no signature\n", m_keyA, "", {}, false,
         {"数据更新失败：签名格式错误\n"}},
        {"signature cut short", false, byA.substr(0, 40) + "\n", m_keyA, "", {}, false,
         {"数据更新失败：签名格式错误\n"}},
        {"under the second listed key", false, byB, m_keyA + ", " + m_keyB, "", {}, true, {replaced, verified}},
        {"under a key not listed", false, byB, m_keyA, "", {}, false, {"数据更新失败：签名验证失败\n"}},
        {"a listed key mistyped", false, byA, m_keyA + "," + m_keyB.substr(1), "", {}, false,
         {"数据更新失败：更新公钥设置无效\n", "public key 2"}},
        // The maker's unsigned servers keep working: without keys no signature is looked at.
        {"no key set", false, "this is no signature\n", "", "", {}, true, {replaced}},
        {"HTTPS with the CA file given", true, std::nullopt, m_keyA, "", {"--ca", m_ca.strCert}, true,
         {replaced, verified}},
        {"HTTPS with the CA file of the settings", true, std::nullopt, m_keyA, m_ca.strCert, {}, true, {replaced}},
        {"HTTPS with an unknown CA", true, std::nullopt, m_keyA, "", {"--ca", m_unknownCa.strCert}, false,
         {"服务器未正常相应，请确认网络正常！\n", "SSL certificate problem"}},
        {"HTTPS against the system's store", true, std::nullopt, "", "", {}, false,
         {"服务器未正常相应，请确认网络正常！\n", "SSL certificate problem"}},
    };
    const std::string temp = m_local.File("price.mdb.bak");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(LocalDb(), m_old);
        fs::remove(m_served.File("price.mdb.sig"));
        if (c.signature)
            WriteBytes(m_served.File("price.mdb.sig"), *c.signature);
        WriteSettings(c.keys, c.caSetting);
        std::vector<std::string> args{QUORVEL_CLI, "--db", LocalDb(), "--server",
                                      c.https ? m_https->Base("https") : m_plain->Base("http")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("update");

        ProgramRun run = RunProgram(args);
        EXPECT_EQ(run.status, c.replaced ? 0 : 1) << run.output;
        for (const std::string& part : c.says)
            EXPECT_TRUE(Contains(run.output, part)) << run.output;
        if (c.keys.empty()) {
            EXPECT_FALSE(Contains(run.output, verified)) << run.output;
        }
        // Byte for byte: a refused list leaves no trace, not even the download.
        EXPECT_EQ(ReadBytes(LocalDb()), c.replaced ? m_new : m_old);
        EXPECT_FALSE(fs::exists(temp));
    }
}

TEST_F(TrustedUpdate, AnUnverifiedCertificateIsATransportFailureWithItsReason)
{
    // The check passed elsewhere; the download itself meets the certificate.
    for (const std::string& keys : {std::string(), m_keyA}) {
        SCOPED_TRACE(keys.empty() ? "unsigned" : "signed");
        DownloadOptions options;
        options.strUrl = m_https->Base("https") + "price/price.mdb";
        options.strDirectory = m_local.Path().string();
        options.strCaFile = m_unknownCa.strCert;
        options.strPublicKeys = keys;
        std::string why;
        std::optional<DownloadLock> lock = DownloadLock::TryAcquire(options.strDirectory, &why);
        ASSERT_TRUE(lock) << why;
        DownloadResult result = DownloadDatabase(options, *lock);
        EXPECT_EQ(result.outcome, DownloadOutcome::CertificateRejected) << result.strDetail;
        const std::string message = UpdateFailureMessage(result);
        EXPECT_EQ(message.substr(0, message.find('\n')), "数据更新失败：服务器证书验证失败");
        EXPECT_TRUE(Contains(message, "SSL certificate problem")) << message;
        EXPECT_EQ(ReadBytes(LocalDb()), m_old);
        EXPECT_FALSE(fs::exists(m_local.File("price.mdb.bak")));

        options.strCaFile = m_ca.strCert;
        result = DownloadDatabase(options, *lock);
        EXPECT_EQ(result.outcome, DownloadOutcome::Replaced) << result.strDetail;
        EXPECT_EQ(ReadBytes(LocalDb()), m_new);
        WriteBytes(LocalDb(), m_old);
    }
}

TEST_F(TrustedUpdate, AVersionCheckMeetingAnUnverifiedCertificateSaysSo)
{
    VersionCheckOptions options;
    options.strUrl = m_https->Base("https") + "vexora/GetNewVerAccessDB";
    options.strCaFile = m_unknownCa.strCert;
    VersionCheckResult result = RequestVersionReply(options);
    EXPECT_FALSE(result.bAnswered);
    EXPECT_TRUE(result.bCertificateRejected);
    const std::string detail = VersionCheckFailureDetail(result);
    EXPECT_EQ(detail.rfind("服务器证书验证失败：", 0), 0u) << detail;
    EXPECT_TRUE(Contains(detail, "SSL certificate problem")) << detail;

    // Another failure says its own reason.
    options.strCaFile = m_ca.strCert;
    options.strUrl = "https://127.0.0.1:" + std::to_string(RefusingPort()) + "/vexora/GetNewVerAccessDB";
    result = RequestVersionReply(options);
    EXPECT_FALSE(result.bAnswered);
    EXPECT_FALSE(result.bCertificateRejected);
    EXPECT_EQ(VersionCheckFailureDetail(result), "服务器拒绝连接");
}

TEST_F(TrustedUpdate, AnHttpsAddressIsNeverRedirectedToPlainHttp)
{
    // The plain server holds the same file; only the redirect's scheme decides.
    httplib::SSLServer secure(m_serverCert.strCert.c_str(), m_serverCert.strKey.c_str());
    ASSERT_TRUE(secure.is_valid());
    const std::string plainBase = m_plain->Base("http");
    secure.Get("/to-plain/price/price.mdb", [&plainBase](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plainBase + "price/price.mdb");
    });
    secure.Get("/to-secure/price/price.mdb", [this](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(m_https->Base("https") + "price/price.mdb");
    });
    const int port = secure.bind_to_any_port("127.0.0.1");
    std::thread serving([&secure] { secure.listen_after_bind(); });
    while (!secure.is_running())
        std::this_thread::yield();

    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    struct Case { const char* path; DownloadOutcome outcome; } cases[] = {
        {"/to-plain/price/price.mdb", DownloadOutcome::Unreachable},
        {"/to-secure/price/price.mdb", DownloadOutcome::Replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WriteBytes(LocalDb(), m_old);
        DownloadOptions options;
        options.strUrl = base + c.path;
        options.strDirectory = m_local.Path().string();
        options.strCaFile = m_ca.strCert;
        std::string why;
        std::optional<DownloadLock> lock = DownloadLock::TryAcquire(options.strDirectory, &why);
        ASSERT_TRUE(lock) << why;
        DownloadResult result = DownloadDatabase(options, *lock);
        EXPECT_EQ(result.outcome, c.outcome) << result.strDetail;
        EXPECT_EQ(ReadBytes(LocalDb()), c.outcome == DownloadOutcome::Replaced ? m_new : m_old);
    }
    secure.stop();
    serving.join();
}

// The maker signs the list and its release statement with quorvel-pricedb; the client believes a
// fresh statement, flags an expired one, refuses an older one and installs only what was offered.
TEST_F(TrustedUpdate, TheReleaseStatementKeepsTheClientHonest)
{
    const std::string pricedb = std::getenv("QUORVEL_PRICEDB");
    ProgramRun sign = RunProgram({pricedb, "sign", m_keys.File("a.pem"), Served(), "--expires", "7"});
    ASSERT_EQ(sign.status, 0) << sign.output;
    ASSERT_TRUE(fs::exists(m_served.File("release.json.sig")));
    std::string why;
    std::optional<ReleaseStatement> statement = ParseReleaseStatement(*ReadBytes(m_served.File("release.json")), why);
    ASSERT_TRUE(statement) << why;
    EXPECT_EQ(statement->strVersion, "20130501");
    EXPECT_EQ(statement->nSize, m_new.size());
    EXPECT_EQ(statement->nExpiresAt - statement->nSignedAt, 7 * 86400);
    const ReleaseStatement signedNow = *statement;
    WriteSettings(m_keyA, "");
    std::optional<ed25519::PrivateKey> key = ed25519::PrivateKey::Load(m_keys.File("a.pem"), why);
    ASSERT_TRUE(key) << why;
    // A statement as the maker's tool would have written it at another time.
    auto publish = [&](ReleaseStatement changed) {
        const std::string text = FormatReleaseStatement(changed);
        WriteBytes(m_served.File("release.json"), text);
        WriteBytes(
            m_served.File("release.json.sig"),
            ed25519::EncodeBase64(*key->Sign({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, why)) +
                "\n");
    };
    auto cli = [&](const char* command) {
        return RunProgram({QUORVEL_CLI, "--db", LocalDb(), "--server", m_plain->Base("http"), command});
    };

    // The list installed is the one served: fresh says so, expired says when it expired.
    WriteBytes(LocalDb(), m_new);
    ProgramRun run = cli("check-update");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "已经是最新版本，无需更新！")) << run.output;
    ReleaseStatement expired = signedNow;
    expired.nSignedAt = signedNow.nSignedAt - 40 * 86400;
    expired.nExpiresAt = signedNow.nSignedAt - 10 * 86400;
    // Older than the one just seen: refused, whatever it says.
    publish(expired);
    run = cli("check-update");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "厂家价格签名无效")) << run.output;
    EXPECT_TRUE(Contains(run.output, "older than the statement")) << run.output;
    // Seen first on a fresh installation, the same statement is merely expired.
    WriteSettings(m_keyA, "");
    run = cli("check-update");
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_TRUE(Contains(run.output, "厂家价格签名已于 " + FormatUtcDate(expired.nExpiresAt) +
                                         " 过期，当前价格可能不是最新，请联系厂家\n"))
        << run.output;
    EXPECT_FALSE(Contains(run.output, "已经是最新版本")) << run.output;

    // The maker's daily refresh makes it fresh again, the list untouched.
    ProgramRun refresh = RunProgram({pricedb, "refresh", m_keys.File("a.pem"), m_served.Path().string()});
    ASSERT_EQ(refresh.status, 0) << refresh.output;
    EXPECT_EQ(ReadBytes(Served()), m_new);
    run = cli("check-update");
    EXPECT_EQ(run.status, 0) << run.output;

    // An update installs only the file the statement vouches for.
    WriteBytes(LocalDb(), m_old);
    ReleaseStatement otherFile = signedNow;
    otherFile.nSignedAt += 3600;
    otherFile.strSha256 = std::string(64, '0');
    publish(otherFile);
    run = cli("update");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "数据更新失败：下载的价格数据与服务器声明的版本不符\n")) << run.output;
    EXPECT_EQ(ReadBytes(LocalDb()), m_old);
    EXPECT_FALSE(fs::exists(m_local.File("price.mdb.bak")));

    // Without a statement the list is still checked by its signature, and the user is told.
    fs::remove(m_served.File("release.json"));
    fs::remove(m_served.File("release.json.sig"));
    run = cli("update");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "freshness was not checked")) << run.output;
    EXPECT_EQ(ReadBytes(LocalDb()), m_new);
    EXPECT_EQ(ReadBytes(LocalDb() + ".sig"), ReadBytes(Served() + ".sig"));
}

// A stale cache in front of the server: the version check offers one list, the download is
// the maker's validly signed older one.
TEST_F(TrustedUpdate, AnOlderSignedListUnderANewVersionIsNotInstalled)
{
    const std::string signature = SignatureOf("a.pem", Served());
    TestHttpServer stale;
    const std::string& list = m_new;
    stale.Server().Post("/vexora/GetNewVerAccessDB", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("20270201&1.00\r\n", "text/plain");
    });
    stale.Server().Get("/price/price.mdb", [&list](const httplib::Request&, httplib::Response& res) {
        res.set_content(list, "application/octet-stream");
    });
    stale.Server().Get("/price/price.mdb.sig", [&signature](const httplib::Request&, httplib::Response& res) {
        res.set_content(signature, "text/plain");
    });
    WriteSettings(m_keyA, "");
    ProgramRun run = RunProgram({QUORVEL_CLI, "--db", LocalDb(), "--server", stale.Url("/"), "update"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "数据更新失败：下载的价格数据与服务器声明的版本不符\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "offered version 20270201")) << run.output;
    EXPECT_EQ(ReadBytes(LocalDb()), m_old);
    EXPECT_FALSE(fs::exists(m_local.File("price.mdb.bak")));
    EXPECT_FALSE(fs::exists(LocalDb() + ".sig"));
}
