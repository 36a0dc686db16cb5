// The record cache of the page look-ahead (see record_cache.h): the copies
// made for a run, the snapshot taken before records are read ahead and its
// restoring afterwards, and the walk's own state kept while the records
// read ahead are delivered again. Nothing here allocates once the run's
// copies are made.
#include "data/xbase/record_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "data/xbase/composite_xbase.h"
#include "model/field_record.h"

namespace kes {

namespace {

// A header kept on its own, in the place CopyValueHeader expects it: in
// front of the value it belongs to.
uint8_t* valueAfter(ValueHeader& h) { return reinterpret_cast<uint8_t*>(&h + 1); }

// Finds the other window of a double-buffered value through the signed byte offset in the value's
// own header: an offset of -600 means 600 bytes before the value, 0 means there is no second
// window. The answer depends on what that header holds at the moment of the call.
uint8_t* secondValue(FieldRecord* f) {
  if (!(f->kind & kKindDoubleBuffer) || !f->value) return nullptr;
  const int32_t offset = headerOf(f->value)->previousOffset;
  return offset ? f->value + offset : nullptr;
}

}  // namespace

// ---- The copies of a run ----

int KesCompositeXbase::AllocFieldCache(FieldRecord* field) {
  // A field without a value gets no record and still counts as success.
  if (!field->value) return 0;
  FieldCacheRecord r;
  r.field = field;
  if (!field->isMemo()) {
    const int size = m_host.valueBufferSize(field);
    const int previous = field->previousValue ? m_host.previousValueSize(field) : 0;
    if (size > 0) r.value.reset(new (std::nothrow) uint8_t[size_t(size)]);
    if (previous > 0) r.previous.reset(new (std::nothrow) uint8_t[size_t(previous)]);
    // When one of two buffers cannot be had, the other is freed with r and nothing is added to the
    // list.
    if ((size > 0 && !r.value) || (previous > 0 && !r.previous)) return 1;
    // A size below zero is kept as 0, since -1 cast as it stands would become 4294967295.
    r.valueSize = uint32_t(std::max(size, 0));
    r.previousSize = uint32_t(std::max(previous, 0));
  }
  m_fieldCaches.push_back(std::move(r));
  return 0;
}

void KesCompositeXbase::FreeFieldCaches() {
  m_fieldCaches.clear();
  // clear() alone keeps the vector's capacity; the records only point to their fields, which are
  // left alone.
  m_fieldCaches.shrink_to_fit();
}

int KesCompositeXbase::AllocFileCache(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s) return 1;
  // A slot that already has its record keeps it, so a repeated call succeeds without a second
  // allocation.
  if (!s->recordCache) s->recordCache = new (std::nothrow) FileCacheRecord;
  return s->recordCache ? 0 : 1;
}

void KesCompositeXbase::FreeFileCache(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s || !s->recordCache) return;
  delete s->recordCache;
  // The slot holds a plain pointer, and null is what makes the save and restore steps pass over it
  // and lets AllocFileCache make a new one.
  s->recordCache = nullptr;
}

// ---- Fields ----

void KesCompositeXbase::SaveFieldCache(FieldCacheRecord& r) {
  FieldRecord* f = r.field;
  if (f->isMemo()) {
    if (f->value) CopyValueHeader(f->value, valueAfter(r.memoHeader));
    if (uint8_t* second = secondValue(f)) CopyValueHeader(second, valueAfter(r.secondHeader));
    if (f->previousValue) CopyValueHeader(f->previousValue, valueAfter(r.previousHeader));
  } else {
    // The byte count was measured in AllocFieldCache, so the field's buffers must stay at least
    // that large until FreeFieldCaches.
    if (r.value && f->value) std::memcpy(r.value.get(), f->value, r.valueSize);
    if (r.previous && f->previousValue) std::memcpy(r.previous.get(), f->previousValue, r.previousSize);
  }
  // Running totals and null marks are kept for memo and plain fields alike; without them, records
  // read ahead would still weigh in a total when they are delivered again.
  r.totalCount = f->totalCount;
  r.totalSum = f->totalSum;
  r.totalRest = f->totalRest;
  r.totalFigures = f->totalFigures;
  r.totalSpread = f->totalSpread;
  r.nullMarks = f->valueStatus;
  r.previousNullMarks = f->previousStatus;
}

void KesCompositeXbase::RestoreFieldCache(FieldCacheRecord& r) {
  FieldRecord* f = r.field;
  if (f->isMemo()) {
    if (f->value) CopyValueHeader(valueAfter(r.memoHeader), f->value);
    // The second window is looked up only after the first header is back, so it is found by the
    // offset that header then holds.
    if (uint8_t* second = secondValue(f)) CopyValueHeader(valueAfter(r.secondHeader), second);
    if (f->previousValue) CopyValueHeader(valueAfter(r.previousHeader), f->previousValue);
  } else {
    if (r.value && f->value) std::memcpy(f->value, r.value.get(), r.valueSize);
    if (r.previous && f->previousValue) std::memcpy(f->previousValue, r.previous.get(), r.previousSize);
  }
  f->totalCount = r.totalCount;
  f->totalSum = r.totalSum;
  f->totalRest = r.totalRest;
  f->totalFigures = r.totalFigures;
  f->totalSpread = r.totalSpread;
  f->valueStatus = r.nullMarks;
  f->previousStatus = r.previousNullMarks;
}

// ---- Files ----

void KesCompositeXbase::SaveFileCache(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s || !s->recordCache) return;
  s->recordCache->readState = s->readState;
  s->recordCache->fileFlags = s->fileFlags;
  s->recordCache->currentRecord = s->currentRecord;
}

void KesCompositeXbase::RestoreFileCache(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s || !s->recordCache) return;
  // The read state goes back first because the test below reads it, and the reread flag is added
  // last because restoring fileFlags would wipe it out.
  s->readState = s->recordCache->readState;
  s->fileFlags = s->recordCache->fileFlags;
  s->currentRecord = s->recordCache->currentRecord;
  // A file whose link is calculated reads its record again.
  if (s->readState & kReadLinkCalculated) s->fileFlags |= kFileReread;
}

// ---- The snapshot ----

int KesCompositeXbase::BeginRecordCache() {
  // Snapshots do not nest: a second one is refused before anything is written, so the first stays
  // whole.
  if (m_snapshotTaken) return 3172;
  m_savedRecordsRead = m_recordsRead;
  m_savedRecordsSelected = m_recordsSelected;
  for (int i = 0; i < kFileSlots; ++i) SaveFileCache(i);
  for (FieldCacheRecord& r : m_fieldCaches) SaveFieldCache(r);
  m_snapshotTaken = true;
  return 0;
}

int KesCompositeXbase::EndRecordCache() {
  // Without a snapshot the copies are empty or left from an earlier one, and restoring them would
  // overwrite live values.
  if (!m_snapshotTaken) return 3174;
  for (int i = 0; i < kFileSlots; ++i) RestoreFileCache(i);
  for (FieldCacheRecord& r : m_fieldCaches) RestoreFieldCache(r);
  // If m_recordsRead was 40 at BeginRecordCache and is 45 here, it becomes 40 again.
  m_recordsRead = m_savedRecordsRead;
  m_recordsSelected = m_savedRecordsSelected;
  // Clearing the mark lets the next BeginRecordCache reuse the same copies.
  m_snapshotTaken = false;
  return 0;
}

void KesCompositeXbase::SaveWalkState() {
  // The walk's words have their own members, so BeginRecordCache and EndRecordCache do not disturb
  // them. No mark guards them: a second call replaces the first one's state.
  for (XbaseFileSlot* s : usedSlots()) {
    if (!s || !s->recordCache) continue;
    s->recordCache->walkReadState = s->readState;
    s->recordCache->walkFileFlags = s->fileFlags;
    s->recordCache->walkRecord = s->currentRecord;
  }
}

void KesCompositeXbase::RestoreWalkState() {
  for (XbaseFileSlot* s : usedSlots()) {
    if (!s || !s->recordCache) continue;
    // Flags return exactly as saved, without the reread flag that RestoreFileCache may add.
    // SaveWalkState must have run before, or the slot gets the zeros of a new record.
    s->readState = s->recordCache->walkReadState;
    s->fileFlags = s->recordCache->walkFileFlags;
    s->currentRecord = s->recordCache->walkRecord;
  }
}

}  // namespace kes
