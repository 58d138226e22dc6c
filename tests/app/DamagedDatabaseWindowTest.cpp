// The window on a price database whose load ends in an error part-way: the load's message once,
// the header's date replaced by "价格数据不完整" in red, and 调价列表 refused instead of a list built
// from previous prices that were not read, until a load completes.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "platform/MessageBox.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/WindowTestSetUp.h"
#include "views/CCheckWnd.h"

namespace {

class DamagedDatabaseWindowTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        const testsupport::DamagedDatabase damaged = testsupport::MakeDamagedDatabases(m_dir.path(), &m_sound)[GetParam()];
        m_says = damaged.says;
        testsupport::WriteWholeFile(m_dir.File("price.mdb"), testsupport::ReadWholeFile(damaged.path));
        m_oldDir = testsupport::EnterFolder(m_dir.path());
        testsupport::RecordMessageBoxes(m_messages);
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = m_app.m_pMainWnd;
        ASSERT_TRUE(PumpUntil([&] { return m_app.m_bDataLoaded.load(); }));
        QApplication::processEvents();
    }

    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
    }

    void ClickPriceChanges()
    {
        QTest::mouseClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::LeftButton);
        QApplication::processEvents();
    }

    testsupport::TempDir m_dir;
    std::string m_sound;
    std::string m_says;
    QString m_oldDir;
    std::vector<QString> m_messages;
    CQuorvelApp m_app;  // after the folder: it waits for its loader before the folder goes
    CMainFrame* m_frame = nullptr;
};

TEST_P(DamagedDatabaseWindowTest, NoListFromAnIncompleteLoadUntilALoadCompletes)
{
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].startsWith(QString::fromStdString(m_says))) << m_messages[0].toStdString();
    const CMyStatic& date = m_frame->m_pNavWnd->m_stcUpdateDate;
    EXPECT_EQ(date.text(), "价格数据不完整");
    EXPECT_EQ(date.TextColor(), QColor(255, 0, 0));
    // Drawn red on white over the red caption band, so that it can be read: inside the white box
    // behind the text, the text's pixels are red.
    CMyStatic& label = m_frame->m_pNavWnd->m_stcUpdateDate;
    const QImage drawn = label.grab().toImage();
    const int box = QFontMetrics(label.font()).horizontalAdvance(label.text()) + 2;
    int red = 0, white = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < std::min(box, drawn.width()); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 120 && c.blue() < 120;
            white += c == QColor(255, 255, 255);
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 10 * drawn.height());

    ClickPriceChanges();
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], "上期价格未能读取，无法生成调价列表");
    EXPECT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 0);
    EXPECT_FALSE(m_frame->m_pCheckWnd->isVisible());

    // A complete load (as after a download) brings back the date and the list.
    PriceDatabase db;
    // A load waits for the window to take some of what it hands over (and to show its
    // messages): the events are pumped until the load has ended, and only then is it joined.
    std::atomic<bool> ended = false;
    bool loaded = false;
    std::thread reload([&] {
        loaded = m_app.LoadDatabase(db, m_sound);
        ended = true;
    });
    const bool reloadEnded = PumpUntil([&] { return ended.load(); });
    reload.join();
    ASSERT_TRUE(reloadEnded);
    ASSERT_TRUE(PumpUntil([&] { return m_app.m_bDataLoaded && !m_app.LoadFailed(); }));
    QApplication::processEvents();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(date.text(), "价格更新日期：" + QString::fromStdString(m_app.Catalogue()->PriceDate()));
    EXPECT_NE(date.TextColor(), QColor(255, 0, 0));
    ClickPriceChanges();
    EXPECT_EQ(m_messages.size(), 2u);
    EXPECT_TRUE(m_frame->m_pCheckWnd->isVisible());
    EXPECT_GT(m_frame->m_pCheckWnd->m_list.GetItemCount(), 10);

    // A reload that fails again takes the list away with the date.
    ended = false;
    std::thread again([&] {
        m_app.LoadDatabase(db, m_dir.File("price.mdb"));
        ended = true;
    });
    const bool againEnded = PumpUntil([&] { return ended.load(); });
    again.join();
    ASSERT_TRUE(againEnded);
    ASSERT_TRUE(PumpUntil([&] { return m_app.m_bDataLoaded && m_app.LoadFailed(); }));
    QApplication::processEvents();
    EXPECT_EQ(date.text(), "价格数据不完整");
    EXPECT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedDatabaseWindowTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "CutShort" : "PreviousPricesUnreadable"; });

}  // namespace
