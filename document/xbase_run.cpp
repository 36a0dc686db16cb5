/*
** The Xbase edition's run preparation. Its records come from the Xbase
** engine's walk over open files, not from a result set: before a run the
** needed fields are marked, the selection compiled and the pre-passes
** (record sort, pre-processed totals) read the records through the engine;
** the run itself gives the fields their value buffers and prepares the
** files, and its end releases the buffers while the files stay open.
*/
#include "data/xbase/composite_xbase.h"
#include "document/kes_doc.h"
#include "output/report_run.h"

namespace kes {

void CKesDoc::RefreshXbaseRunState(int full) {
  CKesComposite* c = composite();
  if (!c) return;
  ClearNeededMarks();
  c->ResetHeaderCharts();
  c->ResetFooterCharts();
  MarkReferencedFields(full);
  c->MarkJoinKeyFields(full != 0);
  // The engine sorts nothing itself: the sort fields are read.
  MarkSortFieldsNeeded();
  MarkCriteriaFieldsFor(true);
  c->RecomputeDependencies();
}

int CKesDoc::PrepareXbaseSelection() {
  if (CompileRunSelection()) return 1;
  return RunXbasePrePasses();
}

int CKesDoc::RunXbasePrePasses() {
  CKesComposite& c = *composite();
  // The pre-passes read the records: the fields they read need values.
  MarkFieldsInUse();
  c.FreeValueBuffers();
  if (c.PrepareFieldsForRun() || c.xbase().PrepareFilesForRun(true)) {
    c.FreeValueBuffers();
    messages().ShowMessageId(kStrNoMemory);
    return 1;
  }
  // The engine sorts nothing: a report with a sort order is sorted here,
  // again when the sort or its directions changed.
  const bool changed = m_sortFields != m_savedRunSort.fields || m_sortDirections != m_savedRunSort.directions;
  if (!m_savedRunSort.sorted || changed) {
    DropPendingTempFile();
    m_savedRunSort.sorted = false;
    if (m_sortFields[0] != -1) {
      FieldRecord* levels[kSortGroupLevels + 1] = {};
      int32_t directions[kSortGroupLevels + 1] = {};
      if (c.PrepareLevelsAndStart(levels, directions) == 1) {
        c.ReportEngineError(c.status());
        return 1;
      }
      if (c.OpenRunData(true) || c.StartRecordSort(levels, directions, &m_componentsFile)) return 1;
      m_savedRunSort.sorted = true;
    }
  }
  return RefreshReportData() ? 1 : 0;
}

int CKesDoc::PrepareXbaseRun() {
  CKesComposite& c = *composite();
  MarkFieldsInUse();
  c.FreeValueBuffers();
  if (c.PrepareFieldsForRun() || c.xbase().PrepareFilesForRun(!m_savedRunSort.sorted)) {
    ResetXbaseFiles();
    messages().ShowMessageId(kStrNoMemory);
    return 1;
  }
  c.BuildFieldIndex();
  return 0;
}

void CKesDoc::ResetXbaseFiles() {
  CKesComposite& c = *composite();
  c.xbase().ReleaseRunBuffers();
  c.FreeValueBuffers();
}

}  // namespace kes
