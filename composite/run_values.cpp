/*
** Run-time values around each record: the previous values saved, the
** empty values of a pass, a total's condition tested, page-dependent
** fields evaluated again at a page end, one field evaluated on demand
** for a memo insert, the charts fed; and the clearing of the whole data
** model.
**
** A value and its previous value: a doubled buffer (kind 0x4000, or the
** report-wide keep-previous switch) holds the previous value in its
** second half; a field that keeps its previous value (keepPrevious) has a
** separate previousValue buffer. Nothing here allocates per record.
*/
#include <cstring>
#include <utility>

#include "platform/edition.h"
#include "platform/helpers.h"
#include "composite/composite.h"
#include "model/table_slot.h"
#include "model/value_header.h"
#include "expr/value_model.h"

namespace kes {

namespace {

constexpr size_t kConditionResultSize = 512;

// A value copied for every field of every record: a number's eight bytes
// as one move rather than a call, a text by what it holds.
inline void copyValue(uint8_t* to, const uint8_t* from, bool text, int size) {
  if (size == 8 && !text) std::memcpy(to, from, 8);
  else copyHeldValue(to, from, text, size_t(size));
}

}  // namespace

bool ValueCountsAsTrue(const uint8_t* v, uint32_t type) {
  switch (type & kKindTypeMask) {
    case kKindLogical: return v[0] != 0;
    case kKindNumeric: {
      double d = loadDouble(v);
      return d != 0.0 && !isNullNumber(d);
    }
    case kKindDate: {
      int32_t day = loadDay(v);
      return day != kBlankDate && day != kMaxDateMarker;
    }
    case kKindTime: return !isNullNumber(loadDouble(v + 4));
    case kKindDateTime: return loadDay(v) != kBlankDate || !isNullNumber(loadDouble(v + 4));
    default:
      for (const uint8_t* p = v; *p; ++p)
        if (*p != ' ') return true;
      return false;
  }
}

int CKesComposite::EvaluateCalcField(FieldRecord* field) {
  // A field a later pass prints has no value buffer in a pass before it
  // (the pre-processed totals' pass): there is nothing to evaluate into.
  if (!field->value) return 0;
  noteValueWritten(field);
  field->flags &= uint8_t(~kFlagLastNull);
  field->valueStatus &= uint8_t(~0x7);
  if ((field->options & kOptCallsSqlExp) || (m_expr.alwaysEngineEval && !field->sqlText.empty())) return 0;
  // A text is cut to the calculation's own length in characters, in its
  // value buffer (which holds that many of the longest kept letters, also
  // when the data source gives its translation a narrower column). A
  // buffer without room for a character keeps the empty text.
  int limit = field->resultLength();
  int chars = 0;
  if (field->type() == 0) {
    const int room = GetValueSize(field) - 1;
    if (room < 1) {
      if (field->value) field->value[0] = 0;
      return 0;
    }
    chars = limit > 0 ? limit : 0;
    limit = room;
  }
  uint32_t null = 0;
  int32_t result = m_expr.RunCompiledExpression(field->code.data(), field->value, limit, &null, nullptr, chars);
  if (result) {
    if (!m_firstEvalError) m_firstEvalError = result;
    SetStatusOnce(3081);
    m_failingField = field;
  }
  field->valueStatus |= uint8_t(null & 0x7);
  if (null) field->flags |= kFlagLastNull;
  return result;
}

[[gnu::hot]] void CKesComposite::SavePreviousValues() {
  bool skipPreprocessed = printingPass() && m_sortedTotals;
  auto save = [&](FieldRecord* f) {
    if (!f->value || !f->previousValue) return;
    if (skipPreprocessed && f->isPreprocessedTotal()) return;
    if (!f->isDuplicate()) {
      if (f->isMemo()) CopyValueHeader(f->value, f->previousValue);
      else copyValue(f->previousValue, f->value, f->type() == 0, f->previousSize ? f->previousSize : GetValueSize(f));
    }
    f->previousStatus = uint8_t(f->valueStatus & 0x7);
    f->valueStatus = uint8_t((f->valueStatus & 0x87) | ((f->valueStatus & 0x7) << 4));
  };
  RunFieldLists& l = runLists();
  if (l.wholeSave) {
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) save(f);
    l.wholeSave = false;
  } else {
    for (FieldRecord* f : l.saved) save(f);
    for (FieldRecord* f : l.savePending) save(f);
  }
  for (FieldRecord* f : l.savePending) f->runMarks.bits &= uint8_t(~kRunSavePending);
  l.savePending.clear();
}

void CKesComposite::RefreshPreprocessedPrevious() {
  if (!printingPass() || !m_sortedTotals) return;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isDuplicate() || !f->isPreprocessedTotal() || !f->value || !f->previousValue) continue;
    copyHeldValue(f->previousValue, f->value, f->type() == 0, size_t(GetValueSize(f)));
    f->previousStatus = uint8_t(f->valueStatus & 0x7);
  }
}

void CKesComposite::ResetFieldForPass(FieldRecord* field) {
  if (field->kind & m_passMask) writeEmptyValue(field, true);
}

bool CKesComposite::EvaluateFieldForLevel(FieldRecord* field) {
  if (field->conditionCode.empty()) return true;
  alignas(8) uint8_t result[kConditionResultSize + 16] = {};
  uint32_t null = 0;
  int32_t r = m_expr.RunCompiledExpression(field->conditionCode.data(), result, int(kConditionResultSize - 1),
                                    &null, nullptr);
  if (r) {
    if (!m_firstEvalError) m_firstEvalError = r;
    m_failingField = field;
    SetStatusOnce(3081);
    return false;
  }
  return ValueCountsAsTrue(result, field->conditionKind);
}

bool CKesComposite::EvaluatePrePassLists(bool storeFirst) {
  bool none = true;
  auto evaluate = [&](FieldRecord* first, bool calculatedOnly) {
    int guard = m_fieldCount + 1;
    for (FieldRecord* f = first; f && guard-- > 0; f = f->nextInOrder) {
      if (!(f->kind & kKindPageNo) || f->isDuplicate()) continue;
      if (calculatedOnly && !f->isCalculated()) continue;
      none = false;
      // Only a calculation has code to run; a total keeps its value.
      if (!f->isNeeded() || !f->value || !f->isCalculated() || f->isTotal()) continue;
      if (storeFirst) StoreFieldValue(f);
      EvaluateCalcField(f);
    }
  };
  evaluate(m_prePass1, true);
  evaluate(m_prePass2, false);
  return none;
}

void CKesComposite::EvaluateWithSwappedValues() {
  // A page end is no new record: nothing is stored before the page
  // fields are evaluated, in the current values or the previous ones.
  const long accepted = m_recordsSelected;
  --m_recordsSelected;
  if (!EvaluatePrePassLists(false)) {
    // The previous values (with their null states) stand in for the
    // current ones, so that the bands that show the previous record
    // show the new page's counters too. A field without a previous
    // buffer keeps its current value in both turns.
    auto swapAll = [this] {
      for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
        if (f->value && f->previousValue) f->swapWithPrevious();
    };
    swapAll();
    --m_recordsSelected;
    EvaluatePrePassLists(false);
    swapAll();
  }
  m_recordsSelected = accepted;
}

int CKesComposite::EvaluateFieldForInsert(FieldRecord* field) {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    f->kind &= ~uint32_t(kKindWorkMark);
    if (f->isNeeded()) f->kind = (f->kind & ~uint32_t(kKindNeeded)) | kKindWorkMark;
  }
  auto restore = [this] {
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
      if (f->kind & kKindWorkMark) f->kind = (f->kind & ~uint32_t(kKindWorkMark)) | kKindNeeded;
  };
  field->kind |= kKindNeeded;
  bool keepAll = keepPreviousForAll();
  int changed = 0;
  m_expr.UpdateCalculationPasses(&changed, 0);
  setKeepPreviousForAll(keepAll);
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (!f->isNeeded()) continue;
    if (f->isMemo() || (f->kind & kKindWorkMark)) {
      f->kind &= ~uint32_t(kKindNeeded);
      continue;
    }
    if (f->isDuplicate()) {
      if (FieldRecord* o = FieldByIndex(uint32_t(f->linkedField)); o && o != f) f->value = o->value;
      continue;
    }
    f->valueSize = 0;
    size_t size = size_t(GetValueBufferSize(f));
    if (f->value && processHeapSize(f->value) < size) {
      processHeapFree(f->value);
      f->value = nullptr;
    }
    if (!f->value) f->value = static_cast<uint8_t*>(processHeapAlloc(0x42, size));
    f->valueSize = GetValueSize(f);
    if (!f->value) {
      for (FieldRecord* g = m_pFieldList; g; g = g->nextInList)
        if (!(g->kind & kKindWorkMark)) g->kind &= ~uint32_t(kKindNeeded);
      restore();
      return 1;
    }
    ResetFieldForPass(f);
  }
  // Duplicates follow the buffers of the fields they repeat.
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (!f->isDuplicate()) continue;
    if (FieldRecord* o = FieldByIndex(uint32_t(f->linkedField)); o && o != f && o->value) f->value = o->value;
  }
  dataAccess().ConvertCurrentRow();
  auto evaluate = [this](FieldRecord* first) {
    int guard = m_fieldCount + 1;
    for (FieldRecord* f = first; f && guard-- > 0; f = f->nextInOrder)
      if (f->isNeeded() && f->value && f->isCalculated() && !f->isTotal() && !f->isDuplicate())
        EvaluateCalcField(f);
  };
  evaluate(m_prePass1);
  --m_recordsSelected;
  evaluate(m_prePass2);
  ++m_recordsSelected;
  restore();
  // Buffers made and values cleared: the next record saves and stores all.
  noteAllValuesWritten();
  return 0;
}

// A record-level field the charts plot goes to them once a record, when
// the next record's group step (or the end of the records) has told which
// groups that record ends; the totals and the calculations on them go at
// the ends of their levels instead.
void CKesComposite::FeedChartsWithField(FieldRecord* field) {
  if (!printingPass() || !m_pfnChartAccumulate || !m_pHost) return;
  if (!(field->options & kOptFeedsChart) || !field->value) return;
  if (field->isTotal() || (field->kind & kKindOnTotal)) return;
  int index = IndexOfField(field);
  for (auto& chart : m_pHost->charts()) m_pfnChartAccumulate(*this, *chart, index);
}

void CKesComposite::FeedChartsAllFields() {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) FeedChartsWithField(f);
}

bool CKesComposite::HasFlaggedField() const {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->isNeeded() && (f->options2 & kOpt2CallsLastPage)) return true;
  return false;
}

void CKesComposite::ResetDefinitionLists() {
  m_pFieldList = m_pFieldTail = nullptr;
  m_fieldCount = 0;
  m_slots.fill(nullptr);
  m_tableCount = 0;
  m_levelLists.fill(nullptr);
  m_prePass1 = m_prePass2 = nullptr;
  m_readingHead = m_readingTail = nullptr;
  invalidateFieldIndex();
  for (LevelEntry& e : m_levelTable) e = LevelEntry();
  m_deepestLevel = 0;
  m_abortCallback = nullptr;
  m_accumulateTotals = false;
  m_textFilePath.clear();
  m_textFile.Close();
  installMemoFiller();
  m_textHasBlocks = false;
  m_firstTextField = nullptr;
  m_criteriaByEngine = true;
  m_resultRowLimit = 0;
  dataAccess().DefinitionEmptied();
}

void CKesComposite::ClearDataModel() {
  if (dataAccess().ResultSetOpen()) dataAccess().CloseResultSet();
  FreeValueBuffers();
  m_selection.FreeCriteriaTree();
  // The Xbase engine's files go with their fields.
  if (isXbase())
    for (int s = kFileSlots - 1; s >= 0; --s) m_xbase.CloseFileSlot(s, true);
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) f->kind |= kKindDeleteMark;
  DeleteMarkedFields();
  for (int s = 0; s < int(m_slots.size()); ++s) FreeTableSlot(s);
  CloseTextFile();
  DeleteWorkFiles();
  ResetDefinitionLists();
}

}  // namespace kes
