// The chart server's value axis: the divisions of a range.
#include <gtest/gtest.h>

#include <utility>

#include "charts/chart_server.h"

using namespace kes;

TEST(ChartServer, AxisDivisions) {
  const std::pair<double, int> cases[] = {{37, 1},  {360, 9}, {50, 10},  {53, 53}, {97, 97}, {0, 0},
                                          {-5, 0},  {2.5, 5}, {1e10, 10}, {12, 6},  {100, 10}};
  for (auto [range, divisions] : cases) EXPECT_EQ(chartAxisDivisions(range), divisions) << range;
}
