// A first start, as from the desktop menu: the current directory holds no price.mdb, so the
// window takes the user's data folder; when that holds none either, it offers to download one
// from a real update server on 127.0.0.1.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "app/CDlgMsg.h"
#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "config/DatabasePath.h"
#include "config/GlobalStrings.h"
#include "platform/MessageBox.h"
#include "skin/CNavWnd.h"
#include "tests/support/Fixture.h"
#include "tests/support/PumpUntil.h"
#include "tests/update/PriceDbFixtures.h"
#include "tests/update/TestHttpServer.h"
#include "tests/update/UpdateTestFiles.h"
#include "update/DatabaseDownload.h"
#include "update/VersionCheck.h"
#include "views/CSearchWnd.h"

namespace {

const QString kOffer = QStringLiteral("未找到价格数据库，是否从服务器下载？");

// What the user has: what the data folder holds, and how the server and the user answer.
struct FirstRunCase {
    const char* what;
    enum { Nothing, Database, Damaged } folder;
    MessageAnswer answer;           // to every question
    int checkStatus;                // of the server's data-version check
    std::vector<QString> messages;  // their first lines
    int rows;                       // in the search view at the end
};

std::ostream& operator<<(std::ostream& out, const FirstRunCase& c)
{
    return out << c.what;
}

class FirstRunTest : public ::testing::TestWithParam<FirstRunCase> {
protected:
    void SetUp() override
    {
        m_oldDataHome = qEnvironmentVariable("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.File("data").c_str());
        m_folder = m_dir.File("data/Quorvel");
        std::filesystem::create_directories(m_dir.File("home-of-the-menu"));
        std::filesystem::create_directories(m_dir.File("settings"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir.File("settings")));
        ASSERT_TRUE(MakePriceDatabase(m_dir.File("served.mdb"), "2013-05-01", 300));
        m_served = *ReadBytes(m_dir.File("served.mdb"));

        httplib::Server& s = m_server.Server();
        s.Post("/vexora/GetNewVerAccessDB", [this](const httplib::Request&, httplib::Response& res) {
            Count(m_checks);
            res.status = GetParam().checkStatus;
            res.set_content("20130501&0.10\r\n", "text/plain");
        });
        s.Get("/price/price.mdb", [this](const httplib::Request&, httplib::Response& res) {
            Count(m_downloads);
            res.set_content(m_served, "application/octet-stream");
        });
        ASSERT_TRUE(InitGlobalStrings(m_server.Url("/")));

        m_oldDir = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(m_dir.File("home-of-the-menu")));
        SetMessageBoxHandler([this](const QString& text, MessageButtons buttons) {
            m_messages.push_back(text);
            // Our own offer: Enter says yes to it.
            if (text == kOffer) {
                EXPECT_EQ(buttons, MessageButtons::YesNoDefaultYes);
            }
            return buttons == MessageButtons::Ok ? MessageAnswer::Ok : GetParam().answer;
        });
    }

    void TearDown() override
    {
        m_app.reset();
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
        qputenv("XDG_DATA_HOME", m_oldDataHome.toLocal8Bit());
        InitGlobalStrings();
    }

    // As the program starts from the menu: into the data folder, then the window.
    void Start()
    {
        std::string why;
        ASSERT_TRUE(EnterDataFolder("", why)) << why;
        m_app = std::make_unique<CQuorvelApp>();
        m_app->m_bOfferDownloadWhenMissing = true;
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->m_pMainWnd;
    }

    void Count(int& counter)
    {
        std::lock_guard lock(m_mutex);
        ++counter;
    }
    int Read(const int& counter)
    {
        std::lock_guard lock(m_mutex);
        return counter;
    }

    int Rows() const { return m_frame->m_pSearchWnd->m_list.GetItemCount(); }

    std::vector<QString> FirstLines() const
    {
        std::vector<QString> lines;
        for (const QString& text : m_messages)
            lines.push_back(text.section(QLatin1Char('\n'), 0, 0));
        return lines;
    }

    testsupport::TempDir m_dir;
    std::string m_folder;
    std::string m_served;
    QString m_oldDataHome;
    QString m_oldDir;
    std::mutex m_mutex;
    int m_checks = 0;
    int m_downloads = 0;
    TestHttpServer m_server;
    std::vector<QString> m_messages;
    std::unique_ptr<CQuorvelApp> m_app;  // goes first: it waits for its workers
    CMainFrame* m_frame = nullptr;
};

}  // namespace

TEST_P(FirstRunTest, TheDataFolderOrTheOfferToDownload)
{
    const FirstRunCase& c = GetParam();
    std::filesystem::create_directories(m_folder);
    if (c.folder == FirstRunCase::Database)
        ASSERT_TRUE(MakePriceDatabase(m_folder + "/price.mdb", "2012-12-01", 120));
    else if (c.folder == FirstRunCase::Damaged)
        testsupport::WriteTextFile(m_folder, "price.mdb", "not a price list");
    const std::optional<std::string> before = ReadBytes(m_folder + "/price.mdb");
    Start();

    // The load at start, the question, and whatever update the answer started, have all ended.
    ASSERT_TRUE(PumpUntil([&] {
        return !m_app->LoaderRunning() && !m_frame->m_pDlgMsg->isVisible() &&
               !m_app->m_updateWorkers.DownloadRunning() && m_messages.size() >= c.messages.size() &&
               Rows() == c.rows && (c.rows == 0 || m_app->m_bDataLoaded);
    }));
    QApplication::processEvents();

    EXPECT_EQ(QDir::current().canonicalPath(), QDir(QString::fromStdString(m_folder)).canonicalPath());
    EXPECT_EQ(FirstLines(), c.messages);
    EXPECT_EQ(Rows(), c.rows);
    const bool downloaded = c.folder == FirstRunCase::Nothing && c.answer == MessageAnswer::Ok && c.checkStatus == 200;
    EXPECT_EQ(Read(m_checks), c.folder == FirstRunCase::Nothing && c.answer == MessageAnswer::Ok ? 1 : 0);
    EXPECT_EQ(Read(m_downloads), downloaded ? 1 : 0);
    if (downloaded) {
        EXPECT_EQ(ReadBytes(m_folder + "/price.mdb"), m_served);
        EXPECT_TRUE(m_app->m_bDataLoaded);
        EXPECT_EQ(m_frame->m_pNavWnd->m_stcDataVersion.text(), QString::fromUtf8(kTextDataVersionLatest));
    } else {
        EXPECT_EQ(ReadBytes(m_folder + "/price.mdb"), before);
    }
    if (c.rows == 0) {
        // As without the question: every command that needs the list names the file and why.
        EXPECT_FALSE(m_app->m_bDataLoaded);
        EXPECT_TRUE(m_app->NotLoadedMessage().startsWith(QStringLiteral("初始化数据库接口失败!\n") +
                                                         QDir::currentPath() + QStringLiteral("/price.mdb: ")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, FirstRunTest,
    ::testing::Values(
        FirstRunCase{"the data folder holds price.mdb", FirstRunCase::Database, MessageAnswer::Ok, 200, {}, 120},
        // One yes is all it takes: the check's own question is not asked again.
        FirstRunCase{"no price.mdb, yes", FirstRunCase::Nothing, MessageAnswer::Ok, 200, {kOffer}, 300},
        // No: the start goes on as it would without the question.
        FirstRunCase{"no price.mdb, no",
                     FirstRunCase::Nothing,
                     MessageAnswer::Cancel,
                     200,
                     {kOffer, QStringLiteral("初始化数据库接口失败!")},
                     0},
        FirstRunCase{"no price.mdb, yes, the server does not answer",
                     FirstRunCase::Nothing,
                     MessageAnswer::Ok,
                     500,
                     {kOffer, QString::fromUtf8(kMsgServerNotAnswering)},
                     0},
        // A file that is there but does not open is not replaced behind the user's back.
        FirstRunCase{"a damaged price.mdb",
                     FirstRunCase::Damaged,
                     MessageAnswer::Ok,
                     200,
                     {QStringLiteral("初始化数据库接口失败!")},
                     0}),
    [](const ::testing::TestParamInfo<FirstRunCase>& info) { return "Case" + std::to_string(info.index); });

// The program itself, started with its current directory in a folder without price.mdb: the
// screenshot mode shows what the window shows, and never asks.
namespace {

testsupport::ToolRun RunProgramIn(const std::string& dir, const std::string& dataHome, std::vector<std::string> args)
{
    // The settings of nobody: a DataDir of the user's own must not choose the folder.
    args.insert(args.begin(),
                {"-C", dir, "XDG_DATA_HOME=" + dataHome, "XDG_CONFIG_HOME=" + dir + "/.config", QUORVEL_PROGRAM});
    return testsupport::RunTool("/usr/bin/env", args);
}

}  // namespace

TEST(FirstRunProgram, StartsOnTheDataFolderAndTheScreenshotNeverAsks)
{
    testsupport::TempDir dir;
    const std::string menuHome = dir.File("home");
    std::filesystem::create_directories(menuHome);
    std::filesystem::create_directories(dir.File("data/Quorvel"));
    std::filesystem::create_directories(dir.File("chosen"));
    ASSERT_TRUE(MakePriceDatabase(dir.File("data/Quorvel/price.mdb"), "2013-05-01", 40));
    ASSERT_TRUE(MakePriceDatabase(dir.File("chosen/price.mdb"), "2013-05-01", 40));
    const std::string plainFile = testsupport::WriteTextFile(dir.path(), "plain-file", "x");

    struct Case {
        const char* what;
        std::string dataHome;
        std::vector<std::string> args;
        int exitCode;
        std::string errorPart;  // empty: the database opened
    } cases[] = {
        {"the data folder holds price.mdb", dir.File("data"), {}, 0, ""},
        {"--data-dir", dir.File("empty-data"), {"--data-dir", dir.File("chosen")}, 0, ""},
        {"nothing anywhere", dir.File("empty-data"), {}, 0, dir.File("empty-data/Quorvel") + "/price.mdb: 文件不存在"},
        {"a data folder that cannot be made",
         plainFile,
         {},
         1,
         "quorvel: cannot create the data folder " + plainFile + "/Quorvel: Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(menuHome + "/shot.png");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--screenshot", "shot.png", "--size", "820x600"});
        const testsupport::ToolRun run = RunProgramIn(menuHome, c.dataHome, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output();
        if (c.errorPart.empty())
            EXPECT_EQ(run.err.find("初始化数据库接口失败"), std::string::npos) << run.err;
        else
            EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(kOffer.toStdString()), std::string::npos);
        // The picture lands where it was asked for, not in the data folder.
        EXPECT_EQ(std::filesystem::exists(menuHome + "/shot.png"), c.exitCode == 0);
    }
}
