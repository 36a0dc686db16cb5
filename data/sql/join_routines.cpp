// The join routines (see join_routines.h).
#include "data/sql/join_routines.h"

#include "composite/composite.h"
#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/helpers.h"

namespace kes {

namespace {

// The inverse mapping is in GetJoinDefinition. In both directions anything that is neither of the
// first two cases falls through to the reverse outer join, so the two must be changed together.
uint8_t unmatchedFlags(uint8_t kind) {
  return kind == 0 ? kRelationOuter : kind == 1 ? kRelationInner : kRelationReverseOuter;
}

// The positions of the pairs, two a pair and -1 at the end; the to-fields
// are looked up among the slot's own fields by name, without regard to
// case. 0, or -1 for a to-field the table lacks.
int joinPositions(CKesComposite& c, const JoinDefinition& join, int slot, std::vector<int32_t>& positions) {
  // Two pairs give five entries: from, to, from, to, -1. A failure part way leaves the list
  // without its -1, so callers drop it and never pass it on.
  positions.clear();
  for (const JoinPairEdit& pair : join.pairs) {
    FieldRecord* to = nullptr;
    // The walk stops at the first match. It is limited to the slot because fields of other tables
    // may bear the same name.
    for (FieldRecord* f = c.firstField(); f && !to; f = f->nextInList)
      if (f->tableSlot == slot && equalNoCase1252(f->name, pair.toField)) to = f;
    if (!pair.fromField || !to) return -1;
    positions.push_back(c.IndexOfField(pair.fromField));
    positions.push_back(c.IndexOfField(to));
  }
  positions.push_back(-1);
  return 0;
}

// The edit being committed: the positions follow the fields deleted
// under them.
JoinEdit* g_committing = nullptr;
FieldDeletedHook g_previousHook = nullptr;

// Deleting a field moves every later one down a place, so larger positions drop by one. With 3, 7,
// 5, 9, -1 and field 4 deleted, the list becomes 3, 6, 4, 8, -1; the end mark is never above a
// field index and stays. The hook gets no context argument, hence the file-level pointer to the
// edit. The hook that was installed before is still called.
void joinKeyRemapCallback(CKesComposite& c, int deleted) {
  if (g_committing)
    for (int32_t& p : g_committing->positions)
      if (p > deleted) --p;
  if (g_previousHook) g_previousHook(c, deleted);
}

int slotIndexOf(const CKesComposite& c, const TableSlot* t) {
  for (int s = 0; s < int(c.m_slots.size()); ++s)
    if (c.m_slots[size_t(s)] == t) return s;
  return -1;
}

// The links, evaluation order and SQL after a join's change.
void afterJoinChange(CKesComposite& c) {
  // A dependency cycle is reported but does not stop the caller, which goes on with the change
  // already made.
  c.ComputeJoinLevels();
  if (FieldRecord* cycle = c.OrderByDependency()) c.ReportEvalOrderError(cycle);
}

}  // namespace

// Every occupied slot is compared, so this suits only a join that has no slot yet: an existing
// relation would clash with its own alias. TryJoinEdit therefore makes its own comparison and
// leaves out the edited slot.
int CheckJoinAlias(CKesComposite& c, JoinDefinition& join) {
  if (CKesComposite::IsInvalidName(join.alias)) {
    join.errorControl = kJoinErrorAlias;
    return 3124;
  }
  bool taken = false;
  for (const TableSlot* t : c.m_slots)
    if (t && equalNoCase1252(t->alias, join.alias)) taken = true;
  if (c.textFileOpen()) {
    TextFileSettings text;
    c.GetTextFileSettings(text);
    if (equalNoCase1252(text.alias, join.alias)) taken = true;
  }
  if (taken) {
    join.errorControl = kJoinErrorAlias;
    return 3113;
  }
  return 0;
}

int AddJoin(KesCompositeSql& sql, JoinDefinition& join) {
  CKesComposite& c = *sql.doc().composite();
  join.errorControl = kJoinErrorNone;
  // The pair count and the alias are checked before the table is attached, so these failures have
  // nothing to undo.
  if (join.pairs.empty() || join.pairs.size() > size_t(kMaxJoinPairs)) {
    join.errorControl = kJoinErrorToField;
    return -1;
  }
  if (const int status = CheckJoinAlias(c, join)) return status;
  int slot = -1;
  if (const int status = c.AttachTable(join.path.c_str(), &slot, true, nullptr, 0, false, 0, join.alias.c_str())) {
    join.errorControl = kJoinErrorTable;
    return status;
  }
  // The joined table's columns are offered for placing, not placed.
  c.MarkColumnsOffLayout(slot);
  TableSlot* t = c.m_slots[size_t(slot)];
  copyTextCut(t->alias, sizeof t->alias, join.alias);
  t->dataSource = join.dataSourceIndex;
  std::vector<int32_t> positions;
  int status = joinPositions(c, join, slot, positions);
  // Linking is tried only when all to-fields were found. Either failure ends in the one cleanup
  // below, which closes the slot just attached.
  if (status == 0) status = c.SetRelationLinks(slot, join.approximateKind, unmatchedFlags(join.unmatchedKind), positions.data());
  if (status != 0) {
    c.CloseTableSlot(slot, true);
    join.errorControl = kJoinErrorToField;
    return status;
  }
  join.slot = slot;
  // What the report's texts read unqualified stays theirs.
  c.QualifyClashingNames(slot);
  afterJoinChange(c);
  c.MakeFieldNamesUnique(slot);
  sql.doc().SetModifiedFlag(true);
  // The test run is skipped while some join is broken.
  if (!sql.doc().FindBrokenJoin()) RefreshAfterJoinChange(sql);
  c.SetDataChanged(true);
  return 0;
}

int CountJoinPairs(CKesComposite& c, int relation) {
  TableSlot* t = c.GetRelation(relation);
  int count = 0;
  if (t)
    forEachJoinPair(*t, [&](JoinPair&) {
      ++count;
      return false;
    });
  return count;
}

// Without the relation, join is left untouched. Otherwise errorControl and slot keep the caller's
// values, as they are no part of the stored relation.
int GetJoinDefinition(CKesComposite& c, JoinDefinition& join, int relation) {
  TableSlot* t = c.GetRelation(relation);
  if (!t) return 1;
  join.path = t->path;
  // The lower flag is tested first, so it decides if both are set.
  join.approximateKind = (t->relationFlags & kRelationLower) ? 2 : (t->relationFlags & kRelationHigher) ? 1 : 0;
  join.pairs.clear();
  forEachJoinPair(*t, [&](JoinPair& p) {
    JoinPairEdit pair;
    pair.fromField = c.FieldByIndex(uint32_t(p.parentKey));
    if (const FieldRecord* to = c.FieldByIndex(uint32_t(p.ownKey))) {
      pair.toField = to->name;
      pair.toFieldMissing = (to->options & kOptDoubtfulRelation) != 0;
    }
    // A pair is kept even when its to-field can't be found; its name is then empty, and the pair
    // count still matches the stored relation.
    join.pairs.push_back(std::move(pair));
    return false;
  });
  const uint8_t unmatched = t->relationFlags & kRelationUnmatchedMask;
  join.unmatchedKind = unmatched == kRelationOuter ? 0 : unmatched == kRelationInner ? 1 : 2;
  join.alias = t->alias;
  join.dataSourceIndex = t->dataSource;
  return 0;
}

// Pairs are compared by position, so the same pairs in another order count as a change.
// From-fields are compared by identity, to-fields by name without regard to case. A missing
// relation gives 0.
int JoinDefinitionChanged(CKesComposite& c, const JoinDefinition& join, int relation) {
  JoinDefinition stored;
  if (GetJoinDefinition(c, stored, relation) != 0) return 0;
  if (stored.unmatchedKind != join.unmatchedKind || stored.approximateKind != join.approximateKind ||
      !equalNoCase1252(stored.path, join.path) || join.pairs.size() != stored.pairs.size())
    return 1;
  for (size_t i = 0; i < stored.pairs.size(); ++i)
    if (stored.pairs[i].fromField != join.pairs[i].fromField ||
        !equalNoCase1252(stored.pairs[i].toField, join.pairs[i].toField))
      return 1;
  return 0;
}

int TryJoinEdit(KesCompositeSql& sql, JoinDefinition& join, int relation, int* lost, JoinEdit& edit) {
  CKesComposite& c = *sql.doc().composite();
  join.errorControl = kJoinErrorNone;
  *lost = 0;
  TableSlot* t = c.GetRelation(relation);
  if (!t) return 1;
  edit = JoinEdit{};
  edit.slot = slotIndexOf(c, t);
  // Compared here, while the slot still holds the old table; after ChangeMasterTable the stored
  // side would no longer be the relation as it was.
  edit.changed = JoinDefinitionChanged(c, join, relation) != 0;
  for (const TableSlot* other : c.m_slots)
    if (other && other != t && equalNoCase1252(other->alias, join.alias)) {
      join.errorControl = kJoinErrorAlias;
      return 3113;
    }
  if (join.pairs.empty() || join.pairs.size() > size_t(kMaxJoinPairs)) {
    join.errorControl = kJoinErrorToField;
    return -1;
  }
  // Marks left from earlier work would be counted as fields lost by this edit.
  c.ClearDependencyMarks();
  if (const int status = c.BeginMasterChange()) return status;
  edit.tableChanged = !equalNoCase1252(t->path, join.path);
  // The change undone also gives up its hold on recompiling.
  auto undo = [&] {
    c.RestoreMasterTable();
    int ignored = 0;
    c.FinishMasterChange(true, &ignored);
  };
  if (const int status = c.ChangeMasterTable(edit.slot, join.path.c_str())) {
    undo();
    join.errorControl = kJoinErrorTable;
    return status;
  }
  t->dataSource = join.dataSourceIndex;
  // The to-fields are looked up only now because they must be those of the new table in the slot.
  if (const int status = joinPositions(c, join, edit.slot, edit.positions)) {
    undo();
    edit.positions.clear();
    join.errorControl = kJoinErrorToField;
    return status;
  }
  int result = 0;
  // On success the change stays open: the slot holds the new table, and the marks and positions
  // wait for the user's answer.
  if (const int status = c.FinishMasterChange(false, &result)) {
    edit.positions.clear();
    c.RestoreMasterTable();
    return status;
  }
  *lost = c.CountMarkedFields();
  return 0;
}

bool CommitJoinEdit(KesCompositeSql& sql, JoinDefinition& join, JoinEdit& edit) {
  CKesComposite& c = *sql.doc().composite();
  TableSlot* t = c.m_slots[size_t(edit.slot)];
  // The marks served only to count the loss in TryJoinEdit.
  c.ClearDependencyMarks();
  copyTextCut(t->alias, sizeof t->alias, join.alias);
  g_committing = &edit;
  g_previousHook = c.m_pfnFieldDeleted;
  // The hook covers both calls below, since the positions were taken before them and any field
  // deleted there would shift them. It must be taken out again before the edit goes out of use.
  c.m_pfnFieldDeleted = joinKeyRemapCallback;
  int result = 0;
  c.FinishMasterChange(true, &result);
  c.RemoveRelationLinks(edit.slot);
  c.m_pfnFieldDeleted = g_previousHook;
  g_committing = nullptr;
  g_previousHook = nullptr;
  // The old links are gone by now, and the positions have been adjusted to the fields that remain.
  c.SetRelationLinks(edit.slot, join.approximateKind, unmatchedFlags(join.unmatchedKind), edit.positions.data());
  if (edit.tableChanged) c.QualifyClashingNames(edit.slot);
  afterJoinChange(c);
  if (edit.tableChanged) c.MakeFieldNamesUnique(edit.slot);
  if (edit.changed) sql.doc().SetModifiedFlag(true);
  // Done after the renaming above, so the translations are made from the final names.
  sql.TranslateAllCalculationsToSql();
  if (!sql.doc().FindBrokenJoin()) RefreshAfterJoinChange(sql);
  c.SetDataChanged(true);
  edit.positions.clear();
  return edit.changed;
}

int EndJoinTest(KesCompositeSql& sql, JoinEdit& edit) {
  CKesComposite& c = *sql.doc().composite();
  edit.positions.clear();
  c.ClearDependencyMarks();
  c.RestoreMasterTable();
  int result = 0;
  c.FinishMasterChange(true, &result);
  c.BuildReadingOrder(true);
  // No marks stay behind: a later deletion of marked fields must not
  // take the relation's columns.
  c.ClearDependencyMarks();
  return 0;
}

int PrepareJoinDelete(KesCompositeSql& sql, int relation, int* lost, int* slot) {
  CKesComposite& c = *sql.doc().composite();
  *lost = 0;
  TableSlot* t = c.GetRelation(relation);
  if (!t) return 1;
  *slot = -1;
  for (int s = 0; s < int(c.m_slots.size()); ++s)
    if (c.m_slots[size_t(s)] == t) *slot = s;
  sql.doc().RefreshRunState(0, 0);
  c.ClearDependencyMarks();
  // The table's own columns are marked first, then the calculations that use it. Each one found is
  // marked before the next search, so the loop ends only if FindCalcUsingTable passes over marked
  // fields.
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList)
    if (f->tableSlot == *slot && !(f->kind & kKindNotColumn)) f->kind |= kKindWorkMark;
  while (FieldRecord* f = c.FindCalcUsingTable(*slot)) f->kind |= kKindWorkMark;
  // Extends the marks to dependent fields. On refusal they are all cleared, so that no later
  // DeleteMarkedFields takes them.
  if (const int status = c.MarkDependentsChecked()) {
    c.ClearDependencyMarks();
    return status;
  }
  *lost = c.CountMarkedFields();
  return 0;
}

// Relies on the marks set by PrepareJoinDelete, so nothing may clear them in between. The links go
// before the fields they point to, and the slot is closed and freed last.
void DeleteJoin(KesCompositeSql& sql, int slot) {
  CKesComposite& c = *sql.doc().composite();
  c.RemoveRelationLinks(slot);
  c.DeleteMarkedFields();
  c.CloseTableSlot(slot, false);
  c.FreeTableSlot(slot);
  afterJoinChange(c);
  sql.doc().SetModifiedFlag(true);
  if (!sql.doc().FindBrokenJoin()) RefreshAfterJoinChange(sql);
  c.SetDataChanged(true);
}

void RefreshAfterJoinChange(KesCompositeSql& sql) {
  CKesComposite& c = *sql.doc().composite();
  if (!c.m_testJoin) return;
  sql.BuildSelectStatement(1);
  // Slot 0 holds the master table; its path names the database the statement is to run in.
  if (sql.IsSqlServerSource() && c.m_slots[0]) sql.SwitchToDatabaseOf(c.m_slots[0]->path);
  // Starts empty, so a failure that supplies no text shows no warning.
  char error[512] = {0};
  const int failed = sql.TestStatement(sql.testStatementText().c_str(), error, sizeof error);
  if (failed && error[0]) sql.doc().messages().ShowWarning(error);
}

}  // namespace kes
