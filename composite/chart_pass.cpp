/*
** The chart pre-pass and the marks of the fields charts read. A chart in
** the title or a group header draws before the records it sums up are
** printed, so its points are collected in one pass over the report's
** records before the report run (run mode 2); charts in group footers
** and the summary collect during the run itself (run mode 3). The chart
** object answers which fields its series read (m_pfnChartFieldRoles)
** and takes the fed values (m_pfnChartAccumulate); the pass, the marks
** and the counters are the composite's.
*/
#include "composite/composite.h"
#include "model/band_line.h"
#include "model/layout_item.h"
#include "platform/edition.h"

namespace kes {

namespace {

constexpr int kEngineNoMemory = 3121;

bool isHeaderChartKind(int kind) { return kind == kBandTitle || isGroupHeaderKind(kind); }
bool isFooterChartKind(int kind) { return kind == kBandSummary || isGroupFooterKind(kind); }

// The progress callback of the pass's fetch: the record counts, and
// whether the user cancelled.
bool showChartPassProgress(CKesComposite& composite) { return composite.ShowRecordsRead(); }

// Marks the fields one chart reads: each needed; a plotted value keeps
// its previous record's value unless the chart draws in the record band
// (a collecting chart takes a record's values when the next one has
// come), a label or sort value unless the field is a total.
void markChartFields(CKesComposite& c, const ChartEntry& chart, int kind) {
  if (!c.m_pfnChartFieldRoles) return;
  int index = 0;
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList, ++index) {
    const uint32_t roles = c.m_pfnChartFieldRoles(chart, index);
    if (!roles) continue;
    f->kind |= kKindNeeded;
    if ((roles & (kChartRoleValue | kChartRoleSubValue)) && kind != kBandRecord) f->keepPrevious = 1;
    if ((roles & kChartRoleLabelOrSort) && !f->isTotal()) f->keepPrevious = 1;
  }
}

}  // namespace

void CKesComposite::MarkHeaderChartFields() {
  if (!m_pHost) return;
  for (const auto& chart : m_pHost->charts()) {
    const int kind = m_pHost->ChartBandKind(*chart);
    if (isHeaderChartKind(kind)) markChartFields(*this, *chart, kind);
  }
}

void CKesComposite::MarkChartFields() {
  if (!m_pHost) return;
  for (const auto& chart : m_pHost->charts()) {
    const int kind = m_pHost->ChartBandKind(*chart);
    if (isFooterChartKind(kind) || kind == kBandRecord) markChartFields(*this, *chart, kind);
  }
  MarkHeaderChartFields();
}

void CKesComposite::ResetHeaderCharts() {
  if (!m_pHost || !m_pfnChartReset) return;
  for (const auto& chart : m_pHost->charts())
    if (isHeaderChartKind(m_pHost->ChartBandKind(*chart))) m_pfnChartReset(*chart);
}

void CKesComposite::ResetFooterCharts() {
  if (!m_pHost || !m_pfnChartReset) return;
  for (const auto& chart : m_pHost->charts())
    if (isFooterChartKind(m_pHost->ChartBandKind(*chart))) m_pfnChartReset(*chart);
}

int CKesComposite::RunChartDataPass() {
  m_chartPassActive = false;
  CompositeHost* doc = m_pHost;
  if (!doc || !doc->HasHeaderCharts()) {
    m_runMode = 3;
    return 0;
  }
  m_runMode = 2;
  m_chartPassStarted = true;

  // A field a chart labels or sorts by shows its previous record's value
  // at a break.
  if (m_pfnChartFieldRoles) {
    int index = 0;
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList, ++index) {
      if (!f->isNeeded()) continue;
      for (const auto& chart : doc->charts())
        if (m_pfnChartFieldRoles(*chart, index) & kChartRoleLabelOrSort) f->keepPrevious = 1;
    }
  }
  MarkHeaderChartFields();
  // The engine tests the selection on the records it reads.
  if (!m_criteria.empty()) m_selection.MarkCriteriaFields(m_criteria.data(), m_criteria.size());
  RecomputeDependencies();

  auto finish = [this](int status) {
    m_runMode = 3;
    m_chartPassActive = false;
    m_runHasData = false;
    return status;
  };
  FreeValueBuffers();
  if (PrepareFieldsForRun()) return finish(kEngineNoMemory);
  BuildFieldIndex();
  doc->ResetRunGroups();
  ShowChartingPass();
  ResetRunCounters();

  const bool accumulating = m_accumulateTotals;
  int status = OpenRecordFileForRead(&doc->componentsFile());
  if (status == 0) status = OpenRunData(true);
  if (status == 0) {
    m_accumulateTotals = true;
    m_chartPassActive = true;
    // As in the report run, the group step feeds the charts from the
    // second record on: each record then hands over the one before it.
    while ((status = FetchNextRecord(showChartPassProgress)) == 0) {
      m_runHasData = true;
      CountSelectedRecord();
      ClearGroupBreaks();
    }
    // The last record and the groups it ends.
    doc->FinishRunGroups();
    doc->AccumulateRunGroups();
    RefreshRunCounts();
    ResetRecordRange(false);
  }
  if (status == 3075) status = doc->FinishRunGroups();

  m_accumulateTotals = accumulating;
  OpenRunData(false);
  FreeValueBuffers();
  // The SQL edition makes the fields ready for the run again: those
  // printed outside the record band need their previous record's value
  // there (the Xbase run marks them when it starts). A pass that was
  // cancelled or failed to read keeps its status, so the run stops.
  if (!isXbase()) {
    doc->MarkFieldsInUse();
    dataAccess().MarkQueryFields();
    const int prepared = PrepareFieldsForRun() ? kEngineNoMemory : 0;
    if (status == 0) status = prepared;
  }
  return finish(status);
}

}  // namespace kes
