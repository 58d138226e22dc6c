/*
 * Draws the logo, a red gradient tile carrying a white tag with a yen sign in a 48-unit square,
 * either onto a QPainter or as SVG text. DrawLogo and LogoSvg take the tag and glyph from the same
 * Tag and Yen paths and the same tile rectangle, so the raster icons, the banner and the SVG share
 * one geometry. LogoImage scales a painter so those units fill an image of any side. For SVG, the
 * path elements Qt stores are written back as move, line and cubic commands, with numbers trimmed
 * to at most three decimals.
 */
#include "tools/skin-gen/Logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>

#include "tools/skin-gen/SkinStyle.h"

namespace {

const QRectF kTile(0, 0, kLogoSize, kLogoSize);
const double kTileRadius = 9;
const QColor kTileBorder(150, 6, 8);

QLinearGradient TileFace()
{
    // Start and end share x, so the colour changes only from the top of the tile to its bottom.
    QLinearGradient g(kTile.topLeft(), kTile.bottomLeft());
    g.setColorAt(0, kRedLight);
    g.setColorAt(1, kRedDark);
    return g;
}

// The white tag with its punched hole, curves kept as curves so that the large icons stay round.
// Cut is how the banner was first drawn: Qt's path subtraction flattens the hole to an octagon,
// which no one sees at the banner's size.
QPainterPath Tag(LogoHole hole)
{
    QPainterPath tag;
    tag.moveTo(12, 16);
    tag.lineTo(24, 10);
    tag.lineTo(38, 10);
    tag.quadTo(40, 10, 40, 12);
    tag.lineTo(40, 36);
    tag.quadTo(40, 38, 38, 38);
    tag.lineTo(24, 38);
    tag.lineTo(12, 32);
    tag.closeSubpath();
    QPainterPath punch;
    // The hole is a circle of radius 2.6 on the tag's narrow left end; the tag spans x 12 to 40.
    punch.addEllipse(QPointF(18.5, 24), 2.6, 2.6);
    if (hole == LogoHole::Cut)
        return tag.subtracted(punch);
    // Added as a second subpath under odd-even filling, the circle is covered twice and so left
    // unfilled: a hole that keeps its curves.
    tag.addPath(punch);
    tag.setFillRule(Qt::OddEvenFill);
    return tag;
}

// The yen sign on the tag, placed by its ink rather than its line box so that it sits in the
// middle of the tag's face.
struct Glyph {
    QPainterPath outline;
    QPointF offset;
};

Glyph Yen()
{
    QFont font(kLatinFamily);
    font.setPixelSize(15);
    font.setWeight(QFont::Bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    Glyph glyph;
    // addText puts the baseline at y = 0, so the ink sits mostly above the origin and has to be
    // moved by its own box.
    glyph.outline.addText(0, 0, font, QStringLiteral("¥"));
    // Moves the ink's centre to (30, 24), the middle of the tag's face to the right of the hole:
    // an ink box centred at (5, -6) gives offset (25, 30).
    glyph.offset = QPointF(30, 24) - glyph.outline.boundingRect().center();
    return glyph;
}

QString Number(double value)
{
    // Three decimals, then trailing zeros and a bare point are cut: 9.500 becomes 9.5, 24.000
    // becomes 24, and -0.0001 rounds to -0.000, trims to -0 and is written 0.
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString Point(const QPointF& point)
{
    return Number(point.x()) + QLatin1Char(' ') + Number(point.y());
}

// SVG path data for path: moves, lines and cubic curves, as QPainterPath keeps them.
QString PathData(const QPainterPath& path)
{
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            parts << QStringLiteral("M") + Point(e);
        } else if (e.isLineTo()) {
            parts << QStringLiteral("L") + Point(e);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            parts << QStringLiteral("C") + Point(e) + QLatin1Char(' ') + Point(path.elementAt(i + 1)) +
                    QLatin1Char(' ') + Point(path.elementAt(i + 2));
            i += 2;
        }
    }
    return parts.join(QLatin1Char(' '));
}

QString FillRule(const QPainterPath& path)
{
    // The round tag uses odd-even filling, so its hole stays empty in the SVG too.
    return path.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd") : QStringLiteral("nonzero");
}

}  // namespace

void DrawLogo(QPainter& p, LogoHole hole)
{
    // save and restore keep the render hint, pen, brush and the glyph's translation from leaking
    // into the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kTileBorder, 1));
    p.setBrush(TileFace());
    // The half-unit inset puts the centre of the one-unit border on the outline, so the stroke
    // covers 0 to 1 and 47 to 48 and stays inside the square.
    p.drawRoundedRect(kTile.adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(Tag(hole));
    const Glyph yen = Yen();
    // Translating after the tag is drawn moves only the glyph.
    p.translate(yen.offset);
    p.setBrush(kRed);
    p.drawPath(yen.outline);
    p.restore();
}

QImage LogoImage(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // One logo unit becomes side / 48 pixels: 128 gives about 2.67, so each size is drawn from the
    // paths rather than from a scaled bitmap.
    p.scale(double(side) / kLogoSize, double(side) / kLogoSize);
    DrawLogo(p);
    p.end();
    return image;
}

QString LogoSvg()
{
    // The SVG always uses the round hole, as the icons do.
    const QPainterPath tag = Tag(LogoHole::Round);
    const Glyph yen = Yen();
    const QRectF face = kTile.adjusted(0.5, 0.5, -0.5, -0.5);
    QString svg;
    svg += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    svg += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
               .arg(kLogoSize);
    // Running in user space from y 0 to kLogoSize, this matches TileFace, which spans the whole
    // tile rather than the inset face.
    svg += QStringLiteral("  <defs>\n"
                          "    <linearGradient id=\"face\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" "
                          "y2=\"%1\">\n"
                          "      <stop offset=\"0\" stop-color=\"%2\"/>\n"
                          "      <stop offset=\"1\" stop-color=\"%3\"/>\n"
                          "    </linearGradient>\n"
                          "  </defs>\n")
               .arg(kLogoSize)
               .arg(kRedLight.name(), kRedDark.name());
    svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" ry=\"%5\" fill=\"url(#face)\" "
                          "stroke=\"%6\" stroke-width=\"1\"/>\n")
               .arg(Number(face.x()), Number(face.y()), Number(face.width()), Number(face.height()),
                    Number(kTileRadius), kTileBorder.name());
    svg += QStringLiteral("  <path fill=\"#ffffff\" fill-rule=\"%1\" d=\"%2\"/>\n").arg(FillRule(tag), PathData(tag));
    svg += QStringLiteral("  <path fill=\"%1\" fill-rule=\"%2\" d=\"%3\"/>\n")
               .arg(kRed.name(), FillRule(yen.outline), PathData(yen.outline.translated(yen.offset)));
    svg += QStringLiteral("</svg>\n");
    return svg;
}
