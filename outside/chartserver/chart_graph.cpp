/*
** The chart server's second library: the graph calls that take a chart's
** titles, fonts, colours, labels, values and axis scale, and the show call
** that builds the chart with Qt Charts: its axes, lines and areas; bars
** (stacked, percentage, horizontal) and pies the server draws itself, in
** time linear in their number (Qt Charts makes an object of each);
** scatter, high-low-close and bubble charts as points; the 3D types flat. Every category is drawn with its own value: where there
** are many, bars and slices get thinner (below a pixel if need be) and
** only the labels that fit are written. Time is linear in the points.
** Every text the calls take (titles, labels, legend entries, value texts)
** is UTF-8.
*/
#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

#include "outside/chartserver/chart_state.h"

namespace kes::chartserver {

namespace {

ServerState& S() { return *kes_chart_state(); }
Graph& G() { return S().graph; }

// A pie's slice: its share above 0, its name and colour.
struct Slice {
  double value;
  QString name;
  QColor colour;
};

// The shown chart, the scene that holds it while it is drawn, and what the
// drawing adds to Qt's own: the category labels and their title, the value
// texts, the pie and the legend, each laid out to the room the chart has.
struct Shown {
  std::unique_ptr<QGraphicsScene> scene;
  QChart* chart = nullptr;  // owned by the scene
  // The series whose axes place the categories and values: the first
  // line, or for bars an empty line on their axes.
  QAbstractSeries* series = nullptr;
  QValueAxis* values = nullptr;
  bool categoryAxis = false;  // the labels name categories along an axis
  bool horizontal = false;    // categories down the left side
  bool bars = false, stacked = false, percent = false;
  bool categoryGrid = false;
  // The point each value stands at (a line's or a stacked area's
  // height), beside the values.
  std::vector<double> positions;
  QStringList legendTexts;
  std::vector<QColor> legendColours;
  // A pie's slices in their order (the legend's entries too) and their sum.
  bool pie = false;
  std::vector<Slice> slices;
  double pieTotal = 0;
  // The span the value axis must hold, before its ends are rounded.
  double wantedLow = 0, wantedHigh = 0;
};
Shown& shown() {
  static Shown s;
  return s;
}

QStringList texts(int n, const char* const* list) {
  QStringList out;
  for (int i = 0; list && i < n; ++i) out << QString::fromUtf8(list[i] ? list[i] : "");
  return out;
}

// Base pixel sizes of the four text elements: title, axis titles, labels,
// legend; each scaled by its percentage.
constexpr int kBasePixels[] = {18, 13, 11, 12};
// The smallest text a label is drawn in.
constexpr int kSmallestPixels = 7;

// A chart smaller than this draws its texts smaller in proportion (down
// to 0.55 of their size), so that a short chart keeps room for its plot.
constexpr double kFullTextWidth = 320, kFullTextHeight = 240, kLeastTextScale = 0.55;

double textScale() {
  const ChartWindow& w = S().window;
  if (w.width <= 0 || w.height <= 0) return 1.0;
  return std::clamp(std::min(w.width / kFullTextWidth, w.height / kFullTextHeight), kLeastTextScale, 1.0);
}

QFont elementFont(int element) {
  const Graph& g = G();
  const FontSlot& slot = S().fontSlots[size_t(std::clamp(g.elementSlot[size_t(element)], 1, 4))];
  QFont f(slot.face);
  f.setPixelSize(std::max(6, int(kBasePixels[element] * g.elementPercent[size_t(element)] / 100 * textScale())));
  if (element == 0) f.setBold(true);
  return f;
}

QColor colourAt(int position) {
  const Graph& g = G();
  const int code = position < int(g.colours.size()) ? g.colours[size_t(position)] : -1;
  return QColor::fromRgb(kes_chart_colour(code < 0 ? 0 : S().palette, code, position));
}

double valueAt(int point, int set) {
  const Graph& g = G();
  const size_t at = size_t(point) * size_t(g.sets) + size_t(set);
  return at < g.values.size() ? g.values[at] : 0.0;
}

// A value is drawn only when it is a number Qt can place: finite, and not
// so large that its scale's steps overflow.
constexpr double kLargestDrawn = 1e300;
bool drawable(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestDrawn; }

QString setName(int set) { return set < G().legend.size() ? G().legend[set] : QString(); }
QString pointName(int point) { return point < G().labels.size() ? G().labels[point] : QString(); }
QString valueText(int point, int set) {
  const int at = point * G().sets + set;
  return at < G().dataLabelTexts.size() ? G().dataLabelTexts[at] : QString();
}
// The value texts of every point, sets in turn.
QStringList pointTexts() {
  QStringList out;
  for (int i = 0; i < G().points; ++i)
    for (int j = 0; j < G().sets; ++j) out << valueText(i, j);
  return out;
}

// The value title reads bottom to top as the axis draws it; the other
// directions, left to right and top to bottom, are drawn beside the axis
// by renderShown.
constexpr int kTitleTopToBottom = 10, kTitleBottomToTop = 6;
bool leftTitleDrawnBeside() {
  const Graph& g = G();
  return !g.yTitle.isEmpty() && g.yTitleDirection != kTitleBottomToTop;
}
// The 3D bar and area types name their depth under the chart (they are
// drawn flat).
bool depthTitleDrawn() {
  const Graph& g = G();
  return !g.depthTitle.isEmpty() && (g.type == 4 || g.type == 14);
}

void styleAxis(QAbstractAxis* axis, const QString& title, bool grid) {
  axis->setTitleText(title);
  axis->setTitleFont(elementFont(1));
  axis->setLabelsFont(elementFont(2));
  axis->setGridLineVisible(grid);
}

// The category axis keeps the categories' places, category i at i (a
// value axis: one of names takes time square in their number); renderShown
// draws its line, grid, labels and title, fitted to the room, so Qt's own
// is hidden.
QValueAxis* categoryAxis(bool grid) {
  const Graph& g = G();
  auto* axis = new QValueAxis;
  axis->setRange(-0.5, std::max(g.points, 1) - 0.5);
  axis->setTickCount(2);
  axis->setVisible(false);
  shown().categoryGrid = grid;
  return axis;
}

// The value labels with the decimals the step between two ticks and the
// first tick need (a step of 2.5 reads 2.5, 7.5, 12.5; a whole step
// none), a step of no short decimal form with three figures; very large
// values with an exponent.
void formatValueLabels(QValueAxis* axis) {
  const double low = axis->min(), high = axis->max();
  if (std::max(std::fabs(low), std::fabs(high)) >= 1e15) {
    axis->setLabelFormat(QStringLiteral("%.3g"));
    return;
  }
  const double step = (high - low) / std::max(axis->tickCount() - 1, 1);
  auto whole = [](double v) { return std::fabs(v - std::round(v)) <= 1e-7 * std::max(1.0, std::fabs(v)); };
  constexpr int kMostDecimals = 6;
  int decimals = 0;
  for (double scale = 1; decimals <= kMostDecimals; ++decimals, scale *= 10)
    if (whole(step * scale) && whole(low * scale)) break;
  if (decimals > kMostDecimals)
    decimals = step > 0 ? std::clamp(2 - int(std::floor(std::log10(step))), 0, kMostDecimals) : 0;
  axis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
}

// The round step next above a step: 1, 2, 2.5 and 5 times a power of ten.
double nextRoundStep(double step) {
  const double magnitude = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  for (double k : {1.0, 2.0, 2.5, 5.0})
    if (magnitude * k > step * (1 + 1e-9)) return magnitude * k;
  return magnitude * 10;
}

// The axis from low to high in round steps, its ends on whole steps, so
// that 0 is a tick of a range that holds it: the smallest round step at
// least the span over steps; with most, the smallest that takes no more
// than that many steps. The wanted span is kept for a later fit.
void niceRange(QValueAxis* axis, double low, double high, int steps, bool most = false) {
  Shown& s = shown();
  s.wantedLow = low;
  s.wantedHigh = high;
  const double span = high - low;
  if (!(span > 0) || !std::isfinite(span)) {
    axis->setRange(low, high);
    return;
  }
  steps = std::max(steps, 1);
  const double raw = span / steps;
  // A step too small for a power of ten (values a few hundred places
  // below 1 apart) keeps the span as it is.
  double step = std::pow(10.0, std::floor(std::log10(raw)));
  if (!(step >= std::numeric_limits<double>::min()) || !std::isfinite(step)) {
    axis->setRange(low, high);
    return;
  }
  while (step < raw * (1 - 1e-9)) step = nextRoundStep(step);
  // A step's ends: the whole steps at or outside the span (a value a
  // rounding error past a tick stays on it).
  auto from = [&](double st) { return std::floor(low / st + 1e-9) * st; };
  auto to = [&](double st) { return std::ceil(high / st - 1e-9) * st; };
  auto count = [&](double st) { return std::lround((to(st) - from(st)) / st); };
  // A span across 0 takes two steps at least.
  for (int tries = 0; most && count(step) > steps && tries < 12; ++tries) step = nextRoundStep(step);
  const double first = from(step), last = to(step);
  if (!std::isfinite(first) || !std::isfinite(last) || !(last > first)) {
    axis->setRange(low, high);
    return;
  }
  axis->setRange(first, last);
  axis->setTickCount(int(std::clamp<long>(count(step) + 1, 2, 101)));
}

// The same, its labels with the decimals their step needs.
void setNiceRange(QValueAxis* axis, double low, double high, int steps = 5, bool most = false) {
  niceRange(axis, low, high, steps, most);
  formatValueLabels(axis);
}

// The value axis: the caller's range and divisions, else from the lowest
// to the highest value (stacked ones summed, the positive and the negative
// apart), holding 0 from either side unless the chart starts at its data.
QValueAxis* valueAxis(bool stacked, bool fromMinimum) {
  const Graph& g = G();
  auto* axis = new QValueAxis;
  if (g.axisRange) {
    axis->setRange(g.axisMin, g.axisMax);
    axis->setTickCount(std::clamp(g.divisions, 1, 100) + 1);
    formatValueLabels(axis);
    return axis;
  }
  double low = 0, high = 0;
  bool any = false;
  for (int i = 0; i < g.points; ++i) {
    double above = 0, below = 0;
    for (int j = 0; j < g.sets; ++j) {
      const double v = valueAt(i, j);
      if (!drawable(v)) continue;
      double end = v;
      if (stacked) end = v >= 0 ? (above += v) : (below += v);
      low = any ? std::min(low, end) : end;
      high = any ? std::max(high, end) : end;
      any = true;
    }
  }
  if (!fromMinimum || !any) {
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
  }
  if (!(high > low)) high = low + 1;
  if (!std::isfinite(high - low)) {
    low = std::max(low, -std::numeric_limits<double>::max() / 4);
    high = std::min(high, std::numeric_limits<double>::max() / 4);
  }
  setNiceRange(axis, low, high);
  return axis;
}

// A pie's slices: the shares above 0, each of its category (or, for a pie
// of sets, its set); the server draws them (drawPie).
void buildPie() {
  const Graph& g = G();
  Shown& s = shown();
  s.pie = true;
  s.slices.reserve(size_t(std::max(g.points, 0)));
  for (int i = 0; i < g.points; ++i) {
    const double v = valueAt(i, 0);
    // A share must be a number above 0: anything else is left out.
    if (!drawable(v) || !(v > 0)) continue;
    QString name = pointName(i);
    if (name.isEmpty()) name = setName(i);
    s.slices.push_back({v, name, colourAt(i)});
    s.legendTexts << name;
  }
  // The last slice touches the first: where the palette has come round
  // to the first's colour, it takes the next colour unlike both its
  // neighbours.
  if (s.slices.size() > 2 && s.slices.back().colour == s.slices.front().colour) {
    const QColor before = s.slices[s.slices.size() - 2].colour;
    for (int k = 1; k < g.points; ++k)
      if (colourAt(k) != s.slices.front().colour && colourAt(k) != before) {
        s.slices.back().colour = colourAt(k);
        break;
      }
  }
  for (const Slice& slice : s.slices) s.legendColours.push_back(slice.colour);
  // Shares of drawable values: a sum beyond the largest double is taken
  // of the shares over their number.
  double total = 0;
  for (const Slice& slice : s.slices) total += slice.value;
  if (!std::isfinite(total)) {
    total = 0;
    for (Slice& slice : s.slices) total += slice.value /= double(s.slices.size());
  }
  s.pieTotal = total;
}

void setLegendOfSets() {
  const Graph& g = G();
  Shown& s = shown();
  for (int j = 0; j < g.sets; ++j) {
    s.legendTexts << setName(j);
    s.legendColours.push_back(colourAt(j));
  }
}

// The share of a category's width its bars take, side by side.
constexpr double kBarWidth = 0.7;

// Bars: the axes, on an empty line that places the categories and
// values; drawBars draws the bars.
void buildBars(QChart* chart) {
  const Graph& g = G();
  Shown& s = shown();
  const bool horizontal = (g.flags & 0x0A00) == 0x0A00;
  const bool stacked = g.flags & (0x2000 | 0x80);
  const bool percent = g.flags & 0x1000;
  auto* places = new QLineSeries;
  chart->addSeries(places);
  QValueAxis* categories = categoryAxis(g.flags & 0x04);
  QValueAxis* values = valueAxis(stacked, false);
  if (percent) setNiceRange(values, 0, 100);
  const QString left = leftTitleDrawnBeside() ? QString() : g.yTitle;
  styleAxis(values, horizontal ? g.xTitle : left, g.flags & 0x08);
  chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
  chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
  places->attachAxis(categories);
  places->attachAxis(values);
  s.series = places;
  s.values = values;
  s.categoryAxis = true;
  s.horizontal = horizontal;
  s.bars = true;
  s.stacked = stacked;
  s.percent = percent;
  setLegendOfSets();
}

// Lines, areas and points over the categories.
void buildLines(QChart* chart) {
  const Graph& g = G();
  Shown& s = shown();
  const bool area = g.type == 8 || g.type == 14;
  const bool points = g.type == 9 || g.type == 11 || g.type == 12;
  const bool stacked = area && (g.flags & 0x2000);
  QValueAxis* categories = categoryAxis(g.flags & 0x04);
  QValueAxis* values = valueAxis(stacked, g.flags & 0x4000);
  styleAxis(values, leftTitleDrawnBeside() ? QString() : g.yTitle, g.flags & 0x08);
  chart->addAxis(categories, Qt::AlignBottom);
  chart->addAxis(values, Qt::AlignLeft);
  std::vector<double> below(size_t(g.points), 0.0);
  s.positions.assign(size_t(g.points) * size_t(g.sets), std::numeric_limits<double>::quiet_NaN());
  QLineSeries* lower = nullptr;
  for (int j = 0; j < g.sets; ++j) {
    QAbstractSeries* series;
    QXYSeries* line = points ? static_cast<QXYSeries*>(new QScatterSeries) : new QLineSeries;
    for (int i = 0; i < g.points; ++i) {
      // A value that cannot be drawn leaves its point out (a stacked
      // area goes on at the height below it).
      const double raw = valueAt(i, j);
      if (!drawable(raw) && !stacked) continue;
      const double v = (drawable(raw) ? raw : 0.0) + (stacked ? below[size_t(i)] : 0.0);
      line->append(i, v);
      below[size_t(i)] = v;
      if (drawable(raw)) s.positions[size_t(i) * size_t(g.sets) + size_t(j)] = v;
    }
    line->setName(setName(j));
    line->setColor(colourAt(j));
    line->setPointLabelsVisible(false);
    if (!points) line->setPen(QPen(colourAt(j), 2));
    if (area) {
      auto* a = new QAreaSeries(static_cast<QLineSeries*>(line), stacked ? lower : nullptr);
      a->setName(setName(j));
      // Areas that are not stacked overlap: each lets the others show.
      QColor fill = colourAt(j);
      if (!stacked) fill.setAlpha(170);
      a->setColor(fill);
      a->setBorderColor(colourAt(j).darker(140));
      series = a;
      if (stacked) {
        lower = new QLineSeries;
        lower->append(static_cast<QLineSeries*>(line)->points());
      }
    } else {
      if (auto* scatter = qobject_cast<QScatterSeries*>(line)) scatter->setMarkerSize(9);
      series = line;
    }
    chart->addSeries(series);
    series->attachAxis(categories);
    series->attachAxis(values);
    if (!s.series) s.series = series;
  }
  s.values = values;
  s.categoryAxis = true;
  setLegendOfSets();
}

// ---- Texts fitted to the room ----

constexpr int kPad = 4;

QFont scaled(const QFont& font, double factor) {
  QFont f = font;
  f.setPixelSize(std::max(kSmallestPixels, int(font.pixelSize() * factor + 0.5)));
  return f;
}

// The widest text's advance, with a pixel either side so that a text
// set in that room is never elided by the rounding of its parts; the
// measuring stops at the first text wider than a limit.
int widest(const QFontMetrics& m, const QStringList& list, int limit = std::numeric_limits<int>::max()) {
  int w = 0;
  for (const QString& t : list)
    if ((w = std::max(w, m.horizontalAdvance(t))) + 2 > limit) break;
  return w + 2;
}

// How a row of texts is set along an axis whose places are pitch pixels
// apart: at its own size, smaller, turned a quarter, and only then every
// step-th; band is the room the texts take across the axis (at most
// maxBand, a longer turned text is elided to it).
struct TextPlan {
  QFont font;
  bool turned = false;
  int step = 1;
  int band = 0;
};

constexpr double kTextSizes[] = {1.0, 0.85, 0.7};

std::vector<int> thinned(int n, int step);

// The texts of every step-th place, a place holding group texts in turn.
QStringList textsAt(const QStringList& list, int group, int step) {
  QStringList out;
  for (int i : thinned(int(list.size()) / std::max(group, 1), step))
    for (int j = 0; j < group; ++j) out << list[i * group + j];
  return out;
}

// The texts of every step-th place, as large as the band lets every one
// of them be (else at the smallest size, elided to the band), the step
// keeping their lines apart. Only the texts written are measured.
TextPlan thinnedPlan(const QStringList& list, int group, const QFont& font, double pitch, int maxBand, bool turned) {
  TextPlan p{scaled(font, kTextSizes[2]), turned, 1, maxBand};
  auto step = [pitch](const QFontMetrics& m) {
    return std::max(1, int(std::min(std::ceil((m.height() + 1) / std::max(pitch, 0.01)), 1e9)));
  };
  for (double k : kTextSizes) {
    const QFontMetrics m(scaled(font, k));
    const int w = widest(m, textsAt(list, group, step(m)), maxBand);
    if (w <= maxBand) return {scaled(font, k), turned, step(m), w};
  }
  p.step = step(QFontMetrics(p.font));
  return p;
}

// Texts read across an axis that runs left to right, group of them at
// each place: side by side, else turned, else every step-th place's
// turned; a size is given up for a smaller one before the next way is
// tried, and a text is elided only when even the smallest is longer than
// the band.
TextPlan planAlong(const QStringList& list, int group, const QFont& font, double pitch, int maxBand) {
  for (double k : kTextSizes) {
    const QFont f = scaled(font, k);
    const QFontMetrics m(f);
    if (widest(m, list, int(pitch) - 4) + 4 <= pitch) return {f, false, 1, m.height()};
  }
  for (double k : kTextSizes) {
    const QFont f = scaled(font, k);
    const QFontMetrics m(f);
    if (m.height() <= pitch) {
      const int w = widest(m, list, maxBand);
      if (w <= maxBand) return {f, true, 1, w};
    }
  }
  return thinnedPlan(list, group, font, pitch, maxBand, true);
}

// Texts that read left to right down an axis that runs top to bottom:
// each on its line, else every step-th place's; smaller before thinned,
// elided only beyond the band at the smallest size.
TextPlan planDown(const QStringList& list, int group, const QFont& font, double pitch, int maxBand) {
  for (double k : kTextSizes) {
    const QFont f = scaled(font, k);
    const QFontMetrics m(f);
    if (m.height() <= pitch) {
      const int w = widest(m, list, maxBand);
      if (w <= maxBand) return {f, false, 1, w};
    }
  }
  return thinnedPlan(list, group, font, pitch, maxBand, false);
}

// A text turned a quarter, reading bottom to top, centred across on the
// given point and ending there: it runs down from it.
void drawTurned(QPainter& painter, const QPointF& end, const QString& text, const QFontMetrics& m) {
  painter.save();
  painter.translate(end);
  painter.rotate(-90);
  painter.drawText(QRectF(-m.horizontalAdvance(text) - 1, -m.height() / 2.0, m.horizontalAdvance(text) + 1, m.height()),
                   Qt::AlignRight | Qt::AlignVCenter, text);
  painter.restore();
}

// Every step-th of n places, the last among them (the one before it left
// out when it would stand too close).
std::vector<int> thinned(int n, int step) {
  std::vector<int> out;
  for (int i = 0; i < n; i += std::max(step, 1)) out.push_back(i);
  if (!out.empty() && out.back() != n - 1) {
    if (n - 1 - out.back() < step && out.size() > 1) out.pop_back();
    out.push_back(n - 1);
  }
  return out;
}

// The category axis's place of a category (the centre of its bars).
double categoryPlace(int i) {
  Shown& s = shown();
  const QPointF p = s.chart->mapToPosition(s.horizontal ? QPointF(0, i) : QPointF(i, 0), s.series);
  return s.horizontal ? p.y() : p.x();
}

double categoryPitch() {
  const Graph& g = G();
  if (g.points < 2) {
    const QRectF plot = shown().chart->plotArea();
    return shown().horizontal ? plot.height() : plot.width();
  }
  return std::fabs(categoryPlace(1) - categoryPlace(0));
}

// The legend: a box of each entry's colour and its text, as many entries
// as the height holds (the last line then says how many more there are):
// the first ones, or a pie's largest shares, in their order.
struct LegendPlan {
  QFont font;
  std::vector<int> entries;
  int width = 0, line = 0;
};
LegendPlan planLegend(int width, int height) {
  Shown& s = shown();
  LegendPlan p;
  if (!s.chart || G().legend.isEmpty() || s.legendTexts.isEmpty()) return p;
  p.font = elementFont(3);
  const QFontMetrics m(p.font);
  p.line = m.height() + 2;
  const int fits = std::max(1, (height - 2 * kPad) / p.line);
  const int n = int(s.legendTexts.size());
  const int listed = n <= fits ? n : std::max(fits - 1, 0);
  p.entries.resize(size_t(n));
  std::iota(p.entries.begin(), p.entries.end(), 0);
  if (listed < n && s.pie) {
    std::nth_element(p.entries.begin(), p.entries.begin() + listed, p.entries.end(), [&s](int a, int b) {
      const double x = s.slices[size_t(a)].value, y = s.slices[size_t(b)].value;
      return x != y ? x > y : a < b;
    });
    p.entries.resize(size_t(listed));
    std::sort(p.entries.begin(), p.entries.end());
  }
  p.entries.resize(size_t(listed));
  QStringList texts;
  for (int k : p.entries) texts << s.legendTexts[k];
  const int box = m.height() - 4;
  p.width = std::min(widest(m, texts) + 2, width / 4) + box + 3 * kPad;
  if (listed < n) p.width = std::max(p.width, std::min(m.horizontalAdvance(QStringLiteral("+%1 more").arg(n)), width / 4) + 2 * kPad);
  return p;
}

void drawLegend(QPainter& painter, const LegendPlan& p, int width, int height) {
  Shown& s = shown();
  if (p.width == 0) return;
  const QFontMetrics m(p.font);
  const int n = int(s.legendTexts.size()), listed = int(p.entries.size());
  const int lines = listed + (listed < n ? 1 : 0);
  const int box = m.height() - 4;
  const int left = width - p.width + kPad;
  int y = std::max(kPad, (height - lines * p.line) / 2);
  painter.save();
  painter.setFont(p.font);
  for (int k : p.entries) {
    painter.fillRect(QRect(left, y + (p.line - box) / 2, box, box), s.legendColours[size_t(k)]);
    painter.setPen(Qt::black);
    const int textLeft = left + box + kPad;
    painter.drawText(QRect(textLeft, y, width - textLeft - kPad, p.line), Qt::AlignLeft | Qt::AlignVCenter,
                     m.elidedText(s.legendTexts[k], Qt::ElideRight, width - textLeft - kPad));
    y += p.line;
  }
  if (listed < n) {
    painter.setPen(Qt::black);
    painter.drawText(QRect(left, y, width - left - kPad, p.line), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("+%1 more").arg(n - listed));
  }
  painter.restore();
}

// ---- The pie ----

// A slice's label: its name (with its percentage when asked), outside the
// pie at the middle of its arc, on a line from the edge unless asked not
// to. Only slices whose arc holds a label's line are labelled, the
// largest first, each where it overlaps no other and stands whole inside
// the plot; the pie is made smaller (to 0.36 of the plot's smaller side)
// to leave the labels room across.
constexpr double kPieShare = 0.6, kLeastPieShare = 0.36;
struct PieLabel {
  size_t slice;
  QString text;
  QRectF box;
  QPointF edge, elbow, end;  // the line from the slice to the text
};
struct PiePlan {
  QPointF centre;
  double radius = 0;
  QFont font;
  std::vector<PieLabel> labels;
};

QString sliceText(const Slice& slice) {
  if (!(G().flags & 0x1800)) return slice.name;
  return QStringLiteral("%1 %2%").arg(slice.name).arg(slice.value / shown().pieTotal * 100, 0, 'f', 1);
}

PiePlan planPie() {
  const Graph& g = G();
  const Shown& s = shown();
  PiePlan p;
  const QRectF plot = s.chart->plotArea();
  p.centre = plot.center();
  const double side = std::min(plot.width(), plot.height());
  p.radius = std::max(0.0, kPieShare * side / 2);
  if (s.slices.empty() || !(s.pieTotal > 0)) return p;
  const bool labelled = !(g.flags & 0x1) || g.dataLabels, lines = !(g.flags & 0x4000);
  if (!labelled) return p;
  p.font = elementFont(2);
  const QFontMetricsF m(p.font);
  const double line = m.height() + 2;
  auto arm = [lines](double radius) { return lines ? std::max(6.0, 0.12 * radius) : 3.0; };
  const double tick = lines ? 6 : 0, gap = 2;
  // The slices whose arc, at the labels' distance, holds a line: few, for
  // the arc is long enough for only so many.
  auto wide = [&](double radius) {
    std::vector<size_t> out;
    const double least = line / (radius + arm(radius)) / (2 * M_PI) * s.pieTotal;
    for (size_t i = 0; i < s.slices.size(); ++i)
      if (s.slices[i].value >= least) out.push_back(i);
    return out;
  };
  std::vector<size_t> candidates = wide(p.radius);
  if (candidates.empty()) return p;
  double widestText = 0;
  for (size_t i : candidates) widestText = std::max(widestText, m.horizontalAdvance(sliceText(s.slices[i])) + 2);
  const double across = (plot.width() / 2 - tick - gap - widestText) / (1 + (lines ? 0.12 : 0)) - (lines ? 0 : 3);
  const double down = (plot.height() / 2 - line / 2) / (1 + (lines ? 0.12 : 0));
  p.radius = std::max(kLeastPieShare * side / 2, std::min({p.radius, across, down}));
  candidates = wide(p.radius);
  // The middle angle of each slice, clockwise from the top.
  std::vector<double> middle(s.slices.size());
  double before = 0;
  for (size_t i = 0; i < s.slices.size(); ++i) {
    middle[i] = (before + s.slices[i].value / 2) / s.pieTotal * 2 * M_PI;
    before += s.slices[i].value;
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&s](size_t a, size_t b) { return s.slices[a].value > s.slices[b].value; });
  for (size_t i : candidates) {
    PieLabel l{i, sliceText(s.slices[i]), {}, {}, {}, {}};
    const QPointF toward(std::sin(middle[i]), -std::cos(middle[i]));
    const bool right = toward.x() >= 0;
    l.edge = p.centre + toward * p.radius;
    l.elbow = p.centre + toward * (p.radius + arm(p.radius));
    l.end = l.elbow + QPointF(right ? tick : -tick, 0);
    const double w = m.horizontalAdvance(l.text) + 2;
    l.box = QRectF(right ? l.end.x() + gap : l.end.x() - gap - w, l.end.y() - m.height() / 2, w, m.height());
    if (!plot.contains(l.box)) continue;
    bool free = true;
    for (const PieLabel& other : p.labels) free = free && !other.box.adjusted(0, -1, 0, 1).intersects(l.box);
    if (free) p.labels.push_back(l);
  }
  return p;
}

// The slices from the top, clockwise, each with an edge in its own colour
// (white edges of many thin slices would paint the pie over), then the
// labels that fit.
void drawPie(QPainter& painter, const PiePlan& p) {
  const Graph& g = G();
  const Shown& s = shown();
  if (s.slices.empty() || !(s.pieTotal > 0) || !(p.radius > 0)) return;
  const QRectF disc(p.centre.x() - p.radius, p.centre.y() - p.radius, 2 * p.radius, 2 * p.radius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  double from = 0;  // degrees clockwise from the top
  for (const Slice& slice : s.slices) {
    const double sweep = slice.value / s.pieTotal * 360;
    QPainterPath path(p.centre);
    path.arcTo(disc, 90 - from, -sweep);
    path.closeSubpath();
    painter.setPen(QPen(slice.colour, 0));
    painter.setBrush(slice.colour);
    painter.drawPath(path);
    from += sweep;
  }
  painter.setBrush(Qt::NoBrush);
  painter.setFont(p.font);
  for (const PieLabel& l : p.labels) {
    const QColor colour = (g.flags & 0x2000) ? s.slices[l.slice].colour.darker(130) : QColor(Qt::black);
    painter.setPen(QPen(colour, 1));
    if (!(g.flags & 0x4000)) painter.drawPolyline(QPolygonF({l.edge, l.elbow, l.end}));
    painter.drawText(l.box, Qt::AlignCenter, l.text);
  }
  painter.restore();
}

// The bars, each in its set's colour, inside the plot; bars narrower
// than a few pixels without the darker edge, which would widen each to the
// pen's width and paint the plot over. A bar of 0 is not drawn.
constexpr double kLeastEdgedBar = 4;
QRectF barRect(int i, int j);
void drawBars(QPainter& painter) {
  const Graph& g = G();
  const Shown& s = shown();
  const bool edged = categoryPitch() * kBarWidth / (s.stacked || s.percent ? 1 : std::max(g.sets, 1)) >= kLeastEdgedBar;
  painter.save();
  painter.setClipRect(s.chart->plotArea());
  for (int j = 0; j < g.sets; ++j) {
    painter.setPen(edged ? QPen(colourAt(j).darker(140), 0) : QPen(Qt::NoPen));
    painter.setBrush(colourAt(j));
    for (int i = 0; i < g.points; ++i) {
      const QRectF bar = barRect(i, j);
      if (bar.width() > 0 && bar.height() > 0) painter.drawRect(bar);
    }
  }
  painter.restore();
}

// The value texts of bars: outside each bar's end, turned when they are
// wider than a bar, every step-th when even that is too close, inside the
// end (in the bar's contrast) where the plot leaves no room outside;
// stacked bars in the middle of each part that holds them.
struct BarTexts {
  TextPlan plan;
  double barWidth = 0;
};
BarTexts planBarTexts() {
  const Graph& g = G();
  Shown& s = shown();
  BarTexts b;
  const double pitch = categoryPitch();
  b.barWidth = pitch * kBarWidth / (s.stacked || s.percent ? 1 : std::max(g.sets, 1));
  // A text may take its set's share of the category, gap included: texts
  // of neighbouring bars stand side by side.
  const double slot = s.stacked || s.percent ? b.barWidth : pitch / std::max(g.sets, 1);
  // The band: the widest text written across the bars, or along them a
  // line's height.
  const QStringList texts = pointTexts();
  b.plan = s.horizontal ? planDown(texts, g.sets, elementFont(2), slot, 1 << 20)
                        : planAlong(texts, g.sets, elementFont(2), slot, 1 << 20);
  return b;
}

QRectF barRect(int i, int j) {
  const Graph& g = G();
  Shown& s = shown();
  const int sets = std::max(g.sets, 1);
  const double pitch = categoryPitch();
  double from = 0, to = valueAt(i, j);
  if (!drawable(to)) to = 0;
  if (s.stacked || s.percent) {
    double above = 0, below = 0, total = 0;
    for (int k = 0; k < sets; ++k)
      if (drawable(valueAt(i, k))) total += std::fabs(valueAt(i, k));
    for (int k = 0; k < j; ++k) {
      const double v = drawable(valueAt(i, k)) ? valueAt(i, k) : 0;
      (v >= 0 ? above : below) += s.percent ? (total > 0 ? std::fabs(v) * 100 / total : 0) : v;
    }
    const double v = s.percent ? (total > 0 ? std::fabs(to) * 100 / total : 0) : to;
    from = v >= 0 ? above : below;
    to = from + v;
  }
  const double centre = categoryPlace(i) +
                        (s.stacked || s.percent ? 0.0 : (j - (sets - 1) / 2.0) * pitch * kBarWidth / sets);
  const double half = pitch * kBarWidth / (s.stacked || s.percent ? 1 : sets) / 2;
  const QPointF a = s.chart->mapToPosition(s.horizontal ? QPointF(from, 0) : QPointF(0, from), s.series);
  const QPointF b = s.chart->mapToPosition(s.horizontal ? QPointF(to, 0) : QPointF(0, to), s.series);
  if (s.horizontal) return QRectF(QPointF(std::min(a.x(), b.x()), centre - half), QPointF(std::max(a.x(), b.x()), centre + half));
  return QRectF(QPointF(centre - half, std::min(a.y(), b.y())), QPointF(centre + half, std::max(a.y(), b.y())));
}

void drawBarTexts(QPainter& painter, const BarTexts& b) {
  const Graph& g = G();
  Shown& s = shown();
  // The plot, within the chart's own frame.
  const QRectF plot = s.chart->plotArea().intersected(s.scene->sceneRect());
  // Measured as the device writes them: a page may set them wider than the screen.
  const QFontMetrics m(b.plan.font, painter.device());
  painter.save();
  painter.setFont(b.plan.font);
  for (int i : thinned(g.points, b.plan.step)) {
    for (int j = 0; j < g.sets; ++j) {
      const QString text = valueText(i, j);
      if (text.isEmpty()) continue;
      // The part of the bar the plot shows: a range the caller gives may
      // cut a bar, or leave it out.
      const QRectF bar = barRect(i, j).intersected(plot);
      if (bar.isEmpty()) continue;
      const double v = drawable(valueAt(i, j)) ? valueAt(i, j) : 0;
      const double along = b.plan.turned ? m.horizontalAdvance(text) : (s.horizontal ? m.horizontalAdvance(text) : m.height());
      const double across = b.plan.turned || s.horizontal ? m.height() : m.horizontalAdvance(text);
      painter.setPen(Qt::black);
      if (s.stacked || s.percent) {
        // In the middle of its part, when the part holds it.
        const double room = s.horizontal ? bar.width() : bar.height();
        if (room < along + 2) continue;
        painter.setPen(colourAt(j).lightness() < 128 ? Qt::white : Qt::black);
        QRectF box(0, 0, s.horizontal ? along : across, s.horizontal ? across : along);
        box.moveCenter(bar.center());
        if (!plot.adjusted(-1, -1, 1, 1).contains(box)) continue;
        if (b.plan.turned) drawTurned(painter, QPointF(box.center().x(), box.top()), text, m);
        else painter.drawText(box, Qt::AlignCenter, text);
        continue;
      }
      // Outside the end, where the plot has room; else inside it, in the
      // bar's contrast, when the bar holds it; else nowhere.
      QRectF box;
      const double length = s.horizontal ? bar.width() : bar.height();
      if (s.horizontal) {
        const bool right = v >= 0;
        double x = right ? bar.right() + 2 : bar.left() - 2 - along;
        if (right ? x + along > plot.right() : x < plot.left()) {
          if (length < along + 4) continue;
          x = right ? bar.right() - 2 - along : bar.left() + 2;
          painter.setPen(colourAt(j).lightness() < 128 ? Qt::white : Qt::black);
        }
        box = QRectF(x, bar.center().y() - across / 2, along, across);
      } else {
        const bool up = v >= 0;
        double y = up ? bar.top() - 2 - along : bar.bottom() + 2;
        if (up ? y < plot.top() : y + along > plot.bottom()) {
          if (length < along + 4) continue;
          y = up ? bar.top() + 2 : bar.bottom() - 2 - along;
          painter.setPen(colourAt(j).lightness() < 128 ? Qt::white : Qt::black);
        }
        box = QRectF(bar.center().x() - across / 2, y, across, along);
      }
      // Inside the plot, or not at all.
      if (!plot.adjusted(-1, -1, 1, 1).contains(box)) continue;
      if (b.plan.turned) drawTurned(painter, QPointF(box.center().x(), box.top()), text, m);
      else painter.drawText(box, Qt::AlignCenter, text);
    }
  }
  painter.restore();
}

// The room the bars' value texts need beyond the largest bar ends, in
// pixels, on the high and the low side of the value axis.
std::pair<double, double> barTextRoom(const BarTexts& b) {
  const Graph& g = G();
  Shown& s = shown();
  const QRectF plot = s.chart->plotArea();
  double high = 0, low = 0;
  for (int i = 0; i < g.points; ++i)
    for (int j = 0; j < g.sets; ++j) {
      const QString text = valueText(i, j);
      if (text.isEmpty()) continue;
      const QFontMetrics m(b.plan.font);
      const double along = (b.plan.turned || s.horizontal ? m.horizontalAdvance(text) : m.height()) + 3;
      const QRectF bar = barRect(i, j);
      const double v = drawable(valueAt(i, j)) ? valueAt(i, j) : 0;
      if (s.horizontal) {
        if (v >= 0) high = std::max(high, bar.right() + along - plot.right());
        else low = std::max(low, plot.left() - (bar.left() - along));
      } else {
        if (v >= 0) high = std::max(high, plot.top() - (bar.top() - along));
        else low = std::max(low, bar.bottom() + along - plot.bottom());
      }
    }
  return {high, low};
}

// Widens the value axis so that the bars' value texts fit outside their
// ends: the range grows by what the texts take of the plot.
void makeRoomForBarTexts(const BarTexts& b) {
  Shown& s = shown();
  if (!s.values || G().axisRange || s.stacked || s.percent) return;
  const auto [high, low] = barTextRoom(b);
  if (high <= 0 && low <= 0) return;
  const QRectF plot = s.chart->plotArea();
  const double length = s.horizontal ? plot.width() : plot.height();
  const double usable = length - std::max(high, 0.0) - std::max(low, 0.0);
  if (usable < length / 3) return;  // too little to grow into: the texts go inside
  const double perPixel = (s.values->max() - s.values->min()) / usable;
  const double max = s.values->max() + std::max(high, 0.0) * perPixel;
  const double min = s.values->min() - std::max(low, 0.0) * perPixel;
  setNiceRange(s.values, min, max);
}

// The value texts of lines and areas: above each point.
void drawPointTexts(QPainter& painter) {
  const Graph& g = G();
  Shown& s = shown();
  if (s.positions.empty()) return;
  const TextPlan plan = planAlong(pointTexts(), g.sets, elementFont(2), categoryPitch(), 1 << 20);
  const QFontMetrics m(plan.font);
  const QRectF plot = s.chart->plotArea();
  painter.save();
  painter.setFont(plan.font);
  painter.setPen(Qt::black);
  for (int i : thinned(g.points, plan.step))
    for (int j = 0; j < g.sets; ++j) {
      const QString text = valueText(i, j);
      const double at = s.positions[size_t(i) * size_t(g.sets) + size_t(j)];
      if (text.isEmpty() || !drawable(at)) continue;
      const QPointF p = s.chart->mapToPosition(QPointF(i, at), s.series);
      // A point the caller's range leaves out has no text.
      if (p.y() < plot.top() - 0.5 || p.y() > plot.bottom() + 0.5) continue;
      const double along = plan.turned ? m.horizontalAdvance(text) : m.height();
      const double y = std::max(plot.top(), p.y() - 3 - along);
      if (plan.turned) drawTurned(painter, QPointF(p.x(), y), text, m);
      else painter.drawText(QRectF(p.x() - m.horizontalAdvance(text) / 2.0 - 1, y, m.horizontalAdvance(text) + 2, along),
                            Qt::AlignCenter, text);
    }
  painter.restore();
}

// The category labels and the category title, fitted to the axis.
struct CategoryPlan {
  TextPlan labels;
  QFont titleFont;
  QString title;
  int titleBand = 0;
};
CategoryPlan planCategories(int width, int height) {
  const Graph& g = G();
  Shown& s = shown();
  CategoryPlan p;
  const QStringList names = g.labels.mid(0, g.points);
  const double pitch = categoryPitch();
  p.labels = s.horizontal ? planDown(names, 1, elementFont(2), pitch, width / 3)
                          : planAlong(names, 1, elementFont(2), pitch, height / 3);
  // The category title reads along its axis: vertical bars name their
  // categories under the chart, horizontal ones at its left (the value
  // title's place).
  p.title = s.horizontal ? g.yTitle : g.xTitle;
  if (!p.title.isEmpty()) {
    const QRectF plot = s.chart->plotArea();
    const double room = s.horizontal ? plot.height() : plot.width();
    p.titleFont = elementFont(1);
    for (double k : kTextSizes) {
      p.titleFont = scaled(elementFont(1), k);
      if (QFontMetrics(p.titleFont).horizontalAdvance(p.title) <= room) break;
    }
    p.titleBand = QFontMetrics(p.titleFont).height() + 2;
  }
  return p;
}

void drawCategories(QPainter& painter, const CategoryPlan& p) {
  const Graph& g = G();
  Shown& s = shown();
  const QRectF plot = s.chart->plotArea();
  const QFontMetrics m(p.labels.font);
  const double pitch = categoryPitch() * p.labels.step;
  painter.save();
  // The axis line at the plot's edge, and a grid line between categories
  // when asked.
  QValueAxis* values = s.values;
  painter.setPen(QPen(values ? values->linePenColor() : QColor(Qt::gray), 1));
  if (s.horizontal) painter.drawLine(plot.topLeft(), plot.bottomLeft());
  else painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  // A grid line between categories when asked and they are apart.
  if (s.categoryGrid && categoryPitch() >= kLeastEdgedBar) {
    painter.setPen(QPen(values ? values->gridLineColor() : QColor(Qt::lightGray), 1));
    for (int i = 1; i < g.points; ++i) {
      const double between = (categoryPlace(i - 1) + categoryPlace(i)) / 2;
      if (s.horizontal) painter.drawLine(QPointF(plot.left(), between), QPointF(plot.right(), between));
      else painter.drawLine(QPointF(between, plot.top()), QPointF(between, plot.bottom()));
    }
  }
  painter.setPen(Qt::black);
  painter.setFont(p.labels.font);
  for (int i : thinned(g.points, p.labels.step)) {
    const QString name = pointName(i);
    const double at = categoryPlace(i);
    if (s.horizontal) {
      const QString text = m.elidedText(name, Qt::ElideRight, p.labels.band);
      painter.drawText(QRectF(plot.left() - 4 - p.labels.band, at - m.height() / 2.0, p.labels.band, m.height()),
                       Qt::AlignRight | Qt::AlignVCenter, text);
    } else if (p.labels.turned) {
      drawTurned(painter, QPointF(at, plot.bottom() + 4), m.elidedText(name, Qt::ElideRight, p.labels.band), m);
    } else {
      painter.drawText(QRectF(at - pitch / 2, plot.bottom() + 4, pitch, m.height()), Qt::AlignHCenter | Qt::AlignTop,
                       m.elidedText(name, Qt::ElideRight, int(pitch)));
    }
  }
  if (!p.title.isEmpty()) {
    const QFontMetrics t(p.titleFont);
    painter.setFont(p.titleFont);
    if (s.horizontal) {
      const double x = plot.left() - 4 - p.labels.band - 2 - t.height() / 2.0;
      painter.translate(x, plot.center().y());
      painter.rotate(G().yTitleDirection == kTitleTopToBottom ? 90 : -90);
      painter.drawText(QRectF(-plot.height() / 2, -t.height() / 2.0, plot.height(), t.height()), Qt::AlignCenter,
                       t.elidedText(p.title, Qt::ElideRight, int(plot.height())));
    } else {
      painter.drawText(QRectF(plot.left(), plot.bottom() + 4 + p.labels.band + 2, plot.width(), t.height()),
                       Qt::AlignCenter, t.elidedText(p.title, Qt::ElideRight, int(plot.width())));
    }
  }
  painter.restore();
}

void layOut(const QMargins& margins, int width, int height) {
  Shown& s = shown();
  // The chart's own frame around the margins takes no room.
  if (s.chart->layout()) s.chart->layout()->setContentsMargins(0, 0, 0, 0);
  s.chart->setMargins(margins);
  s.chart->setGeometry(0, 0, width, height);
  s.scene->setSceneRect(0, 0, width, height);
  if (s.chart->layout()) s.chart->layout()->activate();
  QCoreApplication::sendPostedEvents();
}

// The chart's title, in its size or smaller, then elided: its font.
QFont titleFont(int width) {
  QFont f = elementFont(0);
  for (double k : kTextSizes) {
    f = scaled(elementFont(0), k);
    if (QFontMetrics(f).horizontalAdvance(G().title) <= width - 2 * kPad) break;
  }
  return f;
}

// As many divisions of the value axis as its labels have room for along
// the plot, at most the ones it has (of a range the caller gives, a
// whole part of its divisions). Qt gives each label of the axis its
// share of the axis's length, less a padding on either side, and elides
// a label that does not fit its share: the labels of a short axis get
// smaller before there are fewer than two of them.
constexpr double kAxisLabelPadding = 4;
void fitValueDivisions() {
  Shown& s = shown();
  if (!s.values) return;
  const QRectF plot = s.chart->plotArea();
  const bool across = s.horizontal;  // the values run along the bottom
  const double length = across ? plot.width() : plot.height();
  auto share = [across](const QFont& font) {
    const QFontMetrics m(font);
    return across ? m.horizontalAdvance(QStringLiteral("-0000000000")) * 0.8 : m.height() + 2 * kAxisLabelPadding + 1;
  };
  const QFont base = s.values->labelsFont();
  for (double k : kTextSizes) {
    s.values->setLabelsFont(scaled(base, k));
    if (length / share(s.values->labelsFont()) >= 2) break;
  }
  const int ticks = std::max(2, int(length / share(s.values->labelsFont())));
  if (G().axisRange) {
    // The caller's range keeps its ends; of its divisions as many are
    // labelled as have room, each tick still on one of its steps.
    const int divisions = s.values->tickCount() - 1, fit = ticks - 1;
    if (divisions <= fit) return;
    int kept = 1;
    for (int k = fit; k > 1 && kept == 1; --k)
      if (divisions % k == 0) kept = k;
    s.values->setTickCount(kept + 1);
    formatValueLabels(s.values);
    return;
  }
  // Fewer, longer round steps over the span the axis was given.
  if (s.values->tickCount() <= ticks) return;
  setNiceRange(s.values, s.wantedLow, s.wantedHigh, ticks - 1, true);
}

bool renderShown(QPainter& painter, int width, int height) {
  Shown& s = shown();
  if (!s.chart || width <= 0 || height <= 0) return false;
  const Graph& g = G();
  const bool axes = !s.chart->axes().isEmpty();
  const bool beside = axes && leftTitleDrawnBeside() && !s.horizontal, depth = axes && depthTitleDrawn();
  const QFont font = elementFont(1);
  const QFontMetrics metrics(font);
  // Room for the texts drawn here: the title's line at the top; a line's
  // height beside the axis for a value title on its side, the title's
  // width (at most a third of the chart) for one that reads across, a
  // line under the chart for the depth; the legend's column at the right;
  // the categories' labels and title along their axis.
  const QFont title = titleFont(width);
  const int top = g.title.isEmpty() ? 0 : QFontMetrics(title).height() + kPad;
  int left = 0;
  if (beside)
    left = g.yTitleDirection == kTitleTopToBottom ? metrics.height() + kPad
                                                   : std::min(metrics.horizontalAdvance(g.yTitle) + kPad + 2, width / 3);
  const int bottom = depth ? metrics.height() + kPad : 0;
  const LegendPlan legend = planLegend(width, height);
  QMargins margins(kPad + left, kPad + top, kPad + legend.width, kPad + bottom);
  layOut(margins, width, height);
  const bool categories = s.categoryAxis && g.points > 0;
  if (categories) {
    const CategoryPlan plan = planCategories(width, height);
    const int band = plan.labels.band + 6 + plan.titleBand;
    if (s.horizontal) margins.setLeft(margins.left() + band);
    else margins.setBottom(margins.bottom() + band);
    layOut(margins, width, height);
    if (s.bars && g.dataLabels) {
      makeRoomForBarTexts(planBarTexts());
      layOut(margins, width, height);
    }
    fitValueDivisions();
    layOut(margins, width, height);
  }
  s.scene->render(&painter, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
  if (s.bars) drawBars(painter);
  if (s.pie) drawPie(painter, planPie());
  if (categories) {
    drawCategories(painter, planCategories(width, height));
    if (g.dataLabels && s.bars) drawBarTexts(painter, planBarTexts());
    else if (g.dataLabels) drawPointTexts(painter);
  }
  drawLegend(painter, legend, width, height);
  painter.save();
  if (!g.title.isEmpty()) {
    const QFontMetrics t(title);
    painter.setFont(title);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(kPad, kPad, width - 2 * kPad, t.height()), Qt::AlignCenter,
                     t.elidedText(g.title, Qt::ElideRight, width - 2 * kPad));
  }
  const QRectF plot = s.chart->plotArea();
  painter.setFont(font);
  // In the colour the axes give their own titles.
  if (axes) painter.setPen(s.chart->axes().first()->titleBrush().color());
  if (beside && g.yTitleDirection == kTitleTopToBottom) {
    painter.translate(kPad + left / 2.0, plot.center().y());
    painter.rotate(90);
    painter.drawText(QRectF(-plot.height() / 2, -metrics.height() / 2.0, plot.height(), metrics.height()),
                     Qt::AlignCenter, metrics.elidedText(g.yTitle, Qt::ElideRight, int(plot.height())));
    painter.resetTransform();
  } else if (beside) {
    // Left to right (any direction but the two on the side reads across).
    painter.drawText(QRectF(kPad, plot.center().y() - metrics.height() / 2.0, left, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(g.yTitle, Qt::ElideRight, left - kPad));
  }
  if (depth)
    painter.drawText(QRectF(plot.left(), height - kPad - metrics.height(), plot.width(), metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, metrics.elidedText(g.depthTitle, Qt::ElideRight, int(plot.width())));
  painter.restore();
  return true;
}

}  // namespace

KES_CHART_EXPORT int AGOpen() {
  if (!S().open || !qobject_cast<QApplication*>(QCoreApplication::instance())) return 1;
  S().graphOpen = true;
  S().graph = Graph{};
  return 0;
}

KES_CHART_EXPORT int AGClose() {
  shown() = Shown{};
  S().render = nullptr;
  S().graphOpen = false;
  S().graph = Graph{};
  return 0;
}

KES_CHART_EXPORT int AGTitleG(const char* title) {
  if (!S().graphOpen) return 1;
  G().title = QString::fromUtf8(title ? title : "");
  return 0;
}
KES_CHART_EXPORT int AGTitleX(const char* title) {
  if (!S().graphOpen) return 1;
  G().xTitle = QString::fromUtf8(title ? title : "");
  return 0;
}
KES_CHART_EXPORT int AGTitleY(const char* title) {
  if (!S().graphOpen) return 1;
  G().yTitle = QString::fromUtf8(title ? title : "");
  return 0;
}
// The depth title of the 3D bar and area types.
KES_CHART_EXPORT int AGTitleYR(const char* title) {
  if (!S().graphOpen) return 1;
  G().depthTitle = QString::fromUtf8(title ? title : "");
  return 0;
}
// The value title's direction: 0 left to right, 10 top to bottom, 6
// bottom to top.
KES_CHART_EXPORT int AGTitleBG(int direction, int) {
  if (!S().graphOpen) return 1;
  G().yTitleDirection = direction;
  return 0;
}

KES_CHART_EXPORT int AGFontStyle(int element, int slot, int, int percent) {
  if (!S().graphOpen || element < 0 || element > 3 || slot < 1 || slot > 4 || percent <= 0) return 1;
  G().elementSlot[size_t(element)] = slot;
  G().elementPercent[size_t(element)] = percent;
  return 0;
}

// Mode 0: one text per value (shown as the values); mode 1: none.
KES_CHART_EXPORT int AGDataLabels(int mode, const char* const* list, int count) {
  if (!S().graphOpen) return 1;
  G().dataLabels = mode == 0;
  G().dataLabelTexts = texts(count, list);
  return 0;
}

KES_CHART_EXPORT int AGLabels(int count, const char* const* list) {
  if (!S().graphOpen || count < 0) return 1;
  G().labels = texts(count, list);
  return 0;
}

KES_CHART_EXPORT int AGLegend(int count, const char* const* list) {
  if (!S().graphOpen || count < 0) return 1;
  G().legend = texts(count, list);
  return 0;
}

KES_CHART_EXPORT int AGClr(int count, const int* codes) {
  if (!S().graphOpen || count < 0) return 1;
  G().colours.assign(codes, codes + count);
  return 0;
}

KES_CHART_EXPORT int AGYAxisStyle(int, int divisions, int, double maximum, double minimum) {
  if (!S().graphOpen || divisions <= 0 || !(maximum > minimum) || !std::isfinite(maximum - minimum)) return 1;
  G().axisRange = true;
  G().divisions = divisions;
  G().axisMin = minimum;
  G().axisMax = maximum;
  return 0;
}

// The values, first count × second count, first-count major.
KES_CHART_EXPORT int AGAmp(int points, int sets, const double* values) {
  if (!S().graphOpen || points < 0 || sets < 0 || (points && sets && !values)) return 1;
  G().points = points;
  G().sets = sets;
  G().values.assign(values, values + size_t(points) * size_t(sets));
  return 0;
}

// Builds the chart of the calls so far; GSPicWrite draws it.
KES_CHART_EXPORT int AGShow(int type, int flags, int) {
  if (!S().graphOpen) return 1;
  Graph& g = G();
  g.type = type;
  g.flags = flags;
  Shown& s = shown();
  s = Shown{};
  s.scene = std::make_unique<QGraphicsScene>();
  s.chart = new QChart;
  s.scene->addItem(s.chart);
  s.chart->setBackgroundRoundness(0);
  // The title is drawn by renderShown.
  switch (type) {
    case 1:
    case 2:
      buildPie();
      break;
    case 3:
    case 4:
      buildBars(s.chart);
      break;
    case 6:
    case 13:
    case 8:
    case 14:
    case 9:
    case 11:
    case 12:
      buildLines(s.chart);
      break;
    default:
      return 1;
  }
  // The legend is drawn by renderShown, with the entries that fit.
  s.chart->legend()->setVisible(false);
  S().render = renderShown;
  return 0;
}

KES_CHART_EXPORT int AGInfo() { return 1; }
KES_CHART_EXPORT int AGLabelY() { return 1; }
KES_CHART_EXPORT int AGLabelZ() { return 1; }
KES_CHART_EXPORT int AGLabelFormat() { return 1; }
KES_CHART_EXPORT int AGLegendStyle() { return 1; }
KES_CHART_EXPORT int AGAux() { return 1; }

}  // namespace kes::chartserver
