/*
** The chart server's first library: opening and closing the server, the
** child window a chart is drawn into (its extents are the caller's size;
** no window is made, so charts draw without a main window), the font
** slots, the palettes, and writing the drawn chart as a picture file (a
** QPicture the program reads back as its metafile). The entries the
** program binds but never calls answer 1 (not done).
*/
#include <QFile>
#include <algorithm>
#include <QPicture>
#include <cmath>

#include "outside/chartserver/chart_state.h"

namespace kes::chartserver {

ServerState* kes_chart_state() {
  static ServerState state;
  return &state;
}

namespace {

ServerState& S() { return *kes_chart_state(); }

// The 16-colour palette: the classic display colours, darkest left out.
constexpr QRgb kSixteen[] = {0x0000AA, 0x00AA00, 0xAA0000, 0x00AAAA, 0xAA00AA, 0xAA5500, 0x5555FF, 0x55FF55,
                             0xFF5555, 0x55FFFF, 0xFF55FF, 0xFFFF55, 0x555555, 0xAAAAAA, 0x000000, 0xFFFFFF};
// The base hue of each "shades of" palette (5-10): red, green, blue, cyan,
// magenta, yellow; the six hues of palette 3 in the same order.
constexpr int kHues[] = {0, 120, 240, 180, 300, 60};

}  // namespace

// Colour codes are the program's: a code names a hue by its sixteen-wide
// (or, for the rainbow, eight-wide) band and a shade within it. Palettes
// 0 and codes outside 0-255 take the colour by position.
QRgb kes_chart_colour(int palette, int code, int position) {
  const int p = position < 0 ? 0 : position;
  if (code < 0 || code > 255 || palette <= 0 || palette > 10) return kSixteen[p % 16] | 0xFF000000u;
  switch (palette) {
    case 1: {  // shades of gray
      const int g = std::min(230, 40 + (code % 128) * 3 / 2);
      return qRgb(g, g, g);
    }
    case 2:  // pastels
      return QColor::fromHsv(((code + 4) / 16 % 6) * 60, 90, 245).rgb();
    case 3:  // shades of red, green, blue, cyan, magenta, yellow
      return QColor::fromHsv(kHues[(code + 1) / 16 % 6], 255, 150 + (code % 16) * 6).rgb();
    case 4:  // rainbow
      return QColor::fromHsv((code - 32) / 8 % 6 * 55 + (code % 8) * 4, 230, 240).rgb();
    default: {  // one hue in shades, neighbours far apart in lightness
      const int step = std::clamp((127 - code) / 8, 0, 7);
      return QColor::fromHsl(kHues[palette - 5], 220, 60 + (step * 3 % 8) * 22).rgb();
    }
  }
}

KES_CHART_EXPORT int GSOpenServer(int* server, const char* name) {
  if (!server || !name) return 1;
  S().open = true;
  *server = 1;
  return 0;
}

KES_CHART_EXPORT int GSCloseServer() {
  S().open = false;
  S().windowOpen = false;
  return 0;
}

// A window is given by its width and height; its extents are its size.
KES_CHART_EXPORT int GSGetAXExt(const int* window) { return window ? window[0] : 0; }
KES_CHART_EXPORT int GSGetAYExt(const int* window) { return window ? window[1] : 0; }

// Opens a child window over the caller's: -1 when the server is closed or
// the window has no area.
KES_CHART_EXPORT int GSOpenChildWin(const int* window, int, int, int, int, int xExtent, int yExtent, double,
                                    int, int, int* handle) {
  if (!S().open || !window || xExtent <= 0 || yExtent <= 0 || !handle) return -1;
  S().window = {xExtent, yExtent};
  S().windowOpen = true;
  *handle = 1;
  return 0;
}

KES_CHART_EXPORT int GSCloseWin(int handle) {
  if (handle != 1 || !S().windowOpen) return 1;
  S().windowOpen = false;
  return 0;
}

KES_CHART_EXPORT int GSSelectPalette(int palette) {
  if (palette < 0 || palette > 10) return 1;
  S().palette = palette;
  return 0;
}

// A face without a name is refused: text drawn in it cannot be recorded.
KES_CHART_EXPORT int GSSetRFontFace(int slot, const char* face) {
  if (slot < 1 || slot > 4 || !face || !*face) return 1;
  S().fontSlots[size_t(slot)].face = QString::fromLatin1(face);
  return 0;
}

KES_CHART_EXPORT int GSLoadRFont(int slot, int, int percent, int) {
  if (slot < 1 || slot > 4 || percent <= 0) return 1;
  S().fontSlots[size_t(slot)].percent = percent;
  return 0;
}

// Draws the shown chart into a picture the size of the child window and
// writes it to the file (format 2, the only one).
KES_CHART_EXPORT int GSPicWrite(int, int, int, int, int, int, int, int, int format, int, const char* file) {
  ServerState& s = S();
  if (format != 2 || !file || !s.windowOpen || !s.render) return 1;
  QPicture picture;
  QPainter painter(&picture);
  const bool drawn = s.render(painter, s.window.width, s.window.height);
  painter.end();
  if (!drawn) return 1;
  return picture.save(QString::fromLocal8Bit(file)) ? 0 : 1;
}

KES_CHART_EXPORT int GSPicRead() { return 1; }
KES_CHART_EXPORT int GSDataAmp() { return 1; }
KES_CHART_EXPORT int GSDataClr() { return 1; }
KES_CHART_EXPORT int GSDataDim() { return 1; }
KES_CHART_EXPORT int GSDataDist() { return 1; }
KES_CHART_EXPORT int GSDataPatt() { return 1; }
KES_CHART_EXPORT int GSDataTrans() { return 1; }
KES_CHART_EXPORT int GSBubbleChart() { return 1; }
KES_CHART_EXPORT int GSHLC() { return 1; }
KES_CHART_EXPORT int GSScatter() { return 1; }
KES_CHART_EXPORT int GSSetBG() { return 1; }
KES_CHART_EXPORT int GSClearView() { return 1; }

}  // namespace kes::chartserver
