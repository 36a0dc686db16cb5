/*
** The chart server's second library: the graph calls that take a chart's
** titles, fonts, colours, labels, values and axis scale, and the show call
** that builds the chart with Qt Charts. Bars (stacked, percentage,
** horizontal), pies, lines and areas are drawn as such; scatter,
** high-low-close and bubble charts as points; the 3D types flat.
*/
#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QHorizontalPercentBarSeries>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPercentBarSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <memory>

#include "outside/chartserver/chart_state.h"

namespace kes::chartserver {

namespace {

ServerState& S() { return *kes_chart_state(); }
Graph& G() { return S().graph; }

// The shown chart and the scene that holds it while it is drawn.
struct Shown {
  std::unique_ptr<QGraphicsScene> scene;
  QChart* chart = nullptr;  // owned by the scene
};
Shown& shown() {
  static Shown s;
  return s;
}

QStringList texts(int n, const char* const* list) {
  QStringList out;
  for (int i = 0; list && i < n; ++i) out << QString::fromLatin1(list[i] ? list[i] : "");
  return out;
}

// Base pixel sizes of the four text elements: title, axis titles, labels,
// legend; each scaled by its percentage.
constexpr int kBasePixels[] = {18, 13, 11, 12};

QFont elementFont(int element) {
  const Graph& g = G();
  const FontSlot& slot = S().fontSlots[size_t(std::clamp(g.elementSlot[size_t(element)], 1, 4))];
  QFont f(slot.face);
  f.setPixelSize(std::max(6, kBasePixels[element] * g.elementPercent[size_t(element)] / 100));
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

QString setName(int set) { return set < G().legend.size() ? G().legend[set] : QString(); }
QString pointName(int point) { return point < G().labels.size() ? G().labels[point] : QString(); }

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

// The value axis: the caller's range and divisions, else from 0 (or the
// lowest value below it) to the highest value, stacked when asked.
QValueAxis* valueAxis(bool stacked, bool fromMinimum) {
  const Graph& g = G();
  auto* axis = new QValueAxis;
  if (g.axisRange) {
    axis->setRange(g.axisMin, g.axisMax);
    axis->setTickCount(std::clamp(g.divisions, 1, 100) + 1);
    return axis;
  }
  double low = 0, high = 0;
  bool any = false;
  for (int i = 0; i < g.points; ++i) {
    double sum = 0;
    for (int j = 0; j < g.sets; ++j) {
      const double v = valueAt(i, j);
      sum = stacked ? sum + v : v;
      low = any ? std::min(low, sum) : sum;
      high = any ? std::max(high, sum) : sum;
      any = true;
    }
  }
  if (!fromMinimum) low = std::min(low, 0.0);
  if (!(high > low)) high = low + 1;
  axis->setRange(low, high);
  axis->applyNiceNumbers();
  return axis;
}

void buildPie(QChart* chart) {
  const Graph& g = G();
  auto* pie = new QPieSeries;
  const uint32_t bits = uint32_t(g.flags);
  for (int i = 0; i < g.points; ++i) {
    QString label = pointName(i);
    if (label.isEmpty()) label = setName(i);
    QPieSlice* slice = pie->append(label, std::max(0.0, valueAt(i, 0)));
    slice->setColor(colourAt(i));
    // The edge in the slice's own colour: the default white edges of many
    // thin slices painted the whole pie over.
    slice->setBorderColor(colourAt(i));
    slice->setLabelFont(elementFont(2));
    slice->setLabelVisible(!(bits & 0x1));
    if (bits & 0x2000) slice->setLabelColor(colourAt(i).darker(130));
    if (bits & 0x4000) slice->setLabelArmLengthFactor(0.0);
  }
  if (bits & 0x1800)
    for (QPieSlice* slice : pie->slices())
      slice->setLabel(QStringLiteral("%1 %2%").arg(slice->label()).arg(slice->percentage() * 100, 0, 'f', 1));
  pie->setPieSize(0.6);
  chart->addSeries(pie);
  if (g.dataLabels)
    for (QPieSlice* slice : pie->slices()) slice->setLabelVisible(true);
}

void buildBars(QChart* chart) {
  const Graph& g = G();
  const bool horizontal = (g.flags & 0x0A00) == 0x0A00;
  const bool stacked = g.flags & (0x2000 | 0x80);
  const bool percent = g.flags & 0x1000;
  QAbstractBarSeries* series;
  if (percent) series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalPercentBarSeries) : new QPercentBarSeries;
  else if (stacked) series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries) : new QStackedBarSeries;
  else series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries;
  for (int j = 0; j < g.sets; ++j) {
    auto* set = new QBarSet(setName(j));
    for (int i = 0; i < g.points; ++i) *set << valueAt(i, j);
    set->setColor(colourAt(j));
    set->setBorderColor(colourAt(j).darker(140));
    set->setLabelFont(elementFont(2));
    set->setLabelColor(Qt::black);
    series->append(set);
  }
  series->setLabelsVisible(g.dataLabels);
  if (g.dataLabels) series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
  chart->addSeries(series);
  auto* categories = new QBarCategoryAxis;
  categories->append(g.labels.mid(0, g.points));
  QValueAxis* values = valueAxis(stacked, false);
  if (percent) values->setRange(0, 100);
  const QString left = leftTitleDrawnBeside() ? QString() : g.yTitle;
  styleAxis(categories, horizontal ? left : g.xTitle, g.flags & 0x04);
  styleAxis(values, horizontal ? g.xTitle : left, g.flags & 0x08);
  chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
  chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
  series->attachAxis(categories);
  series->attachAxis(values);
}

// Lines, areas and points over the categories.
void buildLines(QChart* chart) {
  const Graph& g = G();
  const bool area = g.type == 8 || g.type == 14;
  const bool points = g.type == 9 || g.type == 11 || g.type == 12;
  const bool stacked = area && (g.flags & 0x2000);
  auto* categories = new QBarCategoryAxis;
  categories->append(g.labels.mid(0, g.points));
  QValueAxis* values = valueAxis(stacked, g.flags & 0x4000);
  styleAxis(categories, g.xTitle, g.flags & 0x04);
  styleAxis(values, leftTitleDrawnBeside() ? QString() : g.yTitle, g.flags & 0x08);
  chart->addAxis(categories, Qt::AlignBottom);
  chart->addAxis(values, Qt::AlignLeft);
  std::vector<double> below(size_t(g.points), 0.0);
  QLineSeries* lower = nullptr;
  for (int j = 0; j < g.sets; ++j) {
    QAbstractSeries* series;
    QXYSeries* line = points ? static_cast<QXYSeries*>(new QScatterSeries) : new QLineSeries;
    for (int i = 0; i < g.points; ++i) {
      const double v = valueAt(i, j) + (stacked ? below[size_t(i)] : 0.0);
      line->append(i, v);
      below[size_t(i)] = v;
    }
    line->setName(setName(j));
    line->setColor(colourAt(j));
    line->setPointLabelsVisible(g.dataLabels);
    line->setPointLabelsFont(elementFont(2));
    line->setPointLabelsFormat(QStringLiteral("@yPoint"));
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
  }
}

bool renderShown(QPainter& painter, int width, int height) {
  Shown& s = shown();
  if (!s.chart || width <= 0 || height <= 0) return false;
  const Graph& g = G();
  const bool axes = !s.chart->axes().isEmpty();
  const bool beside = axes && leftTitleDrawnBeside(), depth = axes && depthTitleDrawn();
  const QFont font = elementFont(1);
  const QFontMetrics metrics(font);
  constexpr int kPad = 4;
  // Room for the titles drawn here: a line's height beside the axis for a
  // title on its side, the title's width (at most a third of the chart)
  // for one that reads across, a line under the chart for the depth.
  int left = 0;
  if (beside)
    left = g.yTitleDirection == kTitleTopToBottom ? metrics.height() + kPad
                                                   : std::min(metrics.horizontalAdvance(g.yTitle) + kPad, width / 3);
  const int bottom = depth ? metrics.height() + kPad : 0;
  s.chart->setMargins(QMargins(kPad + left, kPad, kPad, kPad + bottom));
  s.chart->setGeometry(0, 0, width, height);
  s.scene->setSceneRect(0, 0, width, height);
  if (s.chart->layout()) s.chart->layout()->activate();
  QCoreApplication::sendPostedEvents();
  s.scene->render(&painter, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
  if (!beside && !depth) return true;
  const QRectF plot = s.chart->plotArea();
  painter.save();
  painter.setFont(font);
  // In the colour the axes give their own titles.
  painter.setPen(s.chart->axes().first()->titleBrush().color());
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
  Shown& s = shown();
  s.chart = nullptr;
  s.scene.reset();
  S().render = nullptr;
  S().graphOpen = false;
  S().graph = Graph{};
  return 0;
}

KES_CHART_EXPORT int AGTitleG(const char* title) {
  if (!S().graphOpen) return 1;
  G().title = QString::fromLatin1(title ? title : "");
  return 0;
}
KES_CHART_EXPORT int AGTitleX(const char* title) {
  if (!S().graphOpen) return 1;
  G().xTitle = QString::fromLatin1(title ? title : "");
  return 0;
}
KES_CHART_EXPORT int AGTitleY(const char* title) {
  if (!S().graphOpen) return 1;
  G().yTitle = QString::fromLatin1(title ? title : "");
  return 0;
}
// The depth title of the 3D bar and area types.
KES_CHART_EXPORT int AGTitleYR(const char* title) {
  if (!S().graphOpen) return 1;
  G().depthTitle = QString::fromLatin1(title ? title : "");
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
  if (!S().graphOpen || divisions <= 0 || !(maximum > minimum)) return 1;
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
  s.scene = std::make_unique<QGraphicsScene>();
  s.chart = new QChart;
  s.scene->addItem(s.chart);
  s.chart->setBackgroundRoundness(0);
  s.chart->setTitle(g.title);
  s.chart->setTitleFont(elementFont(0));
  switch (type) {
    case 1:
    case 2:
      buildPie(s.chart);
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
  QLegend* legend = s.chart->legend();
  legend->setVisible(!g.legend.isEmpty());
  legend->setFont(elementFont(3));
  legend->setAlignment(Qt::AlignRight);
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
