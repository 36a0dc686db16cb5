/*
** The chart server's state, shared by its two libraries: the open server,
** the child window being drawn into (only its size: no window is made),
** the four font slots, the palette, and the chart the graph calls build.
** One per process; the server draws one chart at a time.
*/
#pragma once

#include <QColor>
#include <QPainter>
#include <QFont>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#define KES_CHART_EXPORT extern "C" __attribute__((visibility("default")))

namespace kes::chartserver {

// A child window as the caller describes it: its size in pixels.
struct ChartWindow {
  int width = 0, height = 0;
};

struct FontSlot {
  QString face = QStringLiteral("Arial");
  int percent = 100;
};

// The chart being built between AGOpen and AGClose.
struct Graph {
  QString title, xTitle, yTitle, depthTitle;
  int yTitleDirection = 0;
  std::array<int, 4> elementSlot{1, 2, 3, 4};  // title, axis titles, labels, legend
  std::array<int, 4> elementPercent{100, 100, 100, 100};
  bool dataLabels = false;
  QStringList dataLabelTexts;
  QStringList labels, legend;
  std::vector<int> colours;
  int points = 0, sets = 0;
  std::vector<double> values;
  bool axisRange = false;
  int divisions = 0;
  double axisMin = 0, axisMax = 0;
  int type = 0, flags = 0;
  bool shown = false;
};

struct ServerState {
  bool open = false;
  bool windowOpen = false;
  ChartWindow window;
  std::array<FontSlot, 5> fontSlots;  // 1-4 used
  int palette = 4;
  bool graphOpen = false;
  Graph graph;
  // Set by the show call: draws the shown chart at a size.
  bool (*render)(QPainter& painter, int width, int height) = nullptr;
};

// The one state; exported by libgswdll32 for libgswag32.
KES_CHART_EXPORT ServerState* kes_chart_state();
// The colour of the set or slice at a position under a palette (0-10),
// given its colour code (none: below 0).
KES_CHART_EXPORT QRgb kes_chart_colour(int palette, int code, int position);

}  // namespace kes::chartserver
