/*
** What one drawing of a chart hands the chart server, made from its
** drawing arrays: no more categories than the chart's rectangle can show
** (the largest, in their order, and the rest summed into one category
** "Other"), one text per value in the form its field prints it, and a
** count of the values that cannot be drawn (not finite, or below 0 in a
** pie), which the server leaves out and the caller reports.
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kes {

class CKesChart;
struct ChartArrays;

struct FittedChart {
  int32_t points = 0, sets = 0;
  std::vector<double> values;  // points × sets, point major
  std::vector<std::string> pointLabels, setLabels;
  // A text per value as its field prints it; empty for 0.
  std::vector<std::string> valueTexts;
  int folded = 0;      // categories summed into "Other"
  int undrawable = 0;  // values the server leaves out
};

// The name of the category that holds what does not fit, followed by
// the number of categories it holds: "Other (93)".
inline constexpr const char* kOtherCategory = "Other";

// The most categories a chart of the type shows in a rectangle of width
// × height pixels with the given number of sets; at least 2.
int ChartCategoryRoom(int type, uint32_t pieLabels, int width, int height, int sets);

// The largest figure a chart draws: beyond it the drawing's arithmetic
// (scales, steps) is no longer exact.
inline constexpr double kLargestDrawable = 1e300;

// Whether the server can draw a value: finite, not beyond the largest,
// and not below 0 in a pie.
bool ChartValueDrawable(double value, bool pie);

// The arrays fitted to the chart's rectangle. The value texts are made
// only when asked (the chart shows its values).
FittedChart FitChartData(const CKesChart& chart, const ChartArrays& data, int width, int height, bool valueTexts);

}  // namespace kes
