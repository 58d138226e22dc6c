#pragma once

#include <QColor>
#include <QString>

// The faces the skin's words are drawn in.
inline const QString kCjkFamily = QStringLiteral("AR PL UMing CN");
inline const QString kLatinFamily = QStringLiteral("DejaVu Sans");

// The red of the window's footer; the whole skin, and the logo with it, is built around it.
inline const QColor kRed(216, 13, 14);
inline const QColor kRedLight(236, 48, 44);
inline const QColor kRedDark(176, 8, 10);
