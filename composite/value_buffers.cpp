/*
 * Gives report fields the memory their values live in during a run, and empties, copies and frees
 * it. PrepareFieldsForRun drives it: fields that are not duplicates get buffers of their own
 * first, and duplicates then borrow those pointers, so the freeing loops must skip duplicates.
 * Where a held copy is kept, it sits behind the current value in the same block, and
 * StoreFieldValue copies the current value into it. Memos use windows instead, with a ValueHeader
 * in front of the text and a separate work buffer.
 */
#include <algorithm>
#include <cstring>

#include "platform/helpers.h"
#include "composite/composite.h"
#include "model/value_header.h"
#include "platform/edition.h"
#include "expr/value_model.h"
#include "expr/value_size.h"

namespace kes {

int CKesComposite::GetValueSize(const FieldRecord* field) const {
  // While a run's buffers stand, a field's value keeps the size it was
  // made with.
  if (field->valueSize > 0) return field->valueSize;
  int cap = m_longestString;
  if (isXbase()) cap = m_wideText ? 512 : 254;
  return FieldValueSize(field, [this](uint32_t i) { return FieldByIndex(i); }, cap);
}

// For a plain field this test must agree with the one in StoreFieldValue, which writes a whole
// second value at offset GetValueSize. A 20-byte value takes 40 bytes: the current value at 0, the
// held one at 20.
int CKesComposite::GetValueBufferSize(const FieldRecord* field) const {
  int size = GetValueSize(field);
  if (m_keepPreviousAll || (field->kind & kKindDoubleBuffer)) size *= 2;
  return size;
}

[[gnu::hot]] void CKesComposite::StoreFieldValue(FieldRecord* field) {
  if (field->isDuplicate()) return;
  if (!field->value) return;
  bool copy = (field->kind & kKindDoubleBuffer) || (m_keepPreviousAll && !field->isMemo());
  if (copy) {
    if (field->isMemo()) {
      ValueHeader* h = headerOf(field->value);
      // previousOffset leads from one window's text to the next window's text; zero means the memo
      // has no held copy.
      if (h->previousOffset) CopyValueHeader(field->value, field->value + h->previousOffset);
    } else {
      int size = GetValueSize(field);
      copyHeldValue(field->value + size, field->value, field->type() == 0, size_t(size));
    }
  }
  // The low three bits are copied to bits 4 to 6, bit 7 stays and bit 3 is dropped: 0x05 becomes
  // 0x55, and 0x9A becomes 0xA2.
  field->valueStatus = uint8_t((field->valueStatus & 0x87) | ((field->valueStatus & 0x7) << 4));
}

// The empty value of the field's type; a memo restarted also forgets
// where its text stood.
[[gnu::hot]] bool CKesComposite::WriteEmptyPlainValue(uint8_t* v, uint32_t type) {
  switch (type) {
    case kKindNumeric: storeDouble(v, kNullNumber); break;
    case kKindLogical: v[0] = v[1] = 0; break;
    case kKindDate:
    case kKindDateTime:
    case kKindTime:
      storeDay(v, kBlankDate);
      storeDouble(v + 4, kNullNumber);
      break;
    // Nothing is written for a memo; false tells writeEmptyValue to reset the text and its header
    // itself.
    case kKindMemo: return false;
    default: v[0] = 0; break;
  }
  return true;
}

void CKesComposite::writeEmptyValue(FieldRecord* field, bool restartMemo) {
  uint8_t* v = field->value;
  if (v) noteValueWritten(field);
  if (!v || WriteEmptyPlainValue(v, field->type())) return;
  v[0] = 0;
  ValueHeader* h = headerOf(v);
  h->insertField = nullptr;
  // Bit 0x10 survives, 0x1 is set and the rest is dropped, so 0x16 becomes 0x11.
  h->flags = uint8_t((h->flags & 0x10) | 0x1);
  if (restartMemo) h->position = h->start = -1;
}

// Storing after emptying overwrites a plain field's held copy as well. For a duplicate the write
// lands in the buffer it shares with the field it repeats, and StoreFieldValue returns at once.
void CKesComposite::ClearFieldValue(FieldRecord* field) {
  if (!field->value) return;
  writeEmptyValue(field, false);
  StoreFieldValue(field);
}

void CKesComposite::ClearPassValues() {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->kind & m_passMask) ClearFieldValue(f);
  noteAllValuesWritten();
}

// Answers 0 when done or when the field is not needed, and 1 when memory ran out. On failure the
// new blocks are freed and the field's pointers are left as they were, so the caller must reset
// them.
int CKesComposite::AllocMemoBuffers(FieldRecord* field) {
  if (!field->isNeeded()) return 0;
  bool doubled = field->kind & kKindDoubleBuffer;
  int windows = doubled ? 2 : 1;
  auto* block = static_cast<uint8_t*>(processHeapAlloc(0x42, size_t(kMemoPairBytes * windows)));
  auto* work = static_cast<uint32_t*>(processHeapAlloc(0x42, size_t(windows) * kMemoCells * 4));
  uint8_t* prevBlock = nullptr;
  uint32_t* prevWork = nullptr;
  if (field->keepPrevious) {
    prevBlock = static_cast<uint8_t*>(processHeapAlloc(0x42, size_t(kMemoPairBytes)));
    prevWork = static_cast<uint32_t*>(processHeapAlloc(0x42, size_t(kMemoCells) * 4));
  }
  if (!block || !work || (field->keepPrevious && (!prevBlock || !prevWork))) {
    processHeapFree(block);
    processHeapFree(work);
    processHeapFree(prevBlock);
    processHeapFree(prevWork);
    return 1;
  }
  // A header's limit counts from its text's start; a text block's is kept
  // as a position in its file.
  const int32_t limit =
      field->memoLimit < 0 || field->memoStart < 0 ? -1 : std::max(field->memoLimit - field->memoStart, 0);
  // A memoStart of 100 with a memoLimit of 350 gives a limit of 250; a limit before the start
  // gives 0, and a negative value in either gives -1.
  for (int w = 0; w < windows; ++w) {
    auto* h = new (block + w * kMemoPairBytes) ValueHeader;
    h->workBuffer = work + w * kMemoCells;
    h->previousOffset = (w == 0 && doubled) ? kMemoPairBytes : 0;
    h->flags = 0x1;
    h->start = field->memoStart;
    h->limit = limit;
  }
  // The value pointer skips the header, and headerOf steps back to it, so this pointer must not be
  // passed to processHeapFree itself.
  field->value = block + sizeof(ValueHeader);
  if (prevBlock) {
    auto* h = new (prevBlock) ValueHeader;
    h->workBuffer = prevWork;
    h->flags = 0x1;
    h->start = -1;
    h->limit = limit;
    field->previousValue = prevBlock + sizeof(ValueHeader);
  }
  return 0;
}

namespace {

// A window block (its header in front) and its work buffer, freed.
void freeMemoWindow(uint8_t*& value) {
  if (!value) return;
  ValueHeader* h = headerOf(value);
  // The work buffer goes first because its address is stored in the block freed next. In a doubled
  // memo the first window holds the start of both allocations, so this releases the second window
  // too.
  processHeapFree(h->workBuffer);
  processHeapFree(h);
  value = nullptr;
}

}  // namespace

void CKesComposite::FreeMemoBuffers(FieldRecord* field) {
  freeMemoWindow(field->value);
  freeMemoWindow(field->previousValue);
}

// A duplicate is judged by the field it repeats; if that field is not found, the answer is false.
bool CKesComposite::printsLongText(FieldRecord* field) {
  const FieldRecord* f = field->isDuplicate() ? FieldByIndex(uint32_t(field->linkedField)) : field;
  return f && dataAccess().IsLongTextField(*f);
}

// A window already there is kept and counts as success. On failure textWindow stays null.
int CKesComposite::allocTextWindow(FieldRecord* field) {
  if (field->textWindow) return 0;
  auto* block = static_cast<uint8_t*>(processHeapAlloc(0x42, size_t(kMemoPairBytes)));
  auto* work = static_cast<uint32_t*>(processHeapAlloc(0x42, size_t(kMemoCells) * 4));
  if (!block || !work) {
    processHeapFree(block);
    processHeapFree(work);
    return 1;
  }
  auto* h = new (block) ValueHeader;
  h->workBuffer = work;
  h->flags = 0x1;
  h->start = 0;
  field->textWindow = block + sizeof(ValueHeader);
  return 0;
}

// n bounds the list positions whose plain previous values are freed. They are allocated in list
// order, so a failure at position 3 passes 3 and frees those at 0, 1 and 2. Memo windows are freed
// whatever n is.
void CKesComposite::ReleasePassBuffers(int n) {
  invalidateRunLists();
  int i = 0;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList, ++i) {
    if (f->isMemo()) {
      if (!f->isDuplicate()) FreeMemoBuffers(f);
    } else if (!f->isDuplicate()) {
      if ((f->kind & m_passMask) && f->value) processHeapFree(f->value);
      if (f->previousValue && i < n) processHeapFree(f->previousValue);
    }
  }
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    freeMemoWindow(f->textWindow);
    // Duplicates lose their borrowed pointers here too, so none still points into freed memory. A
    // valueSize of 0 makes GetValueSize work the size out anew.
    f->value = nullptr;
    f->previousValue = nullptr;
    f->previousSize = f->valueSize = 0;
  }
}

// Unlike ReleasePassBuffers, this frees plain buffers regardless of the pass mask or list
// position, and drops the field index as well.
void CKesComposite::FreeValueBuffers() {
  invalidateRunLists();
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isMemo()) {
      if (!f->isDuplicate()) FreeMemoBuffers(f);
    } else if (!f->isDuplicate()) {
      processHeapFree(f->value);
      processHeapFree(f->previousValue);
    }
    freeMemoWindow(f->textWindow);
    f->previousValue = nullptr;
    f->previousSize = f->valueSize = 0;
    f->value = nullptr;
  }
  FreeFieldIndex();
}

int CKesComposite::PrepareFieldsForRun() {
  invalidateRunLists();
  m_passMask = kKindNeeded;
  MemoCache(1);
  // The date order and the multi-pass flag as the report stands now.
  m_expr.LoadDateOrder();
  m_expr.DetectMultiPassCalculations();
  bool anyDuplicate = false;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (!f->isDuplicate()) continue;
    anyDuplicate = true;
    FieldRecord* o = FieldByIndex(uint32_t(f->linkedField));
    if (!o || o == f) continue;
    // A duplicate gets no value buffer of its own, so its needs must reach the field it repeats
    // before the allocation loop below tests them.
    o->keepPrevious |= f->keepPrevious;
    if (f->isNeeded()) o->kind |= kKindNeeded;
  }
  bool memoInUse = false;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isMemo() && !f->isDuplicate()) {
      if (AllocMemoBuffers(f) != 0) {
        // The failed call has already freed its blocks; clearing the pointers keeps the release
        // below from freeing through old ones.
        f->previousValue = nullptr;
        f->value = nullptr;
        ReleasePassBuffers(0);
        return 1;
      }
      if (f->kind & m_passMask) {
        memoInUse = true;
        ClearFieldValue(f);
      }
    } else if (!f->isDuplicate() && (f->kind & m_passMask)) {
      f->valueSize = 0;
      f->value = static_cast<uint8_t*>(processHeapAlloc(0x42, size_t(GetValueBufferSize(f))));
      if (!f->value) {
        ReleasePassBuffers(0);
        return 1;
      }
      // The size is fixed before ClearFieldValue, so the held copy is written at the same offset
      // the buffer was measured for.
      f->valueSize = GetValueSize(f);
      ClearFieldValue(f);
    }
  }
  m_memoInUse = memoInUse;
  // A long text prints through a memo window of its own, as a memo does,
  // and a memo placed again through one of its own over the same text.
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->isNeeded() && (f->isMemo() ? f->isDuplicate() : printsLongText(f)) && allocTextWindow(f) != 0) {
      ReleasePassBuffers(0);
      return 1;
    }
  // A duplicate, a memo's too, reads the buffers of the field it repeats:
  // every band that shows a field shows the one value the run keeps.
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (!f->isDuplicate() || !f->isNeeded()) continue;
    if (FieldRecord* o = FieldByIndex(uint32_t(f->linkedField)); o && o != f) f->value = o->value;
  }
  int i = 0;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList, ++i) {
    if (f->isMemo() || f->isDuplicate()) continue;
    if (f->keepPrevious) {
      f->previousValue = static_cast<uint8_t*>(processHeapAlloc(0x42, size_t(GetValueBufferSize(f))));
      if (!f->previousValue) {
        ReleasePassBuffers(i);
        return 1;
      }
      // previousSize is the length of one value, even where the buffer was doubled.
      f->previousSize = GetValueSize(f);
    } else {
      f->previousValue = nullptr;
    }
  }
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (!f->isDuplicate()) continue;
    FieldRecord* o = FieldByIndex(uint32_t(f->linkedField));
    // A duplicate that does not keep the previous value gets null, even if the field it repeats
    // has one.
    f->previousValue = (f->keepPrevious && o && o != f) ? o->previousValue : nullptr;
  }
  m_recordsRead = m_recordsSelected = 0;
  // The evaluation order brings the duplicates up to date.
  if (anyDuplicate) OrderByDependency();
  // Each needed field that calls a lookup built-in gets an entry of the
  // lookup cache, which the lookups fill and the run's end frees.
  if (isXbase()) {
    m_xbase.FreeLookupCache();
    m_xbase.ClearLookupFailure();
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
      if ((f->flags & kFlagCallsLookup) && m_xbase.AddLookupCacheEntry(f) != 0) {
        m_xbase.FreeLookupCache();
        // The previous values have all been allocated by now, so the bound is the field count
        // rather than a position.
        ReleasePassBuffers(m_fieldCount);
        return 1;
      }
  }
  return 0;
}

bool CKesComposite::HasValue(const FieldRecord* field, const uint8_t* v) const {
  if (!v) return false;
  switch (field->type()) {
    case kKindNumeric: {
      double d = loadDouble(v);
      return d != 0 && !isNullNumber(d);
    }
    case kKindLogical: return v[0] != 0;
    case kKindDate:
    case kKindDateTime:
    case kKindTime: {
      int32_t day = loadDay(v);
      // A time is empty just when it is null, so a stored zero counts as a value, unlike a numeric
      // zero.
      if (field->type() == kKindTime) return !isNullNumber(loadDouble(v + 4));
      // Either marker day means no date, but a date-time can still count through its time part.
      if (day != kBlankDate && day != kMaxDateMarker) return true;
      return field->type() == kKindDateTime && !isNullNumber(loadDouble(v + 4));
    }
    case kKindMemo: {
      const ValueHeader* h = headerOf(v);
      if (h->position == -1 && v[0] == 0) return false;
      // Judges the text now in the window, up to its zero byte or kMemoWindowBytes. Tabs and line
      // breaks count as blank here, whereas in the string case below a tab counts as a value.
      for (int c = 0; c < kMemoWindowBytes && v[c]; ++c)
        if (static_cast<unsigned char>(v[c]) > ' ') return true;
      return false;
    }
    default:
      for (const uint8_t* p = v; *p; ++p)
        if (*p != ' ' && *p != m_hardSpace) return true;
      return false;
  }
}

}  // namespace kes
