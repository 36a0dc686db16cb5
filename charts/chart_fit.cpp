/*
** Fitting a chart's drawing arrays to its rectangle: the room for
** categories by type (a bar's width, a line's pixel, a pie slice's edge or
** its label's line), the largest categories kept in their order and the
** rest summed into "Other", the values the server cannot draw counted, and
** the value texts made by the plotted fields' own formats (a value the
** field's width cannot hold is made again in a wider copy of the field,
** so that a chart of sums prints its figures where the report would print
** them). Time and room are linear in the points.
*/
#include "charts/chart_fit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "charts/chart_host.h"
#include "charts/kes_chart.h"
#include "expr/value_model.h"
#include "model/field_record.h"

namespace kes {

namespace {

// The least room a category takes: a bar of each set 2 pixels wide and a
// pixel between categories; a line's point 2 pixels; a slice 4 pixels of
// the pie's edge, or, when slices are labelled, a label's line on either
// side of the pie.
constexpr int kBarPixels = 2, kLinePixels = 2, kSliceEdgePixels = 4, kSliceLabelPixels = 16;

bool isPie(int type) { return type == kChartPie || type == kChartPie3D; }
bool isBar(int type) { return type == kChartBar || type == kChartBar3D; }

// Formats values as one field prints them; a finite value the field's
// width turns into overflow marks is made again with room for it.
class ValueTexts {
 public:
  ValueTexts(ChartHost* host, FieldRecord* field) : m_host(host) {
    if (!field) return;
    m_field = *field;
    // The copy formats the value it is given, never the run's current one.
    m_field.value = m_field.previousValue = nullptr;
    m_field.valueStatus = m_field.previousStatus = 0;
    m_width = m_field.width;
    m_valid = true;
  }
  std::string operator()(double v) {
    if (v == 0) return std::string();
    if (!m_valid || !m_host || m_field.type() != kKindNumeric) return fallback(v);
    uint8_t bytes[8];
    storeDouble(bytes, v);
    m_field.width = m_width;
    std::string text = m_host->ChartFormatValue(m_field, bytes);
    if (ChartValueDrawable(v, false) && text.find('*') != std::string::npos) {
      m_field.width = std::max(m_width, kWideEnough);
      text = m_host->ChartFormatValue(m_field, bytes);
    }
    return text;
  }

 private:
  static constexpr int kWideEnough = 40;
  static std::string fallback(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
  }
  ChartHost* m_host;
  FieldRecord m_field;
  int32_t m_width = 0;
  bool m_valid = false;
};

}  // namespace

bool ChartValueDrawable(double value, bool pie) {
  return std::isfinite(value) && std::fabs(value) <= kLargestDrawable && !(pie && value < 0);
}

int ChartCategoryRoom(int type, uint32_t pieLabels, int width, int height, int sets) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  int room;
  if (isPie(type)) {
    // The pie takes about 0.6 of the smaller side of its plot.
    const double edge = M_PI * 0.6 * 0.8 * std::min(width, height);
    room = (pieLabels & kPieNoLabels) ? int(edge / kSliceEdgePixels) : 2 * height / kSliceLabelPixels;
  } else {
    // The plot takes about three quarters of the chart's side.
    const int across = int(0.75 * width);
    room = isBar(type) ? across / (kBarPixels * std::max(sets, 1) + 1) : across / kLinePixels;
  }
  return std::max(room, 2);
}

FittedChart FitChartData(const CKesChart& chart, const ChartArrays& data, int width, int height, bool valueTexts) {
  FittedChart out;
  int type = 0;
  chart.GetChartType(&type);
  uint32_t pieLabels = 0, orientation = 0;
  chart.GetPieLabels(&pieLabels);
  chart.GetDisplayOptions(nullptr, nullptr, nullptr, &orientation, nullptr);
  const bool pie = isPie(type);
  const int points = std::max(data.points, 0);
  const int sets = std::max(data.sets, 1);
  std::vector<double> values = data.values;
  values.resize(size_t(points) * size_t(sets), 0.0);
  auto at = [&](int i, int j) { return values[size_t(i) * size_t(sets) + size_t(j)]; };

  // A pie of several sets draws the first point of each.
  const int counted = pie && sets >= 2 ? std::min(points, 1) : points;
  for (int i = 0; i < counted; ++i)
    for (int j = 0; j < sets; ++j) out.undrawable += !ChartValueDrawable(at(i, j), pie);

  // The categories kept: all, or the largest but one in their order and
  // the rest as "Other".
  const bool across = !(isBar(type) && orientation == 1);
  const int room = pie && sets >= 2 ? points : ChartCategoryRoom(type, pieLabels, across ? width : height,
                                                                  across ? height : width, sets);
  std::vector<int> kept(static_cast<size_t>(points));
  std::iota(kept.begin(), kept.end(), 0);
  std::vector<double> size(size_t(points), 0.0);
  double whole = 0;
  for (int i = 0; i < points; ++i)
    for (int j = 0; j < sets; ++j)
      if (ChartValueDrawable(at(i, j), pie)) size[size_t(i)] += std::fabs(at(i, j));
  for (double v : size) whole += v;
  if (points > room) {
    std::nth_element(kept.begin(), kept.begin() + (room - 1), kept.end(),
                     [&](int a, int b) { return size[size_t(a)] != size[size_t(b)] ? size[size_t(a)] > size[size_t(b)] : a < b; });
    kept.resize(size_t(room - 1));
    std::sort(kept.begin(), kept.end());
  }
  // A pie's slice too thin for its room (its edge, or its label's line)
  // goes to "Other" too.
  if (pie && sets == 1 && points > room)
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](int i) { return size[size_t(i)] < whole / room; }),
               kept.end());
  out.folded = points - int(kept.size());
  out.points = int32_t(kept.size()) + (out.folded ? 1 : 0);
  out.sets = sets;
  out.values.reserve(size_t(out.points) * size_t(sets));
  out.pointLabels.reserve(size_t(out.points));
  for (int i : kept) {
    for (int j = 0; j < sets; ++j) out.values.push_back(at(i, j));
    out.pointLabels.push_back(size_t(i) < data.pointLabels.size() ? data.pointLabels[size_t(i)] : std::string());
  }
  if (out.folded) {
    std::vector<double> other(size_t(sets), 0.0);
    std::vector<char> isKept(size_t(points), 0);
    for (int i : kept) isKept[size_t(i)] = 1;
    for (int i = 0; i < points; ++i)
      if (!isKept[size_t(i)])
        for (int j = 0; j < sets; ++j)
          if (ChartValueDrawable(at(i, j), pie)) other[size_t(j)] += at(i, j);
    for (double v : other) out.undrawable += !ChartValueDrawable(v, pie);
    out.values.insert(out.values.end(), other.begin(), other.end());
    out.pointLabels.push_back(std::string(kOtherCategory) + " (" + std::to_string(out.folded) + ")");
  }
  out.setLabels = data.setLabels;

  if (valueTexts) {
    // One formatter per plotted field.
    std::map<int32_t, ValueTexts> byField;
    std::vector<ValueTexts*> ofSet(static_cast<size_t>(sets));
    for (int j = 0; j < sets; ++j) {
      const int32_t field = size_t(j) < data.setFields.size() ? data.setFields[size_t(j)] : -1;
      auto found = byField.find(field);
      if (found == byField.end())
        found = byField.emplace(field, ValueTexts(chart.host(), chart.host() ? chart.host()->ChartField(field) : nullptr))
                    .first;
      ofSet[size_t(j)] = &found->second;
    }
    out.valueTexts.reserve(out.values.size());
    for (size_t k = 0; k < out.values.size(); ++k) out.valueTexts.push_back((*ofSet[k % size_t(sets)])(out.values[k]));
  }
  return out;
}

}  // namespace kes
