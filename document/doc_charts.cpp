/*
** The document's chart operations: the chart model's questions answered
** from the report (fields by position, band lines), the upkeep of the
** charts' field references when fields are read, deleted or moved, and
** the charts' step of the check before a run.
*/
#include "charts/kes_chart.h"
#include <algorithm>

#include "document/kes_doc.h"
#include "expr/collation.h"
#include "output/group_totals.h"
#include "output/value_format.h"
#include "model/band_line.h"

namespace kes {

namespace {

class DocChartHost : public ChartHost {
 public:
  explicit DocChartHost(CKesDoc& doc) : m_doc(doc) {}
  FieldRecord* ChartField(int position) override {
    CKesComposite* c = m_doc.composite();
    return c && position >= 0 && position < c->fieldCount() ? c->FieldByIndex(uint32_t(position)) : nullptr;
  }
  FieldRecord* ChartFirstField() override {
    CKesComposite* c = m_doc.composite();
    return c ? c->firstField() : nullptr;
  }
  int ChartFieldCount() override {
    CKesComposite* c = m_doc.composite();
    return c ? c->fieldCount() : 0;
  }
  int ChartBandLineAtY(int32_t y) override { return m_doc.BandLineFromY(y); }
  int ChartBandKind(int line) override {
    return line >= 0 && line < kMaxBandLines ? int(m_doc.bandLine(line).kind) : int(kBandEnd);
  }
  int ChartRunMode() override {
    CKesComposite* c = m_doc.composite();
    return c ? c->m_runMode : 0;
  }
  // The run's callers hand values only while records are read: the pass
  // marks its reading, the main run feeds as it prints.
  bool ChartFeeding() override {
    CKesComposite* c = m_doc.composite();
    return c && (c->m_chartPassActive || c->m_runMode == 3);
  }
  int ChartGroupField(int level) override {
    return level >= 0 && level < 8 ? m_doc.m_groups[size_t(level)].field : -1;
  }
  bool ChartGroupBroken(int level) override {
    return level >= 0 && level < 8 && (m_doc.m_groups[size_t(level)].runtime & kLevelBroke);
  }
  int ChartLatestBreakLevel() override { return m_doc.groupRun().totals().latestBrokenLevel(); }
  const uint8_t* ChartFieldValueForBand(const FieldRecord& field, int bandKind) override {
    return m_doc.ChartFieldValueForBand(field, bandKind);
  }
  std::string ChartFormatValue(FieldRecord& field, const uint8_t* value) override {
    return m_doc.FormatChartValue(&field, value);
  }
  int ChartCompareText(std::string_view a, std::string_view b) override {
    CKesComposite* c = m_doc.composite();
    return collateCompare(a, b, 1, c ? c->collation().compareCase : 1);
  }

 private:
  CKesDoc& m_doc;
};

bool placedChart(const ChartEntry& entry) { return entry.chart && !(entry.itemFlags & (kItemCut | kItemDeleted)); }

}  // namespace

ChartHost& CKesDoc::chartHost() {
  if (!m_chartHost) m_chartHost = std::make_unique<DocChartHost>(*this);
  return *m_chartHost;
}

int CKesDoc::RefreshChartFieldRefs() {
  int ok = 1;
  for (const auto& entry : m_charts)
    if (entry->chart && !entry->chart->ResolveStoredFieldRefs()) ok = 0;
  return ok;
}

int CKesDoc::RenumberChartFieldRefs(int deleted) {
  int ok = 1;
  for (const auto& entry : m_charts)
    if (entry->chart && !entry->chart->RemoveFieldRef(deleted)) ok = 0;
  return ok;
}

int CKesDoc::ReplaceChartFieldRef(int from, int to) {
  int ok = 1;
  for (const auto& entry : m_charts)
    if (entry->chart && !entry->chart->ReplaceFieldRef(from, to)) ok = 0;
  return ok;
}

int CKesDoc::ChartBandLine(const ChartEntry& entry) {
  const uint32_t anchor = entry.chart ? entry.chart->m_anchor : uint32_t(entry.anchor);
  return BandLineFromY(anchor ? entry.bottom : entry.top);
}

int CKesDoc::GroupLevelOfEntry(const ChartEntry& entry) const {
  return GroupLevelOfBandKind(bandLine(entry.bandLine).kind);
}

int CKesDoc::ValidateCharts() {
  int first = 0;
  ChartEntry* failed = nullptr;
  for (const auto& entry : m_charts) {
    if (!entry->chart || (entry->itemFlags & (kItemCut | kItemDeleted))) continue;
    const int code = entry->chart->Validate(*entry);
    if (code && !first) {
      first = code;
      failed = entry.get();
    }
  }
  if (!first) return 1;
  m_chartMustBeEdited = 1;
  ShowChartError(first, failed);
  return 0;
}

std::string CKesDoc::FormatChartValue(FieldRecord* field, const uint8_t* value) {
  // The formatter keeps a reference to its settings: they live as long.
  const ValueFormatSettings settings = RunValueFormatSettings();
  KesValueFormat format(m_settings.locale, m_dateText, m_timeText, m_output, settings);
  uint8_t printed[kItemTextSize];
  const int n = format.FormatFieldValue(field, printed, value, -1, kFormatExport, nullptr);
  // At most 100 characters, as the chart's label room holds.
  return std::string(reinterpret_cast<const char*>(printed), size_t(std::clamp(n, 0, 100)));
}

// As the run shows a value in a band: a footer, the summary and the page
// footer show the previous record's value where one is kept.
const uint8_t* CKesDoc::ChartFieldValueForBand(const FieldRecord& field, int bandKind) const {
  if (!field.previousValue || bandKind == kBandTitle || bandKind == kBandRecord || isGroupHeaderKind(bandKind) ||
      bandKind == kBandPageHeader)
    return field.value;
  return field.previousValue;
}

void CKesDoc::ClearChartData() {
  for (const auto& entry : m_charts)
    if (entry->chart) entry->chart->ClearAllSeriesData();
}

void CKesDoc::InstallChartHooks() {
  CKesComposite* c = composite();
  if (!c) return;
  c->m_pfnChartAccumulate = [](CKesComposite&, ChartEntry& entry, int field) {
    if (placedChart(entry)) entry.chart->AccumulateAtBand(field);
  };
  c->m_pfnChartReset = [](ChartEntry& entry) {
    if (entry.chart) entry.chart->ClearAllSeriesData();
  };
  c->m_pfnChartUsesField = [](const ChartEntry& entry, int field) {
    return placedChart(entry) && entry.chart->UsesField(field);
  };
  c->m_pfnChartTitle = [](const ChartEntry& entry) { return entry.chart ? entry.chart->m_title : std::string(); };
  c->m_pfnChartFieldRoles = [](const ChartEntry& entry, int field) -> uint32_t {
    if (!placedChart(entry) || field < 0) return 0;
    uint32_t roles = 0;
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

int CKesDoc::ChartBandKind(const ChartEntry& chart) const { return m_bandLines[chart.bandLine].kind; }

// A chart in the title or a group header collects its points before the
// run.
bool CKesDoc::HasHeaderCharts() const {
  for (const auto& chart : m_charts) {
    const int kind = ChartBandKind(*chart);
    if (kind == kBandTitle || isGroupHeaderKind(kind)) return true;
  }
  return false;
}

}  // namespace kes
