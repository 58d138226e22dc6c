// The data update driven through the window, under the offscreen platform: the header's link,
// the checking dialog, the answers, the download and the reload that shows the new prices.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/CDlgMsg.h"
#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "app/GlobalStrings.h"
#include "platform/MessageBox.h"
#include "skin/CNavWnd.h"
#include "tests/support/PumpUntil.h"
#include "tests/update/PriceDbFixtures.h"
#include "tests/update/TestHttpServer.h"
#include "tests/update/UpdateTestFiles.h"
#include "update/DatabaseDownload.h"
#include "update/VersionCheck.h"
#include "views/CSearchWnd.h"

namespace {

struct WindowCase {
    const char* what;
    int status;            // of the check
    std::string reply;     // the check's body
    MessageAnswer answer;  // to the question
    bool html;             // an error page with status 200 instead of the database
    std::vector<QString> messages;
    bool replaced;
    std::int32_t expectedSize = 524288;  // bytes, as the window takes them from the reply
};

std::ostream& operator<<(std::ostream& out, const WindowCase& c) { return out << c.what; }

const QString kQuestion = QString::fromStdString(FormatUpdateQuestion("0.50"));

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
            if (c.html)
                res.set_content("<html><body>Maintenance</body></html>", "text/html");
            else
                res.set_content(m_new, "application/octet-stream");
        });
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
    const QString linkText = link.text();

    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_TRUE(m_frame->m_pDlgMsg->isVisible());
    ASSERT_TRUE(PumpUntil([&] { return Checks() == 1; }));
    // A second click while the dialog is up starts nothing.
    QTest::mouseClick(&link, Qt::LeftButton);
    QApplication::processEvents();
    m_server.Release();

    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() == c.messages.size(); }));
    EXPECT_FALSE(m_frame->m_pDlgMsg->isVisible());
    if (c.replaced) {
        // The reload shows the new prices and the new date.
        ASSERT_TRUE(PumpUntil([&] {
            return m_frame->m_pSearchWnd->m_list.GetItemCount() == 3000 && m_app->m_bDataLoaded;
        }));
        EXPECT_EQ(m_app->m_strPriceDate, "2013-05-01");
        EXPECT_EQ(link.text(), QString::fromUtf8(kTextDataVersionLatest));
        EXPECT_EQ(ReadBytes(m_local.File("price.mdb")), m_new);
        EXPECT_EQ(m_app->m_nExpectedDownloadSize, c.expectedSize);
    } else {
        // A download, if one started with the answer, has run to its end.
        ASSERT_TRUE(PumpUntil([&] { return !m_app->m_updateWorkers.DownloadRunning(); }));
        QApplication::processEvents();
        // The link reads "latest" once a transfer has ended, even one that is then refused.
        EXPECT_EQ(link.text(), c.html ? QString::fromUtf8(kTextDataVersionLatest) : linkText);
        EXPECT_EQ(ReadBytes(m_local.File("price.mdb")), m_old);
        EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 200);
        EXPECT_TRUE(m_app->m_bDataLoaded);
    }
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_checks, 1);
    const bool asked = !c.messages.empty() && c.messages.front().startsWith(QStringLiteral(" 检测到新版本"));
    EXPECT_EQ(m_downloads, c.answer == MessageAnswer::Ok && c.status == 200 && asked ? 1 : 0);
    EXPECT_EQ(m_messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateWindowTest,
    ::testing::Values(
        WindowCase{"newer, agreed", 200, "20130501&0.50\r\n", MessageAnswer::Ok, false, {kQuestion}, true},
        WindowCase{"newer, declined", 200, "20130501&0.50\r\n", MessageAnswer::Cancel, false, {kQuestion}, false},
        WindowCase{"the same version", 200, "20121201&0.50\r\n", MessageAnswer::Ok, false,
                   {QString::fromUtf8(kMsgAlreadyLatest)}, false},
        WindowCase{"status 500", 500, "20130501&0.50\r\n", MessageAnswer::Ok, false,
                   {QString::fromUtf8(kMsgServerNotAnswering)}, false},
        // A failed download says nothing and leaves everything as it was.
        WindowCase{"newer, an error page arrives", 200, "20130501&0.50\r\n", MessageAnswer::Ok, true, {kQuestion},
                   false},
        // A size that is not a number paces the progress at 0 %; the download goes ahead.
        WindowCase{"newer, size not a number", 200, "20130501&abc\r\n", MessageAnswer::Ok, false,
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
    ::testing::Values(WindowCase{"newer, agreed twice", 200, "20130501&0.50\r\n", MessageAnswer::Ok, false,
                                 {kQuestion}, true}),
    [](const ::testing::TestParamInfo<WindowCase>&) { return std::string("Case0"); });
