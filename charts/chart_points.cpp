/*
** Collecting a chart's points while a report runs. Title and group-header
** charts collect in the chart pre-pass (run mode 2), group-footer and
** summary charts in the main run (run mode 3); record-band charts collect
** nothing and draw the current record's values. Both passes hand a chart
** a record, or a group's total, once the next record has told which
** groups end there, so a header chart holds the same points, with the
** same break levels, as a footer chart of its level. A sub-category's
** points wait as pending sub-points until the next point of the outer
** value takes them.
*/
#include <algorithm>
#include <cstring>

#include "charts/chart_host.h"
#include "charts/kes_chart.h"
#include "expr/value_model.h"
#include "model/band_line.h"
#include "model/field_record.h"

namespace kes {

namespace {

// The value bytes each type code keeps: number; day; day and time; time
// after 4 unused bytes; logical.
constexpr size_t kKeptBytes[] = {0, 8, 4, 12, 12, 4};

bool averagingTotal(const FieldRecord& f) {
  return f.isTotal() && (f.totalType == kTotalAverage || f.totalType == kTotalStdDev || f.totalType == kTotalVariance);
}

}  // namespace

bool CKesChart::InFooterOrSummary() const { return isGroupFooterKind(m_bandKind) || m_bandKind == kBandSummary; }
bool CKesChart::InHeaderOrTitle() const { return isGroupHeaderKind(m_bandKind) || m_bandKind == kBandTitle; }

int CKesChart::CurrentBreakLevel() const {
  for (int level = 0; level < 8; ++level) {
    if (m_pHost->ChartGroupField(level) == -1) return 9;
    if (m_pHost->ChartGroupBroken(level)) return level;
  }
  return 8;
}

int CKesChart::AccumulateAtBand(int field) {
  if (!m_pHost || !m_pHost->ChartFeeding()) return 1;
  const int mode = m_pHost->ChartRunMode();
  if (!((mode == 2 && InHeaderOrTitle()) || (mode == 3 && InFooterOrSummary()))) return 1;
  const int level = CurrentBreakLevel();
  for (ChartList* s = m_pSeries; s; s = s->m_pNext)
    if (field != -1 && (s->m_valueField == field || s->m_subValueField == field)) s->AddToItemList(field, level);
  return 1;
}

void CKesChart::ClearAllSeriesData() {
  for (ChartList* s = m_pSeries; s; s = s->m_pNext) s->ClearPoints();
  m_undrawableSaid = false;
}

void CKesChart::ReleaseSeriesData(int n) {
  if (!InFooterOrSummary()) return;
  if (ChartList* s = SeriesAt(n)) s->ClearPoints();
}

void ChartList::ClearPoints() {
  m_points.clear();
  m_subPoints.clear();
  m_pendingSubs = 0;
  m_cursor = 0;
  m_groupsEnded = 0;
}

void ChartList::keep(ChartPointValue& out, const uint8_t* value, size_t size, int type, std::string& texts) {
  if (type == 0) {
    const char* text = reinterpret_cast<const char*>(value);
    out.text = uint32_t(texts.size());
    out.length = uint32_t(strnlen(text, size));
    texts.append(text, out.length);
  } else if (type > 0 && type <= 5) {
    // Never past the field's value: a shorter one keeps what it holds.
    std::memcpy(out.raw, value, std::min(kKeptBytes[type], size));
  }
}

bool ChartList::numericValue(const FieldRecord& field) const {
  return field.type() == kKindNumeric && m_pHost->ChartFieldValueSize(field) == int(sizeof(double));
}

int ChartList::AddToItemList(int field, int breakLevel) {
  const CKesChart& chart = *m_pChart;
  const bool main = field == m_valueField;
  if (main && chart.m_groupLevel >= m_level && chart.InFooterOrSummary()) return 1;
  const int labelField = main ? m_labelField : m_subLabelField;
  const int sortField = main ? m_sortField : m_subSortField;
  const int labelType = main ? m_labelType : m_subLabelType;
  const int sortType = main ? m_sortType : m_subSortType;
  FieldRecord* plotted = m_pHost->ChartField(field);
  FieldRecord* label = m_pHost->ChartField(labelField);
  FieldRecord* sort = m_pHost->ChartField(sortField);
  if (!plotted || !label || !sort) return 0;
  // A value only from a numeric field holding a number: a damaged field
  // record may plot a text or a field of another size.
  if (!numericValue(*plotted)) return 0;
  // A point is the record or the group that has just ended, in the
  // pre-pass as in the run: its fields are read as a footer shows them.
  const uint8_t* labelValue = m_pHost->ChartFieldValueForBand(*label, kBandSummary);
  const uint8_t* sortValue = m_pHost->ChartFieldValueForBand(*sort, kBandSummary);
  const uint8_t* value = m_pHost->ChartFieldValueForBand(*plotted, kBandSummary);
  if (!labelValue || !value || !sortValue) return 0;

  ChartPointStore& store = main ? m_points : m_subPoints;
  ChartListItem& p = store.points.emplace_back();
  p.value = loadDouble(value);
  p.missing = isNullNumber(p.value);
  if (p.missing) p.value = 0;
  p.breakLevel = breakLevel;
  if (averagingTotal(*plotted)) {
    p.count = plotted->totalCount;
    p.sum = plotted->totalSum;
    p.spread = plotted->totalSpread;
  }
  keep(p.label, labelValue, size_t(std::max(m_pHost->ChartFieldValueSize(*label), 0)), labelType, store.texts);
  keep(p.sort, sortValue, size_t(std::max(m_pHost->ChartFieldValueSize(*sort), 0)), sortType, store.texts);
  if (main) {
    // A point fed where the chart's level broke ends the chart's group.
    p.group = m_groupsEnded;
    if (breakLevel < chart.m_groupLevel) ++m_groupsEnded;
    p.firstSub = uint32_t(m_pendingSubs);
    p.subCount = uint32_t(m_subPoints.points.size() - m_pendingSubs);
    m_pendingSubs = m_subPoints.points.size();
  }
  return 1;
}

}  // namespace kes
