/*
** Changing a relation of the Xbase edition as the relation editor asks:
** the relation read into a RelationSettings, the checks made before anything
** changes (alias, scan on a total, match length, index, key types), the
** related table replaced on trial through the master change of
** relations.cpp, then the commit that defines the relation anew on its
** slot, or the undo.
**
** Invariant: between an EditRelation that returned 0 and its TestJoin or
** EndJoinTest, m_relationEdit.slot is the slot being changed and the
** master change of that slot is open. A related file has no table slot
** of the composite (only the master has one); for a change of its table
** it is lent one, mirroring the file, which goes again when the change
** is committed or undone.
*/
#include <algorithm>

#include "composite/composite.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/helpers.h"

namespace kes {

namespace {

constexpr int kRelEditStatusDuplicateAlias = 3113;
constexpr int kRelEditStatusMatchLength = 3114;
constexpr int kRelEditStatusScanOnTotal = 3117;
constexpr int kRelEditStatusNullableKey = 3118;
constexpr int kRelEditStatusKeyTypes = 3108;

// Stored in settings.errorField next to a non-zero status to tell which part of the settings it
// concerns. The values are separate bits, though the checks here store one at a time.
constexpr int32_t kRelEditErrorTable = 1, kRelEditErrorIndex = 2, kRelEditErrorLink = 4, kRelEditErrorLength = 8, kRelEditErrorAlias = 16;

// The longest match length of a character link: 512 with wide text.
constexpr int kRelEditMatchCap = 254, kRelEditWideMatchCap = 512;

// Action 1 skips and action 2 sets the whole mask. Any other value, not just 0, falls back to
// blank.
uint8_t noMatchFlag(uint8_t action) {
  return action == 1 ? kRelNoMatchSkip : action == 2 ? kRelNoMatchMask : kRelNoMatchBlank;
}

// The inverse of noMatchFlag. The masked bits are compared as one value, so action 2 comes back
// only when the whole mask is set, and flag bits outside the mask have no effect.
uint8_t noMatchAction(uint8_t flags) {
  switch (flags & kRelNoMatchMask) {
    case kRelNoMatchSkip: return 1;
    case kRelNoMatchMask: return 2;
    default: return 0;
  }
}

// The reader's failure to open a related file's index.
int relationIndexStatus(int readerStatus) {
  // A reader status without a case of its own becomes 3106. The status for lack of memory, 3121,
  // is also what EditRelation returns when no table slot can be lent.
  switch (readerStatus) {
    case IndexStatusNoMemory: return 3121;
    case IndexStatusReadError: return 3110;
    case 5: return 3111;
    case 8: return 3112;
    case IndexStatusBlockSize: return 3115;
    case IndexStatusInvalid: return 3107;
    default: return 3106;
  }
}

// Dates with and without a time share one letter, and any type that is neither numeric nor a date
// counts as character.
char linkLetter(const FieldRecord& f) {
  if (f.type() == kKindNumeric) return 'N';
  if (f.type() == kKindDate || f.type() == kKindDateTime) return 'D';
  return 'C';
}

// Whether a link of that letter may search an index of that kind, key
// letter and key length.
bool keyTypesAgree(char link, uint32_t kind, char key, int keyLength, bool recordNumber) {
  // For a link by record number the caller passes key letter 'N', so only a numeric field passes
  // here.
  if (recordNumber || kind == IndexKindMdx) return link == key;
  switch (kind) {
    case IndexKindIdx:
    case IndexKindCompactIdx:
    case IndexKindCdx:
    case IndexKindNtx:
      // The key letter is not looked at for these kinds: character and numeric links pass with any
      // key, while a date link needs a key of exactly 8 bytes.
      return link != 'D' || keyLength == 8;
    default:
      // Only character against non-character matters here. A date link on an 'N' key passes
      // because both sides are false; a 'C' link on an 'N' key fails.
      return (link == 'C') == (key == 'C');
  }
}

}  // namespace

// The relation argument is a position in relation order, not a file slot number. The master (slot
// 0) has no definition and is refused with 1, leaving settings untouched.
int CKesComposite::GetJoinDefinition(RelationSettings& settings, int relation) const {
  XbaseFileSlot* s = GetFileInRelationOrder(relation);
  if (!s || s->number <= 0) return 1;
  settings = RelationSettings{};
  settings.linkField = s->linkField >= 0 ? FieldByIndex(uint32_t(s->linkField)) : nullptr;
  settings.tablePath = s->path;
  settings.matchLength = int32_t(s->matchLength);
  settings.relationType = s->isScan() ? 2 : (s->relationFlags & kRelApproximate) ? 1 : 0;
  // An empty indexPath means a link by record number. checkRelationIndex, TestJoin and AddRelation
  // read it the same way, so settings filled here can be handed back unchanged.
  if (!s->isRecordNumberLink()) settings.indexPath = s->indexName;
  settings.tag = s->tagName;
  settings.keyIndexFlag = s->keyIndexFlag;
  settings.keyExpression = s->keyExpression;
  settings.failureAction = noMatchAction(s->relationFlags);
  settings.alias = s->alias;
  settings.relationSlot = relation;
  settings.editedSlot = s;
  return 0;
}

// The caller sets editedSlot first: the slot being changed, or null for a new relation, in which
// case the alias is compared with every file slot in use, the master's included.
int CKesComposite::CheckJoinAlias(RelationSettings& settings) const {
  settings.errorField = 0;
  // The comma expression stores the error field first and then returns the status after the comma.
  if (IsInvalidName(settings.alias)) return settings.errorField = kRelEditErrorAlias, 3124;
  // The edited relation's own alias is no duplicate.
  for (int i = 0; i < kFileSlots; ++i)
    if (const XbaseFileSlot* s = m_xbase.fileSlot(i); s && s != settings.editedSlot && equalNoCase1252(s->alias, settings.alias))
      return settings.errorField = kRelEditErrorAlias, kRelEditStatusDuplicateAlias;
  // The text file's table name is compared apart from the loop over the file slots, also without
  // regard to case.
  if (textFileOpen() && equalNoCase1252(m_textTableName, settings.alias))
    return settings.errorField = kRelEditErrorAlias, kRelEditStatusDuplicateAlias;
  return 0;
}

// Must pass before checkRelationIndex runs, which dereferences linkField without testing it.
int CKesComposite::checkRelationLink(RelationSettings& settings) {
  FieldRecord* link = settings.linkField;
  if (!link) return settings.errorField = kRelEditErrorLink, kRelEditStatusKeyTypes;
  // Relation type 2 is a scan, as GetJoinDefinition fills it in. A total may still link a relation
  // of another type.
  if (settings.relationType == 2 && ((link->kind & kKindOnTotal) || (link->flags & kFlagTotal)))
    return settings.errorField = kRelEditErrorLink, kRelEditStatusScanOnTotal;
  // Only character links with a length are checked; 0 passes as it is. With a stored length of 20,
  // 20 is accepted and 21 refused; with a stored length of 300 and no wide text the limit is 254.
  if (link->type() == 0 && settings.matchLength != 0) {
    const int cap = m_wideText ? kRelEditWideMatchCap : kRelEditMatchCap;
    int limit = link->isCalculated() ? link->width : int(link->storedLength);
    if (limit <= 0) limit = cap;
    // Set before the comparison, so the longest allowed length is also available after a refusal.
    // When the check is skipped the member keeps its earlier value.
    m_longestMatch = std::min(limit, cap);
    if (settings.matchLength < 0 || settings.matchLength > m_longestMatch)
      return settings.errorField = kRelEditErrorLength, kRelEditStatusMatchLength;
  }
  return 0;
}

// Opens the index only to learn its key type and length. Without an index path the starting values
// stand, describing a numeric key of 8 bytes.
int CKesComposite::checkRelationIndex(RelationSettings& settings) {
  const bool recordNumber = settings.indexPath.empty();
  char keyLetter = 'N';
  uint32_t kind = IndexKindNdx;
  int keyLength = 8;
  if (!recordNumber) {
    IndexFile* ix = nullptr;
    if (m_indexReader.OpenIndex(settings.indexPath, &ix, 0, settings.tag) != 0 || !ix)
      return settings.errorField = kRelEditErrorIndex, relationIndexStatus(m_indexReader.indexStatus);
    // Taken from the index, like its kind below, before CloseIndex, because ix is not used after
    // that.
    const bool nullable = ix->nullableKey != 0;
    std::string expression;
    int expressionLength = 0, unique = 0, descending = 0;
    const int header =
        m_indexReader.ReadIndexHeader(ix, &keyLetter, &expression, &expressionLength, &keyLength, &unique, &descending);
    kind = ix->kind;
    // Closed before the results are judged, so none of the returns below leaves the index open. A
    // nullable key is reported ahead of a header that could not be read.
    m_indexReader.CloseIndex(ix);
    if (nullable) return settings.errorField = kRelEditErrorIndex, kRelEditStatusNullableKey;
    if (header != 0) return settings.errorField = kRelEditErrorIndex, 3107;
  }
  if (!keyTypesAgree(linkLetter(*settings.linkField), kind, keyLetter, keyLength, recordNumber))
    return settings.errorField = kRelEditErrorLink, kRelEditStatusKeyTypes;
  return 0;
}

// Alias, link and index are checked before BeginMasterChange, so a refusal there has no open
// master change to undo. From then on, each failure goes through undo. The caller learns through
// fieldsLost whether the finished trial left any field marked.
int CKesComposite::EditRelation(RelationSettings& settings, int relation, bool* fieldsLost) {
  *fieldsLost = false;
  settings.errorField = 0;
  XbaseFileSlot* s = GetFileInRelationOrder(relation);
  if (!s || s->number <= 0) return 1;
  settings.editedSlot = s;
  const int slot = s->number;
  RelationSettings current;
  GetJoinDefinition(current, relation);
  // Paths and tag are compared without regard to case, but alias and key expression exactly:
  // changing "Orders" to "ORDERS" counts as a change, though CheckJoinAlias would call the two
  // equal between different files.
  const bool changed = current.linkField != settings.linkField || !equalNoCase1252(current.tablePath, settings.tablePath) ||
                       current.matchLength != settings.matchLength || current.relationType != settings.relationType ||
                       !equalNoCase1252(current.indexPath, settings.indexPath) || !equalNoCase1252(current.tag, settings.tag) ||
                       current.keyIndexFlag != settings.keyIndexFlag || current.keyExpression != settings.keyExpression ||
                       current.failureAction != settings.failureAction || current.alias != settings.alias;
  if (const int status = CheckJoinAlias(settings)) return status;
  ClearFieldMarksOnly();
  if (const int status = checkRelationLink(settings)) return status;
  if (settings.keyIndexFlag) {
    s->keyIndexFlag = 1;
    s->keyExpression = settings.keyExpression;
  }
  if (const int status = checkRelationIndex(settings)) return status;

  ClearFieldMarksOnly();
  if (const int status = BeginMasterChange()) return status;
  // Must come before lendTableSlot, which sets lentSlot in this record; assigning it later would
  // lose that and the lent slot would never be returned. The path is compared while s still holds
  // the old one.
  m_relationEdit = RelationEdit{slot, changed, !equalNoCase1252(s->path, settings.tablePath)};
  // The order matters: returnLentTableSlot reads the slot number and the lent flag from
  // m_relationEdit, so the record is reset last.
  auto undo = [&] {
    RestoreMasterTable();
    int ignored = 0;
    FinishMasterChange(true, &ignored);
    returnLentTableSlot();
    m_relationEdit = RelationEdit{};
  };
  // With the same path no table is replaced and no slot lent; changes of link, index or alias go
  // straight to FinishMasterChange.
  if (m_relationEdit.pathChanged) {
    if (!lendTableSlot(*s)) {
      undo();
      return 3121;
    }
    if (const int status = ChangeMasterTable(slot, settings.tablePath.c_str())) {
      undo();
      settings.errorField = kRelEditErrorTable;
      return status;
    }
  }
  int result = 0;
  // Passing false here leaves the change open for the caller's decision; TestJoin, EndJoinTest and
  // undo pass true to close it.
  if (const int status = FinishMasterChange(false, &result)) {
    undo();
    return status;
  }
  *fieldsLost = CountMarkedFields() != 0;
  return 0;
}

// Commits the change that EditRelation left open. The result tells whether the settings differed
// from the old definition, not whether the relation works; it is also false when the slot has no
// file.
bool CKesComposite::TestJoin(RelationSettings& settings) {
  KesCompositeXbase& x = m_xbase;
  const int slot = m_relationEdit.slot;
  // A copy, because m_relationEdit is reset below while pathChanged and changed are still needed.
  const RelationEdit edit = m_relationEdit;
  XbaseFileSlot* s = x.fileSlot(slot);
  if (!s) {
    returnLentTableSlot();
    m_relationEdit = RelationEdit{};
    return false;
  }
  ClearFieldMarksOnly();
  copyTextCut(s->alias, sizeof s->alias, settings.alias);
  if (TableSlot* t = tableSlot(slot)) copyTextCut(t->alias, sizeof t->alias, settings.alias);
  int result = 0;
  FinishMasterChange(true, &result);
  returnLentTableSlot();
  m_relationEdit = RelationEdit{};

  // Read before RemoveRelation so that these two flags, which the settings do not carry, pass into
  // the new definition.
  const uint8_t kept = s->relationFlags & (kRelTerminateEmpty | kRelKeyTypeFixed);
  x.RemoveRelation(slot);
  // A single 0xFF byte in place of an index path tells DefineRelation to link by record number.
  const std::string index = settings.indexPath.empty() ? std::string(1, char(0xFF)) : settings.indexPath;
  const int32_t linkPosition = settings.linkField ? IndexOfField(settings.linkField) : -1;
  s->keyIndexFlag = settings.keyIndexFlag;
  if (settings.keyIndexFlag) s->keyExpression = settings.keyExpression;
  x.DefineRelation(slot, linkPosition, index, settings.relationType, uint8_t(noMatchFlag(settings.failureAction) | kept), 0,
                   settings.tag);
  // Negative lengths become 0 before the unsigned cast, which would otherwise turn -1 into a huge
  // length. checkRelationLink refuses them only for character links.
  s->matchLength = uint32_t(std::max(settings.matchLength, 0));
  if (edit.pathChanged) QualifyClashingNames(slot);
  NormalizeScanGroup(slot);
  // The same steps as relinkRelations, except that PassLinkMarks comes in before
  // MarkPartialKeyFiles when the table changed.
  x.ComputeRelationLevels();
  x.BuildRelationTree();
  if (FieldRecord* cycle = OrderByDependency()) ReportEvalOrderError(cycle);
  // The new table's fields take their marks from the link.
  if (edit.pathChanged) x.PassLinkMarks(slot);
  x.MarkPartialKeyFiles();
  if (edit.changed && m_pHost) m_pHost->SetModifiedFlag(true);
  return edit.changed;
}

// The way out without a commit: the old table is put back before the master change is closed, as
// in EditRelation's undo, and the reading order is then rebuilt.
void CKesComposite::EndJoinTest() {
  ClearFieldMarksOnly();
  RestoreMasterTable();
  int ignored = 0;
  FinishMasterChange(true, &ignored);
  returnLentTableSlot();
  BuildReadingOrder(true);
  ClearFieldMarksOnly();
  m_relationEdit = RelationEdit{};
}

// Fails for the master, for a number beyond m_slots and when memory runs out. In each case nothing
// has been changed.
bool CKesComposite::lendTableSlot(const XbaseFileSlot& file) {
  const int slot = file.number;
  if (slot <= 0 || slot >= int(m_slots.size())) return false;
  // A slot that already exists is used as it is, and lentSlot stays false so that
  // returnLentTableSlot does not free it.
  if (m_slots[size_t(slot)]) return true;
  TableSlot* t = new (std::nothrow) TableSlot;
  if (!t) return false;
  copyTextCut(t->path, sizeof t->path, file.path);
  copyTextCut(t->alias, sizeof t->alias, file.alias);
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->fileSlot == slot && !(f->kind & (kKindNotColumn | kKindDuplicate))) {
      // Fields are visited in list order, so firstField is the table's earliest column that is not
      // a duplicate, and fieldCount leaves out the same fields.
      if (!t->firstField) t->firstField = f;
      ++t->fieldCount;
    }
  m_slots[size_t(slot)] = t;
  ++m_tableCount;
  m_relationEdit.lentSlot = true;
  return true;
}

// Does nothing unless a slot was lent, so every way out can call it. It needs m_relationEdit.slot,
// so it must run before that record is reset.
void CKesComposite::returnLentTableSlot() {
  if (!m_relationEdit.lentSlot) return;
  m_relationEdit.lentSlot = false;
  FreeTableSlot(m_relationEdit.slot);
}

// Run after relations are added, removed or reordered. A dependency cycle is reported but not
// returned, so callers carry on as after a success.
void CKesComposite::relinkRelations() {
  m_xbase.ComputeRelationLevels();
  m_xbase.BuildRelationTree();
  if (FieldRecord* cycle = OrderByDependency()) ReportEvalOrderError(cycle);
  m_xbase.MarkPartialKeyFiles();
}

// Needs an open master. Alias, link and index are checked before the table is opened, so a refusal
// there leaves no file to close. On success settings name the new slot and its place in relation
// order.
int CKesComposite::AddRelation(RelationSettings& settings) {
  KesCompositeXbase& x = m_xbase;
  settings.errorField = 0;
  settings.editedSlot = nullptr;
  if (!x.fileSlot(0)) return 1;
  if (const int status = CheckJoinAlias(settings)) return status;
  ClearFieldMarksOnly();
  if (const int status = checkRelationLink(settings)) return status;
  if (const int status = checkRelationIndex(settings)) return status;

  int slot = -1;
  if (const int status = x.mfopen(settings.tablePath, &slot, true, settings.alias.c_str())) {
    settings.errorField = kRelEditErrorTable;
    return status;
  }
  XbaseFileSlot* s = x.fileSlot(slot);
  s->keyIndexFlag = settings.keyIndexFlag;
  s->keyExpression = settings.keyIndexFlag ? settings.keyExpression : std::string();
  const std::string index = settings.indexPath.empty() ? std::string(1, char(0xFF)) : settings.indexPath;
  if (const int status = x.DefineRelation(slot, IndexOfField(settings.linkField), index, settings.relationType,
                                          noMatchFlag(settings.failureAction), 0, settings.tag)) {
    // The table goes again with the fields its open made.
    x.CloseFileSlot(slot, true);
    settings.errorField = status == kRelEditStatusKeyTypes ? kRelEditErrorLink : kRelEditErrorIndex;
    return status;
  }
  s->matchLength = uint32_t(std::max(settings.matchLength, 0));
  // What the report's texts read unqualified stays theirs.
  QualifyClashingNames(slot);
  // The related table's columns wait in the field lists until placed.
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->fileSlot == slot && !(f->kind & kKindNotColumn)) f->flags |= kFlagNewField;
  NormalizeScanGroup(slot);
  relinkRelations();
  x.PassLinkMarks(slot);
  if (m_pHost) m_pHost->SetModifiedFlag(true);
  settings.editedSlot = s;
  // Looked up only after relinkRelations has rebuilt the tree, since this is a position in
  // relation order and not the slot number.
  settings.relationSlot = FindRelationByAlias(s->alias);
  return 0;
}

// Only marks and counts; nothing is deleted here. The count takes in the table's own fields as
// well as what depends on them. A refusal leaves 0 and -1 in the outputs.
int CKesComposite::PrepareRelationDelete(int relation, int* lost, int* slot) {
  *lost = 0;
  *slot = -1;
  const XbaseFileSlot* s = GetFileInRelationOrder(relation);
  if (!s || s->number <= 0) return 1;
  *slot = s->number;
  // Marks left from earlier work would otherwise be counted as lost.
  ClearDependencyMarks();
  // The table's fields and what reads the table; marking them takes along
  // the relations hanging on them, with their tables' fields.
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->fileSlot == *slot) f->kind |= kKindWorkMark;
  while (FieldRecord* user = FindCalcUsingTable(*slot)) user->kind |= kKindWorkMark;
  m_xbase.PropagateFieldMarks(true, false);
  *lost = CountMarkedFields();
  return 0;
}

void CKesComposite::DeleteRelation(int slot) {
  KesCompositeXbase& x = m_xbase;
  if (slot <= 0 || !x.fileSlot(slot)) return;
  // The relation and those whose link goes with it, deepest first: a
  // relation's link field is deleted only after it stops linking.
  std::vector<int> doomed{slot};
  // Passes repeat until one adds no slot. The search in doomed keeps a slot from being listed, and
  // so removed and closed, twice; it also makes the loop end, since there are only kFileSlots
  // slots to add.
  for (bool more = true; more;) {
    more = false;
    for (int i = 1; i < kFileSlots; ++i) {
      const XbaseFileSlot* r = x.fileSlot(i);
      if (!r || r->linkField < 0 || std::find(doomed.begin(), doomed.end(), i) != doomed.end()) continue;
      const FieldRecord* link = FieldByIndex(uint32_t(r->linkField));
      if (link && (link->kind & kKindDeleteMark)) {
        doomed.push_back(i);
        more = true;
      }
    }
  }
  for (auto i = doomed.rbegin(); i != doomed.rend(); ++i) x.RemoveRelation(*i);
  DeleteMarkedFields();
  // A separate pass after DeleteMarkedFields: all doomed relations are removed first, then the
  // marked fields go, then the files close.
  for (auto i = doomed.rbegin(); i != doomed.rend(); ++i) x.CloseFileSlot(*i, true);
  ClearDependencyMarks();
  relinkRelations();
  if (m_pHost) m_pHost->SetModifiedFlag(true);
}

// Any member's slot gives the same list, from first sibling to last. The master, an empty slot or
// a relation that is not a scan gives an empty list.
std::vector<XbaseFileSlot*> CKesComposite::ScanGroupOf(int slot) const {
  std::vector<XbaseFileSlot*> members;
  XbaseFileSlot* s = slot > 0 ? m_xbase.fileSlot(slot) : nullptr;
  if (!s || !s->isScan()) return members;
  XbaseFileSlot* first = s;
  // The guard bounds the walk to kFileSlots steps, so a looped sibling chain cannot hang it; the
  // size test below does the same going forward.
  for (int guard = 0; first->prevSibling && guard < kFileSlots; ++guard) first = first->prevSibling;
  for (XbaseFileSlot* m = first; m && members.size() < size_t(kFileSlots); m = m->nextSibling) members.push_back(m);
  return members;
}

// The order must name each member of one scan group exactly once. For a group of slots 2, 5 and 7,
// the order 7, 2, 5 is accepted, 7, 2 fails on size and 7, 2, 2 is no permutation. True means
// something changed.
bool CKesComposite::SetScanGroupOrder(const std::vector<XbaseFileSlot*>& order, bool terminateWhenEmpty) {
  if (order.empty()) return false;
  std::vector<XbaseFileSlot*> members = ScanGroupOf(order.front()->number);
  if (members.size() != order.size() || !std::is_permutation(members.begin(), members.end(), order.begin()))
    return false;
  bool changed = members != order;
  for (XbaseFileSlot* m : order) {
    const uint8_t flags = terminateWhenEmpty ? uint8_t(m->relationFlags | kRelTerminateEmpty)
                                             : uint8_t(m->relationFlags & ~kRelTerminateEmpty);
    changed = changed || flags != m->relationFlags;
    m->relationFlags = flags;
  }
  // Reaching this return means the flags written above equalled the old ones, so there is nothing
  // to relink or report to the host.
  if (!changed) return false;
  // The tree keeps the sibling order it finds when it is built again.
  XbaseFileSlot* parent = order.front()->parent;
  if (parent) parent->firstChild = order.front();
  // The chain is closed at both ends: for 7, 2, 5, slot 7 gets no previous sibling and slot 5 no
  // next one.
  for (size_t i = 0; i < order.size(); ++i) {
    order[i]->prevSibling = i > 0 ? order[i - 1] : nullptr;
    order[i]->nextSibling = i + 1 < order.size() ? order[i + 1] : nullptr;
  }
  relinkRelations();
  if (m_pHost) m_pHost->SetModifiedFlag(true);
  return true;
}

// One member with kRelTerminateEmpty sets it for the whole group: if of slots 3, 4 and 6 only 4
// has it, all three get it and 6, the last, is returned. Clearing it therefore has to reach every
// member, as SetScanGroupOrder does. A file without siblings is a group of one.
int CKesComposite::NormalizeScanGroup(int slot) {
  XbaseFileSlot* s = m_xbase.fileSlot(slot);
  if (!s) return slot;
  XbaseFileSlot* first = s;
  while (first->prevSibling) first = first->prevSibling;
  bool terminate = false;
  XbaseFileSlot* last = first;
  for (XbaseFileSlot* m = first; m; m = m->nextSibling) {
    if (m->relationFlags & kRelTerminateEmpty) terminate = true;
    last = m;
  }
  if (terminate)
    for (XbaseFileSlot* m = first; m; m = m->nextSibling) m->relationFlags |= kRelTerminateEmpty;
  return last->number;
}

}  // namespace kes
