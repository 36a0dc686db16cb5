/*
** The interior of a box as every painter of the program fills it: pattern
** 255 none, below 100 a hatch style (0-5 drawn, others nothing but the
** background), 100-105 one of six 8x8 shade bitmaps whose set bits show
** the background and clear bits the pattern colour. Hatches and shades
** start one pixel in from the interior's corner. A null background is
** transparent.
*/
#pragma once

#include <QBrush>
#include <QColor>
#include <QRect>
#include <cstdint>

class QPainter;

namespace kes::gdi {

// The six shade bitmaps of patterns 100-105: rows from the top, bit 7 the
// leftmost pixel, a set bit shows the background.
inline constexpr uint8_t shadingPatterns[6][8] = {
    {0x7F, 0xF7, 0xBF, 0xFD, 0xEF, 0xFE, 0xBF, 0xFB}, {0xEE, 0xBB, 0x77, 0xDD, 0xEE, 0xBB, 0x77, 0xDD},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, {0x22, 0x88, 0x11, 0x44, 0x22, 0x88, 0x11, 0x44},
    {0x02, 0x20, 0x08, 0x80, 0x01, 0x10, 0x04, 0x40}, {0x04, 0x00, 0x40, 0x02, 0x00, 0x20, 0x00, 0x01},
};

// The brush of a pattern: a hatch style 0-5 in the pattern colour (its
// gaps show what lies below), a shade 100-105 as an 8x8 tile of the two
// colours (a transparent background when the background is null);
// Qt::NoBrush for any other pattern.
QBrush boxPatternBrush(int pattern, const QColor& patternColour, const QColor* background);

void fillBoxInterior(QPainter& painter, const QRect& inside, int pattern, const QColor& patternColour,
                     const QColor* background);

// A Windows colour value (red in the low byte) as a Qt colour.
inline QColor qColorOfRef(uint32_t ref) {
  return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// Windows pen styles 0-4 (others solid).
Qt::PenStyle penStyleOf(int style);

}  // namespace kes::gdi
