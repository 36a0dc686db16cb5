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

int ColumnsToDeviceX(const RunUnits& u, int x);
int ItemDeviceX(const RunUnits& u, int right, int offset);
int LayoutToScreenY(const RunUnits& u, int y);
int LayoutToScreenYMul(const RunUnits& u, int y);
int LayoutToScreenYUp(const RunUnits& u, int y);
int ScreenToDeviceX(const RunUnits& u, int x);
int ScreenToDeviceY(const RunUnits& u, int y);
int TwipsToDeviceY(const RunUnits& u, int v);
int ScreenToTwips(const RunUnits& u, int v);
int ScreenToTwipsUp(const RunUnits& u, int v);

}  // namespace kes
