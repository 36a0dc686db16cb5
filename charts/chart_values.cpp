/*
** The drawing a chart hands its server: its arrays as they are, every
** category with its own value, its texts with the report's hard spaces
** as spaces; the values the server cannot draw counted; and the value
** texts made by the plotted fields' own formats
** (a value the field's width cannot hold is made again in a wider copy of
** the field, so that a chart of sums prints its figures where the report
** would print them). Time and room are linear in the points.
*/
#include "charts/chart_values.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "charts/chart_host.h"
#include "charts/kes_chart.h"
#include "expr/value_model.h"
#include "model/field_record.h"

namespace kes {

namespace {

bool isPie(int type) { return type == kChartPie || type == kChartPie3D; }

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

ChartDrawing MakeChartDrawing(const CKesChart& chart, const ChartArrays& data, bool valueTexts) {
  ChartDrawing out;
  int type = 0;
  chart.GetChartType(&type);
  const bool pie = isPie(type);
  const int points = std::max(data.points, 0);
  const int sets = std::max(data.sets, 1);
  out.points = points;
  out.sets = sets;
  out.values = data.values;
  out.values.resize(size_t(points) * size_t(sets), 0.0);
  out.pointLabels = data.pointLabels;
  out.pointLabels.resize(size_t(points));
  out.setLabels = data.setLabels;

  // A pie of several sets draws the first point of each.
  const int counted = pie && sets >= 2 ? std::min(points, 1) : points;
  for (size_t k = 0; k < size_t(counted) * size_t(sets); ++k) out.undrawable += !ChartValueDrawable(out.values[k], pie);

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
  // The report's hard spaces print as spaces, on the chart as on the page.
  if (const char hard = char(chart.host() ? chart.host()->ChartHardSpace() : 0))
    for (std::vector<std::string>* texts : {&out.pointLabels, &out.setLabels, &out.valueTexts})
      for (std::string& text : *texts) std::replace(text.begin(), text.end(), hard, ' ');
  return out;
}

}  // namespace kes
