/*
** The run's field lists: made once a pass from the field list, walked for
** every record instead of it (see composite.h). A report with many
** calculations that print once (in a summary, a footer) reads each record
** in the time of the few fields that change with it.
*/
#include "composite/composite.h"

namespace kes {

namespace {

// A calculation the engine evaluates itself, into a value of its own:
// nothing but its evaluation (or its clearing) changes its value.
bool changesWhenEvaluated(const FieldRecord* f) {
  return f->isCalculated() && !f->isDuplicate() && !f->isTotal() && !f->isMemo() && !f->isParameter() &&
         !(f->flags & kFlagPreprocessed) && !(f->options & kOptCallsSqlExp) && f->sqlText.empty();
}

}  // namespace

bool CKesComposite::isTableColumn(const FieldRecord* f) {
  return !(f->kind & (kKindCalculated | kKindNotColumn)) && !f->isTotal() && !f->isParameter();
}

void CKesComposite::invalidateRunLists() {
  m_runLists.valid = false;
  ++m_runListsStamp;
}

void CKesComposite::buildRunLists() {
  RunFieldLists& l = m_runLists;
  l.saved.clear();
  l.stored.clear();
  l.memos.clear();
  l.levelSwapped.clear();
  l.duplicates.clear();
  l.totals.clear();
  l.stagesMade = false;
  l.savePending.clear();
  l.storePending.clear();
  size_t tracked = 0;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    f->runMarks.bits = 0;
    if (f->isMemo() && !f->isDuplicate()) l.memos.push_back(f);
    if (f->isDuplicate()) l.duplicates.push_back(f);
    if (f->isTotal() && !f->isDuplicate()) l.totals.push_back(f);
    if (!f->isDuplicate() && (isTableColumn(f) || f->isPreprocessedTotal() || (f->flags & kFlagPreprocessed)))
      l.levelSwapped.push_back(f);
    if (changesWhenEvaluated(f)) {
      f->runMarks.bits = kRunTracked;
      ++tracked;
      continue;
    }
    l.saved.push_back(f);
    if (!f->isDuplicate()) l.stored.push_back(f);
  }
  // A tracked field waits at most once in each list: no growth per record.
  l.savePending.reserve(tracked);
  l.storePending.reserve(tracked);
  l.wholeSave = l.wholeStore = true;
  l.valid = true;
}

void CKesComposite::storeRecordValues(bool first) {
  RunFieldLists& l = runLists();
  if (l.wholeStore) {
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
      if (!f->isMemo() || !first) StoreFieldValue(f);
    l.wholeStore = false;
  } else {
    for (FieldRecord* f : l.stored)
      if (!f->isMemo() || !first) StoreFieldValue(f);
    for (FieldRecord* f : l.storePending) StoreFieldValue(f);
  }
  for (FieldRecord* f : l.storePending) f->runMarks.bits &= uint8_t(~kRunStorePending);
  l.storePending.clear();
}

}  // namespace kes
