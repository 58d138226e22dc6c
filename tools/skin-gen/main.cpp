// quorvel-skin-gen: draws the sixteen skin images of the main window and writes them as
// baseline JPEGs named <id>.jpg, and each again at twice the size as <id>@2x.jpg for screens
// with two device pixels to the pixel. The committed images under res/skin/ were made with it:
//
//     quorvel-skin-gen res/skin [--preview sheet.png]
//
// and the program's icons under packaging/icons/, the banner's logo at 48, 128 and 256 pixels
// and as SVG:
//
//     quorvel-skin-gen --icons packaging/icons
//
// Everything is drawn from code so the skin can be redrawn (another colour, another product
// name) instead of being patched pixel by pixel. The header images are cut from one vertical
// colour profile, so pieces that are copied 1:1 onto the stretched header background join it
// without a seam. The @2x images are the same drawings on a canvas of twice the pixels (the
// painter works in the 1x coordinates), not enlarged bitmaps, so edges and words stay sharp.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <vector>

#include "tools/skin-gen/Logo.h"
#include "tools/skin-gen/SkinStyle.h"

namespace {

const QColor kCharcoal(48, 52, 58);
const QColor kPanel(224, 226, 229);  // the left panel's background

QColor Mix(const QColor& a, const QColor& b, double t)
{
    auto ch = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()));
}

// The header's colour for each of its 150 rows: a red caption band, a light band for the
// links, the main area where the banner, search box and buttons sit, and a thin red line
// that repeats the footer's red above the left panel.
QColor HeaderRow(int y)
{
    if (y == 0)
        return QColor(244, 96, 92);
    if (y <= 36)
        return Mix(QColor(236, 46, 42), QColor(196, 10, 12), (y - 1) / 35.0);
    if (y == 37)
        return QColor(146, 6, 8);
    if (y <= 65)
        return Mix(QColor(255, 255, 255), QColor(237, 238, 241), (y - 38) / 27.0);
    if (y == 66)
        return QColor(206, 208, 213);
    if (y <= 146)
        return Mix(QColor(252, 252, 253), QColor(233, 235, 239), (y - 67) / 79.0);
    return kRed;
}

// A w x h canvas (in 1x pixels) with scale device pixels to the pixel: a painter on it takes
// the 1x coordinates.
QImage Canvas(int w, int h, int scale)
{
    QImage img(w * scale, h * scale, QImage::Format_RGB32);
    img.setDevicePixelRatio(scale);
    return img;
}

// An image whose rows carry the header's colours from header row top on; at a larger scale each
// header row is repeated, so a piece joins the stretched background row for row.
QImage HeaderCanvas(int w, int h, int top, int scale)
{
    QImage img = Canvas(w, h, scale);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb c = HeaderRow(top + y / scale).rgb();
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = c;
    }
    return img;
}

QImage PlainCanvas(int w, int h, const QColor& c, int scale)
{
    QImage img = Canvas(w, h, scale);
    img.fill(c);
    return img;
}

QFont Font(const QString& family, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

void Prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// Draws text centred on (cx, cy) by its ink, not its line box, so that CJK and Latin words
// sit visually in the middle of their buttons.
void DrawCentred(QPainter& p, const QString& text, const QFont& font, const QColor& color,
                 double cx, double cy)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF ink = path.boundingRect();
    p.save();
    p.translate(cx - ink.center().x(), cy - ink.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
}

// A thin engraved line (dark with a light edge) that fades out at both ends.
void EngravedLine(QPainter& p, double x, double y0, double y1, const QColor& dark)
{
    QLinearGradient g(0, y0, 0, y1);
    QColor clear = dark;
    clear.setAlpha(0);
    g.setColorAt(0.0, clear);
    g.setColorAt(0.25, dark);
    g.setColorAt(0.75, dark);
    g.setColorAt(1.0, clear);
    p.fillRect(QRectF(x, y0, 1, y1 - y0), g);
    QLinearGradient w(0, y0, 0, y1);
    w.setColorAt(0.0, QColor(255, 255, 255, 0));
    w.setColorAt(0.25, QColor(255, 255, 255, 220));
    w.setColorAt(0.75, QColor(255, 255, 255, 220));
    w.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(x + 1, y0, 1, y1 - y0), w);
}

// ---- header ----------------------------------------------------------------------------

QImage Background(int s)  // 130
{
    return HeaderCanvas(3, 150, 0, s);
}

QImage LinkBack(int s)  // 148, links at header rows 44-61
{
    return HeaderCanvas(2, 18, 44, s);
}

QImage DateBack(int s)  // 150, date label at rows 10-29
{
    return HeaderCanvas(3, 20, 10, s);
}

QImage Separator(int s)  // 132, at header rows 37-65
{
    QImage img = HeaderCanvas(9, 29, 37, s);
    QPainter p(&img);
    EngravedLine(p, 4, 5, 27, QColor(188, 191, 197));
    return img;
}

QImage Divider(int s)  // 137, at header rows 66-149
{
    QImage img = HeaderCanvas(6, 84, 66, s);
    QPainter p(&img);
    EngravedLine(p, 2, 8, 78, QColor(190, 193, 199));
    return img;
}

QImage Banner(int s)  // 131, lower left corner, header rows 66-149
{
    QImage img = HeaderCanvas(287, 84, 66, s);
    QPainter p(&img);
    Prepare(p);

    p.save();
    p.translate(18, 17);
    // The flattened hole keeps the 1x banner as it was first drawn; twice the size shows the
    // flattening, so there the hole is round.
    DrawLogo(p, s == 1 ? LogoHole::Cut : LogoHole::Round);
    p.restore();

    // Product name and what it is for.
    QFont name = Font(kLatinFamily, 31, QFont::Bold);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(name);
    p.setPen(kCharcoal);
    p.drawText(QPointF(78, 45), QStringLiteral("Quorvel"));
    p.setPen(kRed);
    p.drawText(QPointF(78, 45), QStringLiteral("Q"));

    p.fillRect(QRectF(80, 53, 22, 2), kRed);
    QFont sub = Font(kCjkFamily, 14);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(sub);
    p.setPen(QColor(96, 100, 108));
    p.drawText(QPointF(108, 60), QStringLiteral("产品价格查询系统"));
    return img;
}

QImage SearchCaption(int s)  // 149, left of the search box, header rows 94-123
{
    QImage img = HeaderCanvas(71, 30, 94, s);
    QPainter p(&img);
    Prepare(p);
    // The search box spans header rows 97-119; centre the words on it.
    DrawCentred(p, QStringLiteral("型号规格："), Font(kCjkFamily, 14, QFont::Bold), kCharcoal,
                35, 14.5);
    return img;
}

// A glyph button on the red caption band (header rows 5-27). width lets the minimise
// button, one pixel narrower than its image, keep its frame fully visible.
QImage GlyphButton(int frameWidth, bool closeButton, int s, const std::function<void(QPainter&, QPointF)>& glyph)
{
    QImage img = HeaderCanvas(23, 23, 5, s);
    QPainter p(&img);
    Prepare(p);
    const QRectF frame(0.5, 0.5, frameWidth - 1.0, 22.0);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    p.setBrush(closeButton ? QColor(120, 0, 0, 70) : QColor(255, 255, 255, 34));
    p.drawRoundedRect(frame, 4, 4);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    glyph(p, frame.center());
    return img;
}

QImage Minimize(int s)  // 133
{
    return GlyphButton(22, false, s, [](QPainter& p, QPointF c) {
        p.drawLine(QPointF(c.x() - 5, c.y() + 4), QPointF(c.x() + 5, c.y() + 4));
    });
}

QImage Maximize(int s)  // 152
{
    return GlyphButton(23, false, s, [](QPainter& p, QPointF c) {
        p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
        p.drawLine(QPointF(c.x() - 5, c.y() - 4), QPointF(c.x() + 5, c.y() - 4));
    });
}

QImage Restore(int s)  // 134
{
    return GlyphButton(23, false, s, [](QPainter& p, QPointF c) {
        p.setPen(QPen(Qt::white, 1.3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawPolyline(QPolygonF({QPointF(c.x() - 2, c.y() - 3), QPointF(c.x() - 2, c.y() - 6),
                                  QPointF(c.x() + 6, c.y() - 6), QPointF(c.x() + 6, c.y() + 2),
                                  QPointF(c.x() + 3, c.y() + 2)}));
        p.drawRect(QRectF(c.x() - 6, c.y() - 2, 8, 8));
    });
}

QImage Close(int s)  // 135
{
    return GlyphButton(23, true, s, [](QPainter& p, QPointF c) {
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() - 4.5, c.y() - 4.5), QPointF(c.x() + 4.5, c.y() + 4.5));
        p.drawLine(QPointF(c.x() + 4.5, c.y() - 4.5), QPointF(c.x() - 4.5, c.y() + 4.5));
    });
}

// A raised button face with a one-pixel border, drawn on whatever the canvas holds.
void ButtonFace(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom,
                const QColor& border, double radius)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, 1));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // a soft light edge under the top border
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));
}

QImage SearchButton(int s)  // 136, header rows 98-119
{
    QImage img = HeaderCanvas(53, 22, 98, s);
    QPainter p(&img);
    Prepare(p);
    ButtonFace(p, QRectF(0, 0, 53, 22), kRedLight, kRedDark, QColor(150, 6, 8), 4);
    // magnifier
    p.setPen(QPen(Qt::white, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12.5, 10), 4.2, 4.2);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15.6, 13.2), QPointF(18.4, 16));
    DrawCentred(p, QStringLiteral("搜索"), Font(kCjkFamily, 13, QFont::Bold), Qt::white, 33.5, 11);
    return img;
}

QImage ExitButton(int s)  // 138, header rows 94-119
{
    QImage img = HeaderCanvas(84, 26, 94, s);
    QPainter p(&img);
    Prepare(p);
    ButtonFace(p, QRectF(0, 0, 84, 26), QColor(86, 91, 99), QColor(44, 47, 53), QColor(34, 36, 40), 4);
    // power symbol
    const QPointF c(16, 13);
    p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - 5.5, c.y() - 5, 11, 11), 125 * 16, 290 * 16);
    p.drawLine(QPointF(c.x(), c.y() - 7), QPointF(c.x(), c.y() - 1));
    DrawCentred(p, QStringLiteral("退出系统"), Font(kCjkFamily, 13, QFont::Bold), Qt::white, 50, 13);
    return img;
}

// ---- left panel ------------------------------------------------------------------------

// A small "play" chevron in a ring: the mark left of each panel caption (captions start at
// x = 46 inside the button and are drawn by the program).
void PanelMark(QPainter& p, const QColor& ring, const QColor& fill, const QColor& arrow)
{
    const QPointF c(25, 18);
    p.setPen(QPen(ring, 1.4));
    p.setBrush(fill);
    p.drawEllipse(c, 8.5, 8.5);
    p.setPen(Qt::NoPen);
    p.setBrush(arrow);
    p.drawPolygon(QPolygonF({QPointF(c.x() - 2.5, c.y() - 4.5), QPointF(c.x() + 4.5, c.y()),
                             QPointF(c.x() - 2.5, c.y() + 4.5)}));
}

QImage PanelButtonNormal(int s)  // 145, white caption
{
    QImage img = PlainCanvas(182, 36, kPanel, s);
    QPainter p(&img);
    Prepare(p);
    ButtonFace(p, QRectF(0, 0, 182, 36), QColor(230, 40, 38), QColor(190, 9, 11), QColor(150, 6, 8), 5);
    PanelMark(p, QColor(255, 255, 255, 200), QColor(255, 255, 255, 40), Qt::white);
    // a quiet chevron at the right end
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(164, 13.5), QPointF(168.5, 18), QPointF(164, 22.5)}));
    return img;
}

QImage PanelButtonHighlight(int s)  // 146, black caption
{
    QImage img = PlainCanvas(182, 36, kPanel, s);
    QPainter p(&img);
    Prepare(p);
    ButtonFace(p, QRectF(0, 0, 182, 36), QColor(255, 255, 255), QColor(252, 230, 228), kRed, 5);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(1, 1, 180, 34), 4.5, 4.5);
    p.setClipPath(clip);
    p.fillRect(QRectF(1, 1, 4, 34), kRed);
    p.setClipping(false);
    PanelMark(p, kRed, kRed, Qt::white);
    p.setPen(QPen(kRed, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(164, 13.5), QPointF(168.5, 18), QPointF(164, 22.5)}));
    return img;
}

QImage PanelTop(int s)  // 147, top of the left panel (194 x 44)
{
    QImage img = PlainCanvas(194, 44, kPanel, s);
    QPainter p(&img);
    Prepare(p);
    QLinearGradient g(0, 0, 0, 38);
    g.setColorAt(0, QColor(74, 79, 87));
    g.setColorAt(1, QColor(42, 45, 51));
    p.fillRect(QRectF(0, 0, 194, 38), g);
    p.fillRect(QRectF(0, 38, 194, 2), kRed);
    p.fillRect(QRectF(0, 40, 194, 1), QColor(200, 202, 206));

    // four small tiles: the "menu" mark
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        const double x = 16 + (i % 2) * 8;
        const double y = 11 + (i / 2) * 8;
        p.setBrush(i == 0 ? kRedLight : QColor(236, 238, 241));
        p.drawRoundedRect(QRectF(x, y, 6.5, 6.5), 1.2, 1.2);
    }
    QFont title = Font(kCjkFamily, 16, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    DrawCentred(p, QStringLiteral("功能菜单"), title, Qt::white, 46 + 34, 19);
    p.setPen(QColor(160, 165, 172));
    p.setFont(Font(kLatinFamily, 9));
    p.drawText(QRectF(120, 0, 66, 38), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("MENU"));
    return img;
}

struct SkinImage {
    int nId;
    int nWidth;
    int nHeight;
    QImage (*draw)(int scale);
};

const std::vector<SkinImage>& Skin()
{
    static const std::vector<SkinImage> images = {
        {130, 3, 150, Background},     {131, 287, 84, Banner},      {132, 9, 29, Separator},
        {133, 23, 23, Minimize},       {134, 23, 23, Restore},      {135, 23, 23, Close},
        {136, 53, 22, SearchButton},   {137, 6, 84, Divider},       {138, 84, 26, ExitButton},
        {145, 182, 36, PanelButtonNormal}, {146, 182, 36, PanelButtonHighlight},
        {147, 194, 44, PanelTop},      {148, 2, 18, LinkBack},      {149, 71, 30, SearchCaption},
        {150, 3, 20, DateBack},        {152, 23, 23, Maximize},
    };
    return images;
}

// The header (at a given width) and the left panel put together as the program does, with
// sample texts, enlarged: for looking at the skin while drawing it.
QImage Preview(const std::vector<QImage>& made)
{
    auto image = [&](int id) -> const QImage& {
        for (std::size_t i = 0; i < Skin().size(); ++i)
            if (Skin()[i].nId == id)
                return made[i];
        static const QImage none;
        return none;
    };
    const int w = 900;
    QImage sheet(w, 150 + 260, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.drawImage(QRect(0, 0, w, 150), image(130));
    p.drawImage(0, 150 - 84, image(131));
    p.drawImage(w - 155, 66, image(137));
    for (int x : {104, 205, 335})
        p.drawImage(x, 37, image(132));
    p.drawImage(290, 94, image(149));
    p.drawImage(w - 87, 5, image(133));
    p.drawImage(w - 57, 5, image(134));
    p.drawImage(w - 28, 5, image(135));
    p.drawImage(w - 120, 94, image(138));
    p.drawImage(w - 233, 98, image(136));
    p.drawImage(QRect(10, 10, 190, 20), image(150));
    p.setPen(Qt::white);
    p.setFont(Font(kCjkFamily, 13));
    p.drawText(QRect(10, 10, 190, 20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("价格更新日期：2026-12-01"));
    const struct { int l, r; const char* text; } links[] = {
        {30, 95, "关于Ostrel"}, {130, 195, "联系我们"}, {230, 325, "软件使用说明"}, {360, 505, "数据版本检测"}};
    p.setFont(Font(kCjkFamily, 14, QFont::Bold));
    p.setPen(Qt::black);
    for (const auto& l : links) {
        p.drawImage(QRect(l.l, 44, l.r - l.l, 18), image(148));
        p.drawText(QRect(l.l, 44, l.r - l.l, 18), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(l.text));
    }
    p.setFont(Font(kCjkFamily, 15, QFont::Light));
    p.drawImage(QRect(w - 320, 44, 310, 18), image(148));
    p.drawText(QRect(w - 320, 44, 310, 18), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("价格如有疑问，请来电咨询：400-820-1234"));
    p.setPen(QColor(122, 122, 122));
    p.setBrush(Qt::white);
    p.drawRect(365, 97, w - 240 - 365 - 1, 22);

    p.fillRect(QRect(0, 150, 194, 260), QColor(224, 226, 229));
    p.drawImage(0, 150, image(147));
    const char* captions[] = {"显示全部", "导出结果", "调价列表"};
    QFont cap = Font(kCjkFamily, 18, QFont::Bold);
    p.setFont(cap);
    for (int i = 0; i < 3; ++i) {
        const int y = 150 + 65 + 45 * i;
        const bool lit = i == 0;
        p.drawImage(6, y, image(lit ? 146 : 145));
        p.setPen(lit ? Qt::black : Qt::white);
        p.drawText(QRect(6 + 46, y + 9, 130, 18), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(captions[i]));
    }
    p.fillRect(QRect(194, 150, w - 194, 260), Qt::white);
    p.fillRect(QRect(0, 150 + 260 - 26, w, 26), kRed);
    p.end();
    return sheet.scaled(sheet.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// res/skin/<id>.jpg, and <id>@2x.jpg for the image at twice the size.
QString SkinFileName(int nId, int scale)
{
    return scale == 1 ? QStringLiteral("%1.jpg").arg(nId) : QStringLiteral("%1@%2x.jpg").arg(nId).arg(scale);
}

bool WriteSkinImage(const QDir& out, const SkinImage& s, int scale)
{
    const QImage img = s.draw(scale);
    if (img.width() != s.nWidth * scale || img.height() != s.nHeight * scale) {
        std::fprintf(stderr, "quorvel-skin-gen: image %d drawn at %dx%d, expected %dx%d\n", s.nId, img.width(),
                     img.height(), s.nWidth * scale, s.nHeight * scale);
        return false;
    }
    const QString path = out.filePath(SkinFileName(s.nId, scale));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(95);
    writer.setOptimizedWrite(true);
    writer.setProgressiveScanWrite(false);  // baseline: what every decoder reads
    if (!writer.write(img.convertToFormat(QImage::Format_RGB888))) {
        std::fprintf(stderr, "quorvel-skin-gen: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

// The program's icons in the sizes a desktop's menus and docks ask for, and as SVG for any other.
int WriteIcons(const QDir& out)
{
    for (int side : {48, 128, 256}) {
        const QString path = out.filePath(QStringLiteral("logo-%1.png").arg(side));
        if (!LogoImage(side).save(path, "png")) {
            std::fprintf(stderr, "quorvel-skin-gen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    QFile svg(out.filePath(QStringLiteral("logo.svg")));
    const QByteArray text = LogoSvg().toUtf8();
    if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) || svg.write(text) != text.size() || !svg.flush()) {
        std::fprintf(stderr, "quorvel-skin-gen: cannot write %s: %s\n", qPrintable(svg.fileName()),
                     qPrintable(svg.errorString()));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool icons = args.size() == 3 && args[1] == QLatin1String("--icons");
    if (!icons && (args.size() < 2 || args[1].startsWith('-'))) {
        std::fprintf(stderr, "usage: quorvel-skin-gen OUTDIR [--preview FILE.png]\n"
                             "       quorvel-skin-gen --icons OUTDIR\n");
        return 2;
    }
    const QStringList families = QFontDatabase::families();
    for (const QString& family : {kCjkFamily, kLatinFamily}) {
        if (!families.contains(family)) {
            std::fprintf(stderr, "quorvel-skin-gen: font \"%s\" is not installed "
                         "(fonts-arphic-uming, fonts-dejavu-core)\n", qPrintable(family));
            return 1;
        }
    }
    const QDir out(args[icons ? 2 : 1]);
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "quorvel-skin-gen: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    if (icons)
        return WriteIcons(out);

    std::vector<QImage> made;
    for (const SkinImage& s : Skin()) {
        for (int scale : {1, 2}) {
            if (!WriteSkinImage(out, s, scale))
                return 1;
        }
        made.push_back(QImage(out.filePath(SkinFileName(s.nId, 1))));  // preview what the program decodes
    }

    const int preview = args.indexOf(QStringLiteral("--preview"));
    if (preview > 0 && preview + 1 < args.size()) {
        if (!Preview(made).save(args[preview + 1], "png")) {
            std::fprintf(stderr, "quorvel-skin-gen: cannot write %s\n", qPrintable(args[preview + 1]));
            return 1;
        }
    }
    return 0;
}
