// A chart's value-axis labels as read off a page: whether they step by a
// round number (1, 2, 2.5 or 5 times a power of ten) through 0 over a
// span, each with the decimals its step needs and no more.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kes::test {

inline ::testing::AssertionResult roundStepsThroughZero(std::vector<std::string> labels, double low, double high) {
  auto value = [](const std::string& s) { return std::stod(s); };
  std::sort(labels.begin(), labels.end(), [&](auto& a, auto& b) { return value(a) < value(b); });
  const std::string shown = ::testing::PrintToString(labels);
  if (labels.size() < 3) return ::testing::AssertionFailure() << "fewer than three labels: " << shown;
  if (std::find(labels.begin(), labels.end(), "0") == labels.end())
    return ::testing::AssertionFailure() << "no 0 among " << shown;
  if (value(labels.front()) > low || value(labels.back()) < high)
    return ::testing::AssertionFailure() << shown << " do not span " << low << " to " << high;
  const double step = value(labels[1]) - value(labels[0]);
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
  bool round = false;
  for (double k : {1.0, 2.0, 2.5, 5.0, 10.0}) round = round || std::fabs(mantissa - k) < 1e-9;
  if (!round) return ::testing::AssertionFailure() << "a step of " << step << ": " << shown;
  const bool whole = std::fabs(step - std::round(step)) < 1e-9;
  for (size_t i = 1; i < labels.size(); ++i) {
    if (std::fabs(value(labels[i]) - value(labels[i - 1]) - step) > 1e-9 * std::max(1.0, step))
      return ::testing::AssertionFailure() << "uneven steps: " << shown;
    if ((labels[i].find('.') == std::string::npos) != whole)
      return ::testing::AssertionFailure() << labels[i] << " has not the decimals of a step of " << step;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kes::test
