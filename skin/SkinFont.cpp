/*
 * Makes the name 宋体 (and SimSun) resolve to installed Song or Ming faces, and builds fonts from a
 * cell height and a GDI-style weight.
 */
#include "skin/SkinFont.h"

#include <QString>
#include <QStringList>

void InstallSongSubstitute()
{
    // A function-local flag, so only the first call registers the substitutions.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QStringList songFaces = {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                   QStringLiteral("Noto Serif CJK SC")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), songFaces);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), songFaces);
}

QFont MakeSongFont(int nCellHeight, int nWeight)
{
    InstallSongSubstitute();
    QFont font(QStringLiteral("宋体"));
    // For example (14, 600) gives a 14-pixel Bold font, and (15, 200) keeps weight 200.
    font.setPixelSize(nCellHeight);
    // Qt emboldens a one-weight face only from Bold up; GDI already does it from 600.
    font.setWeight(nWeight >= 600 ? QFont::Bold : QFont::Weight(qBound(100, nWeight, 900)));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}
