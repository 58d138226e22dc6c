// The header and the left panel in a window of their own: where their controls stand, how
// the top band acts as a caption bar, and the search box's keys.
#include <QApplication>
#include <QClipboard>
#include <QShortcut>
#include <QValidator>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

#include "skin/CLeftTree.h"
#include "skin/CNavWnd.h"

namespace {

// left, top, right (exclusive), bottom (exclusive), as the layout tables give rectangles.
struct Edges {
    int l, t, r, b;
    bool operator==(const Edges&) const = default;
};

Edges EdgesOf(const QWidget& w)
{
    const QRect g = w.geometry();
    return {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}

void PrintTo(const Edges& e, std::ostream* os) { *os << "(" << e.l << ", " << e.t << ", " << e.r << ", " << e.b << ")"; }

// A bare top-level window with the header across its top, as the main window holds it.
struct HeaderHost {
    std::unique_ptr<QWidget> frame = std::make_unique<QWidget>();
    CNavWnd* nav;
    explicit HeaderHost(int width = 820, int height = 600)
    {
        frame->resize(width, height);
        nav = new CNavWnd(frame.get(), width);
        nav->LayoutControls(frame->rect());
    }
    void Show()
    {
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    QWindow* Window() { return frame->windowHandle(); }
};

}  // namespace

TEST(SkinHeader, ControlsStandAtTheirPlacesForAClientWidthOf820)
{
    // Created for a wider window and then laid out for 820, as after a resize.
    std::unique_ptr<QWidget> frame = std::make_unique<QWidget>();
    frame->resize(820, 600);
    auto* nav = new CNavWnd(frame.get(), 1280);
    nav->LayoutControls(QRect(0, 0, 820, 600));

    struct Case {
        const char* name;
        const QWidget& control;
        Edges expected;
    };
    const Case cases[] = {
        {"search box", nav->m_editSearch, {365, 97, 575, 120}},
        {"search button", nav->m_btnSearch, {587, 98, 640, 120}},
        {"exit button", nav->m_btnExit, {700, 94, 784, 120}},
        {"minimise", nav->m_btnMinimize, {733, 5, 755, 28}},
        {"maximise/restore", nav->m_btnMaxRestore, {763, 5, 786, 28}},
        {"close", nav->m_btnClose, {792, 5, 815, 28}},
        {"contact line", nav->m_stcContact, {500, 44, 810, 62}},
        {"update date", nav->m_stcUpdateDate, {10, 10, 200, 30}},
        {"about", nav->m_stcAbout, {30, 44, 100, 62}},  // wide enough for its text in a Song face
        {"contact us", nav->m_stcContactUs, {130, 44, 195, 62}},
        {"manual", nav->m_stcManual, {230, 44, 325, 62}},
        {"data version", nav->m_stcDataVersion, {360, 44, 505, 62}},
    };
    EXPECT_EQ(EdgesOf(*nav), (Edges{0, 0, 820, 150}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EdgesOf(c.control), c.expected);
    }
}

TEST(SkinHeader, PaintedDecorationsFollowTheWidth)
{
    HeaderHost host(820);
    const QImage shot = host.nav->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The divider strip is copied 1:1 at x = W - 155, y = 66; the banner at the bottom left.
    EXPECT_EQ(shot.copy(665, 66, 6, 84), host.nav->m_imgDivider.Image());
    EXPECT_EQ(shot.copy(0, 66, 287, 84), host.nav->m_imgBanner.Image());
    EXPECT_EQ(shot.copy(104, 37, 9, 29), host.nav->m_imgSeparator.Image());
    EXPECT_EQ(shot.copy(290, 94, 71, 30), host.nav->m_imgSearchCaption.Image());
    // Elsewhere the background's column, repeated.
    for (int y = 0; y < 150; y += 7)
        EXPECT_EQ(shot.pixel(650, y), host.nav->m_imgBackground.Image().pixel(2, y)) << y;
}

TEST(SkinHeader, TopFortyPixelsDragTheWindow)
{
    struct Case {
        const char* name;
        QPoint press;
        bool bDrags;
    };
    const Case cases[] = {
        {"band, last row", {450, 39}, true},
        {"first row below the band", {450, 40}, false},
        {"band, top row", {600, 0}, true},
        {"update-date label in the band takes no mouse", {100, 20}, true},
        {"link below the band", {60, 52}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderHost host;
        host.frame->move(100, 100);
        host.Show();
        const QPoint start = host.frame->pos();
        QTest::mousePress(host.Window(), Qt::LeftButton, {}, c.press);
        const QPoint target = host.frame->mapToGlobal(c.press + QPoint(30, 20));
        QTest::mouseMove(host.Window(), c.press + QPoint(30, 20));
        // The pointer stays where it went while the window moves under it.
        QTest::mouseRelease(host.Window(), Qt::LeftButton, {}, host.frame->mapFromGlobal(target));
        QApplication::processEvents();
        EXPECT_EQ(host.frame->pos(), c.bDrags ? start + QPoint(30, 20) : start);
    }
}

TEST(SkinHeader, ATremorOfTheHandIsNotADrag)
{
    // A drag begins only once the pointer has moved a few pixels, so that a click (or the
    // first click of a double-click) never hands the pointer to the window manager for a move;
    // from then on the window follows the pointer from where it was pressed.
    struct Case {
        QPoint moved;
        bool bDrags;
    };
    const Case cases[] = {{{1, 1}, false}, {{2, 0}, false}, {{0, -2}, false}, {{2, 1}, true}, {{-3, 0}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moved.x() << "," << c.moved.y());
        HeaderHost host;
        host.frame->move(100, 100);
        host.Show();
        const QPoint start = host.frame->pos();
        const QPoint press(450, 20);
        const QPoint target = host.frame->mapToGlobal(press + c.moved);
        QTest::mousePress(host.Window(), Qt::LeftButton, {}, press);
        QTest::mouseMove(host.Window(), press + c.moved);
        QTest::mouseRelease(host.Window(), Qt::LeftButton, {}, host.frame->mapFromGlobal(target));
        QApplication::processEvents();
        EXPECT_EQ(host.frame->pos(), c.bDrags ? start + c.moved : start);
    }
}

TEST(SkinHeader, DoubleClickOnTheBandMaximisesAndRestoresButKeepsTheGlyph)
{
    HeaderHost host;
    host.frame->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.frame.get()));
    ASSERT_TRUE(host.frame->isMaximized());

    QTest::mouseDClick(host.Window(), Qt::LeftButton, {}, QPoint(450, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.frame->isMaximized(); }));
    EXPECT_FALSE(host.nav->m_btnMaxRestore.m_bAlternate);

    QTest::mouseDClick(host.Window(), Qt::LeftButton, {}, QPoint(450, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.frame->isMaximized(); }));

    // Below the band a double-click changes nothing.
    QTest::mouseDClick(host.Window(), Qt::LeftButton, {}, QPoint(450, 40));
    QTest::qWait(50);
    EXPECT_TRUE(host.frame->isMaximized());
}

TEST(SkinHeader, SearchBoxKeepsItsEditingKeysFromTheWindowsShortcuts)
{
    HeaderHost host;
    int windowCommands = 0;
    for (QKeySequence::StandardKey keys : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                     QKeySequence::Undo, QKeySequence::SelectAll}) {
        auto* shortcut = new QShortcut(keys, host.frame.get());
        QObject::connect(shortcut, &QShortcut::activated, [&] { ++windowCommands; });
    }
    host.Show();
    host.frame->activateWindow();
    host.nav->m_editSearch.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.nav->m_editSearch.hasFocus(); }));

    QLineEdit& edit = host.nav->m_editSearch;
    QTest::keyClicks(&edit, QStringLiteral("ab-12"));
    EXPECT_EQ(host.nav->GetSearchText(), "ab-12");

    QTest::keyClick(host.Window(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("ab-12"));
    QApplication::clipboard()->clear();
    QTest::keyClick(host.Window(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ab-12"));

    QTest::keyClick(host.Window(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QString());
    QTest::keyClick(host.Window(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(host.Window(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("ab-12ab-12"));
    QTest::keyClick(host.Window(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("ab-12"));

    EXPECT_EQ(windowCommands, 0);

    // With the focus elsewhere the keys are the window's again.
    host.nav->m_btnExit.setFocus();
    QTest::keyClick(host.Window(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(windowCommands, 1);
}

TEST(SkinHeader, TypingStopsAtTheRightEdgeOfTheBox)
{
    HeaderHost host(820);  // the box is 210 pixels wide
    host.Show();
    QLineEdit& edit = host.nav->m_editSearch;
    edit.setFocus();
    QTest::keyClicks(&edit, QString(200, QLatin1Char('W')));
    const QString kept = edit.text();
    EXPECT_GT(kept.size(), 5);
    EXPECT_LT(kept.size(), 200);
    EXPECT_LE(edit.fontMetrics().horizontalAdvance(kept), edit.width());

    // A paste longer than the room left inserts the part that fits, at the cursor.
    edit.setText(QStringLiteral("ab"));
    edit.setCursorPosition(1);
    QApplication::clipboard()->setText(QString(200, QLatin1Char('W')) + QStringLiteral("\nnext line"));
    host.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.hasFocus(); }));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(edit.text().startsWith(QStringLiteral("aW"))) << edit.text().toStdString();
    EXPECT_TRUE(edit.text().endsWith(QStringLiteral("Wb")));
    QString oneMore = edit.text();
    oneMore.insert(1, QLatin1Char('W'));
    int pos = 0;
    EXPECT_EQ(edit.validator()->validate(oneMore, pos), QValidator::Invalid);  // nothing more fitted

    // A wider window gives a wider box that takes more.
    edit.setText(kept);
    host.frame->resize(1600, 600);
    host.nav->LayoutControls(host.frame->rect());
    QTest::keyClicks(&edit, QString(200, QLatin1Char('W')));
    EXPECT_GT(edit.text().size(), kept.size() * 3);
}

TEST(SkinPanel, ButtonsStandStillAndStartDark)
{
    std::unique_ptr<QWidget> frame = std::make_unique<QWidget>();
    frame->resize(820, 600);
    auto* panel = new CLeftTree(frame.get());
    panel->setGeometry(0, 150, 194, 600 - 176);

    struct Case {
        const char* name;
        const CMyButton& button;
        Edges expected;
        int nAction;
        const char* caption;
        bool bHasLitImage;
    };
    const Case cases[] = {
        {"show all", panel->m_btnShowAll, {6, 65, 188, 101}, ACTION_SHOW_ALL, "显示全部", true},
        {"export", panel->m_btnExport, {6, 110, 188, 146}, ACTION_EXPORT, "导出结果", false},
        {"price changes", panel->m_btnPriceChanges, {6, 155, 188, 191}, ACTION_PRICE_CHANGES, "调价列表", true},
        {"quick filter", panel->m_btnQuickFilter, {6, 200, 188, 236}, ACTION_QUICK_FILTER, "快速筛选", false},
        {"quote", panel->m_btnQuote, {6, 245, 188, 281}, ACTION_QUOTE, "报价单", false},
        {"phone lookup", panel->m_btnPhoneLookup, {6, 290, 188, 326}, ACTION_PHONE_LOOKUP, "手机查价", true},
    };
    for (int height : {600 - 176, 1040 - 176}) {
        panel->resize(194, height);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(EdgesOf(c.button), c.expected);
            EXPECT_EQ(c.button.m_nAction, c.nAction);
            EXPECT_EQ(c.button.m_strText, QString::fromUtf8(c.caption));
            EXPECT_FALSE(c.button.m_bAlternate);
            EXPECT_EQ(c.button.m_pImageAlt != nullptr, c.bHasLitImage);
            EXPECT_EQ(c.button.m_pImage, &panel->m_imgButtonNormal);
            EXPECT_EQ(c.button.m_pFont, &panel->m_fontButton);
        }
        // The panel's colour fills everything below the buttons.
        const QImage shot = panel->grab().toImage();
        EXPECT_EQ(shot.pixelColor(100, height - 1), QColor(224, 226, 229));
        EXPECT_EQ(shot.pixelColor(190, 300), QColor(224, 226, 229));
        EXPECT_EQ(shot.copy(0, 0, 194, 44), panel->m_imgPanelTop.Image().convertToFormat(shot.format()));
    }
}
