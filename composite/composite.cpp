#include "composite/composite.h"

#include <algorithm>
#include <new>

#include "composite/run_abort.h"

#include "platform/edition.h"
#include "platform/helpers.h"
#include "expr/user_function.h"
#include "model/table_slot.h"

namespace kes {

CKesComposite::CKesComposite(CompositeHost* host) : m_pHost(host) {
  // The expression engine puts the memo windows back after it scanned one.
  m_expr.m_pfnResetMemoValues = [](EvalContext& context) {
    static_cast<CKesComposite&>(context).ResetMemoValues();
  };
  // The Xbase edition reads its rows and memo texts through its own engine.
  if (isXbase()) {
    m_expr.m_pfnAnalyzeDependencies = [](EvalContext& context, CodeSpan code, int* length, uint32_t* typeWord,
                                         uint8_t* level, int* leadField, FieldRecord* field,
                                         UserFunctionRecord* function) {
      static_cast<CKesComposite&>(context).AnalyzeExpressionDependencies(code, length, typeWord, level, leadField,
                                                                         field, function);
      return 0;
    };
    m_pDataAccess = &m_xbaseAccess;
    SetMemoSource(&m_xbaseMemoText);
  }
}

CKesComposite::~CKesComposite() {
  ClosePendingIndex();
  FreeExportCommands();
  EndUserFunctionCompile();
  DeleteWorkFiles();
  CloseRecordCache();
  FreeValueBuffers();
  m_selection.FreeCriteriaTree();
  for (int s = 0; s < int(m_slots.size()); ++s) FreeTableSlot(s);
  FieldRecord* f = m_pFieldList;
  while (f) {
    FieldRecord* next = f->nextInList;
    delete f->valueList;
    m_fieldPool.Delete(f);
    f = next;
  }
  for (FieldRecord* w : m_workFields) delete w;
}

// ---- Field registry ----

void CKesComposite::invalidateFieldIndex(bool appended) {
  if (!appended) m_fieldCache.clear();
  m_cacheBuilt = false;
  // The name index takes appended fields at its next look-up; any other
  // change renumbers what it holds.
  ++m_fieldListChanges;
  if (!appended) ++m_fieldListReshapes;
  invalidateRunLists();
}

FieldRecord* CKesComposite::NewFieldRecord(int) {
  FieldRecord* f = m_fieldPool.New();
  if (!f) return nullptr;
  f->itemFlags = kItemField;
  if (m_pFieldTail) m_pFieldTail->nextInList = f;
  else m_pFieldList = f;
  m_pFieldTail = f;
  ++m_fieldCount;
  invalidateFieldIndex(true);
  return f;
}

FieldRecord* CKesComposite::FieldByIndex(uint32_t index) const {
  if (index >= uint32_t(m_fieldCount)) return nullptr;
  if (index < m_fieldCache.size() || extendFieldIndex()) return m_fieldCache[index];
  m_fieldListSteps += index;
  FieldRecord* f = m_pFieldList;
  while (index-- && f) f = f->nextInList;
  return f;
}

int CKesComposite::IndexOfField(const FieldRecord* field) const {
  int i = 0;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList, ++i)
    if (f == field) {
      m_fieldListSteps += uint64_t(i);
      return i;
    }
  m_fieldListSteps += uint64_t(i);
  return -1;
}

void CKesComposite::EndBulkFields() {
  if (--m_bulkFields > 0) return;
  std::vector<FieldRecord*> pending;
  pending.swap(m_bulkSqlPending);
  // A program asked to end translates nothing more.
  if (pending.empty() || runAbortRequested()) return;
  dataAccess().TranslateCalcsToSql(pending);
}

std::span<const NamedField> CKesComposite::FieldsNamed(std::string_view name, std::vector<NamedField>&) {
  return FieldsNamed(name);
}

std::span<const NamedField> CKesComposite::FieldsNamed(std::string_view name) {
  return m_nameIndex.Find({m_pFieldList, m_fieldCount, m_fieldListReshapes}, name);
}

bool CKesComposite::extendFieldIndex() const {
  const size_t count = size_t(m_fieldCount);
  try {
    // Room grows by halves at least: a list that grows a field between
    // look-ups is taken in at a constant cost a field.
    if (m_fieldCache.capacity() < count) m_fieldCache.reserve(std::max(count, m_fieldCache.capacity() * 3 / 2));
  } catch (const std::bad_alloc&) {
    return false;  // lookups walk the list
  }
  FieldRecord* f = m_fieldCache.empty() ? m_pFieldList : m_fieldCache.back()->nextInList;
  for (; f && m_fieldCache.size() < count; f = f->nextInList) {
    m_fieldCache.push_back(f);
    ++m_fieldListSteps;
  }
  m_cacheBuilt = m_fieldCache.size() == count;
  return m_cacheBuilt;
}

void CKesComposite::BuildFieldIndex() {
  m_fieldCache.clear();
  m_cacheBuilt = false;
  try {
    m_fieldCache.reserve(size_t(m_fieldCount));
  } catch (const std::bad_alloc&) {
    return;  // lookups walk the list
  }
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) m_fieldCache.push_back(f);
  m_cacheBuilt = true;
}

void CKesComposite::FreeFieldIndex() {
  m_fieldCache.clear();
  m_cacheBuilt = false;
}

FieldRecord* CKesComposite::CreateDuplicateField(FieldRecord* original) {
  if (!original) return nullptr;
  int position = IndexOfField(original);
  FieldRecord* d = NewFieldRecord();
  if (!d) return nullptr;
  d->name = original->name;
  d->value = original->value;
  d->kind = (original->kind & 0x32FCC) | kKindDuplicate;
  d->options = original->options;
  d->linkedField = position;
  d->tableSlot = original->tableSlot;
  return d;
}

void CKesComposite::RefreshDuplicateNames() {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (!f->isDuplicate()) continue;
    FieldRecord* o = FieldByIndex(uint32_t(f->linkedField));
    // A chain longer than the list would be a loop: stop there.
    for (int guard = 0; o && o->isDuplicate() && guard < m_fieldCount; ++guard)
      o = FieldByIndex(uint32_t(o->linkedField));
    if (o && !o->isDuplicate()) f->name = o->name;
  }
}

void CKesComposite::FreeFieldCode(FieldRecord* field) {
  if (!field || field->isDuplicate()) return;
  if (field->isCalculated()) {
    field->expressionText.clear();
    field->code.clear();
    field->sqlText.clear();
  } else if (field->isTotal()) {
    field->conditionText.clear();
    field->conditionCode.clear();
  }
}

int CKesComposite::CountMarkedFields() const {
  int n = 0;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isDuplicate() || !(f->kind & kKindDeleteMark)) continue;
    if ((f->kind & 0x8080) || m_memoInUse) ++n;
  }
  return n;
}

void CKesComposite::ClearFieldMarks(bool workList) {
  if (workList) {
    for (FieldRecord* f : m_workFields) f->kind &= ~uint32_t(kKindWorkMark | kKindDeleteMark);
  } else {
    ClearFieldMarksOnly();
  }
  // User-function records carry the same two marks.
  for (UserFunctionRecord* u = m_expr.userFunctions(); u; u = u->next)
    u->typeWord &= ~uint32_t(kKindWorkMark | kKindDeleteMark);
}

void CKesComposite::ClearFieldMarksOnly() {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    f->kind &= ~uint32_t(kKindWorkMark | kKindDeleteMark);
}

void CKesComposite::DeleteMarkedFields() {
  bool calcDeleted = false, all = true;
  for (FieldRecord* f = m_pFieldList; f && all; f = f->nextInList) all = f->kind & kKindDeleteMark;
  if (all) {
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) calcDeleted = calcDeleted || (f->kind & 0x82);
    deleteWholeFieldList();
  }
  FieldRecord* f = m_pFieldList;
  while (f) {
    FieldRecord* next = f->nextInList;
    if (f->kind & kKindDeleteMark) {
      if (f->kind & 0x82) calcDeleted = true;
      DeleteField(f);
    } else {
      f->kind &= ~uint32_t(kKindWorkMark | kKindDeleteMark);
    }
    f = next;
  }
  if (calcDeleted && m_pfnFieldDeleted) {
    if (FieldRecord* cycle = OrderByDependency()) ReportEvalOrderError(cycle);
  }
}

void CKesComposite::AdjustIndex(int32_t& index, int deleted) {
  if (index == -1) return;
  if (index == deleted) index = -1;
  else if (uint32_t(index) > uint32_t(deleted)) --index;
}

void CKesComposite::DeleteField(FieldRecord* field, uint32_t options) {
  const int i = IndexOfField(field);
  if (i < 0) {
    if (m_pHost) m_pHost->ShowFatalErrorCodes(0x0B02, 4);
    return;
  }
  noteDeletedField(field, i, options);
  // Unlink.
  if (m_pFieldList == field) {
    m_pFieldList = field->nextInList;
    if (m_pFieldTail == field) m_pFieldTail = nullptr;
  } else {
    FieldRecord* prev = m_pFieldList;
    while (prev->nextInList != field) prev = prev->nextInList;
    prev->nextInList = field->nextInList;
    if (m_pFieldTail == field) m_pFieldTail = prev;
  }
  if (m_readingHead) UnlinkReadingOrder(field);
  --m_fieldCount;
  invalidateFieldIndex();
  freeField(field);
}

// Every field goes. One by one, each deletion would renumber the fields
// after it and look for it in the reading order from its start: time
// growing with the square of the fields. Taken off the list and the
// reading order at once, the fields leave nothing in the list to
// renumber; what refers to fields from outside it is renumbered as the
// first field's deletion renumbers it, once a field, and ends where
// deleting them one by one ends it.
void CKesComposite::deleteWholeFieldList() {
  // One walk of the reading order, no further than the last field.
  int fieldsLeft = m_fieldCount;
  LayoutItem* prev = nullptr;
  for (LayoutItem* it = m_readingHead; it && fieldsLeft > 0;) {
    LayoutItem* next = it->nextInReading;
    if (it->shape == LayoutItem::Shape::Field && (static_cast<FieldRecord*>(it)->kind & kKindDeleteMark)) {
      --fieldsLeft;
      if (prev) prev->nextInReading = next;
      else m_readingHead = next;
      if (next) next->prevInReading = prev;
      else m_readingTail = prev;
    } else {
      prev = it;
    }
    it = next;
  }
  FieldRecord* f = m_pFieldList;
  m_pFieldList = m_pFieldTail = nullptr;
  m_fieldCount = 0;
  invalidateFieldIndex();
  while (f) {
    FieldRecord* next = f->nextInList;
    f->nextInReading = f->prevInReading = nullptr;
    noteDeletedField(f, 0, 0);
    freeField(f);
    f = next;
  }
}

// What a field at position i leaves as it is deleted, before it leaves
// the list: its table's count, and the references to positions from i on
// renumbered (options 0x2: none; 0x4: not the list's own links).
void CKesComposite::noteDeletedField(FieldRecord* field, int i, uint32_t options) {
  if (!field->isDuplicate() && field->isPreprocessedTotal() && (field->options & 0x10)) m_preprocessedChanged = true;
  const bool column = !field->isDuplicate() && !(field->kind & kKindNotColumn);
  if (column && field->tableSlot < 0x80 && !(field->options & kOptDoubtfulRelation)) {
    if (TableSlot* t = m_slots[field->tableSlot]) {
      if (t->fieldCount > 0) --t->fieldCount;
      if (t->firstField == field) t->firstField = field->nextInList;
    }
  }
  if (options & 0x2) return;
  for (TableSlot* t : m_slots) {
    if (!t) continue;
    forEachJoinPair(*t, [i](JoinPair& p) {
      if (p.parentKey > i) --p.parentKey;
      if (p.ownKey > i) --p.ownKey;
      return false;
    });
    AdjustIndex(t->keyField, i);
  }
  if (!(options & 0x4)) {
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
      // Totals' target fields are renumbered by the document's hook.
      bool follows = f->isDuplicate() || ((f->kind & kKindCalculated) && (f->kind & kKindOnTotal));
      if (follows && f->linkedField > i && !(f->options & kOptTotalFromFile)) --f->linkedField;
    }
  }
  m_expr.RelocateFieldIndexes(i);
  if (m_pfnFieldDeleted) m_pfnFieldDeleted(*this, i);
  AdjustIndex(m_rangeField1, i);
  AdjustIndex(m_rangeField2, i);
  // The Xbase edition's relations and master scope name fields by position.
  for (XbaseFileSlot* s : m_xbase.usedSlots())
    if (s) AdjustIndex(s->linkField, i);
  AdjustIndex(m_xbase.m_scopeLowField, i);
  AdjustIndex(m_xbase.m_scopeHighField, i);
  if (m_pHost) {
    m_pHost->ForEachLayoutFieldRef(
        false, [](void* deleted, int32_t& ref) { AdjustIndex(ref, *static_cast<int*>(deleted)); }, &i);
  }
}

// A field off the list and the reading order: its code, its bound buffer,
// the engine's pointers to it, and its record.
void CKesComposite::freeField(FieldRecord* field) {
  FreeFieldCode(field);
  field->comment.clear();
  const bool column = !field->isDuplicate() && !(field->kind & kKindNotColumn);
  if (column && !field->isTotal() && !field->isMemo() && !dataAccess().KeepsResultBindings())
    dataAccess().ReleaseBindBuffer(field);
  // The evaluation lists hold the field no longer; they are rebuilt by
  // the next ordering.
  m_prePass1 = m_prePass2 = nullptr;
  m_levelLists.fill(nullptr);
  if (m_failingField == field) m_failingField = nullptr;
  if (m_blockingField == field) m_blockingField = nullptr;
  if (m_firstTextField == field) m_firstTextField = field->nextInList;
  if (m_expr.workCalculation == field) m_expr.workCalculation = nullptr;
  if (!m_bulkSqlPending.empty()) std::erase(m_bulkSqlPending, field);
  delete field->valueList;
  m_fieldPool.Delete(field);
}

void CKesComposite::RenumberFieldRefs(CKesComposite& c, int d) {
  if (!c.m_pHost) return;
  c.m_pHost->RenumberFieldRefs(c, d);
  for (FieldRecord* f = c.m_pFieldList; f; f = f->nextInList)
    if (f->isTotal() && !f->isDuplicate() && f->linkedField > d) --f->linkedField;
}

}  // namespace kes
