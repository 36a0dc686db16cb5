/*
** Getting a report ready to run: the selection compiled, the fields the
** run computes and carries marked needed (and those printed outside the
** record band marked to keep their previous record's value), the result
** set and the record sort made ready. An unchanged second run reuses the
** open result set and the sorted record file of the first.
*/
#include <algorithm>

#include "charts/chart_upkeep.h"
#include "composite/data_access.h"
#include "document/kes_doc.h"
#include "expr/criteria_stream.h"
#include "model/table_slot.h"
#include "platform/edition.h"

namespace kes {

namespace {
constexpr int kEngineNoMemory = 3121;

void markNeeded(FieldRecord* f) {
  if (f) f->kind |= kKindNeeded;
}
}  // namespace

int CKesDoc::CompileRunSelection() {
  CKesComposite* c = composite();
  c->m_runMode = 0;
  const int compiled = c->criteria().CompileCriteria();
  if (!compiled) return 0;
  messages().ShowMessageId(selectionCompileMessageId(compiled));
  return 1;
}

int CKesDoc::PrepareRun() {
  CKesComposite* c = composite();
  if (!c) return 1;
  // Every chart collects afresh.
  ClearChartData(m_charts);
  if (isXbase()) {
    RefreshXbaseRunState(0);
    return PrepareXbaseSelection();
  }
  if (CompileRunSelection()) return 1;
  RefreshRunState(1, 0);
  MarkFieldsInUse();
  return PrepareReportData() ? 1 : 0;
}

int CKesDoc::PrepareReportData() {
  CKesComposite& c = *composite();
  DataAccess& data = c.dataAccess();
  // A changed row limit: the rows read under the old one are not reused.
  bool reuse = data.ResultSetOpen() && !c.m_change.changing && !c.m_limitedResult;
  c.BuildFieldIndex();

  bool prepareFields = false;
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) {
    const bool noValue = f->isNeeded() && !f->value;
    if (noValue || (f->keepPrevious && !f->previousValue)) prepareFields = true;
    // A column newly needed may be missing from the open result set.
    if (noValue && !f->isTotal() && !(f->kind & (kKindMemo | kKindCalculated | kKindDuplicate)) &&
        !(f->options & 0x2000))
      reuse = false;
  }
  if (prepareFields && reuse) {
    c.FreeValueBuffers();
    if (c.PrepareFieldsForRun()) {
      messages().ShowMessageId(kStrNoMemory);
      return 1;
    }
    c.BuildFieldIndex();
  }

  const bool changed = m_sortFields != m_savedRunSort.fields || m_sortDirections != m_savedRunSort.directions;
  if (!reuse || !m_savedRunSort.sorted || changed) {
    DropPendingTempFile();
    FieldRecord* levels[kSortGroupLevels + 1] = {};
    int32_t directions[kSortGroupLevels + 1] = {};
    // The data source sorts: its statement must be made again.
    if (changed && c.PrepareLevelsAndStart(levels, directions) == -1) reuse = false;
    if (reuse) {
      c.ClearPassValues();
    } else {
      if (data.ResultSetOpen()) data.CloseResultSet();
      if (const int s = data.OpenResultSet()) {
        if (s == kEngineNoMemory) messages().ShowMessageId(kStrNoMemory);
        else c.ReportEngineError(s);
        return 1;
      }
    }
    const int levelsResult = c.PrepareLevelsAndStart(levels, directions);
    if (levelsResult == 1) {
      c.ReportEngineError(c.status());
      m_savedRunSort.sorted = false;
      return 1;
    }
    if (levelsResult == -2) {
      // The sort reads the selected records from the first.
      if (c.OpenRunData(true) || c.StartRecordSort(levels, directions, &m_componentsFile)) {
        m_savedRunSort.sorted = false;
        return 1;
      }
      m_savedRunSort.sorted = true;
    }
  }

  return RefreshReportData();
}

int CKesDoc::RefreshReportData() {
  CKesComposite& c = *composite();
  m_savedRunSort.fields = m_sortFields;
  m_savedRunSort.directions = m_sortDirections;
  const int status = c.RefreshData(nullptr);
  if (status) {
    c.ReportEngineError(status);
    return status;
  }
  ClearNeededMarks();
  MarkReferencedFields(0);
  RecomputeDependencies();
  c.m_runMode = 3;
  // Title and group-header charts collect their points before the run;
  // the footer charts collect theirs in the run.
  const int chartStatus = c.RunChartDataPass();
  c.m_runMode = 3;
  if (chartStatus) {
    c.ReportEngineError(chartStatus);
    return chartStatus;
  }
  ClearNeededMarks();
  MarkReferencedFields(0);
  c.ResetFooterCharts();
  RecomputeDependencies();
  return 0;
}

int CKesDoc::RefreshRunState(int first, int full) {
  (void)first;
  CKesComposite* c = composite();
  if (!c) return 0;
  ClearNeededMarks();
  c->ResetHeaderCharts();
  c->ResetFooterCharts();
  MarkReferencedFields(full);
  c->MarkJoinKeyFields(full != 0);
  if (full || !c->dataAccess().CanSort()) MarkSortFieldsNeeded();
  MarkCriteriaFieldsFor(full != 0);
  c->RecomputeDependencies();
  return 0;
}

void CKesDoc::RecomputeDependencies() {
  MarkCriteriaFieldsFor(false);
  if (CKesComposite* c = composite()) c->RecomputeDependencies();
}

void CKesDoc::MarkCriteriaFieldsFor(bool full) {
  CKesComposite* c = composite();
  if (!c || c->m_criteria.empty()) return;
  // The engine tests what the data source's statement cannot select.
  if (full || c->dataAccess().IsNetWareSqlSource() || c->criteria().AppendCriteriaSql(nullptr, {}) != 0)
    c->criteria().MarkCriteriaFields(c->m_criteria.data(), c->m_criteria.size());
}

void CKesDoc::ClearNeededMarks() {
  if (CKesComposite* c = composite())
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
      f->kind &= ~uint32_t(kKindNeeded);
      f->keepPrevious = 0;
    }
}

void CKesDoc::MarkReferencedFields(int full) {
  (void)full;
  CKesComposite* c = composite();
  if (!c) return;
  for (const auto& p : m_pictures)
    if (p->fieldIndex >= 0) markNeeded(c->FieldByIndex(uint32_t(p->fieldIndex)));
  int index = 0;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList, ++index) {
    const bool onLayout = !(f->flags & kFlagNewField) && !(f->itemFlags & kItemDeletedOrCut);
    if (!onLayout && !c->IsSortField(index)) continue;
    markNeeded(f);
    if (f->isDuplicate()) markNeeded(c->FieldByIndex(uint32_t(f->linkedField)));
  }
  for (int i = 0; i <= m_lastBandLine && i < kMaxBandLines; ++i)
    if (m_bandLines[size_t(i)].conditionField >= 0)
      markNeeded(c->FieldByIndex(uint32_t(m_bandLines[size_t(i)].conditionField)));
  if (m_page.fieldIndex >= 0) markNeeded(c->FieldByIndex(uint32_t(m_page.fieldIndex)));
  // What the charts read.
  c->MarkChartFields();
}

void CKesDoc::MarkSortFieldsNeeded() {
  CKesComposite* c = composite();
  for (int32_t s : m_sortFields) {
    if (s == -1) break;
    if (c) markNeeded(c->FieldByIndex(uint32_t(s)));
  }
}

void CKesDoc::MarkFieldsInUse() {
  CKesComposite* c = composite();
  if (!c) return;
  auto outsideRecordBand = [&](int line, bool titleCounts) {
    const uint8_t kind = m_bandLines[size_t(std::clamp(line, 0, kMaxBandLines))].kind;
    return kind != kBandRecord && (titleCounts || kind != kBandTitle);
  };
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    if (f->isNeeded() && outsideRecordBand(f->bandLine, false)) f->keepPrevious = 1;
  for (int i = 0; i <= m_lastBandLine && i < kMaxBandLines; ++i) {
    const BandLine& b = m_bandLines[size_t(i)];
    if (b.conditionField >= 0 && outsideRecordBand(i, true))
      if (FieldRecord* f = c->FieldByIndex(uint32_t(b.conditionField))) f->keepPrevious = 1;
  }
}

}  // namespace kes
