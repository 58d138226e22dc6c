// The skinned header and panel inside the real main window: what each button and link does,
// the panel's highlight (also while the catalogue loads), the loading message, the window
// buttons and the places of the header's controls.
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <vector>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/PrivateMessages.h"
#include "platform/SaveFileDialog.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "views/CCheckWnd.h"
#include "views/CSearchWnd.h"
#include "views/CTextWnd.h"
#include "tests/support/Fixture.h"

namespace {

// The text the message-box handler records when a command is refused because the catalogue is not
// loaded yet; tests compare whole box texts against it.
const QString kLoading = QStringLiteral("数据还在加载中，请稍等！");

// Catalogue strings are held as GBK, so UTF-8 literals go through codepage::Utf8ToGbk before they
// enter a record or a catalogue field.
std::string G(const char* utf8) { return codepage::Utf8ToGbk(utf8); }

// Only the sequence number, model and price vary; the other fields are fixed, so two calls with
// the same three arguments build the same record, which the comparisons of search-view rows rely
// on.
PriceRecord Rec(std::int32_t seq, std::string model, float price)
{
    return {seq, G("交流接触器"), std::move(model), G("台"), 4, price};
}

// Counts the private messages that reach the frame, posted or sent.
class MessageLog : public QObject {
public:
    std::vector<int> m_messages;
    // Counts by message type; every filtered event is appended, so a message that arrives twice
    // counts twice.
    int Count(int message) const { return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), message)); }

protected:
    // Returning false lets every event go on to the frame, so logging never changes how the frame
    // reacts.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (IsPrivateMessage(e))
            m_messages.push_back(static_cast<int>(e->type()));
        return false;
    }
};

// The three views that share the frame's client area; Visible expects exactly one of them shown.
enum class View { Search, Check, Text };

class SkinFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program loads price.mdb from its current directory: here an empty folder, so the
        // loader only reports that there is none, and the tests fill the catalogue themselves.
        m_oldDir = QDir::currentPath();
        // The directory must change before InitInstance, so that the loader looks in the empty
        // temporary folder.
        QDir::setCurrent(QString::fromStdString(m_dir.path()));
        // Boxes are recorded instead of shown and always answered Ok, so no test blocks on a modal
        // box.
        SetMessageBoxHandler([this](const QString& text, MessageButtons) {
            m_boxes.push_back(text);
            return MessageAnswer::Ok;
        });
        // The export's save dialog is cancelled: no modal dialog waits on screen.
        SetSaveFileDialogHandler([this](QWidget*, const SaveFileRequest&) -> std::optional<QString> {
            ++m_nSaveDialogs;
            return std::nullopt;
        });
        // Both handlers are installed before startup because startup itself raises the database
        // box that is awaited below.
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = m_app.m_pMainWnd;
        ASSERT_NE(m_frame, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame));
        // The box arrives after InitInstance returns, so the fixture polls for it for up to 20000
        // ms.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_boxes.empty(); }, 20000));
        // Exactly one box is expected; only its first line is checked, because the rest of the
        // text is not fixed.
        ASSERT_EQ(m_boxes.size(), 1u);
        ASSERT_TRUE(m_boxes.front().startsWith(QStringLiteral("初始化数据库接口失败!\n"))) << m_boxes.front().toStdString();
        // Cleared so that each test sees only the boxes its own actions raise.
        m_boxes.clear();
        // Until a test fills the catalogue, the window stands as while a load runs.
        m_app.m_strOpenFailure.clear();
        // Installed after startup, so the log holds only messages caused by the test's actions.
        m_frame->installEventFilter(&m_log);
        m_nav = m_frame->m_pNavWnd;
        m_panel = m_frame->m_pLeftTree;
    }

    void TearDown() override
    {
        SetSaveFileDialogHandler(nullptr);
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
    }

    // Stands in for a finished load: clears the failure text, builds a catalogue whose count
    // matches its records, publishes it as a snapshot, and only then sets the loaded flag.
    void Load(std::vector<PriceRecord> prices, PreviousPrices history = {})
    {
        m_app.m_strOpenFailure.clear();  // as any load that opened its file leaves it
        PriceCatalogue catalogue;
        // The count is taken before the move, because the moved-from vector's size can no longer
        // be relied on.
        catalogue.m_nPriceCount = static_cast<std::int32_t>(prices.size());
        catalogue.m_vecPrices = std::move(prices);
        catalogue.m_mapHistory = std::move(history);
        m_app.SetCatalogue(CatalogueSnapshot::FromCatalogue(std::move(catalogue)));
        m_app.m_bDataLoaded = true;
    }

    // Reads the rows back in display order; each row is dereferenced, so every row must have a
    // record.
    std::vector<PriceRecord> SearchViewRecords() const
    {
        std::vector<PriceRecord> records;
        const CSearchWnd* view = m_frame->m_pSearchWnd;
        for (std::size_t row = 0; row < view->Rows().size(); ++row)
            records.push_back(*view->RowRecord(static_cast<int>(row)));
        return records;
    }

    // If more than one view is shown, the failure is recorded but a value is still returned, with
    // Check taking precedence over Text and Text over Search.
    View Visible() const
    {
        const int shown = int(m_frame->m_pSearchWnd->isVisible()) + int(m_frame->m_pCheckWnd->isVisible()) +
                          int(m_frame->m_pTextWnd->isVisible());
        EXPECT_EQ(shown, 1);
        if (m_frame->m_pCheckWnd->isVisible())
            return View::Check;
        return m_frame->m_pTextWnd->isVisible() ? View::Text : View::Search;
    }

    // processEvents delivers the messages the click posts, so their effects can be seen before the
    // test checks them.
    void Click(QWidget& control)
    {
        QTest::mouseClick(&control, Qt::LeftButton);
        QApplication::processEvents();
    }

    // The order is show all, export, price changes, matching the flag vectors in the tests'
    // tables.
    std::vector<bool> Lit() const
    {
        return {m_panel->m_btnShowAll.m_bAlternate, m_panel->m_btnExport.m_bAlternate,
                m_panel->m_btnPriceChanges.m_bAlternate};
    }

    testsupport::TempDir m_dir;
    QString m_oldDir;
    CQuorvelApp m_app;  // after the folder: it waits for its loader before the folder goes
    CMainFrame* m_frame = nullptr;
    CNavWnd* m_nav = nullptr;
    CLeftTree* m_panel = nullptr;
    MessageLog m_log;
    std::vector<QString> m_boxes;
    int m_nSaveDialogs = 0;
};

}  // namespace

// The window is widened first and then narrowed, so the positions checked come from a relayout
// after a resize rather than from the first layout.
TEST_F(SkinFrameTest, HeaderControlsStandAtTheirPlacesAt820)
{
    m_frame->showNormal();
    m_frame->resize(1500, 900);
    QApplication::processEvents();
    m_frame->resize(820, 600);
    QApplication::processEvents();
    ASSERT_EQ(m_frame->size(), QSize(820, 600));

    // Turns the geometry into exclusive right and bottom edges: the search box at x 365 with a
    // width of 210 gives a right edge of 575.
    auto edges = [](const QWidget& w) {
        const QRect g = w.geometry();
        return QRect(QPoint(g.left(), g.top()), QPoint(g.right() + 1, g.bottom() + 1));
    };
    // Left, top, right and bottom, the right and bottom edges exclusive.
    auto ltrb = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    struct Case {
        const char* name;
        const QWidget& control;
        QRect expected;
    };
    const Case cases[] = {
        {"search box", m_nav->m_editSearch, ltrb(365, 97, 575, 120)},
        {"search button", m_nav->m_btnSearch, ltrb(587, 98, 640, 120)},
        {"exit button", m_nav->m_btnExit, ltrb(700, 94, 784, 120)},
        {"minimise", m_nav->m_btnMinimize, ltrb(733, 5, 755, 28)},
        {"maximise/restore", m_nav->m_btnMaxRestore, ltrb(763, 5, 786, 28)},
        {"close", m_nav->m_btnClose, ltrb(792, 5, 815, 28)},
        {"contact line", m_nav->m_stcContact, ltrb(500, 44, 810, 62)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(edges(c.control), c.expected);
    }
    // The divider strip is painted from x = 665.
    const QImage shot = m_frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The strip is 6 by 84 pixels, taken at x 665 (820 minus 155) and y 66, and must match the
    // divider image pixel for pixel.
    EXPECT_EQ(shot.copy(665, 66, 6, 84), m_nav->m_imgDivider.Image());
}

TEST_F(SkinFrameTest, PanelStartsDarkAndLightsTheLastListCommand)
{
    // No button is lit before any command, and the search view is showing.
    EXPECT_EQ(Lit(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(Visible(), View::Search);
    Load({Rec(1, "CJX2-0910", 10.0f)});
    // "0910" matches the only record's model, so the search view has a row when export runs and
    // when the search button is pressed.
    m_nav->m_editSearch.setText(QStringLiteral("0910"));

    struct Step {
        const char* name;
        QWidget* button;
        std::vector<bool> lit;  // show all, export, price changes, as the flags stand
        View view;
    };
    // Show all and price changes light only themselves, while price changes leaves a lit export as
    // it is; export lights itself and darkens the other two but keeps the current view; the search
    // button changes no flag.
    const Step steps[] = {
        {"price changes", &m_panel->m_btnPriceChanges, {false, false, true}, View::Check},
        {"show all", &m_panel->m_btnShowAll, {true, false, false}, View::Search},
        {"export", &m_panel->m_btnExport, {false, true, false}, View::Search},
        {"price changes again", &m_panel->m_btnPriceChanges, {false, true, true}, View::Check},
        {"export from the price changes", &m_panel->m_btnExport, {false, true, false}, View::Check},
        {"search button", &m_nav->m_btnSearch, {false, true, false}, View::Search},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Click(*s.button);
        EXPECT_EQ(Lit(), s.lit);
        EXPECT_EQ(Visible(), s.view);
    }
    EXPECT_TRUE(m_boxes.empty());
    // Each of the two export clicks posts UM_EXPORT once.
    EXPECT_EQ(m_log.Count(UM_EXPORT), 2);
    EXPECT_EQ(m_nSaveDialogs, 2);  // the search view had a row both times

    // What the user sees: a lit button has the light face and a black caption; the export
    // button looks the same whatever its flag.
    Click(m_panel->m_btnPriceChanges);
    const QImage lit = m_panel->m_btnPriceChanges.grab().toImage().convertToFormat(QImage::Format_RGB32);
    Click(m_panel->m_btnShowAll);
    const QImage dark = m_panel->m_btnPriceChanges.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // One pixel of the face, at (170, 3), is enough to tell the highlight image from the normal
    // one.
    EXPECT_EQ(lit.pixel(170, 3), m_panel->m_imgButtonHighlight.Image().pixel(170, 3));
    EXPECT_EQ(dark.pixel(170, 3), m_panel->m_imgButtonNormal.Image().pixel(170, 3));
    const QImage exportLit = m_panel->m_btnExport.grab().toImage();
    // The flag is flipped by hand; the button is expected to paint the same image afterwards.
    m_panel->m_btnExport.m_bAlternate = false;
    EXPECT_EQ(m_panel->m_btnExport.grab().toImage(), exportLit);
}

TEST_F(SkinFrameTest, WhileLoadingTheGuardRefusesButTheHighlightMoves)
{
    // Nothing has called Load yet, so every guarded command is refused.
    ASSERT_FALSE(m_app.m_bDataLoaded);
    // The text view is shown first, so that a refused command can be seen leaving it in place.
    m_frame->ShowTextView();

    struct Step {
        const char* name;
        QWidget* button;
        std::vector<bool> lit;
        bool bRefused;  // the loading message, nothing else
    };
    const Step steps[] = {
        {"show all", &m_panel->m_btnShowAll, {true, false, false}, true},
        {"price changes", &m_panel->m_btnPriceChanges, {false, false, true}, true},
        {"export acts while loading", &m_panel->m_btnExport, {false, true, false}, false},
        {"search", &m_nav->m_btnSearch, {false, true, false}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Cleared on each step, so every expectation sees only the box raised by its own click.
        m_boxes.clear();
        Click(*s.button);
        EXPECT_EQ(Lit(), s.lit);
        // A refused command raises exactly the loading box; export raises none.
        EXPECT_EQ(m_boxes, s.bRefused ? std::vector<QString>{kLoading} : std::vector<QString>{});
        EXPECT_EQ(Visible(), View::Text);
    }
    // Only export posts its message; refused commands post nothing.
    EXPECT_EQ(m_log.Count(UM_EXPORT), 1);
    EXPECT_EQ(m_log.Count(UM_SEARCH), 0);
    EXPECT_EQ(m_log.Count(UM_PRICE_CHANGES), 0);
    EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 0);
}

TEST_F(SkinFrameTest, ShowAllCopiesThePricesOnlyWhenThereAreAny)
{
    // An empty catalogue: show all then switches to the search view but leaves its rows as they
    // were.
    Load({});
    // A record that is not in the catalogue, so rows left untouched can be told apart from copied
    // ones.
    m_frame->m_pSearchWnd->SetRows(std::make_shared<const PriceTable>(std::vector<PriceRecord>{Rec(9, "OLD", 1.0f)}),
                                   {0});
    m_frame->m_pSearchWnd->m_list.SetItemCount(1);
    m_frame->ShowCheckView();
    Click(m_panel->m_btnShowAll);
    EXPECT_EQ(Visible(), View::Search);
    EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 1);  // untouched
    EXPECT_EQ(SearchViewRecords(), std::vector<PriceRecord>{Rec(9, "OLD", 1.0f)});

    Load({Rec(1, "A", 1.0f), Rec(2, "B", 2.0f)});
    Click(m_panel->m_btnShowAll);
    // With two records loaded, show all copies both, in catalogue order.
    EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 2);
    EXPECT_EQ(SearchViewRecords(), m_app.Catalogue()->Prices().Records());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SkinFrameTest, PriceChangesAreAskedForOnlyWhileTheListIsEmpty)
{
    // The history holds record 1 at 1.0 against a current price of 1.5, which gives the check list
    // one row.
    Load({Rec(1, "A", 1.5f)}, {Rec(1, "A", 1.0f)});
    Click(m_panel->m_btnPriceChanges);
    EXPECT_EQ(m_log.Count(UM_PRICE_CHANGES), 1);
    EXPECT_EQ(m_frame->m_pCheckWnd->m_list.GetItemCount(), 1);
    Click(m_panel->m_btnShowAll);
    // The check list is no longer empty, so this click posts nothing new but still brings the
    // check view forward.
    Click(m_panel->m_btnPriceChanges);
    EXPECT_EQ(m_log.Count(UM_PRICE_CHANGES), 1);
    EXPECT_EQ(Visible(), View::Check);
}

TEST_F(SkinFrameTest, EnterInTheHeaderSearchesOnceAfterTheLoad)
{
    QLineEdit& box = m_nav->m_editSearch;
    box.setFocus();
    // Typed before any load; the text stays in the box for the later search.
    QTest::keyClicks(&box, QStringLiteral("0910"));
    m_frame->ShowTextView();

    // Return while nothing is loaded raises the loading box and neither posts a search nor
    // switches view.
    QTest::keyClick(&box, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(m_boxes, std::vector<QString>{kLoading});
    EXPECT_EQ(Visible(), View::Text);
    EXPECT_EQ(m_log.Count(UM_SEARCH), 0);

    // Only "CJX2-0910" contains "0910", so the search yields one row, with sequence number 1.
    Load({Rec(1, "CJX2-0910", 10.0f), Rec(2, "CJX2-1210", 12.0f)});
    m_boxes.clear();
    QTest::keyClick(&box, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Visible(), View::Search);
    EXPECT_EQ(m_log.Count(UM_SEARCH), 1);  // the header's post only; the frame's Enter stays out
    ASSERT_EQ(SearchViewRecords().size(), 1u);
    EXPECT_EQ(SearchViewRecords()[0].nSeq, 1);

    // With the focus on a header button (as after clicking it) Enter searches too.
    m_frame->ShowTextView();
    m_nav->m_btnExit.setFocus();
    // Key_Enter on the exit button searches instead of exiting; the window stays visible.
    QTest::keyClick(&m_nav->m_btnExit, Qt::Key_Enter);
    QApplication::processEvents();
    EXPECT_EQ(m_log.Count(UM_SEARCH), 2);
    EXPECT_EQ(Visible(), View::Search);
    EXPECT_TRUE(m_frame->isVisible());
}

TEST_F(SkinFrameTest, LinksShowTheirTextsOnThePress)
{
    PriceCatalogue catalogue;
    catalogue.m_strAbout[0] = G("关于我们");
    catalogue.m_strContact[0] = G("联系电话");
    catalogue.m_strManual[0] = G("使用说明");
    m_app.SetCatalogue(CatalogueSnapshot::FromCatalogue(std::move(catalogue)));
    struct Case {
        const char* name;
        CMyStatic& link;
        const char* text;
    };
    const Case cases[] = {
        {"about", m_nav->m_stcAbout, "关于我们"},
        {"contact", m_nav->m_stcContactUs, "联系电话"},
        {"manual", m_nav->m_stcManual, "使用说明"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the search view, so the switch to the text view can only come from
        // the press.
        m_frame->ShowSearchView();
        QTest::mousePress(&c.link, Qt::LeftButton);  // the press is enough
        EXPECT_EQ(Visible(), View::Text);
        EXPECT_EQ(m_frame->m_pTextWnd->m_stcText.text(), QString::fromUtf8(c.text));
        // Released only after the checks, so the press alone is what is tested.
        QTest::mouseRelease(&c.link, Qt::LeftButton);
    }
    // The update-date and contact labels take no mouse at all.
    for (CMyStatic* label : {&m_nav->m_stcUpdateDate, &m_nav->m_stcContact}) {
        EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_FALSE(label->IsNotify());
    }
    EXPECT_TRUE(m_nav->m_stcDataVersion.IsNotify());
    // The data-version label stays a notifying link, with LINK_VERSION_CHECK as its action.
    EXPECT_EQ(m_nav->m_stcDataVersion.m_nAction, LINK_VERSION_CHECK);
}

TEST_F(SkinFrameTest, LabelTextsFromTheDatabaseKeepTheLabelsStyle)
{
    m_app.SetPriceDate("2026-12-01");
    m_app.SetContactPhone("400-820-1234");
    EXPECT_EQ(m_nav->m_stcUpdateDate.text(), QStringLiteral("价格更新日期：2026-12-01"));
    EXPECT_EQ(m_nav->m_stcContact.text(), QStringLiteral("价格如有疑问，请来电咨询：400-820-1234"));
    QApplication::processEvents();
    const QImage date = m_nav->m_stcUpdateDate.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage contact = m_nav->m_stcContact.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // More than 30 pure-white pixels in the date label and more than 30 pixels darker than gray 40
    // in the contact line show that each new text is drawn in its label's own colour.
    int white = 0, black = 0;
    for (int y = 0; y < date.height(); ++y)
        for (int x = 0; x < date.width(); ++x)
            white += date.pixel(x, y) == qRgb(255, 255, 255);
    for (int y = 0; y < contact.height(); ++y)
        for (int x = 0; x < contact.width(); ++x)
            black += qGray(contact.pixel(x, y)) < 40;
    EXPECT_GT(white, 30);
    EXPECT_GT(black, 30);
}

TEST_F(SkinFrameTest, WindowButtonsMinimiseMaximiseRestoreAndClose)
{
    // Shown maximised at start: the button shows the restore glyph.
    ASSERT_TRUE(m_frame->isMaximized());
    CMyButton& maxRestore = m_nav->m_btnMaxRestore;
    EXPECT_FALSE(maxRestore.m_bAlternate);
    // Maximised, the flag is false and the button paints exactly the restore image.
    EXPECT_EQ(maxRestore.grab().toImage().convertToFormat(QImage::Format_RGB32), m_nav->m_imgRestore.Image());

    Click(maxRestore);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_frame->isMaximized(); }));
    EXPECT_TRUE(maxRestore.m_bAlternate);
    EXPECT_EQ(maxRestore.grab().toImage().convertToFormat(QImage::Format_RGB32), m_nav->m_imgMaximize.Image());

    Click(maxRestore);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->isMaximized(); }));
    EXPECT_FALSE(maxRestore.m_bAlternate);

    // A double-click on the top band restores; the glyph stays as it was.
    QTest::mouseDClick(m_frame->windowHandle(), Qt::LeftButton, {}, QPoint(450, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_frame->isMaximized(); }));
    EXPECT_FALSE(maxRestore.m_bAlternate);

    Click(m_nav->m_btnMinimize);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_frame->isMinimized(); }));
    // Brings the window back from minimised, so the close button can be clicked.
    m_frame->showNormal();

    // Close and exit both close the window (and with it the program).
    QPointer<CMainFrame> frame = m_frame;
    Click(m_nav->m_btnClose);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }));
    // Once its window is gone, the application clears its main-window pointer.
    EXPECT_EQ(m_app.m_pMainWnd, nullptr);
}

TEST_F(SkinFrameTest, ExitButtonClosesTheWindow)
{
    QPointer<CMainFrame> frame = m_frame;
    Click(m_nav->m_btnExit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }));
}

TEST_F(SkinFrameTest, TheTopBandDragsTheRestoredWindow)
{
    // Dragging is checked on a restored window, so the frame is first brought out of its maximised
    // start.
    m_frame->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_frame->isMaximized(); }));
    m_frame->setGeometry(40, 40, 900, 650);
    QApplication::processEvents();
    QWindow* window = m_frame->windowHandle();
    // y 39 is the last row of the band and y 40 the first row below it; only the first row should
    // move the window.
    for (int y : {39, 40}) {
        SCOPED_TRACE(y);
        const QPoint start = m_frame->pos();
        const QPoint press(450, y);
        // The target is fixed in global coordinates before the press, so the release lands where
        // the pointer went even though the window moves under it.
        const QPoint target = m_frame->mapToGlobal(press + QPoint(25, 15));
        QTest::mousePress(window, Qt::LeftButton, {}, press);
        QTest::mouseMove(window, press + QPoint(25, 15));
        QTest::mouseRelease(window, Qt::LeftButton, {}, m_frame->mapFromGlobal(target));
        QApplication::processEvents();
        EXPECT_EQ(m_frame->pos(), y < 40 ? start + QPoint(25, 15) : start);
    }
}
