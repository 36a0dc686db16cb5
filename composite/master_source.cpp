/*
** The SQL edition's change of the report's master source: its master
** table (a path and an alias) or its own statement, as the master-table
** and statement dialogs request it.
**
** Begin attaches the new source on trial through the master-table change
** (relations.cpp): the old source's fields are set aside, the new
** columns made. Commit keeps what matches the new columns and removes the
** rest; cancel opens the old source again and puts the saved copy of the
** master slot back. A new statement is parsed and kept by the data layer
** (pending) until the commit makes it the report's own or the cancel
** drops it.
**
** Invariant: between a successful begin and its commit or cancel,
** m_savedMaster holds the whole master slot as it was.
*/
#include <algorithm>
#include <iterator>
#include <new>

#include "composite/composite.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/helpers.h"

namespace kes {

namespace {

// Engine statuses of the begin.
constexpr int kStatusNoMemory = 3121;
constexpr int kStatusAliasInUse = 3113;
constexpr int kStatusInvalidAlias = 3124;

// Copies every member of from into to, its chain of join pairs too:
// false (to unchanged) without memory.
bool copySlot(const TableSlot& from, TableSlot& to) {
  JoinPairNode* chain = nullptr;
  JoinPairNode** link = &chain;
  for (const JoinPairNode* n = from.morePairs; n; n = n->next) {
    if (heapAllocationFails() || !(*link = new (std::nothrow) JoinPairNode)) {
      for (JoinPairNode* m = chain; m;) {
        JoinPairNode* next = m->next;
        delete m;
        m = next;
      }
      return false;
    }
    (*link)->pairs = n->pairs;
    link = &(*link)->next;
  }
  to.FreePairNodes();
  to.joinLevel = from.joinLevel;
  to.joinPairs = from.joinPairs;
  to.morePairs = chain;
  to.relationFlags = from.relationFlags;
  to.keyField = from.keyField;
  to.sqlWork = from.sqlWork;
  to.slotFlags = from.slotFlags;
  to.fileNumber = from.fileNumber;
  to.tableByte = from.tableByte;
  std::copy(std::begin(from.alias), std::end(from.alias), std::begin(to.alias));
  to.firstField = from.firstField;
  to.fieldCount = from.fieldCount;
  to.dataSource = from.dataSource;
  to.fromPosition = from.fromPosition;
  std::copy(std::begin(from.path), std::end(from.path), std::begin(to.path));
  return true;
}

}  // namespace

void CKesComposite::DescribeMasterSource(MasterSourceRequest* r) const {
  const TableSlot* master = m_slots[size_t(m_masterSlot)];
  r->path = master ? master->path : "";
  r->alias = master ? master->alias : "";
  const std::string* own = dataAccess().ReportStatement();
  r->statement = own ? *own : std::string();
}

bool CKesComposite::IsMasterSourceUnchanged(const MasterSourceRequest* r) const {
  if (const std::string* own = dataAccess().ReportStatement())
    return equalNoCase1252(r->statement, *own);
  const TableSlot* master = m_slots[size_t(m_masterSlot)];
  return equalNoCase1252(r->path, master ? master->path : "");
}

int CKesComposite::BeginMasterSourceChange(MasterSourceRequest* r) {
  DataAccess& data = dataAccess();
  const int slot = m_masterSlot;
  TableSlot* master = m_slots[size_t(slot)];
  r->status = 0;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) f->keepPrevious = 0;
  if (!master) return kStatusNoMemory;

  const bool statement = data.ReportStatement() != nullptr;
  if (statement) {
    if (int status = data.SetPendingStatement(r->statement)) {
      r->status = 1;
      return status;
    }
  } else {
    r->status = 2;
    if (IsInvalidName(r->alias)) return kStatusInvalidAlias;
    for (int s = 1; s < 100; ++s)
      if (m_slots[size_t(s)] && equalNoCase1252(m_slots[size_t(s)]->alias, r->alias)) return kStatusAliasInUse;
    if (textFileOpen() && equalNoCase1252(m_textTableName, r->alias)) return kStatusAliasInUse;
    r->status = 0;
  }

  m_savedMaster.reset(heapAllocationFails() ? nullptr : new (std::nothrow) TableSlot);
  if (!m_savedMaster || !copySlot(*master, *m_savedMaster) || BeginMasterChange() != 0) {
    m_savedMaster.reset();
    data.DropPendingStatement();
    return kStatusNoMemory;
  }
  // Unchanged: the commit may still rename the alias.
  m_change.slot = slot;
  m_change.oldAlias = master->alias;
  if (IsMasterSourceUnchanged(r)) return 0;

  std::string name = r->path;
  const char* body = nullptr;
  if (statement) data.PendingStatement(&name, &body);
  if (int status = ChangeMasterTable(slot, name.c_str(), body)) {
    RestoreTableSlot(slot, *m_savedMaster);
    m_savedMaster.reset();
    m_change = MasterChange{};
    if (m_recompileHold > 0) --m_recompileHold;
    data.DropPendingStatement();
    r->status = 1;
    return status;
  }
  // Fields of the old source without a column of the same name and type
  // go at the commit.
  for (const FieldRecord* f = m_pFieldList; f && r->status == 0; f = f->nextInList)
    if (f->tableSlot == kSlotExcluded && !FindMatchingField(f)) r->status = 1;
  return 0;
}

bool CKesComposite::MarkMasterChangeLosses() {
  ClearDependencyMarks();
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->tableSlot == kSlotExcluded && !FindMatchingField(f)) f->kind |= kKindWorkMark;
  MarkDependentsFrom(true);
  return HasDependentsToList();
}

void CKesComposite::CancelMasterSourceChange() {
  DropPendingStatement();
  // The losses the warning listed carry marks; closing the slot tried
  // would delete them with its own columns.
  ClearDependencyMarks();
  const int slot = m_masterSlot;
  if (m_change.changing) {
    CloseTableSlot(slot, false);
    backToOldTable(slot);
  }
  if (m_savedMaster) RestoreTableSlot(slot, *m_savedMaster);
  m_savedMaster.reset();
  m_change = MasterChange{};
  if (m_recompileHold > 0) --m_recompileHold;
  ClearDependencyMarks();
}

bool CKesComposite::CommitMasterSourceChange(const MasterSourceRequest* r) {
  DataAccess& data = dataAccess();
  const bool changed = m_change.changing;
  TableSlot* master = m_slots[size_t(m_masterSlot)];
  if (master && !data.ReportStatement()) copyTextCut(master->alias, sizeof master->alias, r->alias);
  int result = 0;
  FinishMasterChange(true, &result);
  data.CommitPendingStatement();
  m_savedMaster.reset();
  ClearDependencyMarks();
  if (changed) {
    ComputeJoinLevels();
    OrderByDependency();
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
      if (f->isCalculated() && !f->isDuplicate() && !f->code.empty()) data.TranslateCalcToSql(*f);
  }
  BuildReadingOrder(true);
  // (The SELECT of a run is built from the fields when the run opens its
  // rows: there is no statement text kept to build here.)
  return changed;
}

void CKesComposite::RestoreTableSlot(int slot, const TableSlot& saved) {
  if (slot < 0 || slot >= int(m_slots.size()) || !m_slots[size_t(slot)]) return;
  TableSlot* t = m_slots[size_t(slot)];
  // Without memory for the further pairs, the slot keeps its own.
  copySlot(saved, *t);
  if (slot == m_masterSlot && m_pHost) m_pHost->SetMasterTablePath(t->path);
}

void CKesComposite::DropPendingStatement() { dataAccess().DropPendingStatement(); }

}  // namespace kes
