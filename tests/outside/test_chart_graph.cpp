// The chart server's graph library drawing a chart into an image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPdfWriter>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "outside/chartserver/chart_state.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/axis_labels.h"
#include "tests/support/testsupport.h"

namespace kes::chartserver {
KES_CHART_EXPORT int GSOpenServer(int* server, const char* name);
KES_CHART_EXPORT int GSCloseServer();
KES_CHART_EXPORT int GSOpenChildWin(const int* window, int, int, int, int, int xExtent, int yExtent, double, int,
                                    int, int* handle);
KES_CHART_EXPORT int GSCloseWin(int handle);
KES_CHART_EXPORT int AGOpen();
KES_CHART_EXPORT int AGClose();
KES_CHART_EXPORT int GSSelectPalette(int palette);
KES_CHART_EXPORT int AGClr(int count, const int* codes);
KES_CHART_EXPORT int AGAmp(int points, int sets, const double* values);
KES_CHART_EXPORT int AGShow(int type, int flags, int);
KES_CHART_EXPORT int AGTitleY(const char* title);
KES_CHART_EXPORT int AGTitleG(const char* title);
KES_CHART_EXPORT int AGTitleX(const char* title);
KES_CHART_EXPORT int AGTitleYR(const char* title);
KES_CHART_EXPORT int AGTitleBG(int direction, int);
KES_CHART_EXPORT int AGLabels(int count, const char* const* list);
KES_CHART_EXPORT int AGLegend(int count, const char* const* list);
KES_CHART_EXPORT int AGDataLabels(int mode, const char* const* list, int count);
KES_CHART_EXPORT int AGYAxisStyle(int, int divisions, int, double maximum, double minimum);
}  // namespace kes::chartserver

using namespace kes::chartserver;

// A pie of many small slices (a share per customer) is a filled disc: the
// slices' edges must not paint it over in the background's white.
TEST(ChartGraph, PieOfManySlicesFillsItsDisc) {
  kes::test::ensureApp();
  constexpr int kSize = 400;
  int server = 0, handle = 0;
  const int window[2] = {kSize, kSize};
  ASSERT_EQ(GSOpenServer(&server, "HC"), 0);
  ASSERT_EQ(GSOpenChildWin(window, 0, 0, 0, 0, kSize, kSize, 0.0, 0, 0, &handle), 0);
  ASSERT_EQ(AGOpen(), 0);
  const std::vector<double> values(300, 1.0);
  ASSERT_EQ(AGAmp(300, 1, values.data()), 0);
  // Shades of one hue, none of them white.
  ASSERT_EQ(GSSelectPalette(5), 0);
  std::vector<int> codes(300);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = int(i * 7 % 128);
  ASSERT_EQ(AGClr(int(codes.size()), codes.data()), 0);
  ASSERT_EQ(AGShow(1, 0x1, 0), 0);  // a pie, no slice labels

  QImage image(kSize, kSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  ASSERT_TRUE(kes_chart_state()->render(painter, kSize, kSize));
  painter.end();
  AGClose();
  GSCloseWin(handle);
  GSCloseServer();

  // Points on circles well inside the pie (it takes 0.6 of the plot).
  int points = 0, white = 0;
  for (int radius : {40, 70}) {
    for (int step = 0; step < 360; ++step) {
      const double a = step * M_PI / 180;
      const QRgb c = image.pixel(kSize / 2 + int(radius * std::cos(a)), kSize / 2 + int(radius * std::sin(a)));
      ++points;
      if (qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240) ++white;
    }
  }
  EXPECT_LT(white, points / 10) << white << " of " << points << " points inside the pie are white";
}

namespace {

// A bar chart (type 3) or a 3D bar chart (type 4) of four values drawn
// at 500 by 300 with the given titles; a direction of -1 is none given.
QImage barChart(int type, int direction, const char* valueTitle, const char* depthTitle) {
  constexpr int kWidth = 500, kHeight = 300;
  int server = 0, handle = 0;
  const int window[2] = {kWidth, kHeight};
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  if (GSOpenServer(&server, "HC") != 0) return {};
  EXPECT_EQ(GSOpenChildWin(window, 0, 0, 0, 0, kWidth, kHeight, 0.0, 0, 0, &handle), 0);
  EXPECT_EQ(AGOpen(), 0);
  const std::vector<double> values{3, 5, 8, 2};
  const char* labels[] = {"a", "b", "c", "d"};
  EXPECT_EQ(AGAmp(4, 1, values.data()), 0);
  EXPECT_EQ(AGLabels(4, labels), 0);
  EXPECT_EQ(AGTitleX("Quarter"), 0);
  if (direction >= 0) EXPECT_EQ(AGTitleBG(direction, 0), 0);
  EXPECT_EQ(AGTitleY(valueTitle), 0);
  if (depthTitle) EXPECT_EQ(AGTitleYR(depthTitle), 0);
  EXPECT_EQ(AGShow(type, 0, 0), 0);
  QPainter painter(&image);
  EXPECT_TRUE(kes_chart_state()->render(painter, kWidth, kHeight));
  painter.end();
  AGClose();
  GSCloseWin(handle);
  GSCloseServer();
  return image;
}

bool inked(QRgb p) { return qGray(p) < 160; }

// The rows of the inked pixels in the image's first columns (left of the
// value axis's labels), and where most of their ink lies.
struct LeftInk {
  int top = -1, bottom = -1;
  double middle = 0;  // the ink's mean row
};
LeftInk leftInk(const QImage& image, int columns) {
  LeftInk r;
  long sum = 0, n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < columns; ++x)
      if (inked(image.pixel(x, y))) {
        if (r.top < 0) r.top = y;
        r.bottom = y;
        sum += y;
        ++n;
      }
  r.middle = n ? double(sum) / double(n) : 0;
  return r;
}

}  // namespace

// The value title in each of its directions: across the chart (0, and
// any value but the two on the side), on its side reading down (10) or
// up (6). The title's heavy start ("WWW") shows which way it reads.
TEST(ChartGraph, ValueTitleInItsDirection) {
  kes::test::ensureApp();
  struct Case {
    int direction;
    const char* reads;
  } const cases[] = {{-1, "across"}, {0, "across"}, {3, "across"}, {10, "down"}, {6, "up"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.direction);
    const QImage image = barChart(3, k.direction, "WWW values .......", nullptr);
    ASSERT_FALSE(image.isNull());
    const LeftInk ink = leftInk(image, 24);
    ASSERT_GE(ink.top, 0) << "no title left of the axis";
    const int height = ink.bottom - ink.top + 1;
    const double middle = (ink.top + ink.bottom) / 2.0;
    if (std::string(k.reads) == "across") {
      EXPECT_LT(height, 20);
    } else {
      EXPECT_GT(height, 60);
      if (std::string(k.reads) == "down") EXPECT_LT(ink.middle, middle);
      else EXPECT_GT(ink.middle, middle);
    }
  }
}

// A 3D bar chart names its depth under the chart, at the right; without a
// depth title, or for a flat bar chart, nothing stands there.
TEST(ChartGraph, DepthTitleUnderThe3DChart) {
  kes::test::ensureApp();
  auto cornerInk = [](const QImage& image) {
    int n = 0;
    for (int y = image.height() - 20; y < image.height(); ++y)
      for (int x = image.width() * 3 / 4; x < image.width(); ++x) n += inked(image.pixel(x, y));
    return n;
  };
  EXPECT_GT(cornerInk(barChart(4, -1, "Sales", "Regions")), 30);
  EXPECT_EQ(cornerInk(barChart(4, -1, "Sales", nullptr)), 0);
  EXPECT_EQ(cornerInk(barChart(3, -1, "Sales", "Regions")), 0);
}

namespace {

// A chart of the given type, sets and values (point major) drawn at
// width × height: the image, or a null one when the server refused it.
struct Drawn {
  int show = -1;
  bool rendered = false;
  QImage image;
};
Drawn draw(int type, int flags, int sets, const std::vector<double>& values, const std::vector<std::string>& legend,
           int width = 400, int height = 240) {
  Drawn d;
  int server = 0, handle = 0;
  const int window[2] = {width, height};
  if (GSOpenServer(&server, "HC") != 0) return d;
  EXPECT_EQ(GSOpenChildWin(window, 0, 0, 0, 0, width, height, 0.0, 0, 0, &handle), 0);
  EXPECT_EQ(AGOpen(), 0);
  const int points = int(values.size()) / std::max(sets, 1);
  std::vector<std::string> labels, texts;
  for (int i = 0; i < points; ++i) labels.push_back("P" + std::to_string(i));
  for (double v : values) texts.push_back(std::to_string(v));
  std::vector<const char*> l, t, n;
  for (const std::string& x : labels) l.push_back(x.c_str());
  for (const std::string& x : texts) t.push_back(x.c_str());
  for (const std::string& x : legend) n.push_back(x.c_str());
  EXPECT_EQ(AGDataLabels(0, t.data(), int(t.size())), 0);
  EXPECT_EQ(AGLabels(points, l.data()), 0);
  if (!n.empty()) EXPECT_EQ(AGLegend(int(n.size()), n.data()), 0);
  EXPECT_EQ(AGAmp(points, sets, values.data()), 0);
  d.show = AGShow(type, flags, 0);
  d.image = QImage(width, height, QImage::Format_RGB32);
  d.image.fill(Qt::white);
  if (d.show == 0) {
    QPainter painter(&d.image);
    d.rendered = kes_chart_state()->render(painter, width, height);
  }
  AGClose();
  GSCloseWin(handle);
  GSCloseServer();
  return d;
}

}  // namespace

// Values Qt cannot place (infinities, NaN, a figure near the largest
// double) and a pie's negative share reach every chart type: each is
// left out and the chart still draws (a pie of them crashed).
TEST(ChartGraph, ValuesThatCannotBeDrawnAreLeftOut) {
  kes::test::ensureApp();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values{inf, 5, -inf, std::nan(""), 1e308, -5, 7, 0};
  for (int type : {1, 2, 3, 4, 6, 8, 9, 11, 12, 13, 14}) {
    for (int flags : {0, 0x2000, 0x1000, 0x0A00, 0x2A00}) {
      SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(flags));
      const Drawn d = draw(type, flags, 1, values, {});
      EXPECT_EQ(d.show, 0);
      EXPECT_TRUE(d.rendered);
    }
    const Drawn two = draw(type, 0, 2, values, {"A", "B"});
    EXPECT_TRUE(two.rendered) << type;
  }
  // A scale that is not a finite range is refused.
  int server = 0;
  ASSERT_EQ(GSOpenServer(&server, "HC"), 0);
  ASSERT_EQ(AGOpen(), 0);
  EXPECT_NE(AGYAxisStyle(28, 10, 0, inf, 0), 0);
  EXPECT_NE(AGYAxisStyle(28, 10, 0, 1e308, -1e308), 0);
  EXPECT_EQ(AGYAxisStyle(28, 10, 0, 100, 0), 0);
  AGClose();
  GSCloseServer();
}

namespace {

// The chart the graph calls built, drawn straight into a PDF (where its
// texts are text) at the size of its window, the graph, the window and
// the server closed.
void shownChartPdf(const std::string& pdf, int width, int height, int handle) {
  {
    QPdfWriter writer(QString::fromStdString(pdf));
    writer.setResolution(96);
    QPainter p(&writer);
    EXPECT_TRUE(kes_chart_state()->render(p, width, height));
  }
  AGClose();
  GSCloseWin(handle);
  GSCloseServer();
}

// The same: the PDF's text.
std::string shownChartText(const std::string& dir, int width, int height, int handle) {
  const std::string pdf = dir + "/chart.pdf", txt = dir + "/chart.txt";
  shownChartPdf(pdf, width, height, handle);
  EXPECT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + txt + "'").c_str()), 0);
  return kes::test::readFile(txt);
}

}  // namespace

// A legend of sixty sets in a chart 240 pixels high lists the entries
// that fit and says how many more there are.
TEST(ChartGraph, TheLegendListsTheEntriesThatFit) {
  kes::test::ensureApp();
  std::vector<std::string> names;
  for (int j = 0; j < 60; ++j) names.push_back("Set" + std::to_string(100 + j));
  const std::vector<double> values(120, 1.0);  // two points of sixty sets
  int server = 0, handle = 0;
  const int window[2] = {400, 240};
  ASSERT_EQ(GSOpenServer(&server, "HC"), 0);
  ASSERT_EQ(GSOpenChildWin(window, 0, 0, 0, 0, 400, 240, 0.0, 0, 0, &handle), 0);
  ASSERT_EQ(AGOpen(), 0);
  std::vector<const char*> n;
  for (const std::string& x : names) n.push_back(x.c_str());
  const char* labels[] = {"A", "B"};
  ASSERT_EQ(AGLabels(2, labels), 0);
  ASSERT_EQ(AGLegend(60, n.data()), 0);
  ASSERT_EQ(AGAmp(2, 60, values.data()), 0);
  ASSERT_EQ(AGShow(3, 0, 0), 0);
  const std::string text = shownChartText(kes::test::scratchDir("chart_legend"), 400, 240, handle);
  int listed = 0;
  for (const std::string& name : names) listed += text.find(name) != std::string::npos;
  EXPECT_GT(listed, 3);
  EXPECT_LT(listed, 60);
  EXPECT_NE(text.find("+" + std::to_string(60 - listed) + " more"), std::string::npos) << text;
}

// The value axis's labels carry the decimals of its step: a step of 2.5,
// of the range the server takes or of one the caller gives, reads 2.5,
// 7.5, 12.5 (not 3, 8, 13); a whole step reads without decimals.
TEST(ChartGraph, ValueLabelsKeepTheDecimalsOfTheirStep) {
  kes::test::ensureApp();
  struct Case {
    const char* name;
    std::vector<double> values;
    double low, high;  // the caller's range (none when equal)
    std::vector<std::string> labels;
  } const cases[] = {
      {"its own range", {2.5, 5, 12.5}, 0, 0, {"0.0", "2.5", "5.0", "7.5", "10.0", "12.5"}},
      {"the caller's range", {3, 9, 11}, 0, 12.5, {"0.0", "2.5", "5.0", "7.5", "10.0", "12.5"}},
      {"whole steps", {300, 600, 1000}, 0, 0, {"0", "200", "400", "600", "800", "1000"}},
  };
  const std::string dir = kes::test::scratchDir("chart_value_labels");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int server = 0, handle = 0;
    const int window[2] = {500, 300};
    ASSERT_EQ(GSOpenServer(&server, "HC"), 0);
    ASSERT_EQ(GSOpenChildWin(window, 0, 0, 0, 0, 500, 300, 0.0, 0, 0, &handle), 0);
    ASSERT_EQ(AGOpen(), 0);
    const char* labels[] = {"a", "b", "c"};
    ASSERT_EQ(AGLabels(3, labels), 0);
    ASSERT_EQ(AGAmp(3, 1, k.values.data()), 0);
    if (k.high > k.low) ASSERT_EQ(AGYAxisStyle(28, 5, 0, k.high, k.low), 0);
    ASSERT_EQ(AGShow(3, 0, 0), 0);
    // Every number the chart wrote is a label of its value axis.
    std::vector<std::string> numbers;
    std::string word;
    for (char c : shownChartText(dir, 500, 300, handle) + " ") {
      if (!std::isspace(static_cast<unsigned char>(c))) {
        word += c;
        continue;
      }
      const bool number = !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-');
      if (number) numbers.push_back(word);
      word.clear();
    }
    std::sort(numbers.begin(), numbers.end(), [](const std::string& a, const std::string& b) {
      return std::stod(a) < std::stod(b);
    });
    EXPECT_EQ(numbers, k.labels);
  }
}

// A value range the caller gives that ends below the data (or starts
// above it), on a chart as small as one on a band: each value-axis label
// names its tick (as many of the caller's ten steps as have room, from one
// end to the other, none elided), and a bar's value text stands inside the
// plot, at the visible end of a bar the range cuts, or is left out; none
// stands outside the chart or over its title.
TEST(ChartGraph, ARangeBelowTheDataKeepsItsTextsInside) {
  kes::test::ensureApp();
  struct Case {
    const char* name;
    int type, flags;
    double low, high;
  } const cases[] = {
      {"bars above the range", 3, 0, 0, 50},
      {"horizontal bars above the range", 3, 0x0A00, 0, 50},
      {"bars below the range", 3, 0, 10000, 20000},
      {"a line above the range", 6, 0, 0, 50},
  };
  constexpr int kWidth = 300, kHeight = 170;
  const std::string dir = kes::test::scratchDir("chart_range_below");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int server = 0, handle = 0;
    const int window[2] = {kWidth, kHeight};
    ASSERT_EQ(GSOpenServer(&server, "HC"), 0);
    ASSERT_EQ(GSOpenChildWin(window, 0, 0, 0, 0, kWidth, kHeight, 0.0, 0, 0, &handle), 0);
    ASSERT_EQ(AGOpen(), 0);
    const std::vector<double> values{1963.38, 2955.15, 812.5, 3.5};
    const char* labels[] = {"alpha", "beta", "gamma", "delta"};
    const char* texts[] = {"1963.38", "2955.15", "812.50", "3.50"};
    ASSERT_EQ(AGLabels(4, labels), 0);
    ASSERT_EQ(AGDataLabels(0, texts, 4), 0);
    ASSERT_EQ(AGTitleG("Ranged"), 0);
    ASSERT_EQ(AGAmp(4, 1, values.data()), 0);
    ASSERT_EQ(AGYAxisStyle(28, 10, 0, k.high, k.low), 0);
    ASSERT_EQ(AGShow(k.type, k.flags, 0), 0);
    const std::string pdf = dir + "/chart.pdf";
    shownChartPdf(pdf, kWidth, kHeight, handle);
    const std::vector<std::vector<kes::test::PdfWord>> pages = kes::test::pdfWords(pdf);
    ASSERT_FALSE(pages.empty());
    // Points of the chart's frame (96 pixels to 72 points), with the slack
    // of pdftotext's glyph boxes.
    constexpr double kSlack = 2;
    const double right = kWidth * 0.75 + kSlack, bottom = kHeight * 0.75 + kSlack;
    double titleBottom = 0;
    for (const auto& w : pages[0])
      if (w.text == "Ranged") titleBottom = w.yMax;
    ASSERT_GT(titleBottom, 0);
    std::vector<double> ticks;
    for (const auto& w : pages[0]) {
      EXPECT_EQ(w.text.find("..."), std::string::npos) << w.text;
      EXPECT_EQ(w.text.find("\xE2\x80\xA6"), std::string::npos) << w.text;
      if (w.text == "Ranged") continue;
      const bool valueText = std::find(std::begin(texts), std::end(texts), w.text) != std::end(texts);
      if (valueText)
        EXPECT_TRUE(w.xMin >= -kSlack && w.xMax <= right && w.yMin >= titleBottom && w.yMax <= bottom)
            << w.text << " at " << w.xMin << "," << w.yMin << "-" << w.xMax << "," << w.yMax;
      else if (std::isdigit(static_cast<unsigned char>(w.text[0])))
        ticks.push_back(std::stod(w.text));
    }
    std::sort(ticks.begin(), ticks.end());
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks.front(), k.low);
    EXPECT_EQ(ticks.back(), k.high);
    const double step = ticks[1] - ticks[0], tenth = (k.high - k.low) / 10;
    EXPECT_NEAR(std::fmod(step / tenth + 0.5, 1.0), 0.5, 1e-9) << "a tick between the caller's steps";
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i] - ticks[i - 1], step, 1e-9);
  }
}

// The values 4, -7.5 and 10 with their value texts, in every chart kind
// with a value axis and at the sizes of a page, a band and a small band:
// the value axis steps by 1, 2, 2.5 or 5 times a power of ten, through 0,
// from below the lowest value to above the highest, each label with the
// decimals its step needs (no "6.666667").
TEST(ChartGraph, ValueAxesStepRoundlyThroughZero) {
  kes::test::ensureApp();
  struct Kind {
    const char* name;
    int type, flags;
  } const kinds[] = {{"bars", 3, 0},   {"horizontal bars", 3, 0x0A00}, {"3D bars", 4, 0},
                     {"line", 6, 0},   {"area", 8, 0},                 {"points", 9, 0}};
  const std::pair<int, int> sizes[] = {{500, 300}, {430, 170}, {300, 130}};
  const std::string dir = kes::test::scratchDir("chart_round_steps");
  const std::vector<double> values{4, -7.5, 10};
  const char* labels[] = {"east", "west", "north"};
  const char* texts[] = {"4.00", "-7.50", "10.00"};
  for (const Kind& k : kinds)
    for (auto [width, height] : sizes) {
      SCOPED_TRACE(std::string(k.name) + " " + std::to_string(width) + "x" + std::to_string(height));
      int server = 0, handle = 0;
      const int window[2] = {width, height};
      ASSERT_EQ(GSOpenServer(&server, "HC"), 0);
      ASSERT_EQ(GSOpenChildWin(window, 0, 0, 0, 0, width, height, 0.0, 0, 0, &handle), 0);
      ASSERT_EQ(AGOpen(), 0);
      ASSERT_EQ(AGLabels(3, labels), 0);
      ASSERT_EQ(AGDataLabels(0, texts, 3), 0);
      ASSERT_EQ(AGAmp(3, 1, values.data()), 0);
      ASSERT_EQ(AGShow(k.type, k.flags, 0), 0);
      const std::string pdf = dir + "/chart.pdf";
      shownChartPdf(pdf, width, height, handle);
      const auto pages = kes::test::pdfWords(pdf);
      ASSERT_FALSE(pages.empty());
      std::vector<std::string> shown;
      for (const auto& w : pages[0])
        if (std::find(std::begin(texts), std::end(texts), w.text) == std::end(texts) &&
            (std::isdigit(static_cast<unsigned char>(w.text[0])) || w.text[0] == '-'))
          shown.push_back(w.text);
      EXPECT_TRUE(kes::test::roundStepsThroughZero(shown, -7.5, 10));
    }
}

// Values at a double's limits (a few places above its least value, near
// its greatest, all equal) each give a drawn chart: no step of the value
// axis is sought below the smallest power of ten a double holds.
TEST(ChartGraph, ValueAxesOfValuesAtADoublesLimits) {
  kes::test::ensureApp();
  const std::vector<std::vector<double>> cases{
      {5e-323, 1e-323, 0}, {2.5e-320, -1e-321, 4e-322}, {1e-300, 3e-300, 2e-300}, {1e308, -1e308, 5e307}, {7, 7, 7}};
  const char* labels[] = {"east", "west", "north"};
  const std::string dir = kes::test::scratchDir("chart_limits");
  for (const auto& values : cases) {
    SCOPED_TRACE(std::to_string(values[0]) + " " + std::to_string(values[1]));
    int server = 0, handle = 0;
    const int window[2] = {400, 250};
    ASSERT_EQ(GSOpenServer(&server, "HC"), 0);
    ASSERT_EQ(GSOpenChildWin(window, 0, 0, 0, 0, 400, 250, 0.0, 0, 0, &handle), 0);
    ASSERT_EQ(AGOpen(), 0);
    ASSERT_EQ(AGLabels(3, labels), 0);
    ASSERT_EQ(AGAmp(3, 1, values.data()), 0);
    ASSERT_EQ(AGShow(3, 0, 0), 0);
    const std::string pdf = dir + "/chart.pdf";
    shownChartPdf(pdf, 400, 250, handle);
    const auto pages = kes::test::pdfWords(pdf);
    ASSERT_EQ(pages.size(), 1u);
    bool west = false;
    for (const auto& w : pages[0]) west = west || w.text == "west";
    EXPECT_TRUE(west);
  }
}
