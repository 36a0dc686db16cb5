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

// The palettes, each a list of colours told apart at a glance: none is
// white or as light as the paper, the one-hue and gray lists step through
// their lightness, and neighbours in a list differ most. The n-th set or
// slice takes the n-th colour; a list starts again only after its last.
struct PaletteColours {
  const QRgb* colours;
  int count;
};
// 16-Color: the classic display colours, white left out and the light
// yellow made darker.
constexpr QRgb kSixteen[] = {0x0000AA, 0x00AA00, 0xAA0000, 0x00AAAA, 0xAA00AA, 0xAA5500, 0x5555FF, 0x55FF55,
                             0xFF5555, 0x55FFFF, 0xFF55FF, 0xE0C000, 0x555555, 0xAAAAAA, 0x000000};
constexpr QRgb kGrays[] = {0x303030, 0x767676, 0x464646, 0x909090, 0x5E5E5E, 0xABABAB};
constexpr QRgb kPastels[] = {0xED8282, 0x82ED82, 0x8282ED, 0xEDED82, 0x82EDED, 0xED82ED,
                             0xEDB882, 0x82EDB8, 0xB882ED, 0xB8ED82, 0x82B8ED, 0xED82B8};
// Red, green, blue, cyan, magenta, yellow dark, then light.
constexpr QRgb kShadesOfSix[] = {0x9E0000, 0x009E00, 0x00009E, 0x009E9E, 0x9E009E, 0x9E9E00,
                                 0xEB4646, 0x46EB46, 0x4646EB, 0x46EBEB, 0xEB46EB, 0xEBEB46};
// Twelve hues around the circle, strong and deeper in turn.
constexpr QRgb kRainbow[] = {0xE61717, 0xA65B11, 0xE6E617, 0x5BA611, 0x17E617, 0x11A65B,
                             0x17E6E6, 0x115BA6, 0x1717E6, 0x5B11A6, 0xE617E6, 0xA6115B};
// Shades of red, green, blue, cyan, magenta and yellow: six each.
constexpr QRgb kOneHue[6][6] = {
    {0x900C0C, 0xF26060, 0xBD0F0F, 0xF68D8D, 0xEC1414, 0xF9B5B5},
    {0x075207, 0x0EA70E, 0x096E09, 0x10C610, 0x0B8A0B, 0x13E513},
    {0x1313E4, 0x8484F5, 0x4141F0, 0xA2A2F7, 0x6464F2, 0xC1C1FA},
    {0x064F4F, 0x0DA0A0, 0x096969, 0x0FBEBE, 0x0B8484, 0x12DCDC},
    {0x7E0A7E, 0xEF3EEF, 0xA60DA6, 0xF47DF4, 0xD011D0, 0xF8ADF8},
    {0x494906, 0x95950C, 0x616108, 0xB0B00E, 0x7B7B0A, 0xCCCC11},
};

template <size_t N>
constexpr PaletteColours listOf(const QRgb (&c)[N]) {
  return {c, int(N)};
}
constexpr PaletteColours kPalettes[] = {
    listOf(kSixteen),   listOf(kGrays),     listOf(kPastels),   listOf(kShadesOfSix),
    listOf(kRainbow),   listOf(kOneHue[0]), listOf(kOneHue[1]), listOf(kOneHue[2]),
    listOf(kOneHue[3]), listOf(kOneHue[4]), listOf(kOneHue[5]),
};

}  // namespace

// The program's colour codes follow the position of the set or slice and
// repeat after six or eight, so the position picks the colour of the
// palette; no code (or one outside 0-255) takes the 16-colour list.
QRgb kes_chart_colour(int palette, int code, int position) {
  const bool coded = code >= 0 && code <= 255 && palette > 0 && palette <= 10;
  const PaletteColours& list = kPalettes[coded ? palette : 0];
  return list.colours[std::max(position, 0) % list.count] | 0xFF000000u;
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
  S().fontSlots[size_t(slot)].face = QString::fromUtf8(face);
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
