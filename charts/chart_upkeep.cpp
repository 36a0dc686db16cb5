/*
 * Applies the report's changes to all its charts and connects the charts to the composite. Field
 * changes and data clearing go to every entry that has a chart, even a cut or deleted one, while
 * validation, collecting and field use count only charts still placed. The composite reaches the
 * charts through function pointers, which InstallChartHooks must set first.
 */
#include "charts/chart_upkeep.h"

#include "charts/kes_chart.h"
#include "composite/composite.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "model/layout_item.h"

namespace kes {

namespace {

bool placedChart(const ChartEntry& entry) { return entry.chart && !(entry.itemFlags & (kItemCut | kItemDeleted)); }

}  // namespace

// A failure does not end the loop: the remaining charts are still resolved, and the answer is 0 if
// one failed.
int RefreshChartFieldRefs(const ChartEntries& charts) {
  int ok = 1;
  for (const auto& entry : charts)
    if (entry->chart && !entry->chart->ResolveStoredFieldRefs()) ok = 0;
  return ok;
}

int RenumberChartFieldRefs(const ChartEntries& charts, int deleted) {
  int ok = 1;
  for (const auto& entry : charts)
    if (entry->chart && !entry->chart->RemoveFieldRef(deleted)) ok = 0;
  return ok;
}

int ReplaceChartFieldRef(const ChartEntries& charts, int from, int to) {
  int ok = 1;
  for (const auto& entry : charts)
    if (entry->chart && !entry->chart->ReplaceFieldRef(from, to)) ok = 0;
  return ok;
}

void ClearChartData(const ChartEntries& charts) {
  for (const auto& entry : charts)
    if (entry->chart) entry->chart->ClearAllSeriesData();
}

// Every placed chart is validated, also after the first error, but only the first code and its
// entry are kept. *failed is left alone when the answer is 0.
int FirstChartError(const ChartEntries& charts, ChartEntry** failed) {
  int first = 0;
  for (const auto& entry : charts) {
    if (!entry->chart || (entry->itemFlags & (kItemCut | kItemDeleted))) continue;
    const int code = entry->chart->Validate(*entry);
    if (code && !first) {
      first = code;
      *failed = entry.get();
    }
  }
  return first;
}

// As the run shows a value in a band: a footer, the summary and the page
// footer show the previous record's value where one is kept.
const uint8_t* ChartFieldValueForBand(const FieldRecord& field, int bandKind) {
  if (!field.previousValue || bandKind == kBandTitle || bandKind == kBandRecord || isGroupHeaderKind(bandKind) ||
      bandKind == kBandPageHeader)
    return field.value;
  return field.previousValue;
}

void InstallChartHooks(CKesComposite& composite) {
  composite.m_pfnChartAccumulate = [](CKesComposite&, ChartEntry& entry, int field) {
    if (placedChart(entry)) entry.chart->AccumulateAtBand(field);
  };
  composite.m_pfnChartReset = [](ChartEntry& entry) {
    if (entry.chart) entry.chart->ClearAllSeriesData();
  };
  // A cut or deleted chart does not count as using a field.
  composite.m_pfnChartUsesField = [](const ChartEntry& entry, int field) {
    return placedChart(entry) && entry.chart->UsesField(field);
  };
  composite.m_pfnChartTitle = [](const ChartEntry& entry) { return entry.chart ? entry.chart->m_title : std::string(); };
  composite.m_pfnChartFieldRoles = [](const ChartEntry& entry, int field) -> uint32_t {
    // A negative position names no field, so it answers 0 before it is compared with the series'
    // positions.
    if (!placedChart(entry) || field < 0) return 0;
    uint32_t roles = 0;
    // Roles add up over all series: a field that is a label in one and a sort field in another
    // gets both bits.
    for (const ChartList* s = entry.chart->m_pSeries; s; s = s->m_pNext) {
      if (s->m_valueField == field) roles |= kChartRoleValue;
      if (s->m_subValueField == field) roles |= kChartRoleSubValue;
      if (s->m_labelField == field) roles |= kChartRoleLabel;
      if (s->m_sortField == field) roles |= kChartRoleSort;
      if (s->m_subLabelField == field) roles |= kChartRoleSubLabel;
      if (s->m_subSortField == field) roles |= kChartRoleSubSort;
    }
    return roles;
  };
}

}  // namespace kes
