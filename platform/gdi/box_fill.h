/*
** The interior of a box as every painter of the program fills it: pattern
** 255 none, below 100 a hatch style (0-5 drawn, others nothing but the
** background), 100-105 one of six 8x8 shade bitmaps whose set bits show
** the background and clear bits the pattern colour. Hatches and shades
** start one pixel in from the interior's corner. A null background is
** transparent.
*/
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace kes::gdi {

void fillBoxInterior(QPainter& painter, const QRect& inside, int pattern, const QColor& patternColour,
                     const QColor* background);

// Windows pen styles 0-4 (others solid).
Qt::PenStyle penStyleOf(int style);

}  // namespace kes::gdi
