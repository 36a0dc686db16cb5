// What a chart hands its server: the values the server cannot draw
// counted, the value texts in the plotted field's form, the report's hard
// spaces as spaces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "charts/chart_values.h"
#include "charts/kes_chart.h"
#include "tests/charts/chart_test_host.h"

using namespace kes;
using kes::test::TestHost;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Fit {
  TestHost host;
  CKesChart chart{&host};
  FieldRecord* value;
  explicit Fit(int type, int width = 10) {
    host.add(0);
    value = host.add();
    value->width = width;
    chart.SetChartType(type);
    chart.SetPieLabels(kPieNoLabels);
  }
  // One set over n categories named C0, C1, ...
  ChartDrawing fit(const std::vector<double>& values, bool texts = true) {
    ChartArrays a;
    a.points = int32_t(values.size());
    a.sets = 1;
    a.values = values;
    for (size_t i = 0; i < values.size(); ++i) a.pointLabels.push_back("C" + std::to_string(i));
    a.setFields = {1};
    ChartDrawing f = MakeChartDrawing(chart, a, texts);
    EXPECT_EQ(f.values.size(), size_t(f.points) * size_t(f.sets));
    EXPECT_EQ(f.pointLabels.size(), size_t(f.points));
    return f;
  }
};

}  // namespace

// Values the server cannot draw are counted (a pie's below 0 too) and
// kept as they are; their texts are as the field prints them, while a
// drawable figure too wide for the field's width gets the room it needs.
TEST(ChartValues, ValuesThatCannotBeDrawnAreCountedAndPrintAsTheFieldDoes) {
  struct Case {
    int type;
    std::vector<double> values;
    int undrawable;
    std::vector<std::string> texts;
  } cases[] = {
      {kChartPie, {1e308 + 1e308, 5, -2}, 2, {"******", "5.00", "-2.00"}},
      {kChartBar, {kInf, -kInf, -2, 0}, 2, {"******", "******", "-2.00", ""}},
      {kChartBar, {std::nan(""), 1e301, 12345678.5}, 2, {"******", "******", "12345678.50"}},
      {kChartLine, {1, 2}, 0, {"1.00", "2.00"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    Fit f(k.type, 6);
    const ChartDrawing fitted = f.fit(k.values);
    EXPECT_EQ(fitted.undrawable, k.undrawable);
    ASSERT_EQ(fitted.values.size(), k.values.size());
    for (size_t i = 0; i < k.values.size(); ++i)
      EXPECT_TRUE(fitted.values[i] == k.values[i] || (std::isnan(fitted.values[i]) && std::isnan(k.values[i])));
    EXPECT_EQ(fitted.valueTexts, k.texts);
  }
  EXPECT_FALSE(ChartValueDrawable(kInf, false));
  EXPECT_TRUE(ChartValueDrawable(-5, false));
  EXPECT_FALSE(ChartValueDrawable(-5, true));
}

// A text the report holds with hard spaces (an expression's text) reads
// with spaces on the chart, as it prints on the page: the category and
// set labels.
TEST(ChartValues, HardSpacesReadAsSpaces) {
  Fit f(kChartBar);
  ChartArrays a;
  a.points = 2;
  a.sets = 1;
  a.values = {1, 2};
  a.pointLabels = {"Not\xB7shipped", "Shipped"};
  a.setLabels = {"All\xB7orders"};
  a.setFields = {1};
  const ChartDrawing drawn = MakeChartDrawing(f.chart, a, true);
  EXPECT_EQ(drawn.pointLabels, (std::vector<std::string>{"Not shipped", "Shipped"}));
  EXPECT_EQ(drawn.setLabels, std::vector<std::string>{"All orders"});
}
