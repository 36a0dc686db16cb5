#include "platform/gdi/box_fill.h"

#include <QImage>
#include <QPainter>

namespace kes::gdi {

namespace {

constexpr uint8_t kShadePatterns[6][8] = {
    {0x7F, 0xF7, 0xBF, 0xFD, 0xEF, 0xFE, 0xBF, 0xFB}, {0xEE, 0xBB, 0x77, 0xDD, 0xEE, 0xBB, 0x77, 0xDD},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, {0x22, 0x88, 0x11, 0x44, 0x22, 0x88, 0x11, 0x44},
    {0x02, 0x20, 0x08, 0x80, 0x01, 0x10, 0x04, 0x40}, {0x04, 0x00, 0x40, 0x02, 0x00, 0x20, 0x00, 0x01},
};

constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                       Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
constexpr Qt::PenStyle kPenStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                       Qt::DashDotDotLine};

}  // namespace

Qt::PenStyle penStyleOf(int style) { return style >= 0 && style < 5 ? kPenStyles[style] : Qt::SolidLine; }

void fillBoxInterior(QPainter& p, const QRect& inside, int pattern, const QColor& patternColour,
                     const QColor* background) {
  if (inside.isEmpty()) return;
  if (pattern == 255 || pattern < 100) {
    if (background) p.fillRect(inside, *background);
    if (pattern < 6) {
      p.setBrushOrigin(inside.x() + 1, inside.y() + 1);
      p.fillRect(inside, QBrush(patternColour, kHatches[pattern]));
    }
    return;
  }
  if (pattern > 105) return;
  QImage tile(8, 8, QImage::Format_ARGB32);
  const QRgb fore = patternColour.rgb(), back = background ? background->rgb() : qRgba(0, 0, 0, 0);
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      tile.setPixel(col, row, (kShadePatterns[pattern - 100][row] & (0x80 >> col)) ? back : fore);
  p.setBrushOrigin(inside.x() + 1, inside.y() + 1);
  p.fillRect(inside, QBrush(tile));
}

}  // namespace kes::gdi
