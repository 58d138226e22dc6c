// What the window shows after the database is loaded again: the price-adjustment list follows
// the new file, a start without a database becomes usable through an update, and a load that a
// newer one overtakes never puts its older tables on screen.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "config/GlobalStrings.h"
#include "platform/MessageBox.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "tests/support/PumpUntil.h"
#include "tests/update/TestHttpServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/update/UpdateTestFiles.h"
#include "views/CCheckWnd.h"
#include "views/CSearchWnd.h"
#include "query/ResultColumns.h"

namespace {

// A price database of products models "M<i>" dated date, whose previous list differs from the
// current one in every step-th price; the prices themselves move with shift.
bool MakeDatabase(const std::string& path, const std::string& date, int products, int step, double shift)
{
    const char* writer = std::getenv("QUORVEL_PRICEDB");
    if (!writer)
        return false;
    std::ofstream current(path + ".new.csv"), previous(path + ".his.csv"), texts(path + ".texts.csv");
    current << "seq,name,model,unit,qty,price\n";
    previous << "seq,name,model,unit,qty,price\n";
    for (int i = 1; i <= products; ++i) {
        const double price = i % 97 + shift + 0.1;
        current << i << ",阀门,M" << i << ",个,1," << price << "\n";
        previous << i << ",阀门,M" << i << ",个,1," << (i % step == 0 ? price + 1 : price) << "\n";
    }
    texts << "kind,line,text\n4,1," << date << "\n5,1,400-000-0000\n";
    current.close();
    previous.close();
    texts.close();
    testsupport::ChildProcess process({writer, "build", path, "--new", path + ".new.csv", "--history",
                                       path + ".his.csv", "--texts", path + ".texts.csv"});
    const int status = process.Wait();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using Cells = std::vector<std::vector<std::string>>;

Cells ListCells(const CMyListCtrl& list, int columns)
{
    Cells cells;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        cells.emplace_back();
        for (int c = 0; c < columns; ++c)
            cells.back().push_back(list.GetItemText(r, c, 100));
    }
    return cells;
}

// A window started in a folder of its own, answering every message box with OK and keeping
// their texts; a server there offers served/price.mdb as a newer version.
class ReloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        httplib::Server& s = m_server.Server();
        s.Post("/vexora/GetNewVerAccessDB", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("20300101&0.50\r\n", "text/plain");
        });
        s.Get("/price/price.mdb", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(*ReadBytes(m_served.File("price.mdb")), "application/octet-stream");
        });
        ASSERT_TRUE(InitGlobalStrings(m_server.Url("/")));
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(m_local.Path().string()));
        SetMessageBoxHandler([this](const QString& text, MessageButtons) {
            m_messages.push_back(text);
            return MessageAnswer::Ok;
        });
    }

    void TearDown() override
    {
        m_app.reset();
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
        InitGlobalStrings();
    }

    void Start()
    {
        m_app = std::make_unique<CQuorvelApp>();
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->m_pMainWnd;
    }

    // Clicks the data-version link and waits until the reload of the new file has ended.
    void Update()
    {
        QTest::mouseClick(&m_frame->m_pNavWnd->m_stcDataVersion, Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return m_app->Catalogue()->PriceDate() == "2030-01-01" && m_app->m_bDataLoaded; }));
        ASSERT_TRUE(PumpUntil([&] { return !m_app->m_updateWorkers.DownloadRunning(); }));
        QApplication::processEvents();
    }

    ScratchFolder m_served;
    ScratchFolder m_local;
    TestHttpServer m_server;
    QString m_oldDir;
    std::vector<QString> m_messages;
    std::unique_ptr<CQuorvelApp> m_app;
    CMainFrame* m_frame = nullptr;
};

}  // namespace

TEST_F(ReloadTest, PriceAdjustmentListFollowsTheUpdateWhileOnScreen)
{
    ASSERT_TRUE(MakeDatabase(m_local.File("price.mdb"), "2020-01-01", 300, 3, 0));
    ASSERT_TRUE(MakeDatabase(m_served.File("price.mdb"), "2030-01-01", 400, 7, 5));
    Start();
    ASSERT_TRUE(PumpUntil([&] { return m_app->m_bDataLoaded && m_frame->m_pCheckWnd->m_list.GetItemCount() == 100; }));
    m_frame->CommandPriceChanges();
    ASSERT_TRUE(m_frame->m_pCheckWnd->isVisible());
    const Cells before = ListCells(m_frame->m_pCheckWnd->m_list, static_cast<int>(kCheckColumns.size()));

    Update();
    const Cells after = ListCells(m_frame->m_pCheckWnd->m_list, static_cast<int>(kCheckColumns.size()));
    EXPECT_TRUE(m_frame->m_pCheckWnd->isVisible());
    EXPECT_NE(after, before);

    // A fresh start on the file now in place shows the same list.
    m_app.reset();
    Start();
    ASSERT_TRUE(PumpUntil([&] { return m_app->m_bDataLoaded && m_frame->m_pCheckWnd->m_list.GetItemCount() > 0; }));
    EXPECT_EQ(ListCells(m_frame->m_pCheckWnd->m_list, static_cast<int>(kCheckColumns.size())), after);
    EXPECT_EQ(after.size(), 400u / 7);
    EXPECT_EQ(m_messages, std::vector<QString>{m_messages.front()});  // only the update's question
}

TEST_F(ReloadTest, StartWithoutDatabaseSaysWhyUntilAnUpdateBringsOne)
{
    ASSERT_TRUE(MakeDatabase(m_served.File("price.mdb"), "2030-01-01", 50, 5, 0));
    Start();
    const QString failure = QStringLiteral("初始化数据库接口失败!\n") +
                            QString::fromStdString(m_local.File("price.mdb")) + QStringLiteral(": 文件不存在");
    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() == 1; }));
    EXPECT_EQ(m_messages.front(), failure);

    // Every command of the catalogue gives the same answer, not "still loading".
    m_frame->m_pNavWnd->m_editSearch.setText(QStringLiteral("M1"));
    m_frame->CommandSearch();
    m_frame->CommandPriceChanges();
    m_frame->CommandShowAll();
    EXPECT_EQ(m_messages, std::vector<QString>(4, failure));

    Update();
    m_frame->CommandSearch();
    ASSERT_TRUE(PumpUntil([&] { return m_frame->m_pSearchWnd->m_list.GetItemCount() == 11; }));  // M1, M10-M19
    EXPECT_EQ(m_messages.size(), 5u);  // and the update's question
}

// The first load's reader is held back until the database has been replaced and loaded again:
// its tables, from the older file, arrive last and must not replace the newer ones.
TEST_F(ReloadTest, AnOvertakenLoadDoesNotReplaceTheNewerCatalogue)
{
    ASSERT_TRUE(MakeDatabase(m_local.File("price.mdb"), "2020-01-01", 300, 3, 0));
    ASSERT_TRUE(MakeDatabase(m_served.File("newer.mdb"), "2030-01-01", 400, 7, 5));
    const std::string gate = m_local.File("gate");
    const std::string wrapper = m_local.File("slow-reader");
    {
        // The first run of the reader opens the file at once and then writes nothing until the
        // gate file appears; later runs are the plain reader.
        std::ofstream script(wrapper);
        script << "#!/bin/sh\n"
               << "if mkdir '" << m_local.File("first") << "' 2>/dev/null; then\n"
               << "  '" << QUORVEL_MDB_READER_BUILT << "' \"$@\" 3>&1 >/dev/null | "
               << "{ while [ ! -e '" << gate << "' ]; do sleep 0.05; done; cat; } >&3\n"
               << "  exit 0\nfi\n"
               << "exec '" << QUORVEL_MDB_READER_BUILT << "' \"$@\"\n";
    }
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    qputenv("QUORVEL_MDB_READER", QByteArray::fromStdString(wrapper));

    Start();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(m_local.File("first")); }));
    QTest::qWait(300);  // the held reader has opened the older file
    std::filesystem::rename(m_served.File("newer.mdb"), m_local.File("price.mdb"));
    PriceDatabase db;
    bool reloaded = false;
    std::thread reload([&] { reloaded = m_app->LoadDatabase(db, m_local.File("price.mdb")); });
    ASSERT_TRUE(PumpUntil([&] { return m_app->Catalogue()->PriceDate() == "2030-01-01" && m_app->m_bDataLoaded; }));
    reload.join();
    EXPECT_TRUE(reloaded);

    std::ofstream(gate).close();  // the first load now hands over the older tables
    ASSERT_TRUE(PumpUntil([&] { return !m_app->LoaderRunning(); }));
    QTest::qWait(200);
    qunsetenv("QUORVEL_MDB_READER");

    EXPECT_TRUE(m_app->m_bDataLoaded);
    EXPECT_EQ(m_app->Catalogue()->PriceDate(), "2030-01-01");
    EXPECT_EQ(m_app->Catalogue()->Prices().size(), 400u);
    EXPECT_EQ(m_app->Catalogue()->History().size(), 400u);
    EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 400);
    EXPECT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 400 / 7);
    EXPECT_TRUE(m_messages.empty());
}
