/*
** CChartData: the chart editor's working record. The chart sheet and the
** chart-defaults sheet each hold one, fill it from a chart or from the
** defaults, let their pages edit it, and the document copies it into a
** chart (CKesDoc::setKesChart). It holds the settings as the pages edit
** them (indexes and flags), not in the chart's stored form, and is never
** stored itself.
**
** Sizes are hundredths of an inch. The kept preview picture is owned:
** it goes with the model, once.
*/
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "charts/kes_chart.h"

namespace kes {

namespace gdi {
struct Metafile;
}

class CChartData {
 public:
  CChartData() = default;
  CChartData(const CChartData&) = delete;
  CChartData& operator=(const CChartData&) = delete;

  // The last preview, kept when a page is left before OK.
  std::shared_ptr<const gdi::Metafile> m_keptPreview;
  int32_t m_modified = 0;
  int32_t m_accepted = 0;
  int32_t m_sizeChanged = 0;
  int32_t m_chartType = kChartBar;
  int32_t m_typeIndex = 0;  // 0 Bar, 1 Pie, 2 Line, 3 Area, 4 Scatter, 5 High-low-close, 6 Bubble
  int32_t m_verticalGrid = 0;
  int32_t m_horizontalGrid = 0;
  int32_t m_threeD = 0;
  int32_t m_chartStyle = kStyleSimple;
  uint32_t m_pieLabels = 0;
  int32_t m_barOrientation = 0;
  int32_t m_pieLabelsOff = 0;
  int32_t m_connectingLines = 1;
  int32_t m_colouredAsSlices = 0;
  int32_t m_percentValues = 0;
  int32_t m_seriesCount = 0;
  std::vector<int32_t> m_seriesFields;
  int32_t m_labelField = -1, m_sortField = -1;
  int32_t m_subValueField = -1, m_subLabelField = -1, m_subSortField = -1;
  int32_t m_dataSelectionsValid = 0;
  int32_t m_ascending = 1;
  int32_t m_subAscending = 1;
  int32_t m_combineDuplicates = 0;
  int32_t m_combineSubDuplicates = 0;
  // Open, high, low, close and label field of the high-low-close page; the
  // scatter page's X field; one spare; the bubble page's X, Y and diameter.
  std::array<int32_t, 10> m_specialFields{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t m_legend = 1;
  std::string m_title;                                   // at most 100 characters
  std::string m_valueTitle, m_categoryTitle, m_depthTitle;  // at most 50 each
  int32_t m_yTitleDirection = 0;
  int32_t m_spare1 = 0;
  int32_t m_labelPoints = 1;
  int32_t m_anchor = 0;
  double m_startHeight = 0.0, m_startWidth = 0.0;
  double m_height = 0.0, m_width = 0.0;
  int32_t m_spare2 = 15;
  double m_valueMinimum = 0.0, m_valueMaximum = 0.0;
  int32_t m_userRange = 0;
  std::string m_baseFace = "Arial";
  std::string m_titleFace = "Arial", m_axisTitleFace = "Arial", m_dataLabelFace = "Arial",
              m_legendFace = "Arial";
  int32_t m_palette = 0;
  int32_t m_fontPageStart = 0;
  int32_t m_titleSize = kChartSizeNormal, m_axisTitleSize = kChartSizeNormal,
          m_dataLabelSize = kChartSizeNormal, m_legendSize = kChartSizeNormal;
};

// The model's settings into a chart, in the setters' order (type, style,
// pie labels, titles, display options, combining, range, faces, sizes,
// palette); its anchor, size and series are left to the caller.
inline void ApplyChartSettings(const CChartData& m, CKesChart& chart) {
  chart.SetChartType(m.m_chartType);
  chart.SetChartStyle(m.m_chartStyle);
  chart.SetPieLabels(m.m_pieLabels);
  chart.SetTitles(m.m_title.c_str(), m.m_categoryTitle.c_str(), m.m_valueTitle.c_str(), m.m_depthTitle.c_str(),
                  uint32_t(m.m_yTitleDirection));
  chart.SetDisplayOptions(uint32_t(m.m_legend), uint32_t(m.m_horizontalGrid), uint32_t(m.m_verticalGrid),
                          uint32_t(m.m_barOrientation), uint32_t(m.m_labelPoints));
  chart.SetCombineDuplicates(uint32_t(m.m_combineDuplicates), uint32_t(m.m_combineSubDuplicates));
  chart.SetValueRange(m.m_valueMinimum, m.m_valueMaximum, uint32_t(m.m_userRange));
  chart.SetFontFaces(m.m_baseFace.c_str(), m.m_titleFace.c_str(), m.m_axisTitleFace.c_str(),
                     m.m_dataLabelFace.c_str(), m.m_legendFace.c_str());
  chart.SetFontSizes(m.m_titleSize, m.m_axisTitleSize, m.m_dataLabelSize, m.m_legendSize);
  chart.SetPalette(m.m_palette);
}

}  // namespace kes
