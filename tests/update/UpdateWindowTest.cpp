// The data update driven through the window, under the offscreen platform: the header's link,
// the checking dialog, the answers, the download and the reload that shows the new prices.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

#include "app/CDlgMsg.h"
#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "config/GlobalStrings.h"
#include "config/Settings.h"
#include "platform/MessageBox.h"
#include "skin/CNavWnd.h"
#include "tests/support/PumpUntil.h"
#include "tests/update/PriceDbFixtures.h"
#include "tests/update/TestHttpServer.h"
#include "tests/update/UpdateTestFiles.h"
#include "update/DatabaseDownload.h"
#include "update/Ed25519.h"
#include "update/ReleaseStatement.h"
#include "update/VersionCheck.h"
#include "views/CSearchWnd.h"

namespace {

// What the download meets.
enum class Download {
    Database,       // the new database arrives and replaces the old one
    HtmlPage,       // an error page with status 200
    Gone,           // status 404
    CutShort,       // the connection drops half way
    DiskFull,       // the disk fills half way
    Unreplaceable,  // price.mdb cannot be replaced
    Signed,         // the new database, signed under the key of the settings
    Forged,         // the new database with a signature of other bytes under that key
    SignedExpired,  // signed, with a release statement under that key that expired on 2026-01-31
};

struct WindowCase {
    const char* what;
    int status;            // of the check
    std::string reply;     // the check's body
    MessageAnswer answer;  // to the question
    Download download;
    std::vector<QString> messages;  // their first lines
    bool replaced;
    std::int32_t expectedSize = 524288;  // bytes, as the window takes them from the reply
};

std::ostream& operator<<(std::ostream& out, const WindowCase& c) { return out << c.what; }

const QString kQuestion = QString::fromStdString(FormatUpdateQuestion("0.50"));
const QString kLinkAtRest = QString::fromUtf8(kTextDataVersionCheck);
const QString kLinkLatest = QString::fromUtf8(kTextDataVersionLatest);

QString Failed(const char* reason)
{
    return QStringLiteral("数据更新失败：") + QString::fromUtf8(reason);
}

std::vector<QString> FirstLines(const std::vector<QString>& texts)
{
    std::vector<QString> lines;
    for (const QString& text : texts)
        lines.push_back(text.section(QLatin1Char('\n'), 0, 0));
    return lines;
}

// A file nothing may rename over, root included; undone when it goes. Needs root and a file
// system that keeps the flag.
class ImmutableFile {
public:
    explicit ImmutableFile(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        m_bSet = m_fd >= 0 && SetFlag(true);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    ~ImmutableFile()
    {
        if (m_bSet)
            SetFlag(false);
        if (m_fd >= 0)
            close(m_fd);
    }
    bool IsSet() const { return m_bSet; }

private:
    bool SetFlag(bool on)
    {
        int flags = 0;
        if (ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0)
            return false;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        return ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
    }

    int m_fd;
    bool m_bSet = false;
};

// An old price list in the program's folder; a server offering a newer one of 3000 products.
class UpdateWindowTest : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakePriceDatabase(m_served.File("price.mdb"), "2013-05-01", 3000));
        ASSERT_TRUE(MakePriceDatabase(m_local.File("price.mdb"), "2012-12-01", 200));
        m_old = *ReadBytes(m_local.File("price.mdb"));
        m_new = *ReadBytes(m_served.File("price.mdb"));
        const WindowCase& c = GetParam();
        httplib::Server& s = m_server.Server();
        s.Post("/vexora/GetNewVerAccessDB", [this, c](const httplib::Request&, httplib::Response& res) {
            {
                std::lock_guard lock(m_mutex);
                ++m_checks;
            }
            // Holds the answer until the test has tried a second check.
            m_server.WaitForRelease();
            res.status = c.status;
            res.set_content(c.reply, "text/plain");
        });
        s.Get("/price/price.mdb", [this, c](const httplib::Request&, httplib::Response& res) {
            {
                std::lock_guard lock(m_mutex);
                ++m_downloads;
            }
            if (m_bHoldDownload) {
                std::unique_lock lock(m_mutex);
                m_downloadGate.wait_for(lock, std::chrono::seconds(20), [this] { return !m_bHoldDownload; });
            }
            switch (c.download) {
            case Download::HtmlPage:
                res.set_content("<html><body>Maintenance</body></html>", "text/html");
                break;
            case Download::Gone:
                res.status = 404;
                res.set_content("Not Found", "text/plain");
                break;
            case Download::CutShort:
                res.set_content_provider(m_new.size(), "application/octet-stream",
                                         [this](size_t, size_t, httplib::DataSink& sink) {
                    sink.write(m_new.data(), m_new.size() / 2);
                    return false;
                });
                break;
            default:
                res.set_content(m_new, "application/octet-stream");
            }
        });
        if (c.download == Download::Signed || c.download == Download::Forged || c.download == Download::SignedExpired)
            SignWithTheKeyOfTheSettings(c.download == Download::Forged ? m_old : m_new,
                                        c.download == Download::SignedExpired);
        ASSERT_TRUE(InitGlobalStrings(m_server.Url("/")));

        m_oldDir = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(m_local.Path().string()));
        SetMessageBoxHandler([this](const QString& text, MessageButtons buttons) {
            m_messages.push_back(text);
            return buttons == MessageButtons::OkCancel ? GetParam().answer : MessageAnswer::Ok;
        });
        m_app = std::make_unique<CQuorvelApp>();
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->m_pMainWnd;
        ASSERT_TRUE(PumpUntil([&] { return m_app->m_bDataLoaded.load(); }));
        ASSERT_TRUE(PumpUntil([&] { return m_frame->m_pSearchWnd->m_list.GetItemCount() == 200; }));
    }

    void TearDown() override
    {
        ReleaseDownload();
        m_app.reset();
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
        InitGlobalStrings();
    }

    // The settings of this test only: UpdatePublicKey holds a new key, and the server offers the
    // signature of bytes under it.
    void SignWithTheKeyOfTheSettings(const std::string& bytes, bool expiredStatement = false)
    {
        std::string why;
        std::optional<ed25519::PrivateKey> key = ed25519::PrivateKey::Generate(why);
        ASSERT_TRUE(key) << why;
        std::optional<ed25519::Signature> signature =
            key->Sign({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, why);
        ASSERT_TRUE(signature) << why;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        QSettings store(settings::kOrganisation, settings::kApplication);
        store.setValue(settings::kUpdatePublicKeyKey, QString::fromStdString(ed25519::EncodeBase64(key->Public())));
        store.sync();
        m_server.Server().Get("/price/price.mdb.sig", [line = ed25519::EncodeBase64(*signature)](
                                                          const httplib::Request&, httplib::Response& res) {
            res.set_content(line + "\n", "text/plain");
        });
        if (!expiredStatement)
            return;
        // The maker's statement for the list installed here, signed a month before it expired.
        ReleaseStatement statement;
        statement.strVersion = "20121201";
        statement.nSize = m_old.size();
        statement.strSha256 = std::string(64, '0');
        statement.nSignedAt = *ParseUtcTime("2026-01-01T00:00:00Z");
        statement.nExpiresAt = *ParseUtcTime("2026-01-31T00:00:00Z");
        const std::string text = FormatReleaseStatement(statement);
        const std::string line =
            ed25519::EncodeBase64(*key->Sign({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, why));
        m_server.Server().Get("/price/release.json", [text](const httplib::Request&, httplib::Response& res) {
            res.set_content(text, "application/json");
        });
        m_server.Server().Get("/price/release.json.sig", [line](const httplib::Request&, httplib::Response& res) {
            res.set_content(line + "\n", "text/plain");
        });
    }

    void ReleaseDownload()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bHoldDownload = false;
        }
        m_downloadGate.notify_all();
    }

    int Checks()
    {
        std::lock_guard lock(m_mutex);
        return m_checks;
    }

    ScratchFolder m_served;
    ScratchFolder m_local;
    ScratchFolder m_settings;
    std::string m_old;
    std::string m_new;
    std::mutex m_mutex;
    int m_checks = 0;
    int m_downloads = 0;
    std::atomic<bool> m_bHoldDownload{false};  // the download waits for ReleaseDownload
    std::condition_variable m_downloadGate;
    TestHttpServer m_server;
    QString m_oldDir;
    std::vector<QString> m_messages;
    std::unique_ptr<CQuorvelApp> m_app;  // goes first: it waits for its workers
    CMainFrame* m_frame = nullptr;
};

}  // namespace

TEST_P(UpdateWindowTest, TheLinkChecksAndTheAnswerDecides)
{
    const WindowCase& c = GetParam();
    CMyStatic& link = m_frame->m_pNavWnd->m_stcDataVersion;
    ASSERT_EQ(link.text(), kLinkAtRest);
    const std::string localDb = m_local.File("price.mdb");
    std::optional<FileSizeLimit> fullDisk;
    if (c.download == Download::DiskFull) {
        fullDisk.emplace(64 * 1024);
        ASSERT_TRUE(fullDisk->IsSet());
    }
    std::optional<ImmutableFile> pinned;
    if (c.download == Download::Unreplaceable) {
        pinned.emplace(localDb);
        if (!pinned->IsSet())
            GTEST_SKIP() << "price.mdb cannot be made immutable here (needs root)";
    }
    // The link's texts as the event loop shows them: "latest" must never appear while price.mdb
    // still holds the old list.
    std::vector<QString> seen{link.text()};
    auto pumpUntil = [&](auto done) {
        return PumpUntil([&] {
            if (link.text() != seen.back()) {
                seen.push_back(link.text());
                if (seen.back() == kLinkLatest) {
                    EXPECT_EQ(ReadBytes(localDb), m_new) << "the link said latest before the swap";
                }
            }
            return done();
        });
    };

    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_TRUE(m_frame->m_pDlgMsg->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return Checks() == 1; }));
    // A second click while the dialog is up starts nothing.
    QTest::mouseClick(&link, Qt::LeftButton);
    QApplication::processEvents();
    m_server.Release();

    ASSERT_TRUE(pumpUntil([&] { return m_messages.size() == c.messages.size(); }));
    EXPECT_FALSE(m_frame->m_pDlgMsg->isVisible());
    fullDisk.reset();
    if (c.replaced) {
        // The reload shows the new prices and the new date.
        ASSERT_TRUE(pumpUntil([&] {
            return m_frame->m_pSearchWnd->m_list.GetItemCount() == 3000 && m_app->m_bDataLoaded;
        }));
        EXPECT_EQ(m_app->Catalogue()->PriceDate(), "2013-05-01");
        EXPECT_EQ(link.text(), kLinkLatest);
        EXPECT_EQ(ReadBytes(localDb), m_new);
        EXPECT_EQ(m_app->m_nExpectedDownloadSize, c.expectedSize);
    } else {
        // A download, if one started with the answer, has run to its end (a failed swap loads
        // the old file again).
        ASSERT_TRUE(pumpUntil([&] {
            return !m_app->m_updateWorkers.DownloadRunning() && m_app->m_bDataLoaded &&
                   m_frame->m_pSearchWnd->m_list.GetItemCount() == 200;
        }));
        QApplication::processEvents();
        // Back at rest, ready for another try; never "latest".
        EXPECT_EQ(link.text(), kLinkAtRest);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), kLinkLatest), 0);
        EXPECT_EQ(ReadBytes(localDb), m_old);
    }
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_checks, 1);
    const bool asked = !c.messages.empty() && c.messages.front().startsWith(QStringLiteral(" 检测到新版本"));
    EXPECT_EQ(m_downloads, c.answer == MessageAnswer::Ok && c.status == 200 && asked ? 1 : 0);
    EXPECT_EQ(FirstLines(m_messages), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateWindowTest,
    ::testing::Values(
        WindowCase{"newer, agreed", 200, "20130501&0.50\r\n", MessageAnswer::Ok, Download::Database, {kQuestion},
                   true},
        WindowCase{"newer, declined", 200, "20130501&0.50\r\n", MessageAnswer::Cancel, Download::Database,
                   {kQuestion}, false},
        WindowCase{"the same version", 200, "20121201&0.50\r\n", MessageAnswer::Ok, Download::Database,
                   {QString::fromUtf8(kMsgAlreadyLatest)}, false},
        WindowCase{"status 500", 500, "20130501&0.50\r\n", MessageAnswer::Ok, Download::Database,
                   {QString::fromUtf8(kMsgServerNotAnswering)}, false},
        // A failed download says why once and leaves price.mdb as it was.
        WindowCase{"newer, an error page arrives", 200, "20130501&0.50\r\n", MessageAnswer::Ok, Download::HtmlPage,
                   {kQuestion, Failed("服务器返回的不是价格数据库")}, false},
        WindowCase{"newer, the download is gone", 200, "20130501&0.50\r\n", MessageAnswer::Ok, Download::Gone,
                   {kQuestion, Failed("服务器返回错误（HTTP 404）")}, false},
        WindowCase{"newer, the download is cut short", 200, "20130501&0.50\r\n", MessageAnswer::Ok,
                   Download::CutShort, {kQuestion, Failed("下载中断")}, false},
        WindowCase{"newer, the disk fills", 200, "20130501&0.50\r\n", MessageAnswer::Ok, Download::DiskFull,
                   {kQuestion, Failed("磁盘空间不足")}, false},
        WindowCase{"newer, price.mdb cannot be replaced", 200, "20130501&0.50\r\n", MessageAnswer::Ok,
                   Download::Unreplaceable, {kQuestion, Failed("无法替换价格数据库")}, false},
        // With a key in the settings only a list that verifies under it comes in.
        WindowCase{"newer, signed", 200, "20130501&0.50\r\n", MessageAnswer::Ok, Download::Signed, {kQuestion},
                   true},
        WindowCase{"newer, the signature is of other bytes", 200, "20130501&0.50\r\n", MessageAnswer::Ok,
                   Download::Forged, {kQuestion, Failed("签名验证失败")}, false},
        // Only the list that was offered comes in: a validly signed older one does not.
        WindowCase{"newer offered, older sent", 200, "20270201&0.50\r\n", MessageAnswer::Ok, Download::Signed,
                   {kQuestion, Failed("下载的价格数据与服务器声明的版本不符")}, false},
        // The maker's statement has expired: the installed list may not be the latest.
        WindowCase{"the same version, the statement expired", 200, "20121201&0.50\r\n", MessageAnswer::Ok,
                   Download::SignedExpired, {QStringLiteral("厂家价格签名已于 2026-01-31 过期，当前价格可能不是最新，请联系厂家")},
                   false},
        // A size that is not a number paces the progress at 0 %; the download goes ahead.
        WindowCase{"newer, size not a number", 200, "20130501&abc\r\n", MessageAnswer::Ok, Download::Database,
                   {QString::fromStdString(FormatUpdateQuestion("abc"))}, true, 0}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return "Case" + std::to_string(info.index); });

// While a download runs, another agreed update is refused with a message, and the running one
// still completes.
class UpdateWhileDownloading : public UpdateWindowTest {};

TEST_P(UpdateWhileDownloading, SecondDownloadIsRefused)
{
    m_bHoldDownload = true;
    m_server.Release();  // the checks answer at once
    CMyStatic& link = m_frame->m_pNavWnd->m_stcDataVersion;
    QTest::mouseClick(&link, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard lock(m_mutex);
        return m_downloads == 1;
    }));
    EXPECT_TRUE(m_app->m_updateWorkers.DownloadRunning());

    QTest::mouseClick(&link, Qt::LeftButton);
    const std::vector<QString> expected{kQuestion, kQuestion, "数据正在更新中，请稍后再试！"};
    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() == expected.size(); }));
    EXPECT_EQ(m_messages, expected);

    ReleaseDownload();
    ASSERT_TRUE(PumpUntil([&] { return m_frame->m_pSearchWnd->m_list.GetItemCount() == 3000; }));
    EXPECT_EQ(ReadBytes(m_local.File("price.mdb")), m_new);
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_downloads, 1);
    EXPECT_EQ(m_checks, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Agreed, UpdateWhileDownloading,
    ::testing::Values(WindowCase{"newer, agreed twice", 200, "20130501&0.50\r\n", MessageAnswer::Ok,
                                 Download::Database, {kQuestion}, true}),
    [](const ::testing::TestParamInfo<WindowCase>&) { return std::string("Case0"); });
