#pragma once

#include <QImage>
#include <QString>

class QPainter;

// The logo: a red tile with a white price tag, kLogoSize units square. The banner shows it at
// its own size; the program's icons are the same drawing at any size and as SVG, so the menu
// shows what the window shows.
inline constexpr int kLogoSize = 48;

// How the tag's hole is drawn: Round for the icons; Cut keeps the committed banner image as it
// was drawn (the same hole flattened to an octagon, alike at 48 pixels).
enum class LogoHole { Round, Cut };

// Paints the logo with its top left corner at the painter's origin, one unit per pixel.
void DrawLogo(QPainter& p, LogoHole hole = LogoHole::Round);

// The logo as a square ARGB image of side pixels, transparent around the tile's corners.
QImage LogoImage(int side);

// The logo as a standalone SVG document: the glyph is written as outlines, so the icon does not
// depend on the fonts of the machine that shows it.
QString LogoSvg();
