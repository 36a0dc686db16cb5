// The search of a related file by the current value of its link: the key
// is built in the slot's key buffer in the form its index keeps, the
// index is searched (or the record taken by number), and the
// deleted-record switches decide whether the record found is taken. A
// lookup whose key has not changed is not searched again.
//
// Not found is an answer (1), never an error. A damaged index page or a
// read error of the index is: the walk stops with 3107 (a page that fails
// its checks or lies outside the file) or 3110 (a read error) naming the
// slot, and an entry that points outside the table is a damaged index
// (3107), never a read outside the file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "data/xbase/composite_xbase.h"
#include "expr/collation.h"
#include "expr/value_model.h"
#include "model/field_record.h"
#include "platform/codepage.h"
#include "platform/codepage_tables.h"

namespace kes {

namespace {

constexpr double kBlankDateKey = 1e10;

bool textKeys(const XbaseFileSlot* s) { return s->readState & kReadNtxKeys; }

// The bytes of a character key a search compares: the match length when
// one is set, else the whole key.
uint32_t characterCompareLength(const XbaseFileSlot* s) {
  return s->matchLength ? std::min(s->matchLength, s->keyLength) : s->keyLength;
}

}  // namespace

int KesCompositeXbase::compareKeyTexts(const void* a, const void* b, size_t length) const {
  const char* x = static_cast<const char*>(a);
  const char* y = static_cast<const char*>(b);
  const CollationSettings s = m_host.collation();
  return StringCompareHook(std::string_view(x, strnlen(x, length)), std::string_view(y, strnlen(y, length)),
                           s.comparisons, s.compareCase);
}

int KesCompositeXbase::BlankParentSlot(const FieldRecord* link) const {
  if (!link) return -1;
  const bool computed = (link->kind & kKindCalculated) || link->isTotal();
  if (!computed) return LinkFieldSlot(link);
  if (m_blankThroughFieldsOnly || link->tableSlot >= 0x80) return -1;
  return fileSlot(link->tableSlot) ? int(link->tableSlot) : -1;
}

int KesCompositeXbase::indexFailure(int slot) {
  const int status = m_indexReader.indexStatus == IndexStatusNoMemory ? 3121
                     : m_indexReader.indexStatus == IndexStatusInvalid ? 3107
                                                                        : 3110;
  if (m_host.status() == 0) {
    m_host.SetStatusOnce(status);
    m_failedSlot = slot;
  }
  return m_host.status();
}

int KesCompositeXbase::checkEntry(int slot, const char* key, uint32_t record, bool named) {
  IndexEntryCheck* check = m_entryChecks[size_t(slot)].get();
  if (!check) return 0;
  const XbaseFileSlot* s = fileSlot(slot);
  const bool loaded = record != 0 && s->loadedRecord == record;
  if ((loaded ? check->KeyHolds(key, s->record.get()) : check->KeyHoldsAt(key, record)) &&
      (!named || check->FirstNaming(record)))
    return 0;
  m_indexReader.indexStatus = IndexStatusInvalid;
  return indexFailure(slot);
}

int KesCompositeXbase::checkMissedSeek(int slot, int result) {
  IndexEntryCheck* check = m_entryChecks[size_t(slot)].get();
  if (check && !check->MissHolds(m_indexReader, result)) {
    m_indexReader.indexStatus = IndexStatusInvalid;
    return indexFailure(slot);
  }
  const XbaseFileSlot* s = fileSlot(slot);
  if (s && checkIndexCoversTable(s->index, s->indexName + '\n' + s->tagName, s->recordCount) != 0)
    return indexFailure(slot);
  return 0;
}

int KesCompositeXbase::checkIndexCoversTable(IndexFile* index, const std::string& name, uint32_t records) {
  if (!index || std::find(m_countedIndexes.begin(), m_countedIndexes.end(), name) != m_countedIndexes.end()) return 0;
  m_countedIndexes.push_back(name);
  int everyRecord = 0;
  uint64_t entries = 0;
  if (m_indexReader.ReadIndexCoverage(index, &everyRecord) != 0) return 1;
  if (!everyRecord) return 0;
  if (m_indexReader.CountIndexEntries(index, records, &entries) != 0) return 1;
  if (entries == records) return 0;
  m_indexReader.indexStatus = IndexStatusInvalid;
  return 1;
}

int KesCompositeXbase::FormatSlotTextKey(int slot, const FieldRecord* field, char* text) const {
  const XbaseFileSlot* s = fileSlot(slot);
  if (!s || !s->index || !field->value) return 1;
  return FormatTextKey(s->index->keyLength, s->index->itemSize, loadDouble(field->value), text);
}

// Builds the key of the link's value in the slot's key buffer. False when
// the key cannot be built (the search then fails); *same when it equals
// the key of the previous search. With soften, the hard spaces of a text
// are blanks.
bool KesCompositeXbase::buildLinkKey(int slot, XbaseFileSlot* s, const FieldRecord* link, bool* same, bool soften) {
  uint8_t* key = s->keyBuffer.get();
  const uint8_t* v = link->value;
  const uint32_t type = link->type();
  const bool reread = s->fileFlags & kFileReread;
  uint8_t previous[kIndexKeyBufferSize];
  std::memcpy(previous, key, sizeof previous);
  const bool lookup = !s->isScan();
  *same = false;
  if (s->isRecordNumberLink() || (!textKeys(s) && (type == kKindNumeric || type & (kKindDate | kKindDateTime)))) {
    double d = 0.0;
    if (type == kKindNumeric) {
      d = loadDouble(v);
      if (isNullNumber(d)) d = 0.0;
    } else if (type == kKindDateTime) {
      int32_t day = loadDay(v);
      d = day == kBlankDate ? 0.0 : DateTimeToJulian(day, loadDouble(v + 4));
    } else {
      int32_t day = loadDay(v);
      d = day != kBlankDate ? double(day) + kJulianDayZero
          : (s->readState & kReadBinaryKeys) ? 0.0
                                               : kBlankDateKey;
    }
    storeDouble(key, d);
    *same = !reread && (!lookup || std::memcmp(previous, key, 8) == 0);
    return true;
  }
  const uint32_t keyLength = s->keyLength;
  if (type == kKindNumeric || type & (kKindDate | kKindDateTime)) {
    char text[kIndexKeyBufferSize];
    if (type == kKindNumeric) {
      if (FormatSlotTextKey(slot, link, text) != 0) return false;
    } else {
      FormatLookupKey(8, 0, kKindDate, v, text);
    }
    size_t n = std::strlen(text);
    std::memset(key, ' ', keyLength);
    std::memcpy(key, text, std::min<size_t>(n, keyLength));
    key[keyLength] = 0;
    *same = !reread && std::memcmp(previous, key, keyLength) == 0;
    return true;
  }
  // Character links: the value, cut to the match length.
  char text[kIndexKeyBufferSize];
  size_t n = strnlen(reinterpret_cast<const char*>(v), kIndexKeyBufferSize - 1);
  std::memcpy(text, v, n);
  text[n] = 0;
  if (soften) {
    const char hardSpace = char(m_host.collation().hardSpace);
    for (size_t i = 0; i < n; ++i)
      if (text[i] == hardSpace) text[i] = ' ';
  }
  // An index of a table of another code page holds that page's bytes.
  if (const uint16_t page = s->index ? s->index->dosCodePage : 0) {
    char stored[kIndexKeyBufferSize];
    n = cp1252ToTableTextInto(page, std::string_view(text, n), stored, sizeof stored);
    std::memcpy(text, stored, n + 1);
  }
  if (s->matchLength && n > s->matchLength) n = s->matchLength;
  if (n > keyLength) {
    s->readState |= kReadLinkLonger | kReadNotFound;
    return false;
  }
  std::memcpy(key, text, n);
  const uint8_t fill = s->matchLength && s->index && s->index->descending ? 0xFF : ' ';
  std::memset(key + n, fill, keyLength - n);
  key[keyLength] = 0;
  *same = !reread && !(s->readState & kReadLinkLonger) &&
          compareKeyTexts(previous, key, characterCompareLength(s)) == 0;
  return true;
}

int KesCompositeXbase::ReadRelatedRecord(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s || slot == 0 || !s->keyBuffer) return 1;
  ++m_relatedReads;
  const FieldRecord* link = m_host.FieldByIndex(uint32_t(s->linkField));
  if (!link || !link->value) return 1;
  const uint32_t before = s->readState;
  if (s->isScan()) {
    const XbaseFileSlot* first = s->parent ? s->parent->firstChild : s;
    for (XbaseFileSlot* c = const_cast<XbaseFileSlot*>(first); c; c = c->nextSibling) c->readState &= ~kReadNotFound;
    s->readState &= ~kReadNotFound;
  }
  s->readState &= ~(kReadLinkLonger | kReadDeleted);

  // A link of a file that stands on its blank record.
  const int parent = BlankParentSlot(link);
  if (parent >= 0 && fileSlot(parent)->currentRecord == 0) {
    s->currentRecord = 0;
    s->readState = (s->readState | kReadLinkEmpty) & ~kReadNotFound;
    return 0;
  }
  s->readState &= ~kReadLinkEmpty;
  bool same = false;
  if (!buildLinkKey(slot, s, link, &same, false)) {
    s->readState |= kReadNotFound;
    return 1;
  }
  if (!s->isScan() && same && !(before & kReadLinkEmpty)) {
    if (!(before & kReadNotFound)) {
      s->readState |= kReadCurrent;
      return 0;
    }
    s->readState |= kReadNotFound;
    return 1;
  }

  uint8_t* key = s->keyBuffer.get();
  const bool approximate = s->relationFlags & kRelApproximate;
  if (s->isRecordNumberLink()) {
    double d = loadDouble(key);
    if (std::isinf(d) || !(d >= 1.0) || d > double(s->recordCount)) {
      s->readState |= kReadNotFound;
      return 1;
    }
    s->currentRecord = uint32_t(d);
    int r = ReadFileRecord(slot);
    if (r != 0) {
      if (r != 1) return r;  // a read error stops the run
      s->readState |= kReadNotFound;
      return 1;
    }
    s->readState &= ~kReadNotFound;
    s->fileFlags &= ~kFileReread;
    return 0;
  }

  uint32_t record = 0;
  // A search starts a walk of its own: each record once from here.
  if (IndexEntryCheck* check = m_entryChecks[size_t(slot)].get()) check->ForgetNamed();
  int r = m_indexReader.SeekIndexKey(s->index, reinterpret_cast<const char*>(key), &record);
  // A text is sought as it stands, in the table's bytes; one whose hard
  // spaces are blanks to a link (SoftenDBFields, a calculation) is sought
  // so too when it is not there.
  auto holdsHardSpace = [&] {
    const char* text = reinterpret_cast<const char*>(link->value);
    return std::memchr(text, m_host.collation().hardSpace, strnlen(text, kIndexKeyBufferSize - 1)) != nullptr;
  };
  if (r != IndexOnKey && r != IndexError && !approximate && link->type() == 0 &&
      (m_softenFields || (link->kind & kKindCalculated) || link->isTotal()) && holdsHardSpace()) {
    bool unused = false;
    if (!buildLinkKey(slot, s, link, &unused, true)) {
      s->readState |= kReadNotFound;
      return 1;
    }
    r = m_indexReader.SeekIndexKey(s->index, reinterpret_cast<const char*>(key), &record);
  }
  char found[kIndexKeyBufferSize] = {};
  if (r == IndexOnOtherKey) {
    if (m_indexReader.IndexCurrentKey(s->index, found, &record) == IndexError) return indexFailure(slot);
    if (!approximate) {
      if (link->type() != 0 || compareKeyTexts(found, key, characterCompareLength(s)) != 0) {
        s->readState |= kReadNotFound;
        // Not found: unless a changed key stood where the search looked.
        return checkMissedSeek(slot, r) ? m_host.status() : 1;
      }
    }
    std::memcpy(key, found, textKeys(s) || link->type() == 0 ? s->keyLength : 8);
  } else if (r == IndexError) {
    s->readState |= kReadNotFound;
    return indexFailure(slot);
  } else if (r != IndexOnKey) {
    s->readState |= kReadNotFound;
    return checkMissedSeek(slot, r) ? m_host.status() : 1;
  } else if (m_entryChecks[size_t(slot)] && m_indexReader.IndexCurrentKey(s->index, found, &record) == IndexError) {
    return indexFailure(slot);
  }
  s->readState &= ~kReadNotFound;
  s->currentRecord = record;
  r = ReadFileRecord(slot);
  if ((r == 0 || r == 1) && checkEntry(slot, found, record, true) != 0) return m_host.status();
  if (r == 0) {
    s->fileFlags &= ~kFileReread;
    return 0;
  }
  if (r != 1) return r;
  r = NextIndexRecord(slot, !approximate);
  if (r != 0) s->readState |= kReadNotFound;
  if (r == 0) s->fileFlags &= ~kFileReread;
  return r;
}

bool KesCompositeXbase::scopeEnds(const uint8_t* key) const {
  const XbaseFileSlot* m = fileSlot(0);
  if (!m || !m->index || m_scopeHighKey.empty()) return false;
  const bool descending = m->index->descending;
  const std::string& bound = descending ? m_scopeLowKey : m_scopeHighKey;
  if (bound.empty()) return false;
  if (m_masterKeyType == 'N' && (m->readState & kReadNtxKeys)) {
    char a[kIndexKeyBufferSize] = {}, b[kIndexKeyBufferSize] = {};
    std::memcpy(a, key, std::min<size_t>(m->keyLength, sizeof a - 1));
    std::memcpy(b, bound.data(), std::min(bound.size(), sizeof b - 1));
    return descending ? CompareNumberTexts(b, a) : CompareNumberTexts(a, b);
  }
  if (m_masterKeyType == 'C' || (m->readState & kReadNtxKeys)) {
    size_t n = strnlen(bound.data(), bound.size());
    if (n == 0) return false;
    int c = compareKeyTexts(key, bound.data(), n);
    return descending ? c < 0 : c > 0;
  }
  double k = loadDouble(key), b = loadDouble(reinterpret_cast<const uint8_t*>(bound.data()));
  return descending ? k < b : k > b;
}

int KesCompositeXbase::NextIndexRecord(int slot, bool sameKey) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s || !s->index) return 1;
  if (slot > 0 && (s->isRecordNumberLink() || (s->readState & (kReadNotFound | kReadLinkEmpty)))) return 1;
  char found[kIndexKeyBufferSize];
  const FieldRecord* link = slot > 0 ? m_host.FieldByIndex(uint32_t(s->linkField)) : nullptr;
  for (;;) {
    if (m_abortFlag) return 0;
    uint32_t record = 0;
    int r = m_indexReader.IndexSkipNext(s->index, found, &record);
    if (r == IndexError) return indexFailure(slot);
    if (r != IndexOnKey) return 1;
    if (slot > 0 && sameKey) {
      const uint8_t* key = s->keyBuffer.get();
      const bool other = link && link->type() == 0 ? compareKeyTexts(found, key, characterCompareLength(s)) != 0
                                                   : std::memcmp(found, key, textKeys(s) ? s->keyLength : 8) != 0;
      // The entry that ends the group decides it: a changed key would end
      // it early.
      if (other) return checkEntry(slot, found, record, false) ? m_host.status() : 1;
    }
    s->currentRecord = record;
    int read = ReadFileRecord(slot);
    if ((read == 0 || read == 1) && checkEntry(slot, found, record, true) != 0) return m_host.status();
    if (read == 0) {
      if (slot == 0 && scopeEnds(reinterpret_cast<const uint8_t*>(found))) return 1;
      return 0;
    }
    if (read != 1) return read;
  }
}

}  // namespace kes
