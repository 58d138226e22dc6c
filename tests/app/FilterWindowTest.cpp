// The filter bar, the sort by a column's title and the state the window keeps between starts,
// driven through the real main window under the offscreen platform.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "config/Settings.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/PrivateMessages.h"
#include "platform/SaveFileDialog.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "tests/support/Fixture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/WindowTestSetUp.h"
#include "tests/support/WorkbookTool.h"
#include "views/CCheckWnd.h"
#include "views/CHighlightDelegate.h"
#include "views/CSearchWnd.h"

namespace {

// Records carry their text in GBK, so each UTF-8 literal is converted before it goes into a
// PriceRecord.
std::string G(const char* utf8) { return codepage::Utf8ToGbk(utf8); }

// The fields go in this order: number, name, model, unit, then the same 10 for every record, and
// the price. That shared 10 is why the test's sort on column 5 ("all packed by ten") leaves the
// list order as it was.
PriceRecord Rec(std::int32_t seq, const char* name, const char* model, float price, const char* unit = "只")
{
    return {seq, G(name), G(model), G(unit), 10, price};
}

// Seven products; two pairs share a price, so a sort by price shows how ties are kept.
std::vector<PriceRecord> Products()
{
    // Numbers 11 to 17 in list order. The model strings are what the filter tests match on; for
    // example, "c32" hits only 12 and 16.
    return {
        Rec(11, "小型断路器", "NXB-63 1P C16", 25.5f),  Rec(12, "小型断路器", "NXB-63 2P C32", 51.0f),
        Rec(13, "交流接触器", "CJX2-0910 220V", 88.8f, "台"), Rec(14, "漏电断路器", "NXBLE-32 C20", 25.5f),
        Rec(15, "熔断器", "RT18-32 3P", 9.9f, "个"),      Rec(16, "断路器附件", "DZ47-63 C32", 51.0f),
        Rec(17, "交流接触器", "CJX2-1810", 120.0f, "台"),
    };
}

// The previous price list of a catalogue, whichever form the catalogue keeps it in.
using History = decltype(PriceCatalogue::m_mapHistory);
// Making this a template makes the requires-test depend on H, so if constexpr can discard
// whichever branch the history type does not support. In a plain function both branches would have
// to compile.
template <class H = History>
H MakeHistory(std::initializer_list<PriceRecord> rows)
{
    H history;
    for (const PriceRecord& rec : rows) {
        // A history with Add takes each row in turn. Otherwise rows are keyed by model, so two
        // rows with the same model leave only the later one.
        if constexpr (requires { history.Add(rec); })
            history.Add(rec);
        else
            history[rec.strModel] = rec;
    }
    return history;
}

// Each test starts the real application in an empty temporary folder, fills its catalogue directly
// and drives the window with clicks and keys. Views are cached once the start has settled.
class FilterWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what earlier runs stored, so stored column widths and window placement cannot
        // move the geometry the tests expect.
        QSettings(settings::kOrganisation, settings::kApplication).clear();
        // The folder holds no price.mdb. The old current directory is kept so TearDown can go back
        // to it.
        m_oldDir = testsupport::EnterFolder(m_dir.path());
        testsupport::RecordMessageBoxes(m_messages);
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = m_app.m_pMainWnd;
        ASSERT_NE(m_frame, nullptr);
        // The window is shown at a known size because ListRect is computed from the frame size.
        // setActiveWindow lets focus checks such as hasFocus hold on the offscreen platform.
        m_frame->showNormal();
        m_frame->resize(1024, 768);
        QApplication::setActiveWindow(m_frame);
        // No price.mdb here: the loader only says so, and the tests fill the catalogue.
        ASSERT_TRUE(PumpUntil([&] { return !m_messages.empty(); }));
        m_messages.clear();
        m_search = m_frame->m_pSearchWnd;
        m_check = m_frame->m_pCheckWnd;
    }

    void TearDown() override
    {
        // Both handlers are reset so that a later test cannot reach this fixture's members, and
        // the current directory goes back to where it was.
        SetSaveFileDialogHandler(nullptr);
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
    }

    // An empty history is the default, for tests that never open the price-change list.
    void Load(std::vector<PriceRecord> prices, History history = {})
    {
        testsupport::LoadCatalogue(m_app, std::move(prices), std::move(history));
    }

    void ShowAll()
    {
        // The click goes through the left panel's button as a user's would. processEvents lets the
        // list refill before the test reads it.
        QTest::mouseClick(&m_frame->m_pLeftTree->m_btnShowAll, Qt::LeftButton);
        QApplication::processEvents();
    }

    void Type(const QString& text)
    {
        // keyClicks sends one key per character, so the filter reacts to each step as it would to
        // typing.
        QTest::keyClicks(&m_search->m_filterBar.m_editFilter, text);
        QApplication::processEvents();
    }

    // The stored numbers of the rows the search list shows, top to bottom.
    std::vector<std::int32_t> Seqs() const
    {
        // Rows are read in the view's order, so the result reflects both the filter and any sort.
        // RowRecord maps a shown row back to its record.
        std::vector<std::int32_t> seqs;
        for (int row = 0; row < m_search->m_list.GetItemCount(); ++row)
            seqs.push_back(m_search->RowRecord(row)->nSeq);
        return seqs;
    }

    QString Cell(const CListViewWnd* view, int row, int column) const
    {
        // Reads the display role through the model, so the value is the formatted text the cell
        // shows, e.g. "-9.00" rather than a number.
        const QAbstractItemModel* model = view->m_list.model();
        return model->data(model->index(row, column)).toString();
    }

    void ClickTitle(CListViewWnd* view, int column)
    {
        // Clicks the middle of the section in viewport coordinates, which stays right even if the
        // header is scrolled. processEvents lets the sort run before the test looks.
        QHeaderView* titles = view->m_list.horizontalHeader();
        const int x = titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2;
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, titles->height() / 2));
        QApplication::processEvents();
    }

    QRect ListRect(int barHeight = 0) const
    {
        // At 1024x768 with no bar this gives (15, 15, 790, 552). An open bar moves the top down by
        // barHeight and shortens the list by the same amount.
        const QSize size = m_frame->size();
        return {15, 15 + barHeight, size.width() - 234, size.height() - 216 - barHeight};
    }

    testsupport::TempDir m_dir;
    QString m_oldDir;
    std::vector<QString> m_messages;
    CQuorvelApp m_app;  // after the folder: it waits for its loader before the folder goes
    CMainFrame* m_frame = nullptr;
    CSearchWnd* m_search = nullptr;
    CCheckWnd* m_check = nullptr;
};

}  // namespace

TEST_F(FilterWindowTest, BarOpensOverTheListFiltersAsTypedAndGivesEverythingBackOnClose)
{
    Load(Products());
    ShowAll();
    ASSERT_EQ(m_search->m_list.GetItemCount(), 7);
    EXPECT_FALSE(m_search->FilterOpen());

    // One way to open the bar and one to close it. startText is what the edit holds right after
    // opening, which is "n" when the bar is opened by typing on the list.
    struct Opening {
        const char* name;
        std::function<void()> open;
        QString startText;
        std::function<void()> close;
    };
    const Opening openings[] = {
        {"Ctrl+F, Esc",
         [&] { QTest::keyClick(m_frame, Qt::Key_F, Qt::ControlModifier); }, "",
         [&] { QTest::keyClick(&m_search->m_filterBar.m_editFilter, Qt::Key_Escape); }},
        {"the panel's button, the bar's close button",
         [&] { QTest::mouseClick(&m_frame->m_pLeftTree->m_btnQuickFilter, Qt::LeftButton); }, "",
         [&] {
             auto* close = m_search->m_filterBar.findChild<QAbstractButton*>(QStringLiteral("close"));
             ASSERT_NE(close, nullptr);
             QTest::mouseClick(close, Qt::LeftButton);
         }},
        {"a character typed on the list, Esc on the list",
         [&] {
             m_search->m_list.setFocus();
             QTest::keyClick(&m_search->m_list, Qt::Key_N, Qt::NoModifier);
         },
         "n",
         [&] {
             m_search->m_list.setFocus();
             QTest::keyClick(&m_search->m_list, Qt::Key_Escape);
         }},
    };
    // The three pairs run in turn on the same window, so each must leave the bar closed and the
    // list whole for the next.
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.name);
        // Focus goes back to the frame so that where the previous round left focus cannot decide
        // where the next opening key lands.
        m_frame->setFocus();
        o.open();
        QApplication::processEvents();
        ASSERT_TRUE(m_search->FilterOpen());
        EXPECT_EQ(m_search->m_filterBar.m_editFilter.text(), o.startText);
        EXPECT_TRUE(m_search->m_filterBar.m_editFilter.hasFocus());
        // While open, the bar is expected to take the top kHeight strip of the search view, with
        // the list pushed down beneath it.
        EXPECT_EQ(m_search->m_filterBar.geometry(), QRect(0, 0, m_search->width(), CFilterBar::kHeight));
        EXPECT_EQ(m_search->m_list.geometry(), ListRect(CFilterBar::kHeight));

        // Clears the "n" that the third opening typed, so every round filters the same text.
        m_search->m_filterBar.m_editFilter.clear();
        Type("nxb c");  // every term must match: NXB... and a C
        // Products 11, 12 and 14 hold NXB and a C. Product 16 (DZ47-63 C32) has a C but no NXB,
        // and 13 and 17 (CJX2) have no NXB.
        EXPECT_EQ(Seqs(), (std::vector<std::int32_t>{11, 12, 14}));
        // The count reads as shown rows / all rows.
        EXPECT_EQ(m_search->m_filterBar.CountText(), "3 / 7 条");
        // The list stays below the bar through a resize.
        m_frame->resize(1100, 700);
        QApplication::processEvents();
        EXPECT_EQ(m_search->m_list.geometry(), ListRect(CFilterBar::kHeight));
        m_frame->resize(1024, 768);
        QApplication::processEvents();

        o.close();
        QApplication::processEvents();
        EXPECT_FALSE(m_search->FilterOpen());
        // Closing is expected to give back the list's full rectangle and all seven rows in list
        // order.
        EXPECT_EQ(m_search->m_list.geometry(), ListRect());
        EXPECT_EQ(Seqs(), (std::vector<std::int32_t>{11, 12, 13, 14, 15, 16, 17}));
    }
}

TEST_F(FilterWindowTest, KeysInTheBarReachTheRowsAndCtrlCCopiesTheModel)
{
    Load(Products());
    ShowAll();
    // OpenFilter with text filters at once: "c32" keeps 12 (NXB-63 2P C32) and 16 (DZ47-63 C32).
    m_search->OpenFilter(QStringLiteral("c32"));
    EXPECT_EQ(Seqs(), (std::vector<std::int32_t>{12, 16}));
    QLineEdit& edit = m_search->m_filterBar.m_editFilter;
    // Up and Down pressed in the edit are expected to move the list's selection while the edit
    // keeps focus. A third Down past the last row leaves the selection on row 1.
    QTest::keyClick(&edit, Qt::Key_Down);
    QTest::keyClick(&edit, Qt::Key_Down);
    QTest::keyClick(&edit, Qt::Key_Down);  // stays on the last row
    EXPECT_EQ(m_search->m_list.GetFirstSelectedRow(), 1);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(m_search->m_list.GetFirstSelectedRow(), 0);
    EXPECT_TRUE(edit.hasFocus());

    // The clipboard is set beforehand, so a Ctrl+C that copied nothing would show up.
    QApplication::clipboard()->setText("untouched");
    // With no text selected in the edit, Ctrl+C is expected to copy the selected row, here row 0,
    // product 12, whose model is the text checked.
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "NXB-63 2P C32");
    edit.selectAll();  // text chosen in the box is the box's to copy
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "c32");

    m_search->m_list.clearSelection();
    // Return with nothing selected is expected to move focus to the list and select its first row.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_TRUE(m_search->m_list.hasFocus());
    EXPECT_EQ(m_search->m_list.GetFirstSelectedRow(), 0);
    // Typing on goes on in the bar.
    QTest::keyClick(&m_search->m_list, Qt::Key_Z);
    // "c32z" matches no model, so the list empties while the total stays 7.
    EXPECT_EQ(edit.text(), "c32z");
    EXPECT_TRUE(Seqs().empty());
    EXPECT_EQ(m_search->m_filterBar.CountText(), "0 / 7 条");
}

TEST_F(FilterWindowTest, FillingTheListAgainKeepsTheFilter)
{
    Load(Products());
    ShowAll();
    m_search->OpenFilter(QStringLiteral("cjx2"));
    // "cjx2" keeps 13 and 17.
    EXPECT_EQ(Seqs(), (std::vector<std::int32_t>{13, 17}));

    // A new catalogue, shown by 显示全部, by a search and by a reload's show-all.
    std::vector<PriceRecord> more = Products();
    // Product 18 is another CJX2 model, so the kept filter must take it in when the list is
    // refilled.
    more.push_back(Rec(18, "交流接触器", "CJX2-2510", 150.0f, "台"));
    Load(more);
    ShowAll();
    EXPECT_EQ(Seqs(), (std::vector<std::int32_t>{13, 17, 18}));
    EXPECT_EQ(m_search->m_filterBar.CountText(), "3 / 8 条");
    // A search for "18" finds 17 (CJX2-1810) and 15 (RT18-32 3P). The kept filter leaves 17, and
    // the count's total is the search's two rows, not the catalogue's eight.
    m_frame->m_pNavWnd->m_editSearch.setText("18");
    QTest::mouseClick(&m_frame->m_pNavWnd->m_btnSearch, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Seqs(), (std::vector<std::int32_t>{17}));  // "CJX2-1810" and "RT18-32 3P" found
    EXPECT_EQ(m_search->m_filterBar.CountText(), "1 / 2 条");
    // The message is posted, not sent, so processEvents is needed before the rows are read.
    m_app.PostMainFrameMessage(UM_SHOW_ALL);
    QApplication::processEvents();
    EXPECT_EQ(Seqs(), (std::vector<std::int32_t>{13, 17, 18}));
    EXPECT_EQ(m_search->m_filterBar.m_editFilter.text(), "cjx2");
}

TEST_F(FilterWindowTest, TypingOnAndBackspacesShowWhatTheWholeQueryShows)
{
    // Typing on looks only at the rows shown; each step must show what the query typed whole
    // into a freshly opened bar shows, in the list's order and sorted by price.
    Load(Products());
    ShowAll();
    m_search->OpenFilter();
    QLineEdit& edit = m_search->m_filterBar.m_editFilter;
    // The same sequences run unsorted and then sorted by price. The single title click happens
    // only on the second pass, giving ascending order.
    for (const bool sorted : {false, true}) {
        if (sorted)
            ClickTitle(m_search, 6);
        edit.clear();
        // '\b' stands for Backspace. Each sequence narrows, widens again and narrows, so a filter
        // that only searched the rows already shown would lose rows a Backspace should bring back.
        for (const char* keys : {"nxb\b\b\bdlq", "c3\b1\b 63", "jlcq\b\bc 1810", "63 1p\b\bc"}) {
            for (const char key : std::string(keys)) {
                if (key == '\b')
                    QTest::keyClick(&edit, Qt::Key_Backspace);
                else
                    QTest::keyClicks(&edit, QString(QChar(key)));
                QApplication::processEvents();
                const QString text = edit.text();
                const std::vector<std::int32_t> typed = Seqs();
                // Closing and reopening with the same text filters from the whole list, which is
                // the reference each typed step is compared against.
                m_search->CloseFilter();
                m_search->OpenFilter(text);
                EXPECT_EQ(typed, Seqs()) << keys << ": " << text.toStdString() << (sorted ? " sorted" : "");
            }
            edit.clear();
        }
    }
}

TEST_F(FilterWindowTest, TitleClicksSortUpDownAndBackKeepingTiesAndNumbers)
{
    Load(Products());
    ShowAll();
    QHeaderView* titles = m_search->m_list.horizontalHeader();
    struct Click {
        int column;
        std::vector<std::int32_t> seqs;
        int indicator;  // -1: none shown
        Qt::SortOrder order;
    };
    // Prices 25.5 (11, 14), 51 (12, 16), 88.8, 9.9, 120: ties keep list order both ways.
    const Click clicks[] = {
        {6, {15, 11, 14, 12, 16, 13, 17}, 6, Qt::AscendingOrder},
        {6, {17, 13, 12, 16, 11, 14, 15}, 6, Qt::DescendingOrder},
        {6, {11, 12, 13, 14, 15, 16, 17}, -1, Qt::AscendingOrder},
        {5, {11, 12, 13, 14, 15, 16, 17}, 5, Qt::AscendingOrder},  // all packed by ten
        {1, {11, 12, 13, 14, 15, 16, 17}, 1, Qt::AscendingOrder},
        {1, {17, 16, 15, 14, 13, 12, 11}, 1, Qt::DescendingOrder},
    };
    // Clicks on one column go ascending, then descending, then back to no sort with the indicator
    // hidden. A click on a different column starts again at ascending.
    for (const Click& c : clicks) {
        SCOPED_TRACE(testing::Message() << "column " << c.column);
        ClickTitle(m_search, c.column);
        EXPECT_EQ(Seqs(), c.seqs);
        EXPECT_EQ(titles->isSortIndicatorShown(), c.indicator >= 0);
        if (c.indicator >= 0) {
            EXPECT_EQ(titles->sortIndicatorSection(), c.indicator);
            EXPECT_EQ(titles->sortIndicatorOrder(), c.order);
        }
    }
    // 序列 shows each row's own number however the rows stand.
    EXPECT_EQ(Cell(m_search, 0, 1), "17");

    // Filter and sort compose, whichever comes first; a refill keeps both.
    ClickTitle(m_search, 6);
    ClickTitle(m_search, 6);  // descending by price
    m_search->OpenFilter(QStringLiteral("断路器"));
    // 断路器 is in the names of 11, 12, 14 and 16. Descending by price gives 51 (12, 16) before 25.5
    // (11, 14), with ties in list order.
    EXPECT_EQ(Seqs(), (std::vector<std::int32_t>{12, 16, 11, 14}));
    ShowAll();
    EXPECT_EQ(Seqs(), (std::vector<std::int32_t>{12, 16, 11, 14}));
    m_search->CloseFilter();
    // Closing the filter keeps the descending price sort across all seven rows.
    EXPECT_EQ(Seqs(), (std::vector<std::int32_t>{17, 13, 12, 16, 11, 14, 15}));
}

TEST_F(FilterWindowTest, PriceAdjustmentListFiltersByKindAndSorts)
{
    // Against Products(): 11 rose from 24 to 25.5, 12 fell from 60 to 51, 13 stayed at 88.8, and
    // 15 rose from 9 to 9.9. Products 14, 16 and 17 have no earlier price.
    const History history = MakeHistory({
        Rec(1, "小型断路器", "NXB-63 1P C16", 24.0f),   // up
        Rec(2, "小型断路器", "NXB-63 2P C32", 60.0f),   // down
        Rec(3, "交流接触器", "CJX2-0910 220V", 88.8f),  // unchanged
        Rec(5, "熔断器", "RT18-32 3P", 9.0f),           // up
    });
    Load(Products(), history);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::LeftButton);
    QApplication::processEvents();
    // Product 13, whose price did not move, is left out, so six of the seven appear.
    ASSERT_TRUE(m_check->isVisible());
    // Up 11, down 12, new 14, up 15, new 16, new 17 (as running numbers 1 to 6).
    ASSERT_EQ(m_check->m_list.GetItemCount(), 6);

    // The same quick-filter button opens the bar of the view being shown, not the search view's.
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnQuickFilter, Qt::LeftButton);
    ASSERT_TRUE(m_check->FilterOpen());
    EXPECT_FALSE(m_search->FilterOpen());
    // Reads column 1, the running number, so each case checks which rows stay and in what order.
    auto numbers = [&] {
        std::vector<QString> seqs;
        for (int row = 0; row < m_check->m_list.GetItemCount(); ++row)
            seqs.push_back(Cell(m_check, row, 1));
        return seqs;
    };
    struct Case {
        int kind;
        const char* text;
        std::vector<QString> numbers;
    };
    // Kinds 1, 2 and 3 keep rises, falls and new products. 断路器 among the new ones keeps 14 (3) and
    // 16 (5), and no CJX2 rose. The last case, kind 0 with empty text, brings all six back for the
    // sorting checks.
    const Case cases[] = {
        {1, "", {"1", "4"}},       {2, "", {"2"}},      {3, "", {"3", "5", "6"}},
        {3, "断路器", {"3", "5"}}, {1, "cjx2", {}},     {0, "", {"1", "2", "3", "4", "5", "6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.text);
        // Kind buttons are found by the object names "kind0" to "kind3". Each case also sets the
        // text, so no earlier case's text carries over.
        QTest::mouseClick(m_check->m_filterBar.findChild<QAbstractButton*>(QStringLiteral("kind%1").arg(c.kind)),
                          Qt::LeftButton);
        m_check->m_filterBar.m_editFilter.setText(QString::fromUtf8(c.text));
        QApplication::processEvents();
        EXPECT_EQ(numbers(), c.numbers);
        EXPECT_EQ(m_check->m_filterBar.CountText(),
                  QStringLiteral("%1 / 6 条").arg(c.numbers.size()));
    }
    // How the price moved: a fall first, then the rises, the new products last.
    ClickTitle(m_check, 7);
    // Column 7 holds the change as a percentage. Product 12 moved -9.00, which is -15.0% of 60; 11
    // moved +6.25% (1.5 of 24); 15 moved +10% (0.9 of 9). New products show 新增 and sort last.
    EXPECT_EQ(numbers(), (std::vector<QString>{"2", "1", "4", "3", "5", "6"}));
    EXPECT_EQ(Cell(m_check, 0, 6), "-9.00");
    EXPECT_EQ(Cell(m_check, 0, 7), "-15.0%");
    EXPECT_EQ(Cell(m_check, 5, 7), "新增");
    // The current price, highest first; the running numbers stay with their rows.
    ClickTitle(m_check, 5);
    // Two clicks give descending order: 120 (6), 51 (2, 5), 25.5 (1, 3), 9.9 (4), with ties in
    // list order.
    ClickTitle(m_check, 5);
    EXPECT_EQ(numbers(), (std::vector<QString>{"6", "2", "5", "1", "3", "4"}));
    EXPECT_EQ(Cell(m_check, 0, 5), "120.00");
    m_check->CloseFilter();
    EXPECT_EQ(m_check->m_list.geometry(), ListRect());
}

TEST_F(FilterWindowTest, MatchedCharactersAreHighlightedOnlyWhileFiltering)
{
    Load(Products());
    ShowAll();
    // Row 0 is product 11, "NXB-63 1P C16". The helper counts pixels of exactly the highlight
    // colour inside this cell.
    const QRect cell = m_search->m_list.visualRect(m_search->m_list.model()->index(0, 3));
    auto highlighted = [&] {
        const QImage shot = m_search->m_list.viewport()->grab().toImage();
        int n = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                n += shot.pixelColor(x, y) == CHighlightDelegate::kHighlightColour;
        return n;
    };
    EXPECT_EQ(highlighted(), 0);
    m_search->OpenFilter(QStringLiteral("63"));
    // "63" occurs once in that model, so more than twenty highlight pixels show the match is
    // drawn.
    EXPECT_GT(highlighted(), 20);
    // "63" is drawn on the highlight, "NXB-" before it is not.
    const QImage shot = m_search->m_list.viewport()->grab().toImage();
    int leftmost = cell.right();
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (shot.pixelColor(x, y) == CHighlightDelegate::kHighlightColour)
                leftmost = std::min(leftmost, x);
    const QFontMetrics fm(m_search->m_list.font());
    // The first highlight pixel lies past the width of "NXB" and within eight pixels of the end of
    // "NXB-", so the highlight starts at "63" rather than at the cell's start.
    EXPECT_GT(leftmost, cell.left() + fm.horizontalAdvance(QStringLiteral("NXB")));
    EXPECT_LT(leftmost, cell.left() + fm.horizontalAdvance(QStringLiteral("NXB-")) + 8);
    m_search->CloseFilter();
    EXPECT_EQ(highlighted(), 0);
}

TEST_F(FilterWindowTest, WidthsAndPlacementComeBackAtTheNextStart)
{
    Load(Products());
    ShowAll();
    // The placement and two widths are moved off their defaults, so the next frame can only get
    // them back from what was saved.
    m_frame->setGeometry(120, 90, 1000, 700);
    QApplication::processEvents();
    m_search->m_list.horizontalHeader()->resizeSection(3, 321);
    m_check->m_list.horizontalHeader()->resizeSection(4, 77);
    m_frame->close();  // saves, and goes (deleted on close)
    // The frame goes through a deferred delete, which processEvents alone may not run. Sending
    // those events here lets m_pMainWnd become null before a second frame reads the stored state.
    ASSERT_TRUE(PumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m_app.m_pMainWnd == nullptr;
    }));

    struct Start {
        const char* name;
        bool maximise;
    };
    // The first start finds the restored state the closed frame left. It then maximises and saves,
    // so the second start must come up maximised with the same restored rectangle.
    for (const Start& s : {Start{"left restored", false}, Start{"left maximised", true}}) {
        SCOPED_TRACE(s.name);
        auto second = std::make_unique<CMainFrame>(m_app);
        second->ShowAtStart();
        ASSERT_TRUE(PumpUntil([&] { return second->isVisible() && second->isMaximized() == s.maximise; }));
        // 321 and 77 come back from the store, column 2 keeps its starting 100, and column 0 stays
        // hidden.
        EXPECT_EQ(second->m_pSearchWnd->m_list.columnWidth(3), 321);
        EXPECT_EQ(second->m_pSearchWnd->m_list.columnWidth(2), 100);
        EXPECT_EQ(second->m_pCheckWnd->m_list.columnWidth(4), 77);
        EXPECT_TRUE(second->m_pSearchWnd->m_list.isColumnHidden(0));
        // The maximise/restore button shows the glyph of what its click will do.
        EXPECT_EQ(second->m_pNavWnd->m_btnMaxRestore.m_bAlternate, !s.maximise);
        // When maximised, the restored rectangle is read from normalGeometry.
        const QRect normal = s.maximise ? second->normalGeometry() : second->geometry();
        EXPECT_EQ(normal, QRect(120, 90, 1000, 700));
        if (!s.maximise) {
            second->showMaximized();
            ASSERT_TRUE(PumpUntil([&] { return second->isMaximized(); }));
        }
        // Saved explicitly: the frame is destroyed at the end of the round without the close that
        // saved the first frame's state.
        second->SaveWindowState();
    }

    // "恢复默认列宽" from a title's menu puts back the widths the list starts with.
    CMainFrame third(m_app);
    CMyListCtrl& list = third.m_pSearchWnd->m_list;
    bool menuShown = false;
    // A zero timer runs only inside an event loop, and none runs between the emit and the check
    // unless the menu's own loop does. So menuShown being true also shows the menu was open during
    // the emit.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuShown = true;
            EXPECT_EQ(menu->actions().size(), 1);
            EXPECT_EQ(menu->actions().value(0)->text(), "恢复默认列宽");
            menu->actions().value(0)->trigger();
            menu->close();
        }
    });
    emit list.horizontalHeader()->customContextMenuRequested(QPoint(10, 5));
    EXPECT_TRUE(menuShown);
    // The starting widths of columns 1 to 6. Column 3 goes back from the stored 321 to 50.
    const int widths[] = {50, 100, 250, 50, 80, 105};
    for (int column = 1; column <= 6; ++column)
        EXPECT_EQ(list.columnWidth(column), widths[column - 1]) << column;
}

TEST_F(FilterWindowTest, ExportWritesTheRowsAsTheListShowsThem)
{
    Load(Products());
    ShowAll();
    ClickTitle(m_search, 6);
    m_search->OpenFilter(QStringLiteral("断路器"));  // 11, 12, 14, 16; by price 11, 14, 12, 16
    exporttest::ScratchDir out;
    const std::string path = out.Path("shown.xlsx");
    // The dialog is answered with the scratch path without being shown.
    SetSaveFileDialogHandler([&](QWidget*, const SaveFileRequest&) -> std::optional<QString> {
        return QString::fromStdString(path);
    });
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnExport, Qt::LeftButton);
    QApplication::processEvents();
    // The streamed front() is evaluated only when the assertion fails, and then the vector has a
    // first message.
    ASSERT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
    // Rows 2 to 5 of the sheet 最新价格 are read. Column A holds the export's own count, 1 to 4, not
    // the products' numbers.
    const QJsonObject cells = exporttest::SheetNamed(exporttest::Read(path), "最新价格")["cells"].toObject();
    const char* models[] = {"NXB-63 1P C16", "NXBLE-32 C20", "NXB-63 2P C32", "DZ47-63 C32"};
    for (int i = 0; i < 4; ++i) {
        const QString row = QString::number(i + 2);
        EXPECT_EQ(exporttest::Text(cells["C" + row].toObject()), QString::fromUtf8(models[i])) << row.toStdString();
        EXPECT_EQ(cells["A" + row].toObject()["v"].toDouble(), i + 1);
    }
    // There is no fifth data row: rows the filter hides are not written.
    EXPECT_FALSE(cells.contains("C6"));
}

// Reads and writes the real settings store directly.
TEST(WindowSettings, StoredWidthsAndPlacementAreTakenOnlyWhenWellFormed)
{
    QSettings store(settings::kOrganisation, settings::kApplication);
    struct Case {
        const char* stored;
        std::optional<std::vector<int>> widths;
    };
    // Widths are comma-separated integers, with spaces around them allowed. A word, a negative,
    // 4001 or an empty value rejects the whole list, not just the bad entry.
    const Case cases[] = {
        {"0,50,100", std::vector<int>{0, 50, 100}},
        {" 0 , 60 ", std::vector<int>{0, 60}},
        {"0,50,wide", std::nullopt},
        {"0,-5", std::nullopt},
        {"0,4001", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store.setValue(settings::kSearchColumnWidthsKey, QString::fromUtf8(c.stored));
        store.sync();
        EXPECT_EQ(settings::ColumnWidths(settings::kSearchColumnWidthsKey), c.widths);
    }
    // A round trip through the writer, on the other view's key.
    settings::SetColumnWidths(settings::kCheckColumnWidthsKey, {0, 50, 100, 250});
    EXPECT_EQ(settings::ColumnWidths(settings::kCheckColumnWidthsKey), (std::vector<int>{0, 50, 100, 250}));

    // Removed so that the geometry strings alone decide the result.
    store.remove(settings::kWindowMaximizedKey);
    // Too few numbers, a zero width and non-numbers each give no placement.
    for (const char* rect : {"10,20,900", "10,20,0,700", "a,b,c,d"}) {
        store.setValue(settings::kWindowGeometryKey, QString::fromUtf8(rect));
        store.sync();
        EXPECT_FALSE(settings::StoredWindowPlacement()) << rect;
    }
    // A negative x survives the round trip, so a window lying partly off the left edge keeps its
    // place.
    settings::SetWindowPlacement({-30, 20, 900, 700, false});
    const std::optional<settings::WindowPlacement> placement = settings::StoredWindowPlacement();
    ASSERT_TRUE(placement);
    EXPECT_EQ(QRect(placement->x, placement->y, placement->width, placement->height), QRect(-30, 20, 900, 700));
    EXPECT_FALSE(placement->bMaximized);
}
