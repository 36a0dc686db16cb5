/*
 * Turns pattern and pen numbers into Qt brushes and pens and fills box interiors with them.
 * fillBoxInterior draws hatches itself and takes the shades from boxPatternBrush, so both build on
 * the same hatch table and shade bitmaps.
 */
#include "platform/gdi/box_fill.h"

#include <QImage>
#include <QPainter>

namespace kes::gdi {

namespace {

constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                       Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
constexpr Qt::PenStyle kPenStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                       Qt::DashDotDotLine};

}  // namespace

QBrush boxPatternBrush(int pattern, const QColor& patternColour, const QColor* background) {
  if (pattern >= 0 && pattern < 6) return QBrush(patternColour, kHatches[pattern]);
  if (pattern < 100 || pattern > 105) return QBrush(Qt::NoBrush);
  QImage tile(8, 8, QImage::Format_ARGB32);
  const QRgb fore = patternColour.rgb(), back = background ? background->rgb() : qRgba(0, 0, 0, 0);
  // The mask 0x80 >> col walks from the left pixel to the right. Row 0 of pattern 102 is 0xAA, so
  // columns 0, 2, 4 and 6 take the background and the odd ones the pattern colour.
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      tile.setPixel(col, row, (shadingPatterns[pattern - 100][row] & (0x80 >> col)) ? back : fore);
  return QBrush(tile);
}

Qt::PenStyle penStyleOf(int style) { return style >= 0 && style < 5 ? kPenStyles[style] : Qt::SolidLine; }

void fillBoxInterior(QPainter& p, const QRect& inside, int pattern, const QColor& patternColour,
                     const QColor* background) {
  if (inside.isEmpty()) return;
  if (pattern == 255 || pattern < 100) {
    if (background) p.fillRect(inside, *background);
    if (pattern < 6) {
      // The origin ties the pattern to the box instead of the painter's own origin. It stays set
      // on the painter after the return.
      p.setBrushOrigin(inside.x() + 1, inside.y() + 1);
      p.fillRect(inside, QBrush(patternColour, kHatches[pattern]));
    }
    return;
  }
  // Patterns 106 to 254 leave even the background undrawn, unlike 6 to 99.
  if (pattern > 105) return;
  p.setBrushOrigin(inside.x() + 1, inside.y() + 1);
  p.fillRect(inside, boxPatternBrush(pattern, patternColour, background));
}

}  // namespace kes::gdi
