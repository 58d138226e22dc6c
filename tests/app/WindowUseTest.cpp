// The window as a dealer uses it all day, under the offscreen platform: every fill of a list
// starts at its first row, an empty search says so inside the list, the Tab order and the focus
// marks, the keys, the names screen readers read, copying whole rows and seeing what is cut off.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/PrivateMessages.h"
#include "platform/SaveFileDialog.h"
#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"
#include "tests/support/Fixture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/WindowTestSetUp.h"
#include "views/CCheckWnd.h"
#include "views/CQuoteWnd.h"
#include "views/CSearchWnd.h"
#include "views/CTextWnd.h"

namespace {

std::string G(const char* utf8)
{
    return codepage::Utf8ToGbk(utf8);
}

PriceRecord Rec(std::int32_t seq, std::string name, std::string model, float price)
{
    return {seq, std::move(name), std::move(model), G("只"), 12, price};
}

// count products numbered from 1, models "M-1", "M-2", …; every one is new to the history.
std::vector<PriceRecord> Products(int count)
{
    std::vector<PriceRecord> prices;
    for (int i = 1; i <= count; ++i)
        prices.push_back(Rec(i, G("球阀"), "M-" + std::to_string(i), static_cast<float>(i)));
    return prices;
}

// How many pixels of img are within a small distance of colour.
int CountColour(const QImage& img, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                30)
                ++n;
        }
    return n;
}

QString AccessibleName(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// A widget and its parents by class and name, for the failure messages.
std::string Describe(const QWidget* w)
{
    std::string text;
    for (; w != nullptr; w = w->parentWidget())
        text += std::string(" < ") + w->metaObject()->className() + " " + w->objectName().toStdString();
    return text;
}

class WindowUseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No price.mdb in the test's own folder: the loader only reports that; the tests hand
        // the window their catalogues themselves.
        m_oldDir = testsupport::EnterFolder(m_dir.path());
        testsupport::RecordMessageBoxes(m_messages);
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = m_app.m_pMainWnd;
        ASSERT_NE(m_frame, nullptr);
        m_frame->resize(1024, 768);
        ASSERT_TRUE(PumpUntil([&] { return !m_messages.empty(); }));
        m_messages.clear();
    }

    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        SetSaveFileDialogHandler(nullptr);
        QDir::setCurrent(m_oldDir);
    }

    void Load(std::vector<PriceRecord> prices) { testsupport::LoadCatalogue(m_app, std::move(prices)); }

    void LoadTexts(const CatalogueTexts& texts) { testsupport::LoadTexts(m_app, texts); }

    void Post(int message) { testsupport::PostToFrame(m_app, message); }

    void Search(const QString& text) { testsupport::SearchFor(*m_frame, text); }

    void ShowActive()
    {
        m_frame->show();
        QApplication::setActiveWindow(m_frame);
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
    }

    static void SelectRows(CMyListCtrl& list, std::initializer_list<int> rows)
    {
        list.clearSelection();
        for (int row : rows)
            list.selectionModel()->select(list.model()->index(row, 1),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    testsupport::TempDir m_dir;
    QString m_oldDir;
    std::vector<QString> m_messages;
    CQuorvelApp m_app;
    CMainFrame* m_frame = nullptr;
};

}  // namespace

TEST_F(WindowUseTest, EveryFillShowsItsFirstRowAtTheTopWithNothingSelected)
{
    struct Fill {
        const char* name;
        std::function<void()> run;
        CListViewWnd* view;
        int rows;  // the list's rows after the fill
    };
    const Fill fills[] =
        {
            {"search", [&] { Search("M-1"); }, m_frame->m_pSearchWnd, 111},  // M-1, M-10…M-19, M-100…M-199
            {"show all", [&] { QTest::mouseClick(&m_frame->m_pLeftTree->m_btnShowAll, Qt::LeftButton); },
             m_frame->m_pSearchWnd, 300},
            {"price changes", [&] { Post(UM_PRICE_CHANGES); }, m_frame->m_pCheckWnd, 300},
            {"update",
             [&] {
        Load(Products(250));
        Post(UM_SHOW_ALL);
             },
             m_frame->m_pSearchWnd, 250},
    };
    enum Where { Top, Middle, Bottom };
    for (const Fill& fill : fills) {
        for (Where where : {Top, Middle, Bottom}) {
            SCOPED_TRACE(std::string(fill.name) + " after scrolling to " + std::to_string(where));
            Load(Products(300));
            Post(UM_SHOW_ALL);
            Post(UM_PRICE_CHANGES);
            CMyListCtrl& list = fill.view->m_list;
            if (fill.view == m_frame->m_pCheckWnd)
                m_frame->ShowCheckView();
            else
                m_frame->ShowSearchView();
            QScrollBar* bar = list.verticalScrollBar();
            QApplication::processEvents();
            bar->setValue(where == Top ? 0 : where == Middle ? bar->maximum() / 2 : bar->maximum());
            SelectRows(list, {where == Top ? 2 : list.rowAt(5)});
            list.setCurrentIndex(list.model()->index(list.rowAt(5), 1));

            fill.run();
            QApplication::processEvents();
            ASSERT_EQ(list.GetItemCount(), fill.rows);
            EXPECT_EQ(bar->value(), 0);
            EXPECT_EQ(list.rowAt(0), 0);
            EXPECT_TRUE(list.selectionModel()->selection().isEmpty());
            EXPECT_FALSE(list.currentIndex().isValid());
        }
    }
}

TEST_F(WindowUseTest, ASearchThatFindsNothingSaysSoInsideTheList)
{
    Load(Products(30));
    Post(UM_SHOW_ALL);
    CMyListCtrl& list = m_frame->m_pSearchWnd->m_list;
    const QString noMatch = QStringLiteral("未找到匹配的型号规格");
    EXPECT_TRUE(list.EmptyText().isEmpty());

    Search("NO-SUCH-MODEL");
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.EmptyText(), noMatch);
    EXPECT_TRUE(m_messages.empty());
    // Drawn across the top of the empty grid.
    const QImage with = list.viewport()->grab().toImage();
    list.SetEmptyText({});
    const QImage without = list.viewport()->grab().toImage();
    int inked = 0;
    for (int y = 0; y < CMyListCtrl::kEmptyRowHeight; ++y)
        for (int x = 0; x < with.width(); ++x)
            inked += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
    EXPECT_GT(inked, 100);

    // Any fill with rows takes the line away; a list that is merely empty (filtered down to
    // nothing) never shows it.
    Search("NO-SUCH-MODEL");
    Search("M-2");
    EXPECT_TRUE(list.EmptyText().isEmpty());
    Search("NO-SUCH-MODEL");
    QTest::mouseClick(&m_frame->m_pLeftTree->m_btnShowAll, Qt::LeftButton);
    EXPECT_EQ(list.GetItemCount(), 30);
    EXPECT_TRUE(list.EmptyText().isEmpty());
    m_frame->m_pSearchWnd->OpenFilter(QStringLiteral("XYZ"));
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_TRUE(list.EmptyText().isEmpty());
}

TEST_F(WindowUseTest, SequenceColumnFitsTheWidestNumberOfTheTable)
{
    CMyListCtrl& list = m_frame->m_pSearchWnd->m_list;
    for (std::int32_t seq : {199999, -1999999, 2147483647}) {
        SCOPED_TRACE(seq);
        Load({Rec(7, "A", "SMALL", 1), Rec(seq, "B", "LARGE", 2)});
        Post(UM_SHOW_ALL);
        EXPECT_TRUE(list.TextFits(0, CListViewWnd::kSeqSubItem));
        EXPECT_TRUE(list.TextFits(1, CListViewWnd::kSeqSubItem));
        // A search showing only the small number keeps the width the table needs.
        Search("SMALL");
        EXPECT_TRUE(list.TextFits(0, CListViewWnd::kSeqSubItem));
        const int width = list.columnWidth(CListViewWnd::kSeqSubItem);
        EXPECT_GE(width, list.fontMetrics().horizontalAdvance(QString::number(seq)));
    }
    // Small numbers leave the column as wide as it was.
    list.setColumnWidth(CListViewWnd::kSeqSubItem, 50);
    Load(Products(5));
    Post(UM_SHOW_ALL);
    EXPECT_EQ(list.columnWidth(CListViewWnd::kSeqSubItem), 50);
}

TEST_F(WindowUseTest, GridLinesKeepToTheRowsAtEveryScrollPosition)
{
    const QColor grid(105, 105, 105);
    Load(Products(100));
    Post(UM_SHOW_ALL);
    CMyListCtrl& list = m_frame->m_pSearchWnd->m_list;
    QScrollBar* bar = list.verticalScrollBar();
    QApplication::processEvents();
    const int h = list.rowHeight(0);
    // Down the middle of 型号规格: the row lines, and below them the lines that carry the grid on.
    const int x = list.columnViewportPosition(3) + 100;
    for (int value : {0, 17, bar->maximum()}) {
        SCOPED_TRACE(value);
        bar->setValue(value);
        const QImage img = list.viewport()->grab().toImage();
        std::vector<int> lines;
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y) == grid)
                lines.push_back(y);
        ASSERT_GT(lines.size(), 10u);
        for (std::size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i] - lines[i - 1], h) << "at y = " << lines[i];
    }
}

TEST_F(WindowUseTest, TabWalksTheWindowAsItReadsWithAMarkOnEachControl)
{
    Load(Products(3));
    Post(UM_SHOW_ALL);
    ShowActive();
    CNavWnd& nav = *m_frame->m_pNavWnd;
    CLeftTree& panel = *m_frame->m_pLeftTree;
    CMyListCtrl& list = m_frame->m_pSearchWnd->m_list;
    const std::vector<QWidget*> order = {
        &nav.m_editSearch,     &nav.m_btnSearch,         &panel.m_btnShowAll,
        &panel.m_btnExport,    &panel.m_btnPriceChanges, &panel.m_btnQuickFilter,
        &panel.m_btnQuote,     &panel.m_btnPhoneLookup,  &list,
        &nav.m_stcAbout,       &nav.m_stcContactUs,      &nav.m_stcManual,
        &nav.m_stcDataVersion, &nav.m_stcSettings,
    };
    // From the window itself (it holds the focus at the start, Enter on it searches) Tab goes to
    // the search box, and from there round the controls; the window is passed by.
    m_frame->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(m_frame->hasFocus());
    QTest::keyClick(m_frame, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &nav.m_editSearch) << Describe(QApplication::focusWidget());
    for (std::size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()]) << i << Describe(QApplication::focusWidget());
    }
    for (std::size_t i = order.size(); i > order.size() - 3; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), order[i - 1]) << i;
    }
    // The window's own buttons and 退出系统 are never reached, whatever the mouse did.
    for (QWidget* w : {&nav.m_btnMinimize, &nav.m_btnMaxRestore, &nav.m_btnClose, &nav.m_btnExit})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
    // A click on a panel button takes the focus to it, without a mark; Tab goes on from there.
    QTest::mouseClick(&panel.m_btnShowAll, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), &panel.m_btnShowAll) << Describe(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &panel.m_btnExport) << Describe(QApplication::focusWidget());

    // Each control draws its mark while it has the focus, and only then: in the caption's
    // colour on a button, in the skin's red on a link and round the list's current row.
    struct Mark {
        QWidget* control;
        QWidget* painted;  // where the mark is drawn
        QColor colour;
    };
    const Mark marks[] = {
        {&nav.m_btnSearch, &nav.m_btnSearch, QColor(255, 255, 255)},
        {&panel.m_btnExport, &panel.m_btnExport, QColor(255, 255, 255)},
        {&list, list.viewport(), CMyListCtrl::kFocusColour},
        {&nav.m_stcContactUs, &nav.m_stcContactUs, CMyStatic::kFocusColour},
    };
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.control->objectName().toStdString());
        nav.m_editSearch.setFocus(Qt::OtherFocusReason);
        const QImage without = m.painted->grab().toImage();
        m.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(m.control->hasFocus());
        const QImage with = m.painted->grab().toImage();
        int marked = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y) && with.pixelColor(x, y) == m.colour)
                    ++marked;
        EXPECT_GT(marked, 20);
        nav.m_editSearch.setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(m.painted->grab().toImage(), without);
    }
}

TEST_F(WindowUseTest, TheFocusInAViewGoesOnToTheViewShownNext)
{
    Load(Products(3));
    Post(UM_SHOW_ALL);
    ShowActive();
    CLeftTree& panel = *m_frame->m_pLeftTree;
    m_frame->m_pSearchWnd->m_list.setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(&panel.m_btnPriceChanges, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(m_frame->m_pCheckWnd->m_list.hasFocus()) << Describe(QApplication::focusWidget());
    QTest::mouseClick(&m_frame->m_pNavWnd->m_stcContactUs, Qt::LeftButton);
    EXPECT_TRUE(m_frame->m_pTextWnd->m_stcText.hasFocus()) << Describe(QApplication::focusWidget());
    QTest::mouseClick(&panel.m_btnShowAll, Qt::LeftButton);
    EXPECT_TRUE(m_frame->m_pSearchWnd->m_list.hasFocus()) << Describe(QApplication::focusWidget());
    // From outside the views the clicked button takes it, as a click does on Windows.
    m_frame->m_pNavWnd->m_editSearch.setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(&panel.m_btnPriceChanges, Qt::LeftButton);
    EXPECT_TRUE(panel.m_btnPriceChanges.hasFocus()) << Describe(QApplication::focusWidget());
}

// Typed into the search box, a click on a panel button, then Enter: the click took the focus
// from the box, so Enter searches nothing, and the button shows no mark for it.
TEST_F(WindowUseTest, EnterAfterAClickOnAPanelButtonDoesNothing)
{
    Load(Products(3));
    Post(UM_SHOW_ALL);
    ShowActive();
    SetSaveFileDialogHandler([](QWidget*, const SaveFileRequest&) { return std::optional<QString>(); });
    CNavWnd& nav = *m_frame->m_pNavWnd;
    CLeftTree& panel = *m_frame->m_pLeftTree;
    for (CMyButton* button : {&panel.m_btnShowAll, &panel.m_btnExport, &panel.m_btnPriceChanges,
                              &panel.m_btnQuickFilter, &panel.m_btnQuote}) {
        SCOPED_TRACE(button->m_strText.toStdString());
        Post(UM_SHOW_ALL);
        m_frame->ShowSearchView();
        nav.m_editSearch.setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(&nav.m_editSearch, "DN50");
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        const std::vector<bool> visible = {m_frame->m_pSearchWnd->isVisible(), m_frame->m_pCheckWnd->isVisible(),
                                           m_frame->m_pTextWnd->isVisible(), m_frame->m_pQuoteWnd->isVisible()};
        const int rows = m_frame->m_pSearchWnd->m_list.GetItemCount();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_FALSE(nav.isAncestorOf(focus)) << Describe(focus);
        QTest::keyClick(focus, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), rows);  // "DN50" finds none of them
        EXPECT_EQ((std::vector<bool>{m_frame->m_pSearchWnd->isVisible(), m_frame->m_pCheckWnd->isVisible(),
                                     m_frame->m_pTextWnd->isVisible(), m_frame->m_pQuoteWnd->isVisible()}),
                  visible);
        EXPECT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
        m_messages.clear();
        if (button->hasFocus()) {
            const QImage focused = button->grab().toImage();
            nav.m_editSearch.setFocus(Qt::MouseFocusReason);
            EXPECT_EQ(button->grab().toImage(), focused);  // no mark
        }
        if (m_frame->m_pSearchWnd->m_filterBar.isVisible())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    // Reached by Tab, a panel button still acts on Enter and shows its mark.
    nav.m_editSearch.setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(&panel.m_btnPriceChanges, Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(panel.m_btnExport.hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(panel.m_btnShowAll.hasFocus());
    QTest::keyClick(&panel.m_btnShowAll, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(m_frame->m_pSearchWnd->isVisible());
}

TEST_F(WindowUseTest, KeysOnFocusedControlsActAsTheirClicks)
{
    CatalogueTexts texts;
    texts.m_strContact[0] = G("电话：0577-8689 2000");
    texts.m_strManual[0] = G("输入型号后按回车");
    LoadTexts(texts);
    m_app.m_bDataLoaded = true;
    ShowActive();
    CNavWnd& nav = *m_frame->m_pNavWnd;
    const CTextWnd& view = *m_frame->m_pTextWnd;

    // Enter on a link shows its text; it does not search (the empty box would say so).
    nav.m_stcContactUs.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&nav.m_stcContactUs, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.m_stcText.text(), "电话：0577-8689 2000");
    nav.m_stcManual.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&nav.m_stcManual, Qt::Key_Space);
    EXPECT_EQ(view.m_stcText.text(), "输入型号后按回车");
    EXPECT_TRUE(m_messages.empty());

    // Enter and Space on a panel button click it.
    m_frame->m_pLeftTree->m_btnShowAll.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&m_frame->m_pLeftTree->m_btnShowAll, Qt::Key_Return);
    EXPECT_TRUE(m_frame->m_pSearchWnd->isVisible());
    m_frame->m_pLeftTree->m_btnPriceChanges.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&m_frame->m_pLeftTree->m_btnPriceChanges, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(m_frame->m_pCheckWnd->isVisible());
}

TEST_F(WindowUseTest, CtrlFEscAndCtrlE)
{
    Load(Products(3));
    Post(UM_SHOW_ALL);
    ShowActive();
    int dialogs = 0;
    SetSaveFileDialogHandler([&](QWidget*, const SaveFileRequest&) {
        ++dialogs;
        return std::optional<QString>();
    });
    CMyListCtrl& list = m_frame->m_pSearchWnd->m_list;
    QLineEdit& filter = m_frame->m_pSearchWnd->m_filterBar.m_editFilter;
    list.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&list, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(filter.hasFocus());
    // The open bar stands above the list, and so comes before it in the Tab order.
    QTest::keyClick(&filter, Qt::Key_Tab);
    EXPECT_TRUE(list.hasFocus());
    QTest::keyClick(&list, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(filter.hasFocus());
    QTest::keyClick(&filter, Qt::Key_Escape);
    EXPECT_FALSE(m_frame->m_pSearchWnd->FilterOpen());
    EXPECT_TRUE(list.hasFocus());

    // Ctrl+E exports from the list, the search box and a panel button alike.
    for (QWidget* w : {static_cast<QWidget*>(&list), static_cast<QWidget*>(&m_frame->m_pNavWnd->m_editSearch),
                       static_cast<QWidget*>(&m_frame->m_pLeftTree->m_btnQuote)}) {
        w->setFocus(Qt::TabFocusReason);
        const int before = dialogs;
        QTest::keyClick(w, Qt::Key_E, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(dialogs, before + 1) << w->objectName().toStdString();
    }
}

TEST_F(WindowUseTest, EveryControlHasANameForScreenReaders)
{
    Load(Products(3));
    Post(UM_SHOW_ALL);
    ShowActive();
    EXPECT_EQ(AccessibleName(&m_frame->m_pNavWnd->m_btnSearch), "搜索");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&m_frame->m_pNavWnd->m_btnSearch)->role(), QAccessible::Button);
    EXPECT_EQ(AccessibleName(&m_frame->m_pLeftTree->m_btnPriceChanges), "调价列表");
    EXPECT_EQ(AccessibleName(&m_frame->m_pNavWnd->m_btnClose), "关闭");
    EXPECT_EQ(AccessibleName(&m_frame->m_pSearchWnd->m_list), "价格列表");
    // A link's name follows its text as the download changes it.
    m_frame->m_pNavWnd->SetDataVersionText("版本更新中(40%)");
    EXPECT_EQ(AccessibleName(&m_frame->m_pNavWnd->m_stcDataVersion), "版本更新中(40%)");
    // Every control of the window that takes the focus, or is clicked, has a name: the search
    // view's and the quotation's.
    m_frame->ShowQuoteView();
    for (QWidget* w : m_frame->findChildren<QWidget*>()) {
        const bool control = w->focusPolicy() != Qt::NoFocus || qobject_cast<CMyButton*>(w) != nullptr;
        // A box inside a compound control (a spin box's) is named by the control around it.
        const bool inner = w->focusProxy() != nullptr && w->focusProxy()->isAncestorOf(w);
        if (control && !inner && w->isVisibleTo(m_frame) && !qobject_cast<QScrollBar*>(w)) {
            EXPECT_FALSE(AccessibleName(w).isEmpty())
                << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
    }
}

TEST_F(WindowUseTest, CopyRowsGivesTabSeparatedLinesWithTheListsColumns)
{
    Load({Rec(1, G("球阀\t铸铁"), G("Q41F-16C\nDN50"), 128.5f), Rec(2, G("闸阀"), "Z41H-16C DN80", 0),
          Rec(3, G("蝶阀"), G("D71X\r\n-10"), 3.25f)});
    Post(UM_SHOW_ALL);
    CSearchWnd& view = *m_frame->m_pSearchWnd;
    CMyListCtrl& list = view.m_list;
    QApplication::clipboard()->setText("untouched");
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);  // nothing selected
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");

    SelectRows(list, {2, 0});
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "1\t球阀 铸铁\tQ41F-16C DN50\t只\t12\t128.50\n"
                                                 "3\t蝶阀\tD71X  -10\t只\t12\t3.25");
    // Ctrl+C still copies the model of the lowest selected row.
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Q41F-16C\nDN50");

    // The row menu's 复制整行, over a sorted list: the rows as shown.
    view.OnTitleClicked(6);  // by price, lowest first: 2, 3, 1
    SelectRows(list, {0, 1});
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            for (QAction* action : menu->actions())
                if (action->text() == "复制整行") {
                    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
                    action->trigger();
                    chosen = true;
                }
        if (QApplication::activePopupWidget())
            QApplication::activePopupWidget()->close();
    });
    const QPoint pos = list.visualRect(list.model()->index(0, 3)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list.viewport(), &event);
    QApplication::processEvents();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(QApplication::clipboard()->text(), "2\t闸阀\tZ41H-16C DN80\t只\t12\t0.00\n"
                                                 "3\t蝶阀\tD71X  -10\t只\t12\t3.25");
}

TEST_F(WindowUseTest, ACellCutOffShowsItsWholeTextAsATooltip)
{
    const std::string longName = G("气动三片式不锈钢高平台球阀");
    Load({Rec(1, longName, "Q641F-16P DN50", 1), Rec(2, G("球阀"), "Q41F", 2)});
    Post(UM_SHOW_ALL);
    ShowActive();
    CMyListCtrl& list = m_frame->m_pSearchWnd->m_list;
    auto tipAt = [&](int row, int column) {
        QToolTip::hideText();
        EXPECT_TRUE(PumpUntil([] { return !QToolTip::isVisible(); }));
        const QPoint pos = list.visualRect(list.model()->index(row, column)).center();
        QHelpEvent help(QEvent::ToolTip, pos, list.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(list.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_FALSE(list.TextFits(0, 2));
    EXPECT_EQ(tipAt(0, 2), QString::fromStdString(codepage::GbkToUtf8(longName)));
    EXPECT_EQ(tipAt(1, 2), "");
    EXPECT_EQ(tipAt(0, 3), "");
    // Widened, the column shows the name whole: no tooltip.
    list.setColumnWidth(2, 400);
    EXPECT_EQ(tipAt(0, 2), "");
}

TEST_F(WindowUseTest, TheTextViewCanBeSelectedAndCopied)
{
    CatalogueTexts texts;
    texts.m_strContact[0] = G("销售热线：0577-8689 2000");
    texts.m_strContact[1] = G("传真：0577-8689 2001");
    LoadTexts(texts);
    ShowActive();
    m_frame->CommandShowText(2);
    QLabel& text = m_frame->m_pTextWnd->m_stcText;
    EXPECT_TRUE(text.textInteractionFlags() & Qt::TextSelectableByMouse);
    text.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(text.hasFocus());
    QTest::keyClick(&text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "销售热线：0577-8689 2000\n传真：0577-8689 2001");
    // The view marks the text while it has the focus.
    EXPECT_GT(CountColour(m_frame->m_pTextWnd->grab().toImage(), CMyListCtrl::kFocusColour), 20);
}
