// The embedded skin images and the two ways they are drawn.
#include <QBuffer>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>

#include "skin/CImage.h"
#include "skin/LoadJpgResource.h"
#include "skin/SkinFont.h"

namespace {

// One skin resource id with the width and height, in logical pixels, that its loaded image must
// have.
struct SkinEntry {
    int nId;
    int nWidth;
    int nHeight;
};

// Every image the header and the left panel load, with the size their layout is built on. Each
// comes again drawn at twice that size, as "<id>@2x".
constexpr SkinEntry kSkin[] = {
    {130, 3, 150}, {131, 287, 84}, {132, 9, 29},   {133, 23, 23}, {134, 23, 23}, {135, 23, 23},
    {136, 53, 22}, {137, 6, 84},   {138, 84, 26},  {145, 182, 36}, {146, 182, 36}, {147, 194, 44},
    {148, 2, 18},  {149, 71, 30},  {150, 3, 20},   {152, 23, 23},
};

// The frame header of a JPEG: whether it is baseline (SOF0) and how many colour components it
// has; progressive or otherwise unusual files report baseline = false.
struct JpegFrame {
    bool bBaseline = false;
    int nComponents = 0;
};

// Walks the marker segments after the start-of-image bytes FF D8, each with a big-endian two-byte
// length that counts itself but not the marker, hence pos += 2 + length. It stops at the first
// start-of-frame marker, C0 to CF without C4, C8 and CC. The component count sits at pos + 9: two
// marker bytes, two length bytes, one precision byte and two bytes each for height and width. A
// start-of-scan marker before any frame ends the walk, and so does anything that is not a JPEG,
// leaving the defaults.
JpegFrame ReadJpegFrame(const QByteArray& bytes)
{
    JpegFrame frame;
    auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8)
        return frame;
    qsizetype pos = 2;
    while (pos + 4 <= bytes.size() && at(pos) == 0xFF) {
        const unsigned char marker = at(pos + 1);
        const int length = at(pos + 2) << 8 | at(pos + 3);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            frame.bBaseline = marker == 0xC0;
            if (pos + 9 < bytes.size())
                frame.nComponents = at(pos + 9);
            return frame;
        }
        if (marker == 0xDA)
            break;
        pos += 2 + length;
    }
    return frame;
}

// Turns an image into encoded bytes in memory, the same kind of input Load gets from a resource.
QByteArray Encode(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

// A three-column image with one distinct colour per column.
CImage ThreeColumns(int height)
{
    // The test image goes through PNG encoding and Load, the same way as a skin resource; a failed
    // load counts as a test failure.
    QImage src(3, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        src.setPixel(0, y, qRgb(255, 0, 0));
        src.setPixel(1, y, qRgb(0, 255, 0));
        src.setPixel(2, y, qRgb(0, 0, 255));
    }
    CImage img;
    EXPECT_TRUE(img.Load(Encode(src, "PNG")));
    return img;
}

QImage Canvas(int w, int h)
{
    QImage canvas(w, h, QImage::Format_RGB32);
    // The background colour that Painted and every check for untouched pixels compare against.
    canvas.fill(qRgb(1, 2, 3));
    return canvas;
}

// One flat colour, for tests where only the size matters.
QByteArray PlainPng(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(90, 120, 150));
    return Encode(img, "PNG");
}

// The pixels alone: a copy out of a canvas keeps the canvas's device pixel ratio.
bool SamePixels(QImage a, QImage b)
{
    a.setDevicePixelRatio(1);
    b.setDevicePixelRatio(1);
    // Both are converted to one format so that a difference in storage format alone does not count
    // as a mismatch.
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// The device pixels a draw changed on a canvas filled with qRgb(1, 2, 3).
QRect Painted(const QImage& canvas)
{
    // A union of one-pixel rectangles, which gives the bounding box of every changed pixel; it
    // stays empty when nothing changed.
    QRect painted;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != qRgb(1, 2, 3))
                painted |= QRect(x, y, 1, 1);
    return painted;
}

}  // namespace

// Every resource is opaque and has a double image at twice its size with a device pixel ratio of
// 2.
TEST(SkinImages, EachLoadsAtTheSizeTheLayoutExpects)
{
    for (const SkinEntry& e : kSkin) {
        SCOPED_TRACE(e.nId);
        CImage img;
        LoadJpgResource(img, static_cast<std::uint16_t>(e.nId));
        ASSERT_FALSE(img.IsNull());
        EXPECT_EQ(img.GetWidth(), e.nWidth);
        EXPECT_EQ(img.GetHeight(), e.nHeight);
        EXPECT_FALSE(img.Image().hasAlphaChannel());
        EXPECT_EQ(img.Image2x().size(), QSize(e.nWidth, e.nHeight) * 2);
        EXPECT_EQ(img.Image2x().devicePixelRatio(), 2.0);
        EXPECT_FALSE(img.Image2x().hasAlphaChannel());
    }
}

TEST(SkinImages, AreBaselineJpegsWithThreeComponents)
{
    // Loaded only so that one LoadJpgResource call has happened before the resource files are
    // opened directly; the image is not used.
    CImage registerResources;
    LoadJpgResource(registerResources, 130);
    for (const SkinEntry& e : kSkin) {
        // Both the plain file and the @2x file of each id are checked.
        for (const QString& name : {QStringLiteral(":/JPG/%1"), QStringLiteral(":/JPG/%1@2x")}) {
            QFile file(name.arg(e.nId));
            SCOPED_TRACE(file.fileName().toStdString());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const JpegFrame frame = ReadJpegFrame(file.readAll());
            EXPECT_TRUE(frame.bBaseline);
            EXPECT_EQ(frame.nComponents, 3);
        }
    }
}

TEST(SkinImages, IdsWithoutAnImageLeaveTheImageAsItWas)
{
    // Ids just outside the used ranges, in the gaps between them, and at both ends of the 16-bit
    // range.
    for (int id : {0, 129, 139, 144, 151, 153, 65535}) {
        SCOPED_TRACE(id);
        CImage empty;
        LoadJpgResource(empty, static_cast<std::uint16_t>(id));
        EXPECT_TRUE(empty.IsNull());

        // An id with no image, loaded after 147, must leave 147's 194 x 44 size in place.
        CImage loaded;
        LoadJpgResource(loaded, 147);
        LoadJpgResource(loaded, static_cast<std::uint16_t>(id));
        EXPECT_EQ(loaded.GetWidth(), 194);
        EXPECT_EQ(loaded.GetHeight(), 44);
    }
}

TEST(SkinImages, UndecodableBytesLeaveTheImageAsItWas)
{
    CImage img;
    LoadJpgResource(img, 133);
    const QImage before = img.Image();
    QByteArray truncated;
    {
        QFile file(QStringLiteral(":/JPG/133"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The first 20 bytes: the start of a real JPEG, but too little of it to decode.
        truncated = file.read(20);
    }
    for (const QByteArray& bad : {QByteArray(), QByteArray("not an image"), truncated}) {
        EXPECT_FALSE(img.Load(bad));
        // Neither the image nor its double may be touched by a failed load.
        EXPECT_EQ(img.Image(), before);
        EXPECT_FALSE(img.Image2x().isNull());
    }
}

// Destroy on an image that was never loaded does nothing harmful, and drawing an empty image
// reports success without painting.
TEST(SkinImages, EmptyImagesDrawNothingAndReleaseQuietly)
{
    CImage never;
    never.Destroy();
    EXPECT_TRUE(never.IsNull());

    CImage released;
    LoadJpgResource(released, 130);
    released.Destroy();
    EXPECT_TRUE(released.IsNull());

    QImage canvas = Canvas(40, 40);
    const QImage before = canvas;
    QPainter dc(&canvas);
    for (const CImage* img : {&never, &released}) {
        EXPECT_TRUE(img->BitBlt(&dc, 0, 0));
        EXPECT_TRUE(img->Draw(&dc, 0, 0, 40, 40));
    }
    dc.end();
    EXPECT_EQ(canvas, before);
}

// A null painter and a painter with no device must both make BitBlt and Draw fail.
TEST(SkinImages, DrawingWithoutATargetFails)
{
    CImage img;
    LoadJpgResource(img, 130);
    QPainter inactive;
    for (QPainter* dc : {static_cast<QPainter*>(nullptr), &inactive}) {
        EXPECT_FALSE(img.BitBlt(dc, 0, 0));
        EXPECT_FALSE(img.Draw(dc, 0, 0, 10, 10));
    }
}

TEST(SkinImages, StretchWidensByRepeatingColumns)
{
    // Three columns at height 150, stretched only in width to 800, the way resource 130 is drawn.
    const CImage img = ThreeColumns(150);
    QImage canvas = Canvas(820, 160);
    QPainter dc(&canvas);
    dc.setRenderHint(QPainter::SmoothPixmapTransform);  // the draw must not smooth anyway
    ASSERT_TRUE(img.Draw(&dc, 10, 0, 800, 150));
    dc.end();

    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    int column = 0;
    int runs[3] = {0, 0, 0};
    // Along the middle row the colour may only move on to the next column's colour, never back;
    // column < 2 keeps the index in range.
    for (int x = 10; x < 810; ++x) {
        const QRgb c = canvas.pixel(x, 75);
        if (column < 2 && c == colours[column + 1])
            ++column;
        ASSERT_EQ(c, colours[column]) << "x = " << x;
        ++runs[column];
        // every row of a column is the same source column: no blending between rows
        ASSERT_EQ(canvas.pixel(x, 0), c);
        ASSERT_EQ(canvas.pixel(x, 149), c);
    }
    for (int run : runs)
        EXPECT_NEAR(run, 800 / 3, 2);  // nearest-pixel sampling may shift a boundary
    // outside the rectangle nothing changed
    EXPECT_EQ(canvas.pixel(9, 75), qRgb(1, 2, 3));
    EXPECT_EQ(canvas.pixel(810, 75), qRgb(1, 2, 3));
    EXPECT_EQ(canvas.pixel(400, 150), qRgb(1, 2, 3));
}

TEST(SkinImages, HeaderBackgroundKeepsItsRowsWhenWidened)
{
    CImage background;
    LoadJpgResource(background, 130);
    QImage canvas = Canvas(800, 150);
    QPainter dc(&canvas);
    ASSERT_TRUE(background.Draw(&dc, 0, 0, 800, 150));
    dc.end();
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 800; ++x) {
            // The nearest source column: x = 266 gives 798 / 800 = 0, and x = 267 gives 801 / 800
            // = 1; rows map one to one because the height equals the source's 150.
            const QRgb expected = background.Image().pixel(x * 3 / 800, y);
            ASSERT_EQ(canvas.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(SkinImages, CopyIsOneToOneAndClipped)
{
    CImage minimise;
    LoadJpgResource(minimise, 133);
    // The minimise button is one pixel narrower than its image.
    QImage button = Canvas(22, 23);
    QPainter dc(&button);
    ASSERT_TRUE(minimise.BitBlt(&dc, 0, 0));
    dc.end();
    // Only the first 22 columns land on the 22-pixel button and the rest are clipped.
    EXPECT_EQ(button, minimise.Image().copy(0, 0, 22, 23));

    QImage canvas = Canvas(300, 100);
    CImage banner;
    LoadJpgResource(banner, 131);
    dc.begin(&canvas);
    // The 287 x 84 banner placed at (20, 30) on a 300 x 100 canvas is clipped to 280 x 70.
    ASSERT_TRUE(banner.BitBlt(&dc, 20, 30));
    dc.end();
    EXPECT_EQ(canvas.copy(20, 30, 280, 70), banner.Image().copy(0, 0, 280, 70));
    // The pixels just left of and just above the banner stay the background colour.
    EXPECT_EQ(canvas.pixel(19, 30), qRgb(1, 2, 3));
    EXPECT_EQ(canvas.pixel(20, 29), qRgb(1, 2, 3));
}

// Load2x takes an image only when one is already loaded and the new one is exactly twice its width
// and height; otherwise it returns false and the double stays null, and the logical size never
// changes.
TEST(SkinImages, DoubleImageIsTakenOnlyAtTwiceTheSizeOfALoadedImage)
{
    const QByteArray image = PlainPng(4, 3);
    const QByteArray twice = PlainPng(8, 6);
    struct Case {
        const char* szWhat;
        bool bLoadedFirst;
        QByteArray bytes;
        bool bTaken;
    };
    const Case cases[] = {
        {"twice the size", true, twice, true},
        {"no image loaded", false, twice, false},
        {"the same size", true, image, false},
        {"twice the width only", true, PlainPng(8, 3), false},
        {"three times the size", true, PlainPng(12, 9), false},
        {"bytes that do not decode", true, QByteArray("not an image"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        CImage img;
        if (c.bLoadedFirst) {
            ASSERT_TRUE(img.Load(image));
        }
        EXPECT_EQ(img.Load2x(c.bytes), c.bTaken);
        EXPECT_EQ(img.Image2x().isNull(), !c.bTaken);
        EXPECT_EQ(img.GetWidth(), c.bLoadedFirst ? 4 : 0);  // what the layout sees stays
        EXPECT_EQ(img.GetHeight(), c.bLoadedFirst ? 3 : 0);
    }

    // New bytes are another image: the double of the old one goes; releasing drops both.
    CImage img;
    ASSERT_TRUE(img.Load(image));
    ASSERT_TRUE(img.Load2x(twice));
    // Loading new bytes drops the double of the old image.
    ASSERT_TRUE(img.Load(PlainPng(5, 5)));
    EXPECT_TRUE(img.Image2x().isNull());
    ASSERT_TRUE(img.Load2x(PlainPng(10, 10)));
    img.Destroy();
    EXPECT_TRUE(img.IsNull());
    EXPECT_TRUE(img.Image2x().isNull());
}

TEST(SkinImages, CopyKeepsItsPlaceAndSizeOnEveryPixelRatio)
{
    CImage close;
    LoadJpgResource(close, 135);
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(ratio);
        // Forty logical pixels at each ratio: at 1.25 that is 50 device pixels.
        QImage canvas = Canvas(qRound(40 * ratio), qRound(40 * ratio));
        canvas.setDevicePixelRatio(ratio);
        QPainter dc(&canvas);
        ASSERT_TRUE(close.BitBlt(&dc, 4, 5));
        dc.end();
        // The 23 x 23 pixels at (4, 5), in however many device pixels: nothing grows or moves.
        const QRect painted = Painted(canvas);
        // The tolerance of one device pixel allows for rounding: at 1.5 the right edge is 27 x 1.5
        // = 40.5.
        EXPECT_NEAR(painted.left(), 4 * ratio, 1);
        EXPECT_NEAR(painted.top(), 5 * ratio, 1);
        EXPECT_NEAR(painted.right() + 1, 27 * ratio, 1);
        EXPECT_NEAR(painted.bottom() + 1, 28 * ratio, 1);
        // Where the density matches an image, its pixels land one for one.
        if (ratio == 1.0) {
            EXPECT_TRUE(SamePixels(canvas.copy(4, 5, 23, 23), close.Image()));
        } else if (ratio == 2.0) {
            // At ratio 2 the double image's 46 x 46 pixels land at device (8, 10), twice the
            // logical (4, 5).
            EXPECT_TRUE(SamePixels(canvas.copy(8, 10, 46, 46), close.Image2x()));
        }
    }
}

TEST(SkinImages, StretchOnADoubleDensityDeviceRepeatsTheDoubleImagesColumns)
{
    CImage background;
    LoadJpgResource(background, 130);
    const QImage& source = background.Image2x();
    QImage canvas = Canvas(1600, 300);
    canvas.setDevicePixelRatio(2);
    QPainter dc(&canvas);
    dc.setRenderHint(QPainter::SmoothPixmapTransform);  // the draw must not smooth anyway
    ASSERT_TRUE(background.Draw(&dc, 0, 0, 800, 150));
    dc.end();
    // Row for row; along a row each pixel is one of the source's columns, nearest sampling
    // deciding at a boundary between two.
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 1600; ++x) {
            // The source column for device column x; the double of resource 130 is 6 wide, so x =
            // 800 gives 3.
            const int column = x * source.width() / 1600;
            bool found = false;
            // The expected column and its neighbours on each side, clamped to the image, are all
            // accepted.
            for (int c = std::max(column - 1, 0); c <= std::min(column + 1, source.width() - 1); ++c)
                found = found || canvas.pixel(x, y) == source.pixel(c, y);
            ASSERT_TRUE(found) << x << "," << y;
        }
    }
}

TEST(SkinFonts, SongIsAnInstalledMingFaceAtTheCellHeight)
{
    struct Case {
        int nCell;
        int nWeight;
        bool bBold;
    };
    for (const Case& c : {Case{14, 600, true}, Case{15, 200, false}, Case{18, 600, true}}) {
        SCOPED_TRACE(c.nCell);
        // A cell of 14 or 18 with weight 600 must come out bold, and 15 with weight 200 must not;
        // the pixel size must equal the cell.
        const QFont font = MakeSongFont(c.nCell, c.nWeight);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QStringLiteral("AR PL UMing CN"));
        EXPECT_EQ(info.pixelSize(), c.nCell);
        EXPECT_EQ(info.bold(), c.bBold);
    }
    // Any font asking for the face by name, not only ours, finds it.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("宋体"))).family(), QStringLiteral("AR PL UMing CN"));
}
