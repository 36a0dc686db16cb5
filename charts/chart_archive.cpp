/*
** The stored form of a chart: the body of its chart record, in the
** framework's archive form (integers little-endian, strings with a length
** prefix). Reading takes an item only when the record's version reaches
** the item's gate, else the item's default. Field positions are kept as
** read; the report resolves them once all its fields are read.
**
** A damaged body fails the read: a string or a series past the end, a
** series count below zero or above what the bytes left can hold, a type
** or palette code outside its table. The reader never allocates more than
** the record holds. A face name loses its control characters (no font is
** named by them, and the text drawing fails on them); a name left with
** nothing becomes the default face.
*/
#include <algorithm>

#include "charts/kes_chart.h"
#include "expr/value_model.h"
#include "platform/archive.h"

namespace kes {

namespace {

constexpr size_t kSeriesBytes = 48;
constexpr const char* kDefaultFace = "Arial";

bool knownChartType(int32_t type) {
  static constexpr int32_t kTypes[] = {kChartPie,  kChartPie3D,  kChartBar,          kChartBar3D,
                                       kChartLine, kChartArea,   kChartScatter,      kChartHighLowClose,
                                       kChartBubble, kChartLine3D, kChartArea3D};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// A stored face as the fonts can take it. An empty name stays empty: the
// element then draws in the base face.
void cleanFace(std::string& face) {
  if (face.empty()) return;
  std::erase_if(face, [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F; });
  if (face.empty()) face = kDefaultFace;
}

}  // namespace

void ChartList::Serialize(ByteWriter& out) const {
  for (int32_t v : {m_labelType, m_sortType, m_valueField, m_labelField, m_sortField, int32_t(m_ascending),
                    m_subValueField, m_subLabelField, m_subSortField, m_subLabelType, m_subSortType,
                    int32_t(m_subAscending)})
    out.i32(v);
}

void CKesChart::Serialize(ByteWriter& out) const {
  out.i32(m_groupLevel);
  out.i32(m_bandKind);
  out.u32(m_anchor);
  for (const std::string* s : {&m_title, &m_categoryTitle, &m_valueTitle, &m_depthTitle, &m_baseFace})
    archiveWriteString(out, *s);
  out.u32(m_legend);
  out.u32(m_horizontalGrid);
  out.u32(m_verticalGrid);
  out.i32(m_palette);
  out.i32(m_chartType);
  out.i32(m_chartStyle);
  for (int32_t v : m_reserved) out.i32(v);
  for (int32_t v : m_textSizes) out.i32(v);
  out.u32(m_barOrientation);
  out.u32(m_combineDuplicates);
  out.u32(m_combineSubDuplicates);
  out.u32(m_labelPoints);
  out.u32(m_yTitleDirection);
  out.f64(m_valueMinimum);
  out.f64(m_valueMaximum);
  out.u32(m_userRange);
  out.i32(SeriesCount());
  for (const ChartList* s = m_pSeries; s; s = s->m_pNext) s->Serialize(out);
  out.u32(m_pieLabels);
  for (const std::string* s : {&m_titleFace, &m_axisTitleFace, &m_dataLabelFace, &m_legendFace})
    archiveWriteString(out, *s);
}

bool CKesChart::Serialize(ByteReader& in, int32_t version) {
  m_groupLevel = in.i32();
  m_bandKind = in.i32();
  m_anchor = in.u32();
  for (std::string* s : {&m_title, &m_categoryTitle, &m_valueTitle, &m_depthTitle, &m_baseFace})
    if (!archiveReadString(in, *s)) return false;
  m_legend = in.u32();
  m_horizontalGrid = in.u32();
  m_verticalGrid = in.u32();
  m_palette = in.i32();
  m_chartType = in.i32();
  m_chartStyle = in.i32();
  for (int32_t& v : m_reserved) v = in.i32();
  for (int32_t& v : m_textSizes) v = in.i32();
  m_barOrientation = version >= 2 ? in.u32() : 0;
  m_combineDuplicates = version >= 3 ? in.u32() : 1;
  if (version >= 4) {
    m_combineSubDuplicates = in.u32();
    m_labelPoints = in.u32();
    m_yTitleDirection = in.u32();
    m_valueMinimum = in.f64();
    m_valueMaximum = in.f64();
  } else {
    m_combineSubDuplicates = 1;
    m_labelPoints = 1;
    m_yTitleDirection = 0;
    m_valueMinimum = m_valueMaximum = kNullNumber;
  }
  m_userRange = version >= 5 ? in.u32() : 0;
  const int32_t count = in.i32();
  if (!in.ok() || count < 0 || size_t(count) > in.remaining() / kSeriesBytes) return false;
  if (!knownChartType(m_chartType) || m_palette < 0 || m_palette >= kChartPaletteCount) return false;
  for (int32_t n = 0; n < count; ++n) {
    int32_t v[12];
    for (int32_t& x : v) x = in.i32();
    ChartList* s = NewSeries();
    s->m_labelType = v[0];
    s->m_sortType = v[1];
    s->m_valueField = v[2];
    s->m_labelField = v[3];
    s->m_sortField = v[4];
    s->m_ascending = uint32_t(v[5]);
    s->m_subLabelType = v[9];
    s->m_subSortType = v[10];
    if (v[6] != -1 && v[7] != -1 && v[8] != -1) {
      s->m_subValueField = v[6];
      s->m_subLabelField = v[7];
      s->m_subSortField = v[8];
      s->m_subAscending = uint32_t(v[11]);
    }
  }
  if (version >= 6) {
    m_pieLabels = in.u32();
    for (std::string* s : {&m_titleFace, &m_axisTitleFace, &m_dataLabelFace, &m_legendFace})
      if (!archiveReadString(in, *s)) return false;
  } else {
    m_pieLabels = 0;
    m_titleFace = m_axisTitleFace = m_dataLabelFace = m_legendFace = kDefaultFace;
  }
  for (std::string* s : {&m_baseFace, &m_titleFace, &m_axisTitleFace, &m_dataLabelFace, &m_legendFace})
    cleanFace(*s);
  return in.ok();
}

}  // namespace kes
