/*
** What one drawing of a chart hands the chart server, made from its
** drawing arrays: every category with its own value, in its order (the
** server makes bars and slices thinner where there are many and writes
** the labels that fit), one text per value in the form its field prints
** it, and a count of the values that cannot be drawn (not finite, or
** below 0 in a pie), which the server leaves out and the caller reports.
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kes {

class CKesChart;
struct ChartArrays;

struct ChartDrawing {
  int32_t points = 0, sets = 0;
  std::vector<double> values;  // points × sets, point major
  std::vector<std::string> pointLabels, setLabels;
  // A text per value as its field prints it; empty for 0.
  std::vector<std::string> valueTexts;
  int undrawable = 0;  // values the server leaves out
};

// The largest figure a chart draws: beyond it the drawing's arithmetic
// (scales, steps) is no longer exact.
inline constexpr double kLargestDrawable = 1e300;

// Whether the server can draw a value: finite, not beyond the largest,
// and not below 0 in a pie.
bool ChartValueDrawable(double value, bool pie);

// The drawing of the arrays. The value texts are made only when asked
// (the chart shows its values).
ChartDrawing MakeChartDrawing(const CKesChart& chart, const ChartArrays& data, bool valueTexts);

}  // namespace kes
