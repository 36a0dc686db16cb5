/*
** Getting a report ready to run: the selection compiled, the fields the
** run computes and carries marked needed (and those printed outside the
** record band marked to keep their previous record's value), the result
** set and the record sort made ready. An unchanged second run reuses the
** open result set and the sorted record file of the first. The Xbase
** edition's records come from the Xbase engine's walk over open files, not
** from a result set: before its run the needed fields are marked, the
** selection compiled and the pre-passes (record sort, pre-processed
** totals) read the records through the engine. What is the document's
** (the band lines, the pictures' and copies' fields, the sort table, the
** charts' collected data, the pending record file, messages) is asked of
** the host.
*/
#include <algorithm>

#include "composite/composite.h"
#include "composite/composite_host.h"
#include "composite/data_access.h"
#include "data/xbase/composite_xbase.h"
#include "expr/criteria_stream.h"
#include "model/band_line.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "resources/strings.h"

namespace kes {

namespace {
constexpr int kEngineNoMemory = 3121;

void markNeeded(FieldRecord* f) {
  if (f) f->kind |= kKindNeeded;
}

// The document's sort table; a composite without a host has none.
CKesComposite::RunSortCopy runSortOf(const CompositeHost* host) {
  CKesComposite::RunSortCopy s;
  if (host) {
    const SortGroupTables t = host->sortGroupTables();
    s.fields = t.sortFields;
    s.directions = t.sortDirections;
    for (size_t g = 0; g < s.groups.size(); ++g) s.groups[g] = t.groups[g].field;
  }
  return s;
}
}  // namespace

bool CKesComposite::RunSortChanged() const {
  const RunSortCopy s = runSortOf(m_pHost);
  return s.fields != m_savedRunSort.fields || s.directions != m_savedRunSort.directions ||
         s.groups != m_savedRunSort.groups;
}

void CKesComposite::ShowRunMessage(uint32_t id) {
  if (m_pHost) m_pHost->ShowMessageId(id);
}

int CKesComposite::CompileRunSelection() {
  m_runMode = 0;
  const int compiled = criteria().CompileCriteria();
  if (!compiled) return 0;
  if (m_pHost) m_pHost->ShowSelectionCompileError(compiled);
  return 1;
}

int CKesComposite::PrepareRun() {
  // Every chart collects afresh, and the counts shown are this run's: a
  // preparation that reads no record (its result set kept from a run
  // before) leaves them to the run's end.
  if (m_pHost) m_pHost->ClearChartData();
  ClearRunCounts();
  m_recordsRead = m_recordsSelected = 0;
  if (isXbase()) {
    RefreshXbaseRunState(0);
    return PrepareXbaseSelection();
  }
  if (CompileRunSelection()) return 1;
  RefreshRunState(1, 0);
  MarkFieldsInUse();
  return PrepareReportData() ? 1 : 0;
}

int CKesComposite::PrepareReportData() {
  DataAccess& data = dataAccess();
  // A changed row limit: the rows read under the old one are not reused.
  // A result whose statement another ended is made anew (the definition
  // may have changed with the dialog that ended it).
  // Nor one made before the selection, a parameter it reads or any other
  // part of the data changed: its statement would be another.
  bool reuse = !m_resultOutOfDate && data.ResultSetIntact() && !m_change.changing && !m_limitedResult;
  // An open result that cannot give its rows again serves no run that asks.
  if (reuse && !data.ResultScrollable() && RunFetchesRowsAgain()) reuse = false;
  BuildFieldIndex();

  bool prepareFields = false;
  for (FieldRecord* f = firstField(); f; f = f->nextInList) {
    const bool noValue = f->isNeeded() && !f->value;
    if (noValue || (f->keepPrevious && !f->previousValue)) prepareFields = true;
    // A column newly needed may be missing from the open result set.
    if (noValue && !f->isTotal() && !(f->kind & (kKindMemo | kKindCalculated | kKindDuplicate)) &&
        !(f->options & 0x2000))
      reuse = false;
  }
  if (prepareFields && reuse) {
    FreeValueBuffers();
    if (PrepareFieldsForRun()) {
      ShowRunMessage(kStrNoMemory);
      return 1;
    }
    BuildFieldIndex();
  }

  const bool changed = RunSortChanged();
  if (!reuse || !m_savedRunSort.sorted || changed) {
    if (m_pHost) m_pHost->DropPendingTempFile();
    FieldRecord* levels[kSortGroupLevels + 1] = {};
    int32_t directions[kSortGroupLevels + 1] = {};
    // The data source sorts: its statement must be made again.
    if (changed && PrepareLevelsAndStart(levels, directions) == -1) reuse = false;
    if (reuse) {
      ClearPassValues();
    } else {
      if (data.ResultSetOpen()) data.CloseResultSet();
      if (const int s = data.OpenResultSet()) {
        // 1: the statement did not run and the data layer has shown why
        // (the driver's own text); a general message after it would hide it.
        if (s == kEngineNoMemory) ShowRunMessage(kStrNoMemory);
        else if (s != 1) ReportEngineError(s);
        return 1;
      }
    }
    const int levelsResult = PrepareLevelsAndStart(levels, directions);
    if (levelsResult == 1) {
      ReportEngineError(status());
      m_savedRunSort.sorted = false;
      return 1;
    }
    if (levelsResult == -2) {
      // The sort reads the selected records from the first.
      if (OpenRunData(true) || StartRecordSort(levels, directions, m_pHost ? &m_pHost->componentsFile() : nullptr)) {
        m_savedRunSort.sorted = false;
        return 1;
      }
      m_savedRunSort.sorted = true;
    }
  }

  m_resultOutOfDate = false;
  return RefreshReportData();
}

int CKesComposite::RefreshReportData() {
  const RunSortCopy sort = runSortOf(m_pHost);
  m_savedRunSort.fields = sort.fields;
  m_savedRunSort.directions = sort.directions;
  m_savedRunSort.groups = sort.groups;
  const int status = RefreshData(nullptr);
  if (status) {
    ReportEngineError(status);
    return status;
  }
  ClearNeededMarks();
  MarkReferencedFields(0);
  RecomputeRunDependencies();
  m_runMode = 3;
  // Title and group-header charts collect their points before the run;
  // the footer charts collect theirs in the run.
  const int chartStatus = RunChartDataPass();
  m_runMode = 3;
  if (chartStatus) {
    ReportEngineError(chartStatus);
    return chartStatus;
  }
  ClearNeededMarks();
  MarkReferencedFields(0);
  ResetFooterCharts();
  RecomputeRunDependencies();
  return 0;
}

int CKesComposite::RefreshRunState(int first, int full) {
  (void)first;
  ClearNeededMarks();
  // Not while records are read: the SQL edition marks its query's fields
  // again as the chart pass ends and as each pass of the run restarts its
  // query; the header charts' points collected before stay for the run
  // (each pass of the run starts its footer charts afresh itself).
  if (!printingPass()) {
    ResetHeaderCharts();
    ResetFooterCharts();
  }
  MarkReferencedFields(full);
  MarkJoinKeyFields(full != 0);
  if (full || !dataAccess().CanSort()) MarkSortFieldsNeeded();
  MarkCriteriaFieldsFor(full != 0);
  RecomputeDependencies();
  return 0;
}

void CKesComposite::RecomputeRunDependencies() {
  MarkCriteriaFieldsFor(false);
  RecomputeDependencies();
}

void CKesComposite::MarkCriteriaFieldsFor(bool full) {
  if (m_criteria.empty()) return;
  // The engine tests what the data source's statement cannot select; the
  // Xbase edition has no statement and tests every record itself (asking
  // what SQL could select would mark its selection's clauses as the
  // engine's and leave the fields they compare without values).
  if (full || isXbase() || dataAccess().IsNetWareSqlSource() || criteria().AppendCriteriaSql(nullptr, {}) != 0)
    criteria().MarkCriteriaFields(m_criteria.data(), m_criteria.size());
}

void CKesComposite::ClearNeededMarks() {
  for (FieldRecord* f = firstField(); f; f = f->nextInList) {
    f->kind &= ~uint32_t(kKindNeeded);
    f->keepPrevious = 0;
  }
}

void CKesComposite::MarkReferencedFields(int full) {
  (void)full;
  // The parameters that bound the Xbase master's scope are asked for and
  // read by the run.
  for (int32_t bound : {m_xbase.m_scopeLowField, m_xbase.m_scopeHighField})
    if (bound >= 0) markNeeded(FieldByIndex(uint32_t(bound)));
  // The fields the text file's blocks insert.
  MarkAllTextBlockReferences();
  if (m_pHost)
    m_pHost->ForEachRunFieldRef(
        [](void* context, int32_t field) {
          if (field >= 0) markNeeded(static_cast<CKesComposite*>(context)->FieldByIndex(uint32_t(field)));
        },
        this);
  int index = 0;
  for (FieldRecord* f = firstField(); f; f = f->nextInList, ++index) {
    const bool onLayout = !(f->flags & kFlagNewField) && !(f->itemFlags & kItemDeletedOrCut);
    // The sort and the group breaks read their fields wherever they are.
    if (!onLayout && !IsSortField(index) && !IsGroupField(index)) continue;
    markNeeded(f);
    if (f->isDuplicate()) markNeeded(FieldByIndex(uint32_t(f->linkedField)));
  }
  // What the charts read.
  MarkChartFields();
}

void CKesComposite::MarkColumnsForInserts() {
  bool longText = false;
  for (FieldRecord* f = firstField(); f && !longText; f = f->nextInList)
    longText = f->isNeeded() && printsLongText(f);
  if (!longText) return;
  for (FieldRecord* f = firstField(); f; f = f->nextInList)
    if (f->tableSlot < 0x80 && !f->isTotal() &&
        !(f->kind & (kKindCalculated | kKindDuplicate | kKindNotColumn | kKindMemo)))
      markNeeded(f);
}

void CKesComposite::MarkSortFieldsNeeded() {
  for (int32_t s : runSortOf(m_pHost).fields) {
    if (s == -1) break;
    markNeeded(FieldByIndex(uint32_t(s)));
  }
}

void CKesComposite::MarkFieldsInUse() {
  int last = -1;
  const BandLine* lines = m_pHost ? m_pHost->bandLineTable(last) : nullptr;
  if (!lines) return;
  auto outsideRecordBand = [&](int line, bool titleCounts) {
    const uint8_t kind = lines[size_t(std::clamp(line, 0, kMaxBandLines))].kind;
    return kind != kBandRecord && (titleCounts || kind != kBandTitle);
  };
  for (FieldRecord* f = firstField(); f; f = f->nextInList)
    if (f->isNeeded() && outsideRecordBand(f->bandLine, false)) f->keepPrevious = 1;
  for (int i = 0; i <= last && i < kMaxBandLines; ++i) {
    const BandLine& b = lines[size_t(i)];
    if (b.conditionField >= 0 && outsideRecordBand(i, true))
      if (FieldRecord* f = FieldByIndex(uint32_t(b.conditionField))) f->keepPrevious = 1;
  }
}

void CKesComposite::RefreshXbaseRunState(int full) {
  ClearNeededMarks();
  ResetHeaderCharts();
  ResetFooterCharts();
  MarkReferencedFields(full);
  MarkJoinKeyFields(full != 0);
  // The engine sorts nothing itself: the sort fields are read.
  MarkSortFieldsNeeded();
  MarkCriteriaFieldsFor(true);
  RecomputeDependencies();
}

int CKesComposite::PrepareXbaseSelection() {
  if (CompileRunSelection()) return 1;
  return RunXbasePrePasses();
}

void CKesComposite::ShowXbasePreparationFailure() {
  // A file the preparation could not read (the master's damaged index) is
  // named; else memory ran short.
  const int status = m_nStatus;
  m_nStatus = 0;
  if (status != 0 && status != 3121) ReportEngineError(status);
  else ShowRunMessage(kStrNoMemory);
}

int CKesComposite::RunXbasePrePasses() {
  // The pre-passes read the records: the fields they read need values.
  MarkFieldsInUse();
  FreeValueBuffers();
  m_nStatus = 0;
  if (PrepareFieldsForRun() || xbase().PrepareFilesForRun(true) || BuildQueryTree()) {
    ShowXbasePreparationFailure();
    FreeValueBuffers();
    return 1;
  }
  // The selection asked early: a master record it rejects is dropped
  // before its related records are read.
  ComputeQueryLevels();
  // The engine sorts nothing: a report with a sort order is sorted here,
  // again when the sort or its directions changed.
  if (!m_savedRunSort.sorted || RunSortChanged()) {
    if (m_pHost) m_pHost->DropPendingTempFile();
    m_savedRunSort.sorted = false;
    if (runSortOf(m_pHost).any()) {
      FieldRecord* levels[kSortGroupLevels + 1] = {};
      int32_t directions[kSortGroupLevels + 1] = {};
      if (PrepareLevelsAndStart(levels, directions) == 1) {
        ReportEngineError(status());
        return 1;
      }
      // The sort's pass reads what its keys, the selection and the
      // relations' keys need: the other fields wait for the passes after
      // it, which read them from the record the sort file keeps.
      std::vector<bool> needed;
      for (FieldRecord* f = firstField(); f; f = f->nextInList) {
        needed.push_back(f->isNeeded());
        f->kind &= ~uint32_t(kKindNeeded);
      }
      for (int i = 0; i < kSortGroupLevels && levels[i]; ++i) markNeeded(levels[i]);
      MarkJoinKeyFields(true);
      MarkCriteriaFieldsFor(true);
      RecomputeDependencies();
      const bool failed =
          OpenRunData(true) || StartRecordSort(levels, directions, m_pHost ? &m_pHost->componentsFile() : nullptr);
      size_t i = 0;
      for (FieldRecord* f = firstField(); f && i < needed.size(); f = f->nextInList, ++i)
        f->kind = needed[i] ? f->kind | kKindNeeded : f->kind & ~uint32_t(kKindNeeded);
      if (failed) return 1;
      // Records found in order left no sorted record file: every run
      // reads (and checks) them again.
      m_savedRunSort.sorted = m_pHost && !m_pHost->componentsFile().empty();
    }
  }
  return RefreshReportData() ? 1 : 0;
}

}  // namespace kes
