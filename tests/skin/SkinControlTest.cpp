// The skinned button and label on their own: how they draw, hover and light up.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

#include "skin/CImage.h"
#include "skin/CMyButton.h"
#include "skin/CMyStatic.h"
#include "skin/LoadJpgResource.h"
#include "skin/SkinFont.h"

namespace {

// Builds a one-colour CImage by saving a QImage as PNG into memory and loading those bytes with
// CImage::Load. A failed load marks the calling test failed but still returns the image, so later
// pixel checks fail as well.
CImage Solid(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
    }
    CImage result;
    EXPECT_TRUE(result.Load(bytes));
    return result;
}

// Loads a skin image by its resource id. On failure the id is reported, and the null image is
// still returned, so the test using it goes on and fails at its own comparison.
CImage Skin(int id)
{
    CImage img;
    LoadJpgResource(img, static_cast<std::uint16_t>(id));
    EXPECT_FALSE(img.IsNull()) << id;
    return img;
}

// Grabs a widget as it paints itself, converted to RGB32 so every grab has one pixel format
// whatever the pixmap's own is.
QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The bounding box of the pixels close to a colour, and how many there are.
struct Ink {
    // The union of one-pixel rectangles; it stays empty when no pixel matched.
    QRect box;
    int nPixels = 0;
};

// Closeness is the sum of the three absolute channel differences, and tolerance 0 asks for the
// exact colour. With the default of 60, (20, 20, 20) counts as black (20 + 20 + 20 = 60) but (21,
// 20, 20) does not.
Ink FindInk(const QImage& img, QColor colour, int tolerance = 60)
{
    Ink ink;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <= tolerance) {
                // Uniting with an empty box gives the pixel's own rectangle, so the box grows from
                // the first match.
                ink.box |= QRect(x, y, 1, 1);
                ++ink.nPixels;
            }
        }
    }
    return ink;
}

// A plain top-level window holding controls, as the header and the panel do.
struct Host {
    // The window owns every control made with it as parent, so controls go away with the Host at
    // the end of each case.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Host() { window->resize(400, 200); }
    // The returned pointer is owned by the window; callers set images and flags on it after it is
    // placed.
    CMyButton* AddButton(int action, QRect geometry)
    {
        auto* b = new CMyButton(window.get());
        b->m_nAction = action;
        b->setGeometry(geometry);
        return b;
    }
};

}  // namespace

// Each case pairs a normal and a lit image with the lit flag, and gives the image expected in the
// grab. A lit look without a usable lit image falls back to the normal one. Without a usable
// normal image nothing is drawn, even when a lit image is loaded.
TEST(SkinButton, ChoosesItsImageByLookAndLoadState)
{
    const CImage normal = Solid(30, 20, QColor(10, 200, 10));
    const CImage lit = Solid(30, 20, QColor(200, 10, 10));
    const CImage empty;
    struct Case {
        const char* name;
        const CImage* pImage;
        const CImage* pImageAlt;
        bool bAlternate;
        const CImage* pExpected;  // null: nothing drawn
    };
    const Case cases[] = {
        {"normal look", &normal, &lit, false, &normal},
        {"lit look", &normal, &lit, true, &lit},
        {"lit without a lit image", &normal, nullptr, true, &normal},
        {"lit image not loaded", &normal, &empty, true, &normal},
        {"no normal image", nullptr, &lit, true, nullptr},
        {"normal image not loaded", &empty, &lit, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        // The blue background gives "nothing drawn" something to show. The check below then counts
        // exact green and red pixels, and there must be none.
        host.window->setStyleSheet(QStringLiteral("background: rgb(0, 0, 255)"));
        host.window->setAutoFillBackground(true);
        CMyButton* b = host.AddButton(ACTION_SHOW_ALL, QRect(0, 0, 30, 20));
        b->m_pImage = c.pImage;
        b->m_pImageAlt = c.pImageAlt;
        b->m_bAlternate = c.bAlternate;
        const QImage shot = Grab(*b);
        // The grab must equal the image pixel for pixel; button and images are both 30 x 20.
        if (c.pExpected != nullptr)
            EXPECT_EQ(shot, c.pExpected->Image());
        else
            EXPECT_EQ(FindInk(shot, QColor(10, 200, 10), 0).nPixels + FindInk(shot, QColor(200, 10, 10), 0).nPixels, 0);
    }
}

TEST(SkinButton, ImageIsCopiedNotStretched)
{
    // The minimise button is 22 wide for a 23-wide glyph: it shows the first 22 columns.
    const CImage minimise = Skin(133);
    Host host;
    CMyButton* b = host.AddButton(ACTION_MINIMIZE, QRect(0, 0, 22, 23));
    b->m_pImage = &minimise;
    // A stretched glyph would differ from its first 22 columns. An exact match shows the image is
    // copied at its own size and cut at the button's edge.
    EXPECT_EQ(Grab(*b), minimise.Image().copy(0, 0, 22, 23));

    // The search button has no caption: exactly its image.
    const CImage search = Skin(136);
    CMyButton* s = host.AddButton(ACTION_SEARCH, QRect(0, 40, 53, 22));
    s->m_pImage = &search;
    EXPECT_EQ(Grab(*s), search.Image());
}

TEST(SkinButton, CaptionColourAndPlace)
{
    // A mid grey face is 384 away from both black and white, so with tolerance 60 only caption ink
    // is counted.
    const CImage face = Solid(182, 36, QColor(128, 128, 128));
    const QFont font = MakeSongFont(18, 600);
    struct Case {
        int nAction;
        bool bAlternate;
        bool bBlack;
    };
    // Show-all and price-changes captions turn black when lit; the export caption stays white in
    // both looks.
    const Case cases[] = {
        {ACTION_SHOW_ALL, false, false},      {ACTION_SHOW_ALL, true, true},
        {ACTION_PRICE_CHANGES, false, false}, {ACTION_PRICE_CHANGES, true, true},
        {ACTION_EXPORT, false, false},        {ACTION_EXPORT, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nAction << (c.bAlternate ? " lit" : " dark"));
        Host host;
        CMyButton* b = host.AddButton(c.nAction, QRect(6, 65, 182, 36));
        b->m_pImage = &face;
        b->m_pImageAlt = &face;
        b->m_bAlternate = c.bAlternate;
        b->m_strText = QStringLiteral("显示全部");
        b->m_pFont = &font;
        const QImage shot = Grab(*b);
        const Ink black = FindInk(shot, Qt::black);
        const Ink white = FindInk(shot, Qt::white);
        const Ink& ink = c.bBlack ? black : white;
        // One colour only: the caption must not also leave pixels near the other colour.
        EXPECT_EQ((c.bBlack ? white : black).nPixels, 0);
        ASSERT_GT(ink.nPixels, 100);
        // The caption's cell starts at (46, 9); its ink lies inside the cell.
        EXPECT_GE(ink.box.left(), 46);
        // The ink may start up to four pixels right of the cell, allowing for the glyphs' side
        // bearing.
        EXPECT_LE(ink.box.left(), 50);
        EXPECT_GE(ink.box.top(), 9);
        EXPECT_LE(ink.box.bottom(), 9 + QFontMetrics(font).height());
    }
}

// Only panel buttons react to UpdatePanelHighlight; the search button stays dark at every step.
TEST(SkinButton, PanelHighlightFollowsTheCommand)
{
    Host host;
    CMyButton* showAll = host.AddButton(ACTION_SHOW_ALL, QRect(6, 65, 182, 36));
    CMyButton* exportRows = host.AddButton(ACTION_EXPORT, QRect(6, 110, 182, 36));
    CMyButton* changes = host.AddButton(ACTION_PRICE_CHANGES, QRect(6, 155, 182, 36));
    CMyButton* other = host.AddButton(ACTION_SEARCH, QRect(200, 0, 53, 22));

    struct Step {
        int nAction;
        bool bShowAll, bExport, bChanges;
    };
    // Each step's flags are those after the step, starting from all dark.
    const Step steps[] = {
        {ACTION_SEARCH, false, false, false},       {ACTION_SHOW_ALL, true, false, false},
        {ACTION_PRICE_CHANGES, false, false, true}, {ACTION_EXPORT, false, true, false},
        {ACTION_SHOW_ALL, true, true, false},       {ACTION_PRICE_CHANGES, false, true, true},
        {ACTION_CLOSE, false, true, true},          {ACTION_MINIMIZE, false, true, true},
        {ACTION_MAXIMIZE_RESTORE, false, true, true}, {0, false, true, true},
        {ACTION_EXPORT, false, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.nAction);
        UpdatePanelHighlight(s.nAction, host.window.get());
        EXPECT_EQ(showAll->m_bAlternate, s.bShowAll);
        EXPECT_EQ(exportRows->m_bAlternate, s.bExport);
        EXPECT_EQ(changes->m_bAlternate, s.bChanges);
        EXPECT_FALSE(other->m_bAlternate);
    }
    // Nothing is checked here; the call only has to return without a parent to search.
    UpdatePanelHighlight(ACTION_SHOW_ALL, nullptr);  // no parent: nothing to light
}

// The button shows the glyph of the state the click leads to: restore while maximised, maximise
// once restored, with m_bAlternate tracking the restored state.
TEST(SkinButton, MaximiseRestoreShowsWhatTheClickWillDo)
{
    const CImage restoreGlyph = Skin(134);
    const CImage maximiseGlyph = Skin(152);
    Host host;
    CMyButton* b = host.AddButton(ACTION_MAXIMIZE_RESTORE, QRect(343, 5, 23, 23));
    b->setFocusPolicy(Qt::NoFocus);  // as the header has it: no focus mark over the glyph
    b->m_pImage = &restoreGlyph;
    b->m_pImageAlt = &maximiseGlyph;
    host.window->showMaximized();
    // The maximised state is only reported once the window system has shown the window, so the
    // first grab waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window.get()));
    ASSERT_TRUE(host.window->isMaximized());
    EXPECT_EQ(Grab(*b), restoreGlyph.Image());

    QTest::mouseClick(b, Qt::LeftButton);
    // Window states change through the event loop, so each click is followed by a wait rather than
    // an immediate check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.window->isMaximized(); }));
    EXPECT_TRUE(b->m_bAlternate);
    EXPECT_EQ(Grab(*b), maximiseGlyph.Image());

    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.window->isMaximized(); }));
    EXPECT_FALSE(b->m_bAlternate);
    EXPECT_EQ(Grab(*b), restoreGlyph.Image());
}

TEST(SkinButton, WindowCommandsArePostedNotRunInTheClick)
{
    Host host;
    CMyButton* close = host.AddButton(ACTION_CLOSE, QRect(0, 0, 20, 20));
    CMyButton* minimise = host.AddButton(ACTION_MINIMIZE, QRect(30, 0, 20, 20));
    host.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window.get()));

    // Right after the direct call the window is still normal; the minimise only happens once the
    // event loop runs, which qWaitFor does.
    minimise->OnClicked();
    EXPECT_FALSE(host.window->isMinimized());
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.window->isMinimized(); }));

    // The window is restored first so that hiding on close is what the check sees, not a minimised
    // window.
    host.window->showNormal();
    close->OnClicked();
    EXPECT_TRUE(host.window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.window->isVisible(); }));
}

TEST(SkinLabel, TextColourByActionAndHover)
{
    struct Case {
        int nAction;
        QColor still, hovered;
    };
    const QColor black(0, 0, 0), red(255, 0, 0), white(255, 255, 255);
    // Every action shows black text that turns red on hover, except LINK_CAPTION, which is white
    // either way.
    const Case cases[] = {
        {LINK_NONE, black, red},    {LINK_ABOUT, black, red},   {LINK_CONTACT, black, red},
        {LINK_MANUAL, black, red},  {LINK_CAPTION, white, white}, {LINK_VERSION_CHECK, black, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nAction);
        CMyStatic label;
        label.m_nAction = c.nAction;
        EXPECT_EQ(label.TextColor(), c.still);
        label.m_bHover = true;
        EXPECT_EQ(label.TextColor(), c.hovered);
    }
}

TEST(SkinLabel, MouseOverALinkTurnsItRedUntilItLeaves)
{
    const CImage back = Skin(148);
    const QFont font = MakeSongFont(14, 600);
    Host host;
    auto* link = new CMyStatic(host.window.get());
    link->m_nAction = LINK_CONTACT;
    link->m_pImage = &back;
    link->m_pFont = &font;
    link->setText(QStringLiteral("联系我们"));
    link->setGeometry(130, 44, 65, 18);
    auto* caption = new CMyStatic(host.window.get());
    caption->m_nAction = LINK_CAPTION;
    caption->setText(QStringLiteral("价格更新日期：2012-12-01"));
    caption->setGeometry(10, 10, 190, 20);
    host.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window.get()));

    EXPECT_GT(FindInk(Grab(*link), Qt::black).nPixels, 30);
    EXPECT_EQ(FindInk(Grab(*link), QColor(255, 0, 0)).nPixels, 0);

    // (150, 52) lies inside the link's rectangle, which spans 130 to 195 across and 44 to 62 down;
    // (300, 150) lies outside it.
    QTest::mouseMove(host.window.get(), QPoint(150, 52));
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->m_bHover; }));
    const QImage hovered = Grab(*link);
    EXPECT_GT(FindInk(hovered, QColor(255, 0, 0)).nPixels, 30);
    // A tighter tolerance of 30 keeps the dark edges of the red text from being taken for black.
    EXPECT_EQ(FindInk(hovered, Qt::black, 30).nPixels, 0);

    QTest::mouseMove(host.window.get(), QPoint(300, 150));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !link->m_bHover; }));
    EXPECT_EQ(FindInk(Grab(*link), QColor(255, 0, 0)).nPixels, 0);

    // The caption is white, over the mouse or not.
    EXPECT_GT(FindInk(Grab(*caption), Qt::white, 0).nPixels, 20);
    // (50, 20) lies inside the caption at 10 to 200 across and 10 to 30 down, so hover is set
    // there, yet the text stays white.
    QTest::mouseMove(host.window.get(), QPoint(50, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption->m_bHover; }));
    const QImage hoveredCaption = Grab(*caption);
    EXPECT_GT(FindInk(hoveredCaption, Qt::white, 0).nPixels, 20);
    EXPECT_EQ(FindInk(hoveredCaption, QColor(255, 0, 0)).nPixels, 0);
}

TEST(SkinLabel, BackgroundIsStretchedOverTheLabel)
{
    const CImage back = Skin(148);
    Host host;
    auto* label = new CMyStatic(host.window.get());
    label->m_pImage = &back;
    label->setGeometry(360, 44, 145, 18);
    const QImage shot = Grab(*label);
    // Only columns 0 and 1 of the image are read: x * 2 / 145 is 0 up to x = 72 (144 / 145) and 1
    // from x = 73 (146 / 145). Rows map one to one.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 145; ++x)
            ASSERT_EQ(shot.pixel(x, y), back.Image().pixel(x * 2 / 145, y)) << x << "," << y;
}

TEST(SkinLabel, TextSetLaterIsDrawnInTheLabelsStyle)
{
    Host host;
    // Built with false as second argument and shown blank, so the text set later has to repaint
    // the label in the caption's white.
    auto* label = new CMyStatic(host.window.get(), false);
    const CImage back = Skin(150);
    label->m_nAction = LINK_CAPTION;
    label->m_pImage = &back;
    label->setGeometry(10, 10, 190, 20);
    host.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window.get()));
    const QImage blank = Grab(*label);
    label->setText(QStringLiteral("价格更新日期：2026-12-01"));
    const QImage written = Grab(*label);
    EXPECT_NE(written, blank);
    EXPECT_GT(FindInk(written, Qt::white, 0).nPixels, 20);
    // No black at all, so the later text is not drawn in the default link colour.
    EXPECT_EQ(FindInk(written, Qt::black, 60).nPixels, 0);
}

TEST(SkinLabel, WithoutNotifyTheMouseGoesThrough)
{
    // What the window below the label sees of presses.
    struct Below : QWidget {
        // Counts the presses that reach the parent, which happens only when no child keeps them.
        int nPresses = 0;
        void mousePressEvent(QMouseEvent*) override { ++nPresses; }
    };
    auto below = std::make_unique<Below>();
    below->resize(300, 100);
    // Built with false: the test expects neither hover nor presses to stop at this label.
    auto* quiet = new CMyStatic(below.get(), false);
    quiet->m_nAction = LINK_VERSION_CHECK;
    quiet->setText(QStringLiteral("价格如有疑问，请来电咨询："));
    quiet->setGeometry(0, 0, 150, 18);
    auto* link = new CMyStatic(below.get());
    link->m_nAction = LINK_NONE;
    link->setText(QStringLiteral("链接"));
    link->setGeometry(160, 0, 60, 18);
    below->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(below.get()));

    QTest::mouseMove(below.get(), QPoint(20, 9));
    // A short wait lets any hover event arrive before the flag is checked.
    QTest::qWait(20);
    EXPECT_FALSE(quiet->m_bHover);
    // Clicks go through the window, so the widget under the point is found as for a user.
    QWindow* window = below->windowHandle();
    // Clicking on the QWindow lets Qt pick the widget under the point, as for a real click.
    // Posting to the label directly would skip the pass-through being tested.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 9));
    EXPECT_EQ(below->nPresses, 1);

    // A link keeps its press.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(170, 9));
    // The count stays at 1: the default-built link took the second press itself.
    EXPECT_EQ(below->nPresses, 1);
}
