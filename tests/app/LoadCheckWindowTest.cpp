// The window after a good start, as later loads find the file: a list that no longer matches the
// maker's signature beside it is flagged in the header and told once; a reload that cannot open
// the file keeps the catalogue in use and says why in Chinese, once.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "config/Settings.h"
#include "platform/MessageBox.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/WindowTestSetUp.h"
#include "views/CSearchWnd.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

constexpr int kProducts = 300;

class LoadCheckWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.File("settings"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir.File("settings")));
        QSettings(settings::kOrganisation, settings::kApplication).clear();
        ASSERT_EQ(testsupport::RunPriceDb({"demo", Db(), "--products", std::to_string(kProducts)}).exitCode, 0);
        const testsupport::ToolRun keygen = testsupport::RunPriceDb({"keygen", m_dir.File("maker.pem")});
        ASSERT_EQ(keygen.exitCode, 0) << keygen.output();
        m_strPublicKey = keygen.out.substr(0, keygen.out.find('\n'));
        Sign();
        m_oldDir = testsupport::EnterFolder(m_dir.path());
        testsupport::RecordMessageBoxes(m_messages);
    }

    void TearDown() override
    {
        m_app.reset();
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
        QSettings(settings::kOrganisation, settings::kApplication).clear();
    }

    std::string Db() const { return m_dir.File("price.mdb"); }

    void Sign()
    {
        const testsupport::ToolRun sign = testsupport::RunPriceDb({"sign", m_dir.File("maker.pem"), Db()});
        ASSERT_EQ(sign.exitCode, 0) << sign.output();
    }

    static void SetPublicKey(const std::string& key)
    {
        QSettings(settings::kOrganisation, settings::kApplication)
            .setValue(settings::kUpdatePublicKeyKey, QString::fromStdString(key));
    }

    void Start()
    {
        m_app = std::make_unique<CQuorvelApp>();
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->m_pMainWnd;
        ASSERT_TRUE(PumpUntil([&] { return !m_app->LoaderRunning(); }));
        QApplication::processEvents();
        ASSERT_TRUE(m_app->m_bDataLoaded);
        ASSERT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), kProducts);
    }

    // A load as the download's reload runs it, on a thread of its own; the window is served
    // meanwhile and until what the load queued has arrived.
    bool Reload(const std::string& path)
    {
        PriceDatabase db;
        std::atomic<bool> ended = false;
        bool opened = false;
        std::thread reload([&] {
            opened = m_app->LoadDatabase(db, path);
            ended = true;
        });
        const bool done = PumpUntil([&] { return ended.load(); });
        reload.join();
        EXPECT_TRUE(done);
        QApplication::processEvents();
        return opened;
    }

    QString DateLabel() const { return m_frame->m_pNavWnd->m_stcUpdateDate.text(); }

    // One byte of the database page that nothing reads: every structure check passes.
    void FlipUnreadByte()
    {
        std::string bytes = ReadWholeFile(Db());
        bytes[3000] = char(bytes[3000] ^ 0x20);
        WriteWholeFile(Db(), bytes);
    }

    testsupport::TempDir m_dir;
    QString m_oldDir;
    std::string m_strPublicKey;
    std::vector<QString> m_messages;
    std::unique_ptr<CQuorvelApp> m_app;
    CMainFrame* m_frame = nullptr;
};

const QString kMismatch = QStringLiteral("价格数据与厂家签名不符，请点击“数据版本检测”重新下载");

TEST_F(LoadCheckWindowTest, AListThatNoLongerMatchesItsSignatureIsFlaggedAndToldOnce)
{
    SetPublicKey(m_strPublicKey);
    Start();
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
    const QString dated = DateLabel();
    EXPECT_TRUE(dated.startsWith("价格更新日期：")) << dated.toStdString();

    FlipUnreadByte();
    ASSERT_TRUE(Reload(Db()));
    ASSERT_TRUE(PumpUntil([&] { return !m_messages.empty(); }));
    EXPECT_EQ(m_messages, std::vector<QString>{kMismatch});
    EXPECT_EQ(DateLabel(), "价格数据已损坏");
    EXPECT_EQ(m_frame->m_pNavWnd->m_stcUpdateDate.TextColor(), QColor(255, 0, 0));
    // The list stays in use: the check only tells.
    EXPECT_TRUE(m_app->m_bDataLoaded);
    EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), kProducts);

    // Signed again (as a new download brings it), the date is back and nothing is said.
    Sign();
    ASSERT_TRUE(Reload(Db()));
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(DateLabel(), dated);

    // Without a key, or without a signature beside the list, nothing is checked.
    FlipUnreadByte();
    SetPublicKey("");
    ASSERT_TRUE(Reload(Db()));
    SetPublicKey(m_strPublicKey);
    std::filesystem::remove(Db() + ".sig");
    ASSERT_TRUE(Reload(Db()));
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(DateLabel(), dated);
}

TEST_F(LoadCheckWindowTest, AReloadThatCannotOpenTheFileKeepsTheCatalogueAndSaysWhyInChinese)
{
    Start();
    ASSERT_TRUE(m_messages.empty());
    const CatalogueSnapshotPtr before = m_app->Catalogue();

    std::filesystem::create_directory(m_dir.File("folder.mdb"));
    testsupport::WriteTextFile(m_dir.path(), "text.mdb", std::string(3 * 4096, 'x'));
    std::filesystem::remove(Db());
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {Db(), "文件不存在"},
        {m_dir.File("text.mdb"), "不是 Access 数据库"},
        {m_dir.File("folder.mdb"), "这是一个文件夹，不是文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_messages.clear();
        EXPECT_FALSE(Reload(c.path));
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], QStringLiteral("初始化数据库接口失败!\n") + QString::fromStdString(c.path + ": ") +
                                     QString::fromUtf8(c.reason));
        EXPECT_TRUE(m_app->m_bDataLoaded);
        EXPECT_EQ(m_app->Catalogue(), before);
        // The commands go on working on the catalogue in use, without a word.
        m_frame->m_pNavWnd->m_editSearch.clear();
        QTest::mouseClick(&m_frame->m_pLeftTree->m_btnShowAll, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), kProducts);
        EXPECT_EQ(m_messages.size(), 1u);
    }
}

}  // namespace
