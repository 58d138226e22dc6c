// The main window driven as a user drives it, under the offscreen platform: layout, the three
// queries and their rows, the guards while loading, the copy and the text view.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <optional>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "app/ResizeBorder.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/PrivateMessages.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "tests/support/Fixture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/WindowTestSetUp.h"
#include "views/CCheckWnd.h"
#include "views/CSearchWnd.h"
#include "views/CTextWnd.h"

namespace {

// Turns a UTF-8 literal into the GBK bytes the records carry; the views decode them again, so the
// cells of a record built with this read back as the same Chinese text.
std::string G(const char* utf8) { return codepage::Utf8ToGbk(utf8); }

// Every record built here shares one product name, the unit and a packing count of 12, so only the
// sequence number, the model and the price tell rows apart. The fields go in the order sequence,
// name, model, unit, count, price, which is the order of columns 1 to 6 in the search view.
PriceRecord Rec(std::int32_t seq, std::string model, float price)
{
    return {seq, G("小型断路器"), std::move(model), G("只"), 12, price};
}

// Each test gets its own folder, app and window. The order of SetUp matters: the folder is
// entered, boxes are recorded and the database is made before InitInstance starts the loader, so
// the loader finds its file and its first message is caught.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program reads price.mdb from its current directory: a folder of the test's own.
        m_oldDir = testsupport::EnterFolder(m_dir.path());
        // Recording starts before the app does, because the loader's report that it could not open
        // a database can arrive during the first pumps of WaitForLoader.
        testsupport::RecordMessageBoxes(m_messages);
        // Virtual hook, empty here, that LoadTest uses to write price.mdb into the folder before
        // InitInstance reads it.
        MakeDatabase();
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = m_app.m_pMainWnd;
        ASSERT_NE(m_frame, nullptr);
        // A known size above the 820 x 600 minimum, so each test starts from the same layout.
        m_frame->resize(1024, 768);
        // The base fixture waits for the no-database report; LoadTest overrides this to do
        // nothing, so its tests can act while the load is still running.
        WaitForLoader();
    }

    // Runs before the members are destroyed, so the app and its loader still exist here. Only the
    // box handler and the current folder are put back.
    void TearDown() override
    {
        // Without this, a box shown after the fixture has gone would be recorded into a vector
        // that no longer exists.
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
    }

    // The tests of this fixture fill the catalogue themselves: without a database the loader
    // only reports that it could not open one.
    virtual void MakeDatabase() {}
    // PumpUntil serves the event loop until the report arrives. Exactly one report is expected,
    // and it is then cleared so each test starts with no recorded boxes.
    virtual void WaitForLoader()
    {
        ASSERT_TRUE(PumpUntil([&] { return !m_messages.empty(); }));
        EXPECT_EQ(m_messages, std::vector<QString>{NoDatabaseMessage()});
        m_messages.clear();
    }

    // What the window says when there is no price.mdb in its folder.
    QString NoDatabaseMessage() const
    {
        // The path is the test folder's absolute path with /price.mdb appended, so the message
        // names the file the program looked for in its current folder.
        return QStringLiteral("初始化数据库接口失败!\n") + QString::fromStdString(m_dir.path()) +
               QStringLiteral("/price.mdb: 文件不存在");
    }

    // The history is the set of previous prices. A count that is given overrides the number of
    // records as the catalogue's price count: two records with a count of 4 give four rows, the
    // last two blank.
    void Load(std::vector<PriceRecord> prices, PreviousPrices history = {}, std::optional<std::int32_t> count = {})
    {
        testsupport::LoadCatalogue(m_app, std::move(prices), std::move(history), count);
    }

    void LoadTexts(const CatalogueTexts& texts) { testsupport::LoadTexts(m_app, texts); }

    // The tests read the views right after posting, so they rely on the message having been
    // handled by the time this returns.
    void Post(int message) { testsupport::PostToFrame(m_app, message); }

    void Search(const QString& text) { testsupport::SearchFor(*m_frame, text); }

    // Reads the display text from the view's model, not from the painted widget, so the check is
    // independent of fonts and column widths.
    static QString Cell(const CListViewWnd* view, int row, int column)
    {
        const QAbstractItemModel* model = view->m_list.model();
        return model->data(model->index(row, column)).toString();
    }

    // Walks the records behind the rows in view order. The length follows Rows(), not the list's
    // item count, so blank rows added by a larger price count are not included.
    std::vector<std::int32_t> SearchSeqs() const
    {
        std::vector<std::int32_t> seqs;
        const CSearchWnd* view = m_frame->m_pSearchWnd;
        for (std::size_t row = 0; row < view->Rows().size(); ++row)
            seqs.push_back(view->RowRecord(static_cast<int>(row))->nSeq);
        return seqs;
    }

    testsupport::TempDir m_dir;
    QString m_oldDir;
    std::vector<QString> m_messages;
    CQuorvelApp m_app;  // after the folder: it waits for its loader before the folder goes
    // Points into the app's window; the fixture does not own it.
    CMainFrame* m_frame = nullptr;
};

}  // namespace

// The window keeps a 150 px header, a 194 px left tree and a 26 px footer. The three views share
// the rest. At 1024 x 768 that area is 830 x 592 at (194, 150), and each list inside it is 790 x
// 552 at (15, 15), leaving 25 px on the right and bottom. The last size repeats the minimum to
// show that a return to the same size still lays out.
TEST_F(MainFrameTest, RegionsKeepTheirSizesAfterEveryResize)
{
    EXPECT_EQ(m_frame->minimumSize(), QSize(820, 600));
    EXPECT_TRUE(m_frame->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(m_frame->windowTitle(), "Quorvel");
    const QSize sizes[] = {{1024, 768}, {820, 600}, {1600, 900}, {901, 1234}, {820, 600}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        m_frame->resize(size);
        QApplication::processEvents();
        const int w = size.width();
        const int h = size.height();
        ASSERT_EQ(m_frame->size(), size);
        EXPECT_EQ(m_frame->m_pNavWnd->geometry(), QRect(0, 0, w, 150));
        EXPECT_EQ(m_frame->m_pLeftTree->geometry(), QRect(0, 150, 194, h - 176));
        const QRect view(194, 150, w - 194, h - 176);
        EXPECT_EQ(m_frame->m_pSearchWnd->geometry(), view);
        EXPECT_EQ(m_frame->m_pCheckWnd->geometry(), view);
        EXPECT_EQ(m_frame->m_pTextWnd->geometry(), view);
        EXPECT_EQ(m_frame->m_pSearchWnd->m_list.geometry(), QRect(15, 15, w - 234, h - 216));
        EXPECT_EQ(m_frame->m_pCheckWnd->m_list.geometry(), QRect(15, 15, w - 234, h - 216));
        EXPECT_EQ(m_frame->m_pTextWnd->m_stcText.geometry(), QRect(20, 20, w - 234, h - 216));
        // The header's search box ends 12 px before its button, which stays 233 px from the right.
        EXPECT_EQ(m_frame->m_pNavWnd->m_editSearch.geometry(), QRect(365, 97, w - 610, 23));
        EXPECT_EQ(m_frame->m_pNavWnd->m_btnSearch.geometry().topLeft(), QPoint(w - 233, 98));
    }
    m_frame->resize(700, 500);  // below the minimum
    QApplication::processEvents();
    // The frame holds its minimum size, so a smaller resize is clamped to 820 x 600.
    EXPECT_EQ(m_frame->size(), QSize(820, 600));
}

// The footer is the bottom 26 px, in red (216, 13, 14), across the full width. Any pixel with a
// lightness above 200 counts as white text.
TEST_F(MainFrameTest, FooterIsPaintedRedWithTheNoticeFromTheMiddleLess130)
{
    for (const QSize& size : {QSize(820, 600), QSize(1201, 700)}) {
        m_frame->resize(size);
        QApplication::processEvents();
        const QImage image = m_frame->grab().toImage();
        const int w = size.width();
        const int h = size.height();
        const QColor red(216, 13, 14);
        EXPECT_EQ(image.pixelColor(0, h - 26), red);
        EXPECT_EQ(image.pixelColor(w - 1, h - 1), red);
        EXPECT_NE(image.pixelColor(w - 1, h - 27), red);  // the view area above it
        // White text only from x = W/2 - 130 on, and some right after it.
        auto whiteIn = [&](int x0, int x1) {
            for (int y = h - 26; y < h; ++y)
                for (int x = x0; x < x1; ++x)
                    if (image.pixelColor(x, y).lightness() > 200)
                        return true;
            return false;
        };
        // Integer division: at 820 wide the text starts at 280, and at 1201 wide it starts at 470.
        const int textLeft = w / 2 - 130;
        EXPECT_FALSE(whiteIn(0, textLeft));
        EXPECT_TRUE(whiteIn(textLeft, textLeft + 4));
    }
}

// The search view is the one visible at start, and it is empty because this fixture has no
// database.
TEST_F(MainFrameTest, ShowAllFillsTheSearchViewWithEveryRecord)
{
    EXPECT_TRUE(m_frame->m_pSearchWnd->isVisible());
    EXPECT_FALSE(m_frame->m_pCheckWnd->isVisible());
    EXPECT_FALSE(m_frame->m_pTextWnd->isVisible());
    EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 0);

    // The rows keep the catalogue's order (7, 3, 9), not the sequence order. Prices show two
    // decimals, so 0 reads 0.00 and 1e6 reads 1000000.00 without an exponent. The full-width model
    // survives the trip through GBK unchanged.
    Load({Rec(7, "NXB-63 C16", 12.5f), Rec(3, "DZ47-60 C32", 0.0f), Rec(9, G("ＡＢＣ型"), 1e6f)});
    Post(UM_SHOW_ALL);
    const CSearchWnd* view = m_frame->m_pSearchWnd;
    ASSERT_EQ(view->m_list.GetItemCount(), 3);
    EXPECT_EQ(SearchSeqs(), (std::vector<std::int32_t>{7, 3, 9}));
    // Column 0 has width 0 and no text. Column 1 onward holds the sequence, name, model, unit,
    // packing count and price.
    const QString row0[] = {"", "7", "小型断路器", "NXB-63 C16", "只", "12", "12.50"};
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(Cell(view, 0, column), row0[column]) << column;
    EXPECT_EQ(Cell(view, 1, 6), "0.00");
    EXPECT_EQ(Cell(view, 2, 3), "ＡＢＣ型");
    EXPECT_EQ(Cell(view, 2, 6), "1000000.00");
    // Column titles, widths and alignment as the dealers know them.
    const QAbstractItemModel* model = view->m_list.model();
    const char* titles[] = {"", "序列", "产品名称", "型号规格", "单位", "装箱数", "面价(元)"};
    const int widths[] = {0, 50, 100, 250, 50, 80, 105};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(titles[column]));
        EXPECT_EQ(view->m_list.horizontalHeader()->sectionSize(column), widths[column]);
    }
    // Masked to the horizontal bits so that any vertical alignment flag the model adds does not
    // matter.
    EXPECT_EQ(model->data(model->index(0, 5), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(model->data(model->index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);

    // Another catalogue changes nothing on screen until the view is filled again.
    Load({Rec(1, "OTHER", 1.0f)});
    // Loading a new catalogue leaves the rows already shown untouched; only a new show-all
    // rebuilds them.
    ASSERT_EQ(view->m_list.GetItemCount(), 3);
    EXPECT_EQ(Cell(view, 0, 3), "NXB-63 C16");
    EXPECT_EQ(Cell(view, 2, 6), "1000000.00");
    Post(UM_SHOW_ALL);
    ASSERT_EQ(view->m_list.GetItemCount(), 1);
    EXPECT_EQ(Cell(view, 0, 3), "OTHER");
}

// Matching ignores case, so nxb finds NXB-63 and nxb-125. Full-width letters do not match their
// ASCII forms: ｎｘｂ finds only the full-width record. A star alone lists everything, but a star
// after a space is searched for as text and matches nothing. Results keep the catalogue's order.
TEST_F(MainFrameTest, SearchShowsTheMatchingRecordsInCatalogueOrder)
{
    Load({Rec(1, "NXB-63 C16", 1), Rec(2, "nxb-125 c63", 2), Rec(3, G("ＮＸＢ－２５０"), 3), Rec(4, "DZ47 C16", 4),
          Rec(5, "CJX2-0910", 5)});
    struct Case { QString text; std::vector<std::int32_t> seqs; } cases[] = {
        {"nxb", {1, 2}},
        {"C16", {1, 4}},
        {"ｎｘｂ", {3}},
        {"c16 ", {}},  // a trailing space is searched for too
        {"*", {1, 2, 3, 4, 5}},
        {" *", {}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Search(c.text);
        EXPECT_EQ(SearchSeqs(), c.seqs);
        EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), static_cast<int>(c.seqs.size()));
        EXPECT_TRUE(m_frame->m_pSearchWnd->isVisible());
    }
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_frame->m_pNavWnd->m_editSearch.text(), "zzz");  // the box keeps what was typed
}

TEST_F(MainFrameTest, StarUsesThePriceCountAndBlankRowsFillWhatRunsAhead)
{
    // A load that failed part-way keeps the rows it read but not its count.
    Load({Rec(1, "A", 1), Rec(2, "B", 2)}, {}, 4);
    // The star fills as many rows as the price count says (4), not the number of records read (2).
    Search("*");
    const CSearchWnd* view = m_frame->m_pSearchWnd;
    ASSERT_EQ(view->m_list.GetItemCount(), 4);
    EXPECT_EQ(Cell(view, 1, 3), "B");
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(Cell(view, 3, column), "") << column;
    // Reading the text of a blank row with a 100-character limit also gives an empty string.
    EXPECT_EQ(view->m_list.GetItemText(3, 3, 100), "");
}

// An empty search box only shows its message. The two rows from the earlier show-all stay as they
// were.
TEST_F(MainFrameTest, EmptySearchTellsTheUserAndKeepsTheRows)
{
    Load({Rec(1, "A", 1), Rec(2, "B", 2)});
    Post(UM_SHOW_ALL);
    Search("");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "请输入型号规格信息");
    EXPECT_EQ(SearchSeqs(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 2);
}

// The check list has a row for each record whose model is new, or whose price differs from the
// previous one; the row with the same price is left out. Rows are numbered from 1 in catalogue
// order. A new model shows 0.00 as its old price.
TEST_F(MainFrameTest, PriceChangesAreNumberedAndBuiltOnlyWhenTheListIsEmpty)
{
    Load({Rec(10, "SAME", 5.0f), Rec(11, "UP", 5.5f), Rec(12, "NEW", 7.25f)}, {Rec(1, "SAME", 5.0f), Rec(2, "UP", 5.0f)});

    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::LeftButton);
    QApplication::processEvents();
    const CCheckWnd* view = m_frame->m_pCheckWnd;
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(m_frame->m_pSearchWnd->isVisible());
    ASSERT_EQ(view->m_list.GetItemCount(), 2);
    const QString rows[2][6] = {{"", "1", "小型断路器", "UP", "5.00", "5.50"},
                                {"", "2", "小型断路器", "NEW", "0.00", "7.25"}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(Cell(view, row, column), rows[row][column]) << row << "," << column;
    const char* titles[] = {"", "序列", "产品名称", "型号规格", "原列表价(元)", "现列表价(元)"};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(view->m_list.model()->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(titles[column]));

    // Once built, the list stays as it is: a second click shows it without rebuilding.
    m_app.SetCatalogue(m_app.Catalogue()->WithPreviousPrices({}));
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnShowAll, Qt::LeftButton);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(view->m_list.GetItemCount(), 2);
    // The message itself rebuilds it (as a reload does when it finds the list empty).
    Post(UM_PRICE_CHANGES);
    // With the history emptied, every record counts as new: three rows, the last one numbered 3.
    EXPECT_EQ(view->m_list.GetItemCount(), 3);
    EXPECT_EQ(Cell(view, 2, 1), "3");
}

// The catalogue is loaded but the flag is cleared, which stands for a load that is still running.
// Return on the frame, the search button, show-all and price-changes each give one loading
// message, four in total, and none of them fills a list or leaves the text view.
TEST_F(MainFrameTest, CommandsWaitForTheLoad)
{
    Load({Rec(1, "A", 1)});
    m_app.m_bDataLoaded = false;
    m_frame->ShowTextView();
    m_frame->setFocus();
    QApplication::processEvents();
    const QString loading = "数据还在加载中，请稍等！";

    QTest::keyClick(m_frame, Qt::Key_Return);
    QTest::mouseClick(&m_frame->m_pNavWnd->m_btnSearch, Qt::LeftButton);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnShowAll, Qt::LeftButton);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(m_messages, std::vector<QString>(4, loading));
    EXPECT_TRUE(m_frame->m_pTextWnd->isVisible());
    EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 0);
    EXPECT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 0);

    // Once loaded, Enter on the frame searches with the box's text and shows the search view.
    m_messages.clear();
    m_app.m_bDataLoaded = true;
    m_frame->m_pNavWnd->m_editSearch.setText("a");
    m_frame->setFocus();
    // Enter and Return both search; the earlier part of this test used Return.
    QTest::keyClick(m_frame, Qt::Key_Enter);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(m_frame->m_pSearchWnd->isVisible());
    EXPECT_FALSE(m_frame->m_pTextWnd->isVisible());
    EXPECT_EQ(SearchSeqs(), (std::vector<std::int32_t>{1}));
    // An empty box: the search's own message.
    m_frame->m_pNavWnd->m_editSearch.clear();
    QTest::keyClick(m_frame, Qt::Key_Return);
    EXPECT_EQ(m_messages, std::vector<QString>{"请输入型号规格信息"});

    // Enter in the search box searches once, not once more on its way up to the frame.
    m_messages.clear();
    // The text view is shown first, so the search view becoming visible again proves that the key
    // press reached the search.
    m_frame->ShowTextView();
    m_frame->m_pNavWnd->m_editSearch.setFocus();
    QTest::keyClick(&m_frame->m_pNavWnd->m_editSearch, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(m_messages, std::vector<QString>{"请输入型号规格信息"});
    EXPECT_TRUE(m_frame->m_pSearchWnd->isVisible());
}

// Fills the search view with four records. The second record's model is longer than the copy
// limit.
class CopyTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        m_long = "xy";
        // Two bytes of xy, then two-byte GBK characters until there are at least 120 bytes: 59
        // characters, 120 bytes. The characters start at even offsets, so offset 98, the 99th
        // byte, is a lead byte.
        while (m_long.size() < 120)
            m_long += G("型");  // byte 99 is the first half of a character: the cut keeps 98
        Load({Rec(1, "FIRST", 1), Rec(2, m_long, 2), Rec(3, "THIRD", 3), Rec(4, "FOURTH", 4)});
        Post(UM_SHOW_ALL);
        // A known text that shows whether a copy happened at all.
        QApplication::clipboard()->setText("untouched");
    }

    // Selects whole rows through a column-1 index. The order in which rows are listed does not
    // matter, because a copy takes the selected row with the smallest index.
    void SelectRows(std::initializer_list<int> rows)
    {
        CMyListCtrl& list = m_frame->m_pSearchWnd->m_list;
        list.clearSelection();
        for (int row : rows)
            list.selectionModel()->select(list.model()->index(row, 1),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The check is queued with a zero timer so that it runs while the context menu is up. If no
    // menu opens, the check runs in the processEvents below, finds no popup and leaves the flag
    // false. A row of -1 has an invalid rect, so the click goes 5 px above the viewport's bottom,
    // below the four rows.
    void RightClickRow(int row, bool chooseCopy)
    {
        CMyListCtrl& list = m_frame->m_pSearchWnd->m_list;
        const QRect cell = list.visualRect(list.model()->index(row, 3));
        const QPoint pos = cell.isValid() ? cell.center() : QPoint(20, list.viewport()->height() - 5);
        bool menuShown = false;
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menuShown = true;
                EXPECT_EQ(menu->actions().size(), 3);
                EXPECT_EQ(menu->actions().value(0)->text(), "复制型号规格");
                EXPECT_EQ(menu->actions().value(1)->text(), "复制整行");
                EXPECT_EQ(menu->actions().value(2)->text(), "加入报价单");
                // Only the first entry, which copies the model, is triggered; the other two are
                // checked for their titles alone.
                if (chooseCopy)
                    menu->actions().value(0)->trigger();
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(list.viewport(), &event);
        QApplication::processEvents();
        // Copied into the fixture because the lambda captured a local variable, and that local
        // goes when this method returns.
        m_menuShown = menuShown;
    }

    std::string m_long;
    bool m_menuShown = false;
};

TEST_F(CopyTest, CtrlCCopiesTheModelOfTheLowestSelectedRowCutTo99Bytes)
{
    CMyListCtrl& list = m_frame->m_pSearchWnd->m_list;
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);  // nothing selected
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");

    // Rows 3, 2 and 0 are selected; row 0 has the smallest index, so its model FIRST is copied.
    SelectRows({3, 2, 0});
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "FIRST");

    SelectRows({3, 1});
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    // The clipboard holds Unicode, so it is turned back into GBK to compare bytes. The 99-byte
    // limit drops the lead byte at offset 98, which leaves 98 bytes.
    EXPECT_EQ(codepage::Utf8ToGbk(QApplication::clipboard()->text().toStdString()), m_long.substr(0, 98));

    // Every auto-repeat copies again.
    QApplication::clipboard()->setText("untouched");
    // The last argument marks the press as an auto-repeat. It is sent directly, so the copy has
    // run when sendEvent returns.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"), true);
    QApplication::sendEvent(&list, &repeat);
    EXPECT_EQ(QApplication::clipboard()->text().size(), 50);  // "xy" and 48 characters
}

TEST_F(CopyTest, RightClickMenuCopiesTheLowestSelectedRowAndOnlyOverRows)
{
    // Row 2 is the smallest selected index, so THIRD is copied even though the click is on row 3.
    SelectRows({2, 3});
    RightClickRow(3, true);
    EXPECT_TRUE(m_menuShown);
    EXPECT_EQ(QApplication::clipboard()->text(), "THIRD");

    QApplication::clipboard()->setText("untouched");
    RightClickRow(-1, true);  // the empty area below the last row
    EXPECT_FALSE(m_menuShown);
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
}

// A text is its lines joined with newlines, stopping at the first empty line after the first one.
// An empty first line is kept, so the about text reads as a newline followed by X. The manual has
// ten lines, and all ten show when none is empty.
TEST_F(MainFrameTest, TextViewJoinsLinesUpToTheFirstEmptyOne)
{
    CatalogueTexts texts;
    texts.m_strContact[0] = G("电话：010-1234");
    texts.m_strContact[1] = "B";
    texts.m_strContact[3] = "D";  // behind the empty third line: never shown
    texts.m_strAbout[1] = "X";    // an empty first line still counts
    LoadTexts(texts);
    QTest::mouseClick(&m_frame->m_pNavWnd->m_stcContactUs, Qt::LeftButton);
    const CTextWnd* view = m_frame->m_pTextWnd;
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(m_frame->m_pSearchWnd->isVisible());
    EXPECT_EQ(view->m_stcText.text(), "电话：010-1234\nB");
    QTest::mouseClick(&m_frame->m_pNavWnd->m_stcAbout, Qt::LeftButton);
    EXPECT_EQ(view->m_stcText.text(), "\nX");
    for (std::size_t i = 0; i < texts.m_strManual.size(); ++i)
        texts.m_strManual[i] = "L" + std::to_string(i + 1);
    LoadTexts(texts);
    QTest::mouseClick(&m_frame->m_pNavWnd->m_stcManual, Qt::LeftButton);
    EXPECT_EQ(view->m_stcText.text(), "L1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\nL10");
    m_frame->m_pTextWnd->ShowText(4);  // not a multi-line text: nothing changes
    EXPECT_EQ(view->m_stcText.text(), "L1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\nL10");
    // Texts are readable while a load runs (they change only on this thread) and need no data.
    EXPECT_FALSE(m_app.m_bDataLoaded);
    EXPECT_TRUE(m_messages.empty());
}

// Grid lines are grey (105, 105, 105). Column 0 has width 0, so column 1 spans x 0 to 49, and its
// right edge is at x 49.
TEST_F(MainFrameTest, GridRunsOnBelowTheLastRow)
{
    const QColor grid(105, 105, 105);
    CMyListCtrl& list = m_frame->m_pSearchWnd->m_list;
    // The right edge of column 1 ("序列", 50 px) and the row lines down the page.
    auto gridAt = [&](int x, int y) { return list.viewport()->grab().toImage().pixelColor(x, y) == grid; };
    EXPECT_TRUE(gridAt(49, 300));
    // With no rows, row lines are still drawn 18 px apart: the third one is at y 53, and y 58
    // falls between lines.
    EXPECT_TRUE(gridAt(10, 18 * 3 - 1));   // an empty list: rows 18 px apart
    EXPECT_FALSE(gridAt(10, 18 * 3 + 4));

    Load({Rec(1, "A", 1)});
    Post(UM_SHOW_ALL);
    const int h = list.rowHeight(0);
    EXPECT_EQ(h, CMyListCtrl::kRowHeight);
    EXPECT_TRUE(gridAt(49, 300));
    // With one row of height h, the line at 5h - 1 closes the fourth empty slot below it, so the
    // grid goes on past the data.
    EXPECT_TRUE(gridAt(10, h * 5 - 1));    // four rows below the only one
    EXPECT_FALSE(gridAt(10, h * 5 + 4));
}

// The press point and the drag are in window coordinates; the expected rect is an offset from
// where the window started. For the footer case, a drag of 300 px upward would leave a height of
// 400, but the minimum holds it at 600. Pressing at y 4 is past the top sizing border, so that
// drag moves the window instead of sizing it.
TEST_F(MainFrameTest, EdgesSizeTheRestoredWindow)
{
    m_frame->showNormal();
    ASSERT_TRUE(PumpUntil([&] { return !m_frame->isMaximized(); }));
    QWindow* window = m_frame->windowHandle();
    struct Case {
        const char* name;
        QPoint press;  // in a window of 1000 x 700
        QPoint drag;
        Qt::CursorShape cursor;  // over the press point, before the press
        QRect expected;          // relative to the window's place before the drag
    };
    const Case cases[] = {
        {"right edge", {999, 300}, {40, 30}, Qt::SizeHorCursor, {0, 0, 1040, 700}},
        {"bottom right corner", {997, 699}, {40, 30}, Qt::SizeFDiagCursor, {0, 0, 1040, 730}},
        {"left edge", {0, 300}, {-30, 30}, Qt::SizeHorCursor, {-30, 0, 1030, 700}},
        {"top edge, in the header", {500, 0}, {30, -20}, Qt::SizeVerCursor, {0, -20, 1000, 720}},
        {"top right grip, beside the close button", {999, 10}, {-100, 10}, Qt::SizeBDiagCursor, {0, 10, 900, 690}},
        {"footer, left of the bottom edge", {300, 697}, {0, -300}, Qt::SizeVerCursor, {0, 0, 1000, 600}},
        {"caption band below the border moves the window", {500, 4}, {30, 20}, Qt::ArrowCursor, {30, 20, 1000, 700}},
        {"search box", {370, 105}, {30, 20}, Qt::IBeamCursor, {0, 0, 1000, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same geometry, because the case before it moved or sized the
        // window.
        m_frame->setGeometry(200, 150, 1000, 700);
        QApplication::processEvents();
        const QRect start = m_frame->geometry();
        // Each case comes to the press point from inside the window, so the cursor checked next is
        // the one set by hovering there.
        QTest::mouseMove(window, QPoint(500, 300));  // from the middle, as a user comes
        QTest::mouseMove(window, c.press);
        EXPECT_EQ(window->cursor().shape(), c.cursor);
        // Worked out before the press, because the drag moves or resizes the window. Mapping the
        // target back at release puts the release on the same screen point the drag reached.
        const QPoint target = m_frame->mapToGlobal(c.press + c.drag);
        QTest::mousePress(window, Qt::LeftButton, {}, c.press);
        QTest::mouseMove(window, c.press + c.drag);
        QApplication::processEvents();
        QTest::mouseRelease(window, Qt::LeftButton, {}, m_frame->mapFromGlobal(target));
        QApplication::processEvents();
        EXPECT_EQ(m_frame->geometry(), c.expected.translated(start.topLeft()));
        // Off the border the pointer is the widgets' own again.
        QTest::mouseMove(window, QPoint(600, 400) - (m_frame->geometry().topLeft() - start.topLeft()));
        EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    }
}

// Maximised, the left edge shows no sizing cursor, and a 40 px drag from it changes neither the
// geometry nor the maximised state.
TEST_F(MainFrameTest, MaximisedWindowHasNoSizingBorder)
{
    m_frame->showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return m_frame->isMaximized(); }));
    QWindow* window = m_frame->windowHandle();
    const QRect start = m_frame->geometry();
    const QPoint left(0, start.height() / 2);
    QTest::mouseMove(window, left);
    EXPECT_NE(window->cursor().shape(), Qt::SizeHorCursor);
    QTest::mousePress(window, Qt::LeftButton, {}, left);
    QTest::mouseMove(window, left + QPoint(40, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, left + QPoint(40, 0));
    QApplication::processEvents();
    EXPECT_EQ(m_frame->geometry(), start);
    EXPECT_TRUE(m_frame->isMaximized());
}

// Each direct child of the header is mapped into frame coordinates, and every pixel in it is
// tested against the sizing border, at the minimum size and at a large one. The count check makes
// sure the controls were found, so that zero hits means something.
TEST_F(MainFrameTest, SizingBorderLeavesEveryHeaderControlItsClicks)
{
    m_frame->showNormal();
    ASSERT_TRUE(PumpUntil([&] { return !m_frame->isMaximized(); }));
    for (const QSize& size : {QSize(820, 600), QSize(1920, 1040)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        m_frame->resize(size);
        QApplication::processEvents();
        const auto controls = m_frame->m_pNavWnd->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        ASSERT_GE(controls.size(), 12);
        for (const QWidget* control : controls) {
            const QRect r(m_frame->m_pNavWnd->mapTo(m_frame, control->pos()), control->size());
            int inBorder = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    inBorder += ResizeEdgesAt({x, y}, size) ? 1 : 0;
            EXPECT_EQ(inBorder, 0) << control->objectName().toStdString();
        }
    }
}

// The row count follows SetItemCount, with a negative count giving 0 rows; the column count stays
// at 8. The model tester stops at the first inconsistency it sees while the rows grow, shrink to
// zero and grow again.
TEST(OwnerDataModel, StaysConsistentThroughCountChanges)
{
    std::vector<std::string> rows = {"a", "b"};
    OwnerDataModel model(kCheckColumns, [&](int row, int sub) {
        return static_cast<std::size_t>(row) < rows.size() && sub == 3 ? rows[static_cast<std::size_t>(row)] : std::string();
    });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int count : {2, 0, 5, 1, -3, 2}) {
        model.SetItemCount(count);
        EXPECT_EQ(model.rowCount(), std::max(count, 0));
        EXPECT_EQ(model.columnCount(), 8);
    }
    EXPECT_EQ(model.data(model.index(1, 3)).toString(), "b");
    EXPECT_EQ(model.CellText(1, 3), "b");
    // CellText gives an empty string for a row past the count or a column past the last one,
    // without calling on the data.
    EXPECT_EQ(model.CellText(2, 3), "");  // beyond the count
    EXPECT_EQ(model.CellText(0, 8), "");  // beyond the columns
    model.SetItemCount(4);
    EXPECT_EQ(model.data(model.index(3, 3)).toString(), "");  // the count runs ahead of the rows
}

namespace {

// The rows are not in sequence order (105 comes before 103 and 104), which lets the tests tell
// table order from sorted order.
const char* const kNewCsv =
    "seq,name,model,unit,qty,price\n"
    "101,小型断路器,NXB-63 1P C16,只,12,25.5\n"
    "102,小型断路器,NXB-63 2P C32,只,6,51\n"
    "105,交流接触器,CJX2-0910 220V,台,20,88.8\n"
    "103,漏电断路器,NXBLE-32 1P+N C20,只,10,120\n"
    "104,熔断器,RT18-32 3P,个,40,9.9\n";
// Compared by model with the new list: 102 went from 49.5 to 51, 103 and 104 are new, 101 and 105
// are unchanged, and OLD-1 is gone. That gives three rows in the check list: 102, 103 and 104, in
// the new table's order.
const char* const kHisCsv =
    "seq,name,model,unit,qty,price\n"
    "1,小型断路器,NXB-63 1P C16,只,12,25.5\n"   // unchanged
    "2,小型断路器,NXB-63 2P C32,只,6,49.5\n"    // changed
    "3,交流接触器,CJX2-0910 220V,台,20,88.8\n"  // unchanged
    "9,旧型号,OLD-1,只,1,1\n";                  // dropped since
const char* const kTextCsv =
    "kind,line,text\n"
    "4,1,2026-12-01\n"
    "5,1,0571-8888 6666\n"
    "2,1,联系人：王先生\n"
    "2,2,邮箱：sales@example.com\n"
    "2,4,不显示\n";

// The real start: the loader reads a database made by quorvel-pricedb in the current folder.
class LoadTest : public MainFrameTest {
protected:
    // Writes the three tables into the test folder before InitInstance starts the loader.
    void MakeDatabase() override
    {
        testsupport::MakeDatabase(m_dir.path(), m_newCsv, m_hisCsv, m_textCsv);
    }
    // Does nothing, so that tests start while the load may still be running.
    void WaitForLoader() override {}

    // Pumps the event loop until the app's atomic loaded flag is set.
    bool WaitForLoad() { return PumpUntil([&] { return m_app.m_bDataLoaded.load(); }); }

    std::string m_newCsv = kNewCsv;
    std::optional<std::string> m_hisCsv = std::string(kHisCsv);
    std::optional<std::string> m_textCsv = std::string(kTextCsv);
};

class LoadWithoutHistoryTest : public LoadTest {
protected:
    void MakeDatabase() override
    {
        // The history table is present but has only its header row, so the previous prices are
        // empty.
        m_hisCsv = "seq,name,model,unit,qty,price\n";
        LoadTest::MakeDatabase();
    }
};

class LoadWithoutTextsTest : public LoadTest {
protected:
    void MakeDatabase() override
    {
        // No text table is written at all, so the load fails at that point.
        m_textCsv.reset();
        LoadTest::MakeDatabase();
    }
};

}  // namespace

TEST_F(LoadTest, StartShowsEveryProductThePriceChangesAndTheHeaderTexts)
{
    // Enter before the load has handed anything over: the loaded flag comes last, behind the
    // tables, so it cannot be set while nothing has run on this thread yet.
    QApplication::setActiveWindow(m_frame);  // synchronous: runs nothing that is queued
    ASSERT_TRUE(m_frame->hasFocus());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent is synchronous and runs nothing that the loader has queued, so the flag is still
    // false and the press gives the loading message.
    QApplication::sendEvent(m_frame, &enter);
    EXPECT_EQ(m_messages, std::vector<QString>{"数据还在加载中，请稍等！"});
    m_messages.clear();

    ASSERT_TRUE(WaitForLoad());
    // One more pass delivers whatever was queued together with the flag.
    QApplication::processEvents();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(m_frame->m_pSearchWnd->isVisible());
    EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 5);
    EXPECT_EQ(SearchSeqs(), (std::vector<std::int32_t>{101, 102, 105, 103, 104}));  // table order
    EXPECT_EQ(Cell(m_frame->m_pSearchWnd, 3, 3), "NXBLE-32 1P+N C20");
    EXPECT_EQ(Cell(m_frame->m_pSearchWnd, 1, 6), "51.00");

    // The price-adjustment list was built as soon as the previous prices were in.
    const CCheckWnd* check = m_frame->m_pCheckWnd;
    ASSERT_EQ(check->m_list.GetItemCount(), 3);
    const QString rows[3][4] = {{"1", "NXB-63 2P C32", "49.50", "51.00"},
                                {"2", "NXBLE-32 1P+N C20", "0.00", "120.00"},
                                {"3", "RT18-32 3P", "0.00", "9.90"}};
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Cell(check, row, i == 0 ? 1 : i + 2), rows[row][i]) << row;

    EXPECT_EQ(m_frame->m_pNavWnd->m_stcUpdateDate.text(), "价格更新日期：2026-12-01");
    EXPECT_EQ(m_frame->m_pNavWnd->m_stcContact.text(), "价格如有疑问，请来电咨询：0571-8888 6666");
    EXPECT_EQ(m_app.Catalogue()->PriceDate(), "2026-12-01");
    QTest::mouseClick(&m_frame->m_pNavWnd->m_stcContactUs, Qt::LeftButton);
    EXPECT_EQ(m_frame->m_pTextWnd->m_stcText.text(), "联系人：王先生\n邮箱：sales@example.com");  // line 4 is behind a gap

    // Enter with the frame focused now searches.
    m_frame->m_pNavWnd->m_editSearch.setText("c2");
    m_frame->setFocus();
    // c2 matches only C20 in NXBLE-32 1P+N C20. C32 and CJX2 do not contain c2.
    QTest::keyClick(m_frame, Qt::Key_Return);
    EXPECT_TRUE(m_frame->m_pSearchWnd->isVisible());
    EXPECT_EQ(SearchSeqs(), (std::vector<std::int32_t>{103}));
}

TEST_F(LoadWithoutHistoryTest, EmptyHistoryBuildsNoListUntilAskedThenListsEverything)
{
    // With an empty history, no check list is built while loading. A click builds one on request
    // in which all five records are new, numbered 1 to 5, each with an old price of 0.00.
    ASSERT_TRUE(WaitForLoad());
    QApplication::processEvents();
    EXPECT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 0);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(Cell(m_frame->m_pCheckWnd, row, 1), QString::number(row + 1));
        EXPECT_EQ(Cell(m_frame->m_pCheckWnd, row, 4), "0.00");
    }
}

TEST_F(LoadWithoutTextsTest, MissingTableIsReportedAndThePricesStayShown)
{
    ASSERT_TRUE(WaitForLoad());
    QApplication::processEvents();
    ASSERT_EQ(m_messages.size(), 1u);
    // The error names the query on the missing text table. The prices read before it stay shown.
    EXPECT_TRUE(m_messages[0].startsWith("导入数据库出错：SELECT * FROM tText,")) << m_messages[0].toStdString();
    EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 5);
    EXPECT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 0);  // the previous prices were never read
    EXPECT_TRUE(m_app.Catalogue()->History().empty());
    // The load ended in an error: the header says so instead of a date, and the list, which would
    // show every product as new, is refused.
    EXPECT_EQ(m_frame->m_pNavWnd->m_stcUpdateDate.text(), "价格数据不完整");
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::LeftButton);
    // The click adds a second message instead of a list with every product marked as new.
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], "上期价格未能读取，无法生成调价列表");
}

TEST_F(MainFrameTest, WithoutADatabaseTheWindowStaysEmptyAndRefusesTheCommands)
{
    // (SetUp has seen the one "初始化数据库接口失败!".)
    EXPECT_FALSE(m_app.m_bDataLoaded);
    EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 0);
    EXPECT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 0);
    EXPECT_EQ(m_frame->m_pNavWnd->m_stcUpdateDate.text(), "价格更新日期：2012-12-01");
    EXPECT_TRUE(m_frame->m_pNavWnd->m_stcContact.text().startsWith("价格如有疑问，请来电咨询："));
    // Nothing is loading: every command says why there is nothing to show.
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnShowAll, Qt::LeftButton);
    // With no load running, a command repeats the no-database report instead of the loading
    // message.
    EXPECT_EQ(m_messages, std::vector<QString>{NoDatabaseMessage()});
}
