/*
** The unit conversions of the report run's graphics: layout pixels (the
** layout's column and row grid), screen pixels, 1/720 inch and the output
** device's pixels. Every value is taken as 16-bit unsigned, as the driver
** records carry them.
*/
#pragma once

#include <cstdint>

namespace kes {

struct RunUnits {
  int screenX = 96, screenY = 96;     // the display's logical pixels per inch
  int deviceX = 720, deviceY = 720;   // the output device's pixels per inch
  int pixelsPerColumn = 10, columnsPerInch = 10;
  int pixelsPerRow = 10, rowsPerInch = 10;
};

// a * b / c rounded to the nearest, 0 when c is 0.
int32_t mulDivRound(int32_t a, int32_t b, int32_t c);

// Layout x (pixelsPerColumn x columnsPerInch to the inch, the grid the
// designer's ruler shows) to the screen pixels the drivers place text and
// graphics by: the one conversion of every horizontal position the run
// and its exports hand on.
int ColumnsToDeviceX(const RunUnits& u, int x);
// An item's edge (layout x, not below 0) moved right by the offset of its
// record column (1/720 inch, a whole number of record widths), in screen
// pixels: the two are added before the one rounding, so that a column a
// label stock's 105 mm on stands 105 mm on.
int ItemDeviceX(const RunUnits& u, int edge, int offset720);
int LayoutToScreenY(const RunUnits& u, int y);
int LayoutToScreenYMul(const RunUnits& u, int y);
int LayoutToScreenYUp(const RunUnits& u, int y);
int ScreenToDeviceX(const RunUnits& u, int x);
int ScreenToDeviceY(const RunUnits& u, int y);
int TwipsToDeviceY(const RunUnits& u, int v);
int ScreenToTwips(const RunUnits& u, int v);
int ScreenToTwipsUp(const RunUnits& u, int v);

}  // namespace kes
