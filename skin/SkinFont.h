#pragma once
#include <QFont>

// The window's fonts are all "宋体" (SimSun). Linux has no such face, so the name is
// substituted with the installed Song/Ming face "AR PL UMing CN" (fonts-arphic-uming). Safe to
// call any number of times, from the user-interface thread.
void InstallSongSubstitute();

// A "宋体" font described as the window's drawing code thinks of it: the height of its text cell
// in pixels and a weight from 100 to 900. Song faces have a cell as high as their em square, so
// the cell height is the pixel size. The face comes in one weight only; like the Windows font
// mapper, weights from 600 up are drawn emboldened, lighter ones as they are.
QFont MakeSongFont(int nCellHeight, int nWeight);
