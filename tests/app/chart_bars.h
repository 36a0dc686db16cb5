// The bars of a printed bar chart read back from its PDF words: each
// value text (a figure with two decimals, thousands separators dropped)
// with the category label below it (the nearest across, within 6 points
// of the value's centre, else "(no label)"), left to right.
#pragma once

#include <algorithm>
#include <cmath>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/drivers/driver_fixture.h"

namespace kes::test {

struct Bar {
  std::string label, value;
  bool operator==(const Bar&) const = default;
};
using Bars = std::vector<Bar>;

inline std::ostream& operator<<(std::ostream& out, const Bar& b) { return out << b.label << " " << b.value; }

inline bool isValueText(const std::string& w) {
  static const std::regex money("-?[0-9][0-9,]*\\.[0-9]{2}");
  return std::regex_match(w, money);
}

// The bars among a chart's words (those within its area).
inline Bars barsOf(const std::vector<const PdfWord*>& words) {
  auto centre = [](const PdfWord* w) { return (w->xMin + w->xMax) / 2; };
  std::vector<std::pair<double, Bar>> placed;
  for (const PdfWord* v : words) {
    if (!isValueText(v->text)) continue;
    const PdfWord* label = nullptr;
    for (const PdfWord* w : words)
      if (!isValueText(w->text) && w->yMin > v->yMax &&
          (!label || std::fabs(centre(w) - centre(v)) < std::fabs(centre(label) - centre(v))))
        label = w;
    std::string value = v->text;
    value.erase(std::remove(value.begin(), value.end(), ','), value.end());
    const bool under = label && std::fabs(centre(label) - centre(v)) < 6;
    placed.push_back({centre(v), {under ? label->text : "(no label)", value}});
  }
  std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Bars bars;
  for (auto& p : placed) bars.push_back(p.second);
  return bars;
}

}  // namespace kes::test
