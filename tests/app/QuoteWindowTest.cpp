// The quotation in the real main window under the offscreen platform, over a price.mdb made by
// quorvel-pricedb: rows added from both lists, edits and the totals, Delete, the autosave
// (through a kill and a restart) and the marks after a data update.
#include <QAbstractItemModelTester>
#include <QCompleter>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <atomic>
#include <thread>

#include "app/CCustomerDlg.h"
#include "app/CHistoryDlg.h"
#include "app/CIssuerDlg.h"
#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "config/Settings.h"
#include "platform/MessageBox.h"
#include "platform/OpenFileDialog.h"
#include "platform/SaveFileDialog.h"
#include "quote/CustomerBook.h"
#include "quote/QuoteColumns.h"
#include "quote/QuoteFile.h"
#include "quote/QuoteIssuer.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "tests/support/Fixture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/WindowTestSetUp.h"
#include "views/CCheckWnd.h"
#include "views/CQuoteWnd.h"
#include "views/CSearchWnd.h"

using quote::LineCheck;

namespace {

// The current price list, three products that fill the search list in this order; the window
// counts as ready only once exactly three rows show. Prices are written in yuan with two decimals,
// and the quote keeps them in hundredths, so 135.00 later reads back as 13500 and 51.10 as 5110.
constexpr const char* kPrices = "seq,name,model,unit,qty,price\n"
                                "1,球阀,Q41F-16P DN50,个,10,128.50\n"
                                "2,闸阀,Z41H-16C DN100,台,2,999.99\n"
                                "3,截止阀,J41H-16C DN25,个,20,51.10\n";
// The previous list: the gate valve was cheaper, so the price-adjustment list shows it first.
constexpr const char* kHistory = "seq,name,model,unit,qty,price\n"
                                 "1,球阀,Q41F-16P DN50,个,10,128.50\n"
                                 "2,闸阀,Z41H-16C DN100,台,2,900.00\n"
                                 "3,截止阀,J41H-16C DN25,个,20,51.10\n";
// Two text rows. The quote's maker line shows them back as the maker's phone and the price date,
// and a later load whose only row is of kind 4 changes the price date the navigation window shows.
constexpr const char* kTexts = "kind,line,text\n4,1,2026-12-01\n5,1,400-820-1234\n";

// Types text into widget as a keyboard would (QTest::keyClicks takes ASCII only).
void Type(QWidget* widget, const char* text)
{
    // A single key press whose text is the whole string. The line edit inserts the event's text as
    // it stands, so Chinese input arrives as one edit rather than character by character.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(text));
    // sendEvent delivers at once, so the edit and anything it triggers, such as the autosave, is
    // done when Type returns; the tests read the autosave right after typing.
    QApplication::sendEvent(widget, &typed);
}

// The child of AutosaveSurvivesAKill: where it works, from the parent.
constexpr const char* kChildDirVariable = "QUORVEL_QUOTE_CHILD_DIR";

// One window over price.mdb in a folder of its own; the user's data folder is inside it too.
class QuoteWindow {
public:
    // The order matters: the environment, the settings and the current folder are set before the
    // app is made, because InitInstance reads them while it starts.
    explicit QuoteWindow(const std::string& dir) : m_dir(dir)
    {
        // Puts the user's data folder under dir/data, which is where AutosavePath and the tests
        // look for current-quote.json, the quotes folder and the customer book.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir + "/data"));
        // Each window starts from empty settings, so a choice made by an earlier window in the
        // same process does not carry over.
        QSettings(settings::kOrganisation, settings::kApplication).clear();
        // Works in the folder MakeDatabase wrote to; the folder left here is restored by the
        // destructor.
        m_oldDir = testsupport::EnterFolder(dir);
        // Message boxes are recorded into m_messages instead of being waited on, and the tests
        // count and compare those texts.
        testsupport::RecordMessageBoxes(m_messages);
        m_app = std::make_unique<CQuorvelApp>();
        // A failed start leaves m_frame null, so Ready returns false and the caller's assertion
        // reports it.
        if (!m_app->InitInstance() || !m_app->m_pMainWnd)
            return;
        m_frame = m_app->m_pMainWnd;
        // Shown, sized and made active so that focus, key clicks and geometry behave as on screen
        // under the offscreen platform; the first test checks a button's rectangle against this
        // 1100 by 800 size.
        m_frame->showNormal();
        m_frame->resize(1100, 800);
        QApplication::setActiveWindow(m_frame);
        m_quote = m_frame->m_pQuoteWnd;
        // Waits for the load and for the three rows; the result is not checked here, because Ready
        // repeats the same count.
        PumpUntil([&] { return m_app->m_bDataLoaded.load() && m_frame->m_pSearchWnd->m_list.GetItemCount() == 3; });
    }
    ~QuoteWindow()
    {
        // The app goes first, while the recorder and the folder are still in place, so whatever it
        // says or saves as it closes still goes to them.
        m_app.reset();  // with its window
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
    }
    // Not copyable: the object changes process-wide state (the environment, the current folder,
    // the message handler), and only one owner may undo it.
    QuoteWindow(const QuoteWindow&) = delete;
    QuoteWindow& operator=(const QuoteWindow&) = delete;

    // True only when the window exists and the search list shows all three products.
    bool Ready() const { return m_frame && m_frame->m_pSearchWnd->m_list.GetItemCount() == 3; }

    // Selects whole rows through their column 1 index, after clearing the old selection, so the
    // rows passed are exactly the ones chosen.
    static void Select(CListViewWnd* view, std::initializer_list<int> rows)
    {
        CMyListCtrl& list = view->m_list;
        list.clearSelection();
        for (int row : rows)
            list.selectionModel()->select(list.model()->index(row, 1),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Focus on the list lets the Ctrl+Return that tests send next reach it.
        list.setFocus();
    }

    // Right-clicks row and chooses "加入报价单"; false when no menu with it came up.
    static bool ChooseFromRowMenu(CListViewWnd* view, int row)
    {
        // The context menu blocks inside its own event loop, so the timer's callback runs inside
        // that loop, finds the open popup and chooses the entry there.
        CMyListCtrl& list = view->m_list;
        // A point inside the row's column 3 cell; the menu acts on the current selection, which is
        // why the tests select rows first.
        const QPoint pos = list.visualRect(list.model()->index(row, 3)).center();
        bool chosen = false;
        // The callback captures chosen by reference. The processEvents below runs it before this
        // function returns even when no menu opens, so it never outlives the local.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                // The menu is closed and the action triggered directly; no mouse click on the menu
                // is simulated.
                menu->close();
                for (QAction* action : menu->actions()) {
                    if (action->text() == QStringLiteral("加入报价单")) {
                        chosen = true;
                        action->trigger();
                    }
                }
            }
        });
        // Carries both the viewport position and the global one, as a right-click on that cell
        // would.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(list.viewport(), &event);
        QApplication::processEvents();
        return chosen;
    }

    // A single click first, as a user's first click, then the double click on the same cell.
    static void DoubleClick(CListViewWnd* view, int row)
    {
        CMyListCtrl& list = view->m_list;
        const QPoint pos = list.visualRect(list.model()->index(row, 3)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, pos);
    }

    // Model and quantity of each line, "model x quantity".
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (const quote::QuoteLine& line : m_quote->GetQuote().Lines())
            out.push_back(line.product.strModel + " x" + std::to_string(line.nQuantity));
        return out;
    }

    // Follows from the XDG_DATA_HOME the constructor sets.
    std::string AutosavePath() const { return m_dir + "/data/Quorvel/current-quote.json"; }

    std::string m_dir;
    QString m_oldDir;
    std::unique_ptr<CQuorvelApp> m_app;
    CMainFrame* m_frame = nullptr;
    CQuoteWnd* m_quote = nullptr;
    std::vector<QString> m_messages;
};

// Each test gets a fresh folder holding the three-product database and a ready window over it.
class QuoteWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Writes the current list, the previous list and the texts into the test's folder before
        // the window starts and loads them.
        testsupport::MakeDatabase(m_dir.path(), kPrices, kHistory, kTexts);
        m_window = std::make_unique<QuoteWindow>(m_dir.path());
        ASSERT_TRUE(m_window->Ready());
        m_frame = m_window->m_frame;
        m_quote = m_window->m_quote;
    }
    // The window goes before the folder, so the app closes and the current folder is restored
    // while its files still exist.
    void TearDown() override { m_window.reset(); }

    // The display text of a cell in the quote table, as the user sees it.
    QString Cell(int row, int column) const
    {
        const QAbstractItemModel* model = m_quote->m_table.model();
        return model->data(model->index(row, column)).toString();
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<QuoteWindow> m_window;
    CMainFrame* m_frame = nullptr;
    CQuoteWnd* m_quote = nullptr;
};

}  // namespace

TEST_F(QuoteWindowTest, RowsOfBothListsAreAddedByMenuKeyAndDoubleClickAndARepeatRaisesTheQuantity)
{
    // The window looks as before until the quote is asked for.
    EXPECT_FALSE(m_quote->isVisible());
    // The rectangle holds only because the constructor sizes the window to 1100 by 800.
    EXPECT_EQ(m_frame->m_pLeftTree->m_btnQuote.geometry(), QRect(6, 245, 182, 36));
    EXPECT_EQ(m_frame->m_pLeftTree->m_btnQuote.m_strText, "报价单");
    CSearchWnd* search = m_frame->m_pSearchWnd;

    // Rows 0 and 2 are selected, and the menu on row 2 adds both selected rows, each once.
    QuoteWindow::Select(search, {0, 2});
    ASSERT_TRUE(QuoteWindow::ChooseFromRowMenu(search, 2));
    EXPECT_EQ(m_window->Lines(), (std::vector<std::string>{"Q41F-16P DN50 x1", "J41H-16C DN25 x1"}));

    // Ctrl+Return adds rows 0 and 1: the ball valve, already quoted, goes to x2, and the gate
    // valve is new and is appended at the end. The double-click on row 2 then raises the globe
    // valve to x2 without moving it.
    QuoteWindow::Select(search, {0, 1});
    QTest::keyClick(&search->m_list, Qt::Key_Return, Qt::ControlModifier);
    QuoteWindow::DoubleClick(search, 2);
    EXPECT_EQ(m_window->Lines(),
              (std::vector<std::string>{"Q41F-16P DN50 x2", "J41H-16C DN25 x2", "Z41H-16C DN100 x1"}));

    // The price-adjustment list quotes its current price.
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::LeftButton);
    QApplication::processEvents();
    CCheckWnd* changes = m_frame->m_pCheckWnd;
    // Only the gate valve changed between the two lists (999.99 against 900.00), so it is the
    // single row here; Ctrl+Enter from the keypad adds it as well, raising it to x2.
    ASSERT_EQ(changes->m_list.GetItemCount(), 1);
    QuoteWindow::Select(changes, {0});
    QTest::keyClick(&changes->m_list, Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(m_window->Lines().back(), "Z41H-16C DN100 x2");

    EXPECT_FALSE(m_quote->isVisible());  // adding leaves the list on screen
    // The count is of lines (3), not of pieces (6).
    EXPECT_EQ(m_frame->m_pLeftTree->m_btnQuote.m_strText, "报价单 (3)");
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnQuote, Qt::LeftButton);
    EXPECT_TRUE(m_quote->isVisible());
    EXPECT_FALSE(changes->isVisible());
    EXPECT_EQ(m_quote->geometry(), search->geometry());
    EXPECT_EQ(m_quote->m_stcMaker.text(), "厂家电话：400-820-1234        价格日期：2026-12-01");
    EXPECT_EQ(m_quote->m_dateQuote.date(), QDate::currentDate());
    EXPECT_EQ(m_quote->m_spinValidDays.value(), 30);
    // 2 × 999.99 = 1999.98. Totals: 2 + 2 + 2 = 6 pieces; 257.00 + 102.20 + 1999.98 = 2359.18
    // yuan.
    EXPECT_EQ(Cell(2, quote::COL_LIST_PRICE), "999.99");
    EXPECT_EQ(Cell(2, quote::COL_AMOUNT), "1999.98");
    EXPECT_EQ(m_quote->m_stcTotals.text(), "合计：数量 6，金额 2359.18 元");
    EXPECT_TRUE(m_window->m_messages.empty());
}

TEST_F(QuoteWindowTest, EditsAndDeleteKeepTheTotalsAndEveryChangeIsSaved)
{
    // Checks the table model against the item-model rules on every change; in Warning mode a
    // broken rule is logged as a warning rather than failing the test.
    QAbstractItemModelTester tester(m_quote->m_table.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // Each of the three products goes in once.
    QuoteWindow::Select(m_frame->m_pSearchWnd, {0, 1, 2});
    QTest::keyClick(&m_frame->m_pSearchWnd->m_list, Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnQuote, Qt::LeftButton);
    QTableView& table = m_quote->m_table;
    QAbstractItemModel* model = table.model();

    // 数量 typed into the cell's own editor.
    table.setFocus();
    // Current index, then edit(): the editor found next is the only line edit in the table at this
    // point, which findChild relies on.
    table.setCurrentIndex(model->index(0, quote::COL_QUANTITY));
    table.edit(model->index(0, quote::COL_QUANTITY));
    auto* editor = table.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "4");
    // Return commits the typed 4 through the delegate, as a user's edit would.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // 4 × 128.50 = 514.00. Totals: 4 + 1 + 1 = 6 pieces; 514.00 + 999.99 + 51.10 = 1565.09 yuan,
    // written out in Chinese capital numerals on the next line.
    EXPECT_EQ(Cell(0, quote::COL_AMOUNT), "514.00");
    EXPECT_EQ(m_quote->m_stcTotals.text(), "合计：数量 6，金额 1565.09 元");
    EXPECT_EQ(m_quote->m_stcWords.text(), "大写金额：壹仟伍佰陆拾伍元零玖分");

    struct Case {
        int column;
        const char* text;
        bool accepted;
        const char* unitPrice;  // of line 1, 999.99 at 100
    };
    // 85 gives 999.99 × 0.85 = 849.9915, shown as 849.99. 100.5 and 12.345 are refused and leave
    // 875.49 standing. An empty rate is accepted and the line takes the quote's rate again.
    // Quantities of 0, 1.5 and 10000000000 are all refused.
    const Case cases[] = {
        {quote::COL_RATE, "85", true, "849.99"},     // 849.9915
        {quote::COL_RATE, "87.55", true, "875.49"},  // 875.491245
        {quote::COL_RATE, "100.5", false, "875.49"},
        {quote::COL_RATE, "12.345", false, "875.49"},
        {quote::COL_RATE, "", true, "999.99"},  // back to the quote's rate
        {quote::COL_QUANTITY, "0", false, "999.99"},
        {quote::COL_QUANTITY, "1.5", false, "999.99"},
        {quote::COL_QUANTITY, "10000000000", false, "999.99"},
    };
    // Every case goes through setData on the gate valve's line (row 1). Its return must match
    // accepted, and a refusal must produce exactly one message while an acceptance produces none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_window->m_messages.clear();
        EXPECT_EQ(model->setData(model->index(1, c.column), QString::fromUtf8(c.text)), c.accepted);
        // Lets any queued message appear before the messages are counted.
        QApplication::processEvents();
        EXPECT_EQ(m_window->m_messages.size(), c.accepted ? 0u : 1u);
        EXPECT_EQ(Cell(1, quote::COL_UNIT_PRICE), c.unitPrice);
    }

    // Delete takes the selected lines out.
    table.selectRow(1);
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(m_window->Lines(), (std::vector<std::string>{"Q41F-16P DN50 x4", "J41H-16C DN25 x1"}));
    EXPECT_EQ(m_quote->m_stcTotals.text(), "合计：数量 5，金额 565.10 元");

    // The header too, and each change is in the file at once.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("温州阀门"));
    // The customer is typed into the header, and the autosave read straight after must already
    // hold it, so every change is written at once.
    QApplication::sendEvent(&m_quote->m_editCustomer, &typed);
    quote::Quote saved;
    std::string error;
    ASSERT_TRUE(quote::LoadQuoteFile(m_window->AutosavePath(), saved, error)) << error;
    EXPECT_EQ(saved, m_quote->GetQuote());
    EXPECT_EQ(saved.Header().strCustomer, "温州阀门");
}

TEST_F(QuoteWindowTest, AfterADataUpdateChangedAndGoneLinesAreMarkedAndRepricedOnlyWhenAsked)
{
    // All three products go in once each; before is kept to show that the update only marks the
    // lines.
    QuoteWindow::Select(m_frame->m_pSearchWnd, {0, 1, 2});
    QTest::keyClick(&m_frame->m_pSearchWnd->m_list, Qt::Key_Return, Qt::ControlModifier);
    const quote::Quote before = m_quote->GetQuote();

    // The update: the ball valve costs more, the globe valve is gone.
    const std::string newer = testsupport::MakeDatabase(m_dir.path(),
                                                        "seq,name,model,unit,qty,price\n"
                                                        "1,球阀,Q41F-16P DN50,个,10,135.00\n"
                                                        "2,闸阀,Z41H-16C DN100,台,2,999.99\n",
                                                        kPrices, "kind,line,text\n4,1,2026-12-15\n", "newer.mdb");
    // The load hands its tables to this thread and waits for some of them to be taken: the
    // events are pumped until the load has ended, and only then is it joined.
    std::atomic<bool> loaded = false;
    // Runs the load as the download's reload does, on a thread of its own, with its own
    // PriceDatabase.
    std::thread reload([&] {
        PriceDatabase db;
        m_window->m_app->LoadDatabase(db, newer);
        loaded = true;
    });
    const bool ended = PumpUntil([&] { return loaded.load(); });
    reload.join();
    // Checked only after the join: an assertion that returned with the thread still joinable would
    // end the process through std::terminate.
    ASSERT_TRUE(ended);
    // Waits until all three checks exist and the last one is Gone, which shows the update has
    // reached the quote.
    const auto marked = [&] {
        const std::vector<LineCheck>& checks = m_quote->LineChecks();
        return checks.size() == 3 && checks[2].kind == LineCheck::Kind::Gone;
    };
    ASSERT_TRUE(PumpUntil(marked));
    ASSERT_TRUE(PumpUntil([&] { return m_frame->m_pNavWnd->PriceDate() == "2026-12-15"; }));
    const std::vector<LineCheck>& checks = m_quote->LineChecks();
    // The ball valve's new list price is 135.00, held in hundredths; the gate valve kept 999.99
    // and counts as Same.
    EXPECT_EQ(checks[0].kind, LineCheck::Kind::PriceChanged);
    EXPECT_EQ(checks[0].newListPrice, 13500);
    EXPECT_EQ(checks[1].kind, LineCheck::Kind::Same);
    EXPECT_EQ(m_quote->GetQuote(), before);  // marked, not changed
    const QAbstractItemModel* model = m_quote->m_table.model();
    // Changed lines are coloured in one shade and gone lines in another, through the model's
    // background role on the name column.
    EXPECT_EQ(model->data(model->index(0, quote::COL_NAME), Qt::BackgroundRole), QVariant(QColor(255, 236, 160)));
    EXPECT_EQ(model->data(model->index(2, quote::COL_NAME), Qt::BackgroundRole), QVariant(QColor(255, 204, 204)));
    EXPECT_FALSE(m_quote->m_btnReprice.isHidden());

    // Repricing takes the new list price for changed lines and keeps gone lines at their old price
    // (51.10 as 5110). It also moves the header's price date to the new list's and clears the
    // marks, except the Gone ones.
    QTest::mouseClick(&m_quote->m_btnReprice, Qt::LeftButton);
    EXPECT_EQ(m_quote->GetQuote().Lines()[0].product.listPrice, 13500);
    EXPECT_EQ(m_quote->GetQuote().Lines()[2].product.listPrice, 5110);  // gone: kept as it was
    EXPECT_EQ(m_quote->GetQuote().Header().strPriceDate, "2026-12-15");
    EXPECT_EQ(m_quote->LineChecks()[0].kind, LineCheck::Kind::Same);
    EXPECT_EQ(m_quote->LineChecks()[2].kind, LineCheck::Kind::Gone);
    EXPECT_TRUE(m_quote->m_btnReprice.isHidden());
    quote::Quote saved;
    std::string error;
    ASSERT_TRUE(quote::LoadQuoteFile(m_window->AutosavePath(), saved, error)) << error;
    EXPECT_EQ(saved, m_quote->GetQuote());
}

TEST_F(QuoteWindowTest, SaveAsNewOpenAndTheOutputsGoThroughTheFileDialogs)
{
    QuoteWindow::Select(m_frame->m_pSearchWnd, {0, 2});
    QTest::keyClick(&m_frame->m_pSearchWnd->m_list, Qt::Key_Return, Qt::ControlModifier);
    // Both handlers return chosen by reference, so setting chosen before each click steers what
    // the next file dialog answers.
    QString chosen;
    SetSaveFileDialogHandler([&](QWidget*, const SaveFileRequest&) { return std::optional<QString>(chosen); });
    SetOpenFileDialogHandler([&](QWidget*, const OpenFileRequest&) { return std::optional<QString>(chosen); });

    chosen = QString::fromStdString(m_dir.File("报价 1.json"));
    // Save As gives the quote a number; the quote taken after the save is the reference the later
    // Open must restore.
    QTest::mouseClick(&m_quote->m_btnSaveAs, Qt::LeftButton);
    const quote::Quote made = m_quote->GetQuote();  // numbered by the save
    EXPECT_FALSE(made.Header().strNumber.empty());
    QTest::mouseClick(&m_quote->m_btnNew, Qt::LeftButton);  // saved: nothing to ask
    EXPECT_EQ(m_quote->GetQuote().Size(), 0u);
    QTest::mouseClick(&m_quote->m_btnOpen, Qt::LeftButton);
    EXPECT_EQ(m_quote->GetQuote(), made);
    EXPECT_TRUE(m_window->m_messages.empty());

    // Each output where the dialog says, by its first bytes; a file that is there is asked about.
    const struct {
        QPushButton& button;
        const char* name;
        std::string magic;
    } outputs[] = {
        {m_quote->m_btnPdf, "报价单.pdf", "%PDF"},
        {m_quote->m_btnExcel, "报价单.xlsx", "PK"},
        {m_quote->m_btnExcel, "报价单.xls", "\xD0\xCF\x11\xE0"},
    };
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.name);
        // A file named for the output is written first with "old", so each export must ask before
        // replacing it; the one message allowed is that question.
        const std::string path = testsupport::WriteTextFile(m_dir.path(), output.name, "old");
        chosen = QString::fromStdString(path);
        m_window->m_messages.clear();
        QTest::mouseClick(&output.button, Qt::LeftButton);
        EXPECT_EQ(m_window->m_messages,
                  std::vector<QString>{QStringLiteral("“%1”已存在，是否替换？").arg(output.name)});
        std::ifstream in(path, std::ios::binary);
        // If the export left the file shorter than the magic, read fails and head keeps its zero
        // bytes, so the comparison fails instead of passing on the old text.
        std::string head(output.magic.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, output.magic);
    }
    SetSaveFileDialogHandler(nullptr);
    SetOpenFileDialogHandler(nullptr);
}

// The child half of the next test: edits its quote until it is killed (or 30 s have passed).
TEST(QuoteWindowChild, EditsUntilKilled)
{
    // Run directly, the child test is skipped; only the parent test sets the variable.
    const char* dir = std::getenv(kChildDirVariable);
    if (!dir)
        GTEST_SKIP() << "run by AutosaveSurvivesAKillAndARestartBringsItBack";
    QuoteWindow window(dir);
    ASSERT_TRUE(window.Ready());
    QuoteWindow::Select(window.m_frame->m_pSearchWnd, {0, 1, 2});
    QAbstractItemModel* model = window.m_quote->m_table.model();
    QElapsedTimer timer;
    timer.start();
    // Each round, Ctrl+Return adds the three selected rows again, raising every quantity by one,
    // and then sets the rate of line n % 3 to a value from 50 to 99; every change is autosaved.
    // The 30 s limit ends the child if the kill never comes.
    for (int n = 1; timer.elapsed() < 30000; ++n) {
        QTest::keyClick(&window.m_frame->m_pSearchWnd->m_list, Qt::Key_Return, Qt::ControlModifier);
        model->setData(model->index(n % 3, quote::COL_RATE), QString::number(50 + n % 50));
        // After the 20th round every line holds at least 20, which the parent checks after the
        // kill; std::endl flushes so the parent can read the line through the pipe.
        if (n == 20)
            std::cout << "ready" << std::endl;
    }
}

TEST(QuoteWindowRestart, AutosaveSurvivesAKillAndARestartBringsItBack)
{
    testsupport::TempDir dir;
    testsupport::MakeDatabase(dir.path(), kPrices, kHistory, kTexts);
    // Set before the child is started so that it inherits it, and removed right after so later
    // windows in this process do not see it.
    qputenv(kChildDirVariable, QByteArray::fromStdString(dir.path()));
    // The child is this same test binary, filtered to the child test.
    testsupport::ChildProcess child(
        {QCoreApplication::applicationFilePath().toStdString(), "--gtest_filter=QuoteWindowChild.EditsUntilKilled"});
    qunsetenv(kChildDirVariable);
    ASSERT_TRUE(child.Started()) << child.StartError();
    std::string line;
    // Reads until "ready" or an empty line; an empty line fails the assertion below.
    do
        line = child.ReadLine();
    while (!line.empty() && line != "ready");
    ASSERT_EQ(line, "ready");
    // Lets the child run into its stream of edits, so the kill lands while autosaves are being
    // written.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    child.Signal(SIGKILL);
    // A process ended by signal N reports 128 + N, 137 for SIGKILL, which shows that the child was
    // killed and did not finish by itself.
    ASSERT_EQ(child.ExitCode(), 128 + SIGKILL);

    // Whenever the kill came, the file holds a whole quote, as it stood after some edit.
    quote::Quote saved;
    std::string error;
    ASSERT_TRUE(quote::LoadQuoteFile(dir.path() + "/data/Quorvel/current-quote.json", saved, error)) << error;
    // Three lines and at least 20 of the first: a whole quote from after the "ready" point, not a
    // partly written file.
    ASSERT_EQ(saved.Size(), 3u);
    EXPECT_GE(saved.Lines()[0].nQuantity, 20);

    // A fresh app on the same folder starts from the autosave, silently.
    QuoteWindow restarted(dir.path());
    ASSERT_TRUE(restarted.Ready());
    EXPECT_EQ(restarted.m_quote->GetQuote(), saved);
    EXPECT_EQ(restarted.m_frame->m_pLeftTree->m_btnQuote.m_strText, "报价单 (3)");
    EXPECT_EQ(restarted.m_quote->m_table.model()->rowCount(), 3);
    EXPECT_TRUE(restarted.m_messages.empty());
}

// A later Quorvel's autosave is sound: it is left where it is, and not saved over, so that the
// user may upgrade and find it again.
TEST(QuoteWindowRestart, AnAutosaveOfALaterVersionStaysInPlaceAndIsNotSavedOver)
{
    testsupport::TempDir dir;
    testsupport::MakeDatabase(dir.path(), kPrices, kHistory, kTexts);
    std::filesystem::create_directories(dir.path() + "/data/Quorvel");
    // A well-formed autosave whose version (99) is higher than this build reads.
    const std::string newer = "{\"format\": \"quorvel-quote\", \"version\": 99, \"header\": {}, \"lines\": []}";
    const std::string autosave = testsupport::WriteTextFile(dir.path() + "/data/Quorvel", "current-quote.json", newer);

    QuoteWindow window(dir.path());
    ASSERT_TRUE(window.Ready());
    // One message at start, carrying the newer-version text.
    ASSERT_EQ(window.m_messages.size(), 1u);
    EXPECT_TRUE(window.m_messages[0].contains(QString::fromUtf8(quote::kNewerVersionText)))
        << window.m_messages[0].toStdString();
    QuoteWindow::Select(window.m_frame->m_pSearchWnd, {1});
    // Adding a line changes the quote in memory, yet the file must keep its exact text, and
    // nothing is moved aside as damaged.
    QTest::keyClick(&window.m_frame->m_pSearchWnd->m_list, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(window.m_quote->GetQuote().Size(), 1u);
    std::ifstream kept(autosave);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), newer);
    EXPECT_FALSE(std::filesystem::exists(autosave + ".damaged"));
}

TEST(QuoteWindowRestart, AnAutosaveThatCannotBeReadIsKeptAsideAndANewQuoteStarts)
{
    testsupport::TempDir dir;
    testsupport::MakeDatabase(dir.path(), kPrices, kHistory, kTexts);
    std::filesystem::create_directories(dir.path() + "/data/Quorvel");
    // The JSON is cut short, so it cannot be read.
    const std::string autosave =
        testsupport::WriteTextFile(dir.path() + "/data/Quorvel", "current-quote.json", "{\"format\": \"quorvel-quo");

    QuoteWindow window(dir.path());
    ASSERT_TRUE(window.Ready());
    // The window starts with an empty quote; the one message names the .damaged file, which holds
    // the old bytes unchanged.
    EXPECT_EQ(window.m_quote->GetQuote().Size(), 0u);
    ASSERT_EQ(window.m_messages.size(), 1u);
    EXPECT_TRUE(window.m_messages[0].contains(QString::fromStdString(autosave + ".damaged")));
    std::ifstream aside(autosave + ".damaged");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), "{\"format\": \"quorvel-quo");

    QuoteWindow::Select(window.m_frame->m_pSearchWnd, {1});
    // The first added line writes a fresh autosave in the old place, which loads back equal to the
    // quote.
    QTest::keyClick(&window.m_frame->m_pSearchWnd->m_list, Qt::Key_Return, Qt::ControlModifier);
    quote::Quote saved;
    std::string error;
    ASSERT_TRUE(quote::LoadQuoteFile(autosave, saved, error)) << error;
    EXPECT_EQ(saved, window.m_quote->GetQuote());
}

// A new quote counts tax at the setting's rate, prices including it; switching to 不含税 shows
// 价税合计 per line and puts tax on top; the first export gives the quote its number, which names
// the file offered and stays with the quote.
TEST_F(QuoteWindowTest, TaxSwitchesBetweenIncludedAndExcludedAndTheFirstExportGivesANumber)
{
    QuoteWindow::Select(m_frame->m_pSearchWnd, {0, 2});
    QTest::keyClick(&m_frame->m_pSearchWnd->m_list, Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnQuote, Qt::LeftButton);
    // A new quote starts as tax-included at 13 %, with the tax column shown and the gross column
    // hidden.
    EXPECT_EQ(m_quote->m_cmbTax.currentText(), "含税");
    EXPECT_EQ(m_quote->m_editTaxRate.text(), "13");
    EXPECT_FALSE(m_quote->m_table.isColumnHidden(quote::COL_TAX));
    EXPECT_TRUE(m_quote->m_table.isColumnHidden(quote::COL_GROSS));
    // 128.50 + 51.10 = 179.60 with tax: 113.72 + 45.22 before it.
    EXPECT_EQ(Cell(0, quote::COL_TAX), "14.78");
    // 14.78 + 5.88 = 20.66 tax; 179.60 − 20.66 = 158.94 before tax.
    EXPECT_EQ(m_quote->m_stcTotals.text(), "合计：数量 2，金额 179.60 元");
    EXPECT_EQ(m_quote->m_stcTax.text(), "不含税金额 158.94 元，税额 20.66 元，价税合计 179.60 元（税率 13%，含税）");

    // Excluded at 9 %: the tax is added on top of the prices.
    m_quote->m_cmbTax.setCurrentIndex(static_cast<int>(quote::TaxMode::Excluded));
    m_quote->m_editTaxRate.setText("9");
    // setText does not emit editingFinished, so it is emitted by hand, as leaving the field would.
    emit m_quote->m_editTaxRate.editingFinished();
    EXPECT_FALSE(m_quote->m_table.isColumnHidden(quote::COL_GROSS));
    EXPECT_EQ(Cell(0, quote::COL_TAX), "11.57");     // 11.565
    EXPECT_EQ(Cell(0, quote::COL_GROSS), "140.07");
    // Tax is summed per line after rounding: 11.565 gives 11.57 and 4.599 gives 4.60, so 16.17 in
    // all, where 9 % of 179.60 taken whole would give 16.16; 179.60 + 16.17 = 195.77.
    EXPECT_EQ(m_quote->m_stcTax.text(), "不含税金额 179.60 元，税额 16.17 元，价税合计 195.77 元（税率 9%，不含税）");
    EXPECT_EQ(m_quote->m_stcWords.text(), "大写金额：壹佰玖拾伍元柒角柒分");

    // With no tax, both the tax column and the tax line go away; switching back to Excluded
    // restores them for the exports below.
    m_quote->m_cmbTax.setCurrentIndex(static_cast<int>(quote::TaxMode::None));
    EXPECT_TRUE(m_quote->m_table.isColumnHidden(quote::COL_TAX));
    EXPECT_FALSE(m_quote->m_stcTax.isVisibleTo(m_quote));
    m_quote->m_cmbTax.setCurrentIndex(static_cast<int>(quote::TaxMode::Excluded));

    m_quote->m_editCustomer.setText("温州/阀门");
    // setText does not emit textEdited, so it is emitted as a user's typing would emit it.
    emit m_quote->m_editCustomer.textEdited("温州/阀门");
    // The expected number is BJ, today's date as yyyyMMdd, a dash, then a three-digit sequence
    // starting at 001.
    const std::string prefix = "BJ" + QDate::currentDate().toString("yyyyMMdd").toStdString() + "-";
    QStringList offered;
    const QString chosen = QString::fromStdString(m_dir.File("sent.pdf"));
    // Records each name the dialog is offered and always answers the same path.
    SetSaveFileDialogHandler([&](QWidget*, const SaveFileRequest& request) {
        offered << request.strInitialName;
        return std::optional<QString>(chosen);
    });
    QTest::mouseClick(&m_quote->m_btnPdf, Qt::LeftButton);
    const std::string number = m_quote->GetQuote().Header().strNumber;
    EXPECT_EQ(number, prefix + "001");
    QTest::mouseClick(&m_quote->m_btnPdf, Qt::LeftButton);  // the same quote keeps its number
    SetSaveFileDialogHandler(nullptr);
    // The slash in the customer's name becomes an underscore in the offered file name, and both
    // exports offer the same name because the number did not change.
    EXPECT_EQ(offered, QStringList({QString::fromStdString("报价单-" + number + "-温州_阀门.pdf"),
                                    QString::fromStdString("报价单-" + number + "-温州_阀门.pdf")}));
    EXPECT_EQ(m_quote->m_stcNumber.text(), QString::fromStdString("报价单号：" + number));
    // The PDF's text must show the number, the 价税合计 label and the total with tax.
    const testsupport::ToolRun text = testsupport::RunTool("/usr/bin/pdftotext", {"-layout", m_dir.File("sent.pdf"), "-"});
    for (const std::string& shown : {number, std::string("价税合计"), std::string("195.77")})
        EXPECT_NE(text.out.find(shown), std::string::npos) << shown << "\n" << text.out;
    // Kept under its number, with the tax as chosen.
    quote::Quote kept;
    std::string error;
    // A numbered quote is also kept under quotes/ as its number plus .json.
    ASSERT_TRUE(quote::LoadQuoteFile(m_dir.path() + "/data/Quorvel/quotes/" + number + ".json", kept, error)) << error;
    EXPECT_EQ(kept, m_quote->GetQuote());
    // The first number offered to keep the new customer, and it was kept (the answer was yes);
    // the second export asked before replacing the file.
    EXPECT_EQ(m_window->m_messages,
              (std::vector<QString>{"客户“温州/阀门”不在客户资料中，是否添加？", "“sent.pdf”已存在，是否替换？"}));
    // The customer book in the data folder now holds the new customer.
    quote::CustomerBook book;
    std::string notice;
    ASSERT_TRUE(book.Load(m_dir.path() + "/data/Quorvel", error, notice));
    ASSERT_NE(book.Find("温州/阀门"), nullptr);

    // Copied as a new quote: no number yet, today's date, the same lines.
    ASSERT_TRUE(m_quote->OpenSentQuote(m_dir.path() + "/data/Quorvel/quotes/" + number + ".json", true));
    EXPECT_EQ(m_quote->GetQuote().Header().strNumber, "");
    EXPECT_EQ(m_quote->GetQuote().Lines(), kept.Lines());
    EXPECT_EQ(m_quote->GetQuote().Header().taxMode, quote::TaxMode::Excluded);
}

// A data folder that cannot be made concerns only someone who quotes: nothing at start, and one
// message when the first line is added.
TEST(QuoteWindowRestart, AnAutosaveFolderThatCannotBeMadeIsToldAtTheFirstLineOnly)
{
    testsupport::TempDir dir;
    testsupport::MakeDatabase(dir.path(), kPrices, kHistory, kTexts);
    // A file stands where the data folder must go, so the folder cannot be made.
    testsupport::WriteTextFile(dir.path(), "data", "a file where the folder should be");

    QuoteWindow window(dir.path());
    ASSERT_TRUE(window.Ready());
    // Nothing is said at start.
    EXPECT_TRUE(window.m_messages.empty()) << window.m_messages.front().toStdString();

    for (int row : {1, 2}) {
        QuoteWindow::Select(window.m_frame->m_pSearchWnd, {row});
        QTest::keyClick(&window.m_frame->m_pSearchWnd->m_list, Qt::Key_Return, Qt::ControlModifier);
    }
    // Both lines are added, but only the first one produces the message; the second is silent.
    EXPECT_EQ(window.m_quote->GetQuote().Size(), 2u);
    ASSERT_EQ(window.m_messages.size(), 1u);
    EXPECT_TRUE(window.m_messages[0].startsWith("无法创建文件夹")) << window.m_messages[0].toStdString();
    EXPECT_TRUE(window.m_messages[0].endsWith("报价单将不会自动保存。")) << window.m_messages[0].toStdString();
}

// The terms as the user types them: kept in the autosave and the numbered quote at each change,
// on the PDF under the totals, and back in their fields after a restart.
TEST(QuoteWindowRestart, TermsAreTypedKeptPrintedAndBackAfterARestart)
{
    testsupport::TempDir dir;
    testsupport::MakeDatabase(dir.path(), kPrices, kHistory, kTexts);
    std::string number;
    {
        QuoteWindow window(dir.path());
        ASSERT_TRUE(window.Ready());
        CQuoteWnd& view = *window.m_quote;
        QuoteWindow::Select(window.m_frame->m_pSearchWnd, {0});
        QTest::keyClick(&window.m_frame->m_pSearchWnd->m_list, Qt::Key_Return, Qt::ControlModifier);
        QTest::mouseClick(&window.m_frame->m_pLeftTree->m_btnQuote, Qt::LeftButton);
        // Each field is typed as a user would, and every change reaches the autosave at once.
        Type(&view.m_editDelivery, "收款后 10 天");
        Type(&view.m_editPayment, "款到发货");
        Type(&view.m_editFreight, "包邮");
        Type(&view.m_editNote, "安装另计");
        // Return in the note starts a new line, so the two typed parts are kept as "安装另计\n质保一年".
        QTest::keyClick(&view.m_editNote, Qt::Key_Return);
        Type(&view.m_editNote, "质保一年");
        view.m_dateQuote.setDate(QDate(2026, 12, 14));
        view.m_spinValidDays.setValue(15);
        // The valid-until date is the quote date plus the 15 valid days.
        EXPECT_EQ(view.m_stcValidUntil.text(), "至 2026-12-29");

        quote::Quote saved;
        std::string error;
        ASSERT_TRUE(quote::LoadQuoteFile(window.AutosavePath(), saved, error)) << error;
        EXPECT_EQ(saved, view.GetQuote());
        const quote::QuoteHeader& h = saved.Header();
        EXPECT_EQ(h.strDelivery, "收款后 10 天");
        EXPECT_EQ(h.strPayment, "款到发货");
        EXPECT_EQ(h.strFreight, "包邮");
        EXPECT_EQ(h.strNote, "安装另计\n质保一年");
        EXPECT_EQ(h.nValidDays, 15);

        SetSaveFileDialogHandler([&](QWidget*, const SaveFileRequest&) {
            return std::optional<QString>(QString::fromStdString(dir.File("q.pdf")));
        });
        QTest::mouseClick(&view.m_btnPdf, Qt::LeftButton);
        SetSaveFileDialogHandler(nullptr);
        // The PDF export gave the quote its number.
        number = view.GetQuote().Header().strNumber;
        ASSERT_FALSE(number.empty());
        // Typed at the end of "包邮", so the field becomes "包邮到付", and the numbered quote on disk
        // follows this edit as well.
        Type(&view.m_editFreight, "到付");  // after the number: the kept quote follows
        const testsupport::ToolRun text =
            testsupport::RunTool("/usr/bin/pdftotext", {"-layout", dir.File("q.pdf"), "-"});
        // Each term is searched from where the previous one was found, starting at the amount in
        // words, so they must appear under the totals and in this order. A missing term leaves the
        // position unchanged, so the terms after it are still checked.
        std::size_t at = text.out.find("大写金额");
        for (const char* term : {"交货期：收款后 10 天", "付款方式：款到发货", "运费：包邮",
                                 "有效期至：2026-12-29（15 天）", "备注：安装另计", "质保一年"}) {
            const std::size_t next = text.out.find(term, at);
            EXPECT_NE(next, std::string::npos) << term << " under the totals, in order\n" << text.out;
            at = next == std::string::npos ? at : next;
        }
    }
    // The first window has closed at the end of its block; the file read here is what it left.
    quote::Quote kept;
    std::string error;
    ASSERT_TRUE(quote::LoadQuoteFile(dir.path() + "/data/Quorvel/quotes/" + number + ".json", kept, error)) << error;
    EXPECT_EQ(kept.Header().strFreight, "包邮到付");

    // A fresh app restores the autosaved quote and every term field.
    QuoteWindow restarted(dir.path());
    ASSERT_TRUE(restarted.Ready());
    CQuoteWnd& view = *restarted.m_quote;
    EXPECT_EQ(view.GetQuote(), kept);
    EXPECT_EQ(view.m_editDelivery.text(), "收款后 10 天");
    EXPECT_EQ(view.m_editPayment.text(), "款到发货");
    EXPECT_EQ(view.m_editFreight.text(), "包邮到付");
    EXPECT_EQ(view.m_editNote.toPlainText(), "安装另计\n质保一年");
    EXPECT_EQ(view.m_spinValidDays.value(), 15);
    EXPECT_EQ(view.m_stcValidUntil.text(), "至 2026-12-29");
}

// 客户资料 from the quote view: the dialog shows the book (with what the command line added),
// adds, changes and removes customers, keeps each change at once, and "选用" fills the quote.
TEST_F(QuoteWindowTest, TheCustomerDialogEditsTheBookAndAChosenCustomerFillsTheQuote)
{
    const std::string folder = m_dir.path() + "/data/Quorvel";
    quote::CustomerBook book;
    std::string error, notice;
    // A customer is added to the book before the dialog opens, as the command line would add one.
    ASSERT_TRUE(book.AddKept(folder, {"杭州机电", "", "0571-1", "", quote::kFullRate}, error, notice)) << error;
    QuoteWindow::Select(m_frame->m_pSearchWnd, {0});
    QTest::keyClick(&m_frame->m_pSearchWnd->m_list, Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnQuote, Qt::LeftButton);

    bool ran = false;
    // The dialog runs modally inside the click below; this callback runs inside its loop and
    // drives it. An ASSERT here leaves only the callback, so ran tells the test whether it ran at
    // all.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CCustomerDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        ran = true;
        ASSERT_EQ(dlg->m_table.rowCount(), 1);
        EXPECT_EQ(dlg->m_editName.text(), "杭州机电");  // the first is chosen
        QTest::mouseClick(&dlg->m_btnNew, Qt::LeftButton);
        Type(&dlg->m_editName, "温州贸易");
        Type(&dlg->m_editContact, "王经理");
        Type(&dlg->m_editPhone, "0577-1234");
        Type(&dlg->m_editAddress, "温州市");
        dlg->m_editRate.setText("85");
        QTest::mouseClick(&dlg->m_btnSave, Qt::LeftButton);
        EXPECT_EQ(dlg->m_table.rowCount(), 2);
        // Renamed to a name taken: refused, nothing changed.
        dlg->m_table.selectRow(0);
        dlg->m_editName.setText("温州贸易");
        QTest::mouseClick(&dlg->m_btnSave, Qt::LeftButton);
        // Removed, after the question.
        dlg->m_table.selectRow(0);
        QTest::mouseClick(&dlg->m_btnRemove, Qt::LeftButton);
        ASSERT_EQ(dlg->m_table.rowCount(), 1);
        dlg->m_table.selectRow(0);
        // 选用 fills the quote's header and rate from the chosen customer.
        QTest::mouseClick(&dlg->m_btnUse, Qt::LeftButton);
    });
    QTest::mouseClick(&m_quote->m_btnCustomers, Qt::LeftButton);
    ASSERT_TRUE(ran);
    EXPECT_EQ(m_window->m_messages,
              (std::vector<QString>{"客户“温州贸易”已在客户资料中", "从客户资料中删除“杭州机电”？"}));

    ASSERT_TRUE(book.Load(folder, error, notice)) << error;
    ASSERT_EQ(book.Customers().size(), 1u);
    // The rate of 85 % is stored as 8500.
    EXPECT_EQ(book.Customers()[0], (quote::Customer{"温州贸易", "王经理", "0577-1234", "温州市", 8500}));
    const quote::QuoteHeader& h = m_quote->GetQuote().Header();
    EXPECT_EQ(h.strCustomer, "温州贸易");
    EXPECT_EQ(h.strContact, "王经理");
    EXPECT_EQ(h.strPhone, "0577-1234");
    EXPECT_EQ(m_quote->m_editCustomer.text(), "温州贸易");
    EXPECT_EQ(m_quote->m_editRate.text(), "85");
    // 109.225 is shown rounded to 109.23.
    EXPECT_EQ(Cell(0, quote::COL_UNIT_PRICE), "109.23");  // 128.50 × 85 %
    // The 客户 field completes from the book as it is now.
    const QAbstractItemModel* names = m_quote->m_editCustomer.completer()->model();
    ASSERT_EQ(names->rowCount(), 1);
    EXPECT_EQ(names->index(0, 0).data().toString(), "温州贸易");
}

// Reopened from 历史报价单, a quote goes out with 我方信息 as it was sent, though it changed since;
// a copy as a new quote takes today's; saved in 我方信息 while a numbered quote is open, it is the
// one that quote goes out with from then on.
TEST_F(QuoteWindowTest, AQuoteReopenedFromTheHistoryGoesOutWithTheIssuerItWasSentWith)
{
    const std::string folder = m_dir.path() + "/data/Quorvel";
    quote::QuoteIssuer issuer;
    issuer.strName = "温州奥斯特阀门有限公司";
    std::string error, notice;
    // Saved to the data folder before the quote is made, so the new quote shows it.
    ASSERT_TRUE(quote::SaveIssuer(folder, issuer, error)) << error;
    QuoteWindow::Select(m_frame->m_pSearchWnd, {0});
    QTest::keyClick(&m_frame->m_pSearchWnd->m_list, Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnQuote, Qt::LeftButton);
    EXPECT_EQ(m_quote->m_stcIssuer.text(), "我方：温州奥斯特阀门有限公司");
    const QString pdf = QString::fromStdString(m_dir.File("q.pdf"));
    SetSaveFileDialogHandler([&](QWidget*, const SaveFileRequest&) { return std::optional<QString>(pdf); });
    // The export numbers the quote and keeps the current issuer with it, which the "随报价单保存" suffix
    // shows.
    QTest::mouseClick(&m_quote->m_btnPdf, Qt::LeftButton);
    const std::string number = m_quote->GetQuote().Header().strNumber;
    EXPECT_EQ(m_quote->m_stcIssuer.text(), "我方：温州奥斯特阀门有限公司（随报价单保存）");

    issuer.strName = "奥斯特阀门集团";  // as quorvel-cli issuer set would
    // Changes the issuer on disk only; a new quote picks up the new name.
    ASSERT_TRUE(quote::SaveIssuer(folder, issuer, error)) << error;
    QTest::mouseClick(&m_quote->m_btnNew, Qt::LeftButton);
    EXPECT_EQ(m_quote->m_stcIssuer.text(), "我方：奥斯特阀门集团");

    // Drives the history dialog from inside its modal loop; there is one row, the single numbered
    // quote, which is opened as it was or copied.
    const auto chooseFromHistory = [](bool copy) {
        QTimer::singleShot(0, [copy] {
            auto* dlg = qobject_cast<CHistoryDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            ASSERT_EQ(dlg->m_table.rowCount(), 1);
            dlg->m_table.selectRow(0);
            QTest::mouseClick(copy ? &dlg->m_btnCopy : &dlg->m_btnOpen, Qt::LeftButton);
        });
    };
    chooseFromHistory(false);
    QTest::mouseClick(&m_quote->m_btnHistory, Qt::LeftButton);
    // Reopened, the quote has its number back and goes out with the issuer it was sent with, not
    // the newer one on disk.
    EXPECT_EQ(m_quote->GetQuote().Header().strNumber, number);
    EXPECT_EQ(m_quote->m_stcIssuer.text(), "我方：温州奥斯特阀门有限公司（随报价单保存）");
    QTest::mouseClick(&m_quote->m_btnPdf, Qt::LeftButton);
    // Runs the tool again for each use, including the failure message.
    const auto pdfText = [&] {
        return testsupport::RunTool("/usr/bin/pdftotext", {"-layout", pdf.toStdString(), "-"}).out;
    };
    EXPECT_NE(pdfText().find("温州奥斯特阀门有限公司"), std::string::npos) << pdfText();

    // 我方信息 saved while it is open: this quote goes out with it from now on.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CIssuerDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // The dialog's first field is the name; accepting it while the numbered quote is open
        // stores the name with that quote and in its kept file.
        dlg->m_edits[0].setText("奥斯特阀门（温州）有限公司");
        dlg->accept();
    });
    QTest::mouseClick(&m_quote->m_btnIssuer, Qt::LeftButton);
    EXPECT_EQ(m_quote->m_stcIssuer.text(), "我方：奥斯特阀门（温州）有限公司（随报价单保存）");
    quote::Quote kept;
    ASSERT_TRUE(quote::LoadQuoteFile(folder + "/quotes/" + number + ".json", kept, error)) << error;
    ASSERT_TRUE(kept.Header().issuer.has_value());
    EXPECT_EQ(kept.Header().issuer->strName, "奥斯特阀门（温州）有限公司");

    chooseFromHistory(true);
    QTest::mouseClick(&m_quote->m_btnHistory, Qt::LeftButton);
    // A copy has no number yet and shows the current issuer, without the saved-with-quote suffix.
    EXPECT_EQ(m_quote->GetQuote().Header().strNumber, "");
    EXPECT_EQ(m_quote->m_stcIssuer.text(), "我方：奥斯特阀门（温州）有限公司");
    SetSaveFileDialogHandler(nullptr);
}
