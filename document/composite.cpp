/*
 * Keeps the report's fields in one linked list and holds every stored field position in step with
 * it. New fields and duplicates are appended, so existing positions stay valid; a deletion moves
 * later fields down by one. DeleteField therefore lowers the positions held in table slots, linked
 * fields and compiled code, then calls a hook, for which RenumberFieldRefs does the same for the
 * document. That happens while the field is still linked, and only then is it unlinked and freed.
 * Adding or deleting a field drops the index cache, and lookups walk the list until
 * BuildFieldIndex runs again.
 */
#include "document/composite.h"

#include "platform/edition.h"
#include "platform/helpers.h"
#include "document/kes_doc.h"
#include "expr/user_function.h"
#include "model/table_slot.h"

namespace kes {

CKesComposite::CKesComposite(CKesDoc* doc) : m_pDoc(doc) {
  // The expression engine puts the memo windows back after it scanned one.
  m_expr.m_pfnResetMemoValues = [](EvalContext& context) {
    // The lambda captures nothing, so it gets the composite back from the context it is handed;
    // the cast holds only if that context is a CKesComposite.
    static_cast<CKesComposite&>(context).ResetMemoValues();
  };
  // The Xbase edition reads its rows and memo texts through its own engine.
  if (isXbase()) {
    m_pDataAccess = &m_xbaseAccess;
    SetMemoSource(&m_xbaseMemoText);
  }
}

// Table slots are freed while the fields they point to still exist. Work fields are not in the
// field list and are deleted on their own.
CKesComposite::~CKesComposite() {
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
    delete f;
    f = next;
  }
  for (FieldRecord* w : m_workFields) delete w;
}

// ---- Field registry ----

void CKesComposite::invalidateFieldIndex() {
  m_fieldCache.clear();
  m_cacheBuilt = false;
}

// Returns null when memory runs out, with list and count unchanged. Otherwise the new field's
// position is the old field count.
FieldRecord* CKesComposite::NewFieldRecord(int) {
  FieldRecord* f = new (std::nothrow) FieldRecord;
  if (!f) return nullptr;
  f->itemFlags = kItemField;
  if (m_pFieldTail) m_pFieldTail->nextInList = f;
  else m_pFieldList = f;
  m_pFieldTail = f;
  ++m_fieldCount;
  invalidateFieldIndex();
  return f;
}

// An unset position of -1 turns into the largest unsigned value here and so gives null, like any
// position past the end.
FieldRecord* CKesComposite::FieldByIndex(uint32_t index) const {
  if (index >= uint32_t(m_fieldCount)) return nullptr;
  if (m_cacheBuilt) return m_fieldCache[index];
  FieldRecord* f = m_pFieldList;
  while (index-- && f) f = f->nextInList;
  return f;
}

int CKesComposite::IndexOfField(const FieldRecord* field) const {
  int i = 0;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList, ++i)
    if (f == field) return i;
  return -1;
}

void CKesComposite::BuildFieldIndex() {
  invalidateFieldIndex();
  try {
    // Reserving first means the pushes below cannot fail, so the cache is either complete or not
    // in use.
    m_fieldCache.reserve(size_t(m_fieldCount));
  } catch (const std::bad_alloc&) {
    return;  // lookups walk the list
  }
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) m_fieldCache.push_back(f);
  m_cacheBuilt = true;
}

void CKesComposite::FreeFieldIndex() { invalidateFieldIndex(); }

// The link is the original's list position, not a pointer, so it has to be renumbered when an
// earlier field is deleted. If the original is itself a duplicate, a chain results, which
// RefreshDuplicateNames follows.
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

// Follows the links to a real field and takes its name: if 9 links to 7 and 7 to 3, both get the
// name of 3. A link that leads nowhere leaves the name as it was.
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

// The argument chooses between work fields and the field list; user-function marks are cleared
// either way.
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
  bool calcDeleted = false;
  FieldRecord* f = m_pFieldList;
  while (f) {
    // Read before DeleteField frees the record. The walk goes by pointers, so the positions
    // shifting under it do not matter.
    FieldRecord* next = f->nextInList;
    if (f->kind & kKindDeleteMark) {
      if (f->kind & 0x82) calcDeleted = true;
      DeleteField(f);
    } else {
      f->kind &= ~uint32_t(kKindWorkMark | kKindDeleteMark);
    }
    f = next;
  }
  // Losing a calculated field changes what depends on what, so the order is worked out again, once
  // for the whole batch.
  if (calcDeleted && m_pfnFieldDeleted) {
    if (FieldRecord* cycle = OrderByDependency()) ReportEvalOrderError(cycle);
  }
}

// When position 4 is deleted, 7 becomes 6, 4 becomes -1 and 2 stays. The value -1 is sorted out
// first, as the unsigned comparison would take it for a large position and lower it to -2.
void CKesComposite::AdjustIndex(int32_t& index, int deleted) {
  if (index == -1) return;
  if (index == deleted) index = -1;
  else if (uint32_t(index) > uint32_t(deleted)) --index;
}

void CKesComposite::DeleteField(FieldRecord* field, uint32_t options) {
  if (field && !field->isDuplicate() && field->isPreprocessedTotal() && (field->options & 0x10))
    m_preprocessedChanged = true;
  // Taken while the field is still linked, since all renumbering below depends on it. A null or
  // unlisted field gives -1 and ends in the error message.
  int i = IndexOfField(field);
  if (i < 0) {
    if (m_pDoc) m_pDoc->messages().ShowFatalErrorCodes(0x0B02, 4);
    return;
  }
  bool column = !field->isDuplicate() && !(field->kind & kKindNotColumn);
  if (column && field->tableSlot < 0x80 && !(field->options & kOptDoubtfulRelation)) {
    if (TableSlot* t = m_slots[field->tableSlot]) {
      if (t->fieldCount > 0) --t->fieldCount;
      if (t->firstField == field) t->firstField = field->nextInList;
    }
  }
  if (!(options & 0x2)) {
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
    // The hook must run before the unlinking: RenumberFieldRefs looks the field up by this
    // position, and after the unlinking would find its successor instead.
    if (m_pfnFieldDeleted) m_pfnFieldDeleted(*this, i);
    AdjustIndex(m_rangeField1, i);
    AdjustIndex(m_rangeField2, i);
    if (m_pDoc) {
      AdjustIndex(m_pDoc->m_otherFieldRef, i);
      for (auto& p : m_pDoc->m_pictures) AdjustIndex(p->fieldIndex, i);
    }
  }
  FreeFieldCode(field);
  field->comment.clear();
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
  // Has to happen before the record is freed, or the reading order would keep a dangling link.
  if (m_readingHead) UnlinkReadingOrder(field);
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
  --m_fieldCount;
  invalidateFieldIndex();
  delete field->valueList;
  delete field;
}

// The document's references to field positions: groups, sorts, band-line
// conditions, totals' target fields, the current item.
void CKesComposite::RenumberFieldRefs(CKesComposite& c, int d) {
  CKesDoc* doc = c.doc();
  if (!doc) return;
  AdjustIndex(doc->m_lastPlacedField, d);
  AdjustIndex(doc->m_page.fieldIndex, d);
  if (c.criteria().RenumberCriteriaRefs(c.m_criteria.data(), c.m_criteria.size(), d)) doc->m_criteriaChanged = true;
  // A chart whose series read the field loses it and must be edited.
  if (!doc->RenumberChartFieldRefs(d)) doc->m_chartMustBeEdited = 1;
  // Group levels using the deleted field are removed; later ones move up.
  for (int level = 0; level < 8;) {
    if (doc->m_groups[size_t(level)].field == d) {
      for (int k = level; k < 7; ++k) {
        doc->m_groups[size_t(k)].field = doc->m_groups[size_t(k) + 1].field;
        doc->m_groups[size_t(k)].settings = doc->m_groups[size_t(k) + 1].settings;
      }
      doc->m_groups[7].field = -1;
      doc->m_groups[7].settings = 0;
    } else {
      ++level;
    }
  }
  // Sort fields close up in the same way, each taking its direction along; the freed last place
  // gets direction 1.
  for (int s = 0; s < 8;) {
    if (doc->m_sortFields[size_t(s)] == d) {
      for (int k = s; k < 7; ++k) {
        doc->m_sortFields[size_t(k)] = doc->m_sortFields[size_t(k) + 1];
        doc->m_sortDirections[size_t(k)] = doc->m_sortDirections[size_t(k) + 1];
      }
      doc->m_sortFields[7] = -1;
      doc->m_sortDirections[7] = 1;
    } else {
      ++s;
    }
  }
  auto lower = [d](int32_t& v) {
    if (v != -1 && v > d) --v;
  };
  for (auto& s : doc->m_sortFields) lower(s);
  for (auto& s : doc->m_sortFields2) lower(s);
  for (auto& g : doc->m_groups) lower(g.field);
  // Duplicates are left out because DeleteField lowers their links itself; a second step would
  // make them point one field too low.
  for (FieldRecord* f = c.m_pFieldList; f; f = f->nextInList)
    if (f->isTotal() && !f->isDuplicate() && f->linkedField > d) --f->linkedField;
  auto fixLine = [d](BandLine& b) {
    if (b.conditionField == d) b.conditionField = -1;
    else if (b.conditionField > d) --b.conditionField;
  };
  for (int i = 0; i < kMaxBandLines; ++i) fixLine(doc->bandLine(i));
  for (BandLine& b : doc->m_cutBandLines) fixLine(b);
  // The record is still in the list at this point, so its flags can show which count it belongs
  // to. A count already at zero is not lowered.
  FieldRecord* deleted = c.FieldByIndex(uint32_t(d));
  if (deleted && doc->m_pCurrentItem == deleted) doc->m_pCurrentItem = nullptr;
  if (deleted && (deleted->itemFlags & kItemDeleted) && doc->m_deletedItems) --doc->m_deletedItems;
  if (deleted && (deleted->itemFlags & kItemCut) && doc->m_cutItems) --doc->m_cutItems;
}

}  // namespace kes
