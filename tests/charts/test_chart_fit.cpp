// A chart's arrays fitted to its rectangle: the categories it has room
// for (the largest in their order, the rest summed into "Other"), a pie's
// thin slices folded too, the values the server cannot draw counted, and
// the value texts in the plotted field's form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "charts/chart_fit.h"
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
  FittedChart fit(const std::vector<double>& values, int w, int h, bool texts = true) {
    ChartArrays a;
    a.points = int32_t(values.size());
    a.sets = 1;
    a.values = values;
    for (size_t i = 0; i < values.size(); ++i) a.pointLabels.push_back("C" + std::to_string(i));
    a.setFields = {1};
    FittedChart f = FitChartData(chart, a, w, h, texts);
    EXPECT_EQ(f.values.size(), size_t(f.points) * size_t(f.sets));
    EXPECT_EQ(f.pointLabels.size(), size_t(f.points));
    return f;
  }
};

}  // namespace

// 10,000 categories in a bar chart 432 pixels wide: as many bars as it
// has room for, the largest in their order and the last "Other" holding
// the rest's sum; a few categories stay as they are.
TEST(ChartFit, ManyCategoriesKeepTheLargestAndSumTheRest) {
  Fit f(kChartBar, 20);
  std::vector<double> values(10000);
  double all = 0;
  for (size_t i = 0; i < values.size(); ++i) all += values[i] = double(i % 1000 + 1);
  const int room = ChartCategoryRoom(kChartBar, 0, 432, 288, 1);
  EXPECT_GE(room, 20);
  EXPECT_LE(room, 432);
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  const double least = sorted[size_t(room - 2)];  // the smallest kept
  const FittedChart fitted = f.fit(values, 432, 288);
  ASSERT_EQ(fitted.points, room);
  EXPECT_EQ(fitted.folded, 10000 - (room - 1));
  EXPECT_EQ(fitted.pointLabels.back(), "Other (" + std::to_string(fitted.folded) + ")");
  double kept = 0;
  int previous = -1;
  for (int i = 0; i + 1 < fitted.points; ++i) {
    const int index = std::stoi(fitted.pointLabels[size_t(i)].substr(1));
    EXPECT_GT(index, previous) << "in their order";
    previous = index;
    EXPECT_EQ(fitted.values[size_t(i)], double(index % 1000 + 1));
    EXPECT_GE(fitted.values[size_t(i)], least) << "the largest";
    kept += fitted.values[size_t(i)];
  }
  EXPECT_DOUBLE_EQ(fitted.values.back(), all - kept);
  EXPECT_EQ(fitted.valueTexts.back(), std::to_string(long(all - kept)) + ".00");

  const FittedChart few = f.fit({3, 1, 2}, 432, 288);
  EXPECT_EQ(few.pointLabels, (std::vector<std::string>{"C0", "C1", "C2"}));
  EXPECT_EQ(few.folded, 0);
}

// A pie keeps only slices wide enough for its room: 10,000 equal shares
// are one "Other"; a few large ones stay beside the rest.
TEST(ChartFit, APieFoldsItsThinSlices) {
  Fit f(kChartPie);
  const FittedChart equal = f.fit(std::vector<double>(10000, 1.0), 432, 288, false);
  EXPECT_EQ(equal.pointLabels, std::vector<std::string>{"Other (10000)"});
  EXPECT_EQ(equal.values, std::vector<double>{10000.0});

  std::vector<double> values(10000, 1.0);
  values[42] = 20000;
  values[7000] = 10000;
  const FittedChart big = f.fit(values, 432, 288, false);
  EXPECT_EQ(big.pointLabels, (std::vector<std::string>{"C42", "C7000", "Other (9998)"}));
  EXPECT_EQ(big.values, (std::vector<double>{20000, 10000, 9998}));
}

// Values the server cannot draw are counted (a pie's below 0 too) and
// kept as they are; their texts are as the field prints them, while a
// drawable figure too wide for the field's width gets the room it needs.
TEST(ChartFit, ValuesThatCannotBeDrawnAreCountedAndPrintAsTheFieldDoes) {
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
    const FittedChart fitted = f.fit(k.values, 400, 300);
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
