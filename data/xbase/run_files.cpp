// Before a run the files are brought into a state the record walk reads
// from: the master opened into slot 0, key buffers and index pages
// prepared, the read state reset and the master positioned before the
// first record of its scope. After the run the buffers go; the files stay
// open for the next run.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "data/xbase/composite_xbase.h"
#include "data/xbase/index_entry_check.h"
#include "expr/value_model.h"
#include "model/field_record.h"
#include "platform/codepage.h"
#include "platform/codepage_tables.h"

namespace kes {

namespace {

constexpr uint32_t kReadKeptAtReset = kReadLinkCalculated | kReadBinaryKeys | kReadDelivers | kReadNtxKeys;
constexpr size_t kBinaryScopeKey = 29;
// The block caches of the related files: blocks of 4 KB, at most 16 MB a
// file and 32 MB for all of them together.
constexpr int32_t kTableBlockSize = 4096;
constexpr int64_t kTableCacheFileBytes = int64_t(16) << 20;
constexpr int64_t kTableCacheBytes = int64_t(32) << 20;

}  // namespace

int KesCompositeXbase::OpenXbaseRunFiles(const std::string& path, bool quiet, bool reuseSlot) {
  (void)quiet;
  int slot = 0;
  if (!reuseSlot) {
    CloseFileSlot(0, true);
    if (!fileSlot(0) && AllocateFileSlot() != 0) return 3121;
  }
  if (path.empty()) {
    m_host.ApplyDictionaryToNoTable();
    return 0;
  }
  // The slot is taken: open into it as it stands.
  int status = mfopen(path, &slot, false, nullptr);
  if (status != 0) {
    // The failed open answers its status whatever the caller's mode.
    if (!reuseSlot) FreeFileSlot(0);
    return status;
  }
  BuildRelationTree();
  ResetFileReadState();
  return 0;
}

void KesCompositeXbase::ResetFileReadState() {
  m_recordsRead = 0;
  m_recordsSelected = 0;
  m_recordsDroppedEarly = 0;
  m_relatedReads = 0;
  m_walkStarted = false;
  for (int i = 0; i < kFileSlots; ++i) {
    XbaseFileSlot* s = fileSlot(i);
    if (!s) continue;
    if (i > 0) s->currentRecord = 0;
    s->readState &= kReadKeptAtReset;
    s->fileFlags |= kFileReread;
  }
  m_currentNode = fileSlot(0);
  BuildEvaluationChains();
}

int KesCompositeXbase::PrepareFilesForRun(bool position) {
  std::array<IndexFile*, kFileSlots> indexes{};
  size_t count = 0;
  m_sharedRecordSize = 0;
  for (int i = 0; i < kFileSlots; ++i) {
    XbaseFileSlot* s = fileSlot(i);
    if (!s) continue;
    s->readState &= ~(kReadDelivers | kReadLinkCalculated);
    m_sharedRecordSize = std::max(m_sharedRecordSize, s->recordLength);
    if (s->index) indexes[count++] = s->index;
    if (i > 0 && !s->indexName.empty() && !s->keyBuffer) {
      s->keyBuffer.reset(new (std::nothrow) uint8_t[kIndexKeyBufferSize]);
      if (!s->keyBuffer) {
        ReleaseRunBuffers();
        return 1;
      }
      std::memset(s->keyBuffer.get(), 0, kIndexKeyBufferSize);
    }
  }
  if (count && m_indexReader.PrepareIndexBuffers({indexes.data(), count}, false) != 0) return 1;
  m_countedIndexes.clear();
  // Each index a run walks or searches is checked against its records;
  // an index whose key is not its table's is not used.
  for (int i = 0; i < kFileSlots; ++i) {
    XbaseFileSlot* s = fileSlot(i);
    m_entryChecks[size_t(i)].reset();
    if (!s || !s->index || s->isRecordNumberLink()) continue;
    auto check = std::make_unique<IndexEntryCheck>();
    const std::string& table = s->tableFile.IsOpen() ? s->tableFile.GetFilePath() : s->path;
    const IndexEntryCheck::Fit fit = check->Prepare(m_indexReader, s->index, table, s->recordLength);
    if (fit == IndexEntryCheck::Mismatch) {
      m_indexReader.indexStatus = IndexStatusInvalid;
      indexFailure(i);
      ReleaseRunBuffers();
      return 1;
    }
    if (fit == IndexEntryCheck::Checked) m_entryChecks[size_t(i)] = std::move(check);
  }
  // Related files are read wherever their links point: each keeps the
  // blocks it reads for the run (without memory it reads from the file).
  int related = 0;
  for (int i = 1; i < kFileSlots; ++i) related += fileSlot(i) ? 1 : 0;
  for (int i = 1; i < kFileSlots; ++i)
    if (XbaseFileSlot* s = fileSlot(i)) {
      const int64_t length = int64_t(s->headerLength) + int64_t(s->recordCount) * s->recordLength + 1;
      s->blocks.Make(length, kTableBlockSize, std::min(kTableCacheFileBytes, kTableCacheBytes / related));
    }
  // The master's records, as far as the table held them when it was
  // opened; a table that cannot be mapped is read from the file.
  if (XbaseFileSlot* m = fileSlot(0); m && m->tableFile.IsOpen() && m->recordCount > 0)
    m->mapped.Map(m->tableFile.GetFilePath(), int64_t(m->headerLength) + int64_t(m->recordCount) * m->recordLength);
  ResetFileReadState();
  if (position && RewindMasterFile() != 0) return 1;
  return 0;
}

int KesCompositeXbase::RewindMasterFile() {
  m_abortCallback = nullptr;
  ResetFileReadState();
  XbaseFileSlot* m = fileSlot(0);
  if (!m) return 0;
  // A bound a parameter gives is the value it has for this run (a bound
  // field of a report file that is no parameter leaves the typed bound).
  for (const auto& [bound, isLow] : {std::pair{m_scopeLowField, true}, std::pair{m_scopeHighField, false}}) {
    FieldRecord* f = bound >= 0 ? m_host.FieldByIndex(uint32_t(bound)) : nullptr;
    if (!f || !f->value || !f->isParameter()) continue;
    if (f->isCalculated()) m_host.EvaluateChainField(f);
    BuildScopeKey(f, isLow);
  }
  if (!m->index) {
    m->currentRecord = m_scopeStart > 0 ? m_scopeStart - 1 : 0;
    return 0;
  }
  const bool textKey = m_masterKeyType == 'C' || (m->readState & kReadNtxKeys);
  const bool descending = m->index->descending;
  const std::string& bound = descending ? m_scopeHighKey : m_scopeLowKey;
  char key[kIndexKeyBufferSize] = {};
  int length = m->index->keyLength;
  if (textKey) {
    size_t n = strnlen(bound.data(), bound.size());
    if (n) {
      std::memcpy(key, bound.data(), std::min(n, sizeof key - 1));
      if (descending) length = int(std::min<size_t>(n, size_t(length)));
    } else if (descending) {
      std::memset(key, 0xFF, size_t(length));
    }
  } else {
    double open = descending ? DBL_MAX : -DBL_MAX;
    double v = bound.size() >= 8 ? loadDouble(reinterpret_cast<const uint8_t*>(bound.data())) : open;
    storeDouble(reinterpret_cast<uint8_t*>(key), v);
  }
  uint32_t record = 0;
  int r = m_indexReader.SeekIndexValue(m->index, key, &record, length);
  if (r == IndexError) {
    indexFailure(0);
    return 1;
  }
  // A walk meets each record once from here.
  IndexEntryCheck* check = m_entryChecks[0].get();
  if (check) check->ForgetNamed();
  // A scope is decided where its seek stood: the entry it landed on and
  // the one before it must hold their records' keys (a changed key would
  // move the scope without being walked itself).
  const bool scoped = check && (textKey ? strnlen(bound.data(), bound.size()) > 0 : bound.size() >= 8);
  char entry[kIndexKeyBufferSize];
  uint32_t named = 0;
  auto holds = [&](int found) { return found != IndexOnKey || check->KeyHoldsAt(entry, named); };
  bool sound = true;
  if (r != IndexPastLast && r != IndexNothing) {
    if (scoped) sound = holds(m_indexReader.IndexCurrentKey(m->index, entry, &named));
    const int p = m_indexReader.IndexSkipPrevious(m->index, entry, &named);
    if (p == IndexError) {
      indexFailure(0);
      return 1;
    }
    if (scoped) sound = sound && holds(p);
  } else if (scoped) {
    // Nothing at or after the bound: the last entry before it decided (the
    // one the seek stands on, or the one before it); the seek is made
    // again to stand where it stood.
    const int c = m_indexReader.IndexCurrentKey(m->index, entry, &named);
    sound = c != IndexError && holds(c);
    const int p = m_indexReader.IndexSkipPrevious(m->index, entry, &named);
    sound = sound && p != IndexError && holds(p);
    if (p == IndexError || m_indexReader.SeekIndexValue(m->index, key, &record, length) == IndexError) {
      indexFailure(0);
      return 1;
    }
  }
  if (!sound) {
    m_indexReader.indexStatus = IndexStatusInvalid;
    indexFailure(0);
    return 1;
  }
  return 0;
}

int KesCompositeXbase::OpenMasterIndex(const std::string& name, int openOption, const std::string& tag) {
  XbaseFileSlot* m = fileSlot(0);
  if (!m) return 3091;
  if (m->index) {
    m_indexReader.CloseIndex(m->index);
    m->index = nullptr;
    --m_openFiles;
  }
  m_masterKeyType = 0;
  m_masterKeyLength = 0;
  m_scopeLowKey.clear();
  m_scopeHighKey.clear();
  m->indexName.clear();
  if (m_openFiles >= m_openFileLimit && ReleaseFileHandle() != 0) return 3094;
  IndexFile* ix = nullptr;
  if (m_indexReader.OpenIndex(name, &ix, openOption, tag) != 0 || !ix) return mapIndexOpenError();
  ++m_openFiles;
  if (m->ansiText) ix->ansiKeys = 1;
  ix->dosCodePage = m->keyCodePage();
  m->readState &= ~(kReadNtxKeys | kReadBinaryKeys);
  if (ix->kind == IndexKindNtx) m->readState |= kReadNtxKeys;
  if (ix->kind == IndexKindIdx || ix->kind == IndexKindCompactIdx || ix->kind == IndexKindCdx)
    m->readState |= kReadBinaryKeys;
  char letter = 0;
  std::string expression;
  int expressionLength = 0, keyLength = 0, unique = 0, descending = 0;
  if (m_indexReader.ReadIndexHeader(ix, &letter, &expression, &expressionLength, &keyLength, &unique,
                                    &descending) != 0) {
    m_indexReader.CloseIndex(ix);
    --m_openFiles;
    return 3107;
  }
  m->index = ix;
  m->indexName = name;
  m->tagName = tag;
  m->keyLength = uint32_t(keyLength);
  m_masterKeyLength = keyLength;
  m_masterKeyType = letter ? letter : 'C';
  return 0;
}

int KesCompositeXbase::AllocateScopeKeys() {
  XbaseFileSlot* m = fileSlot(0);
  if (!m || !m->index) {
    m_scopeStart = 1;
    m_scopeEnd = kScopeEndAll;
    return 0;
  }
  const bool text = m_masterKeyType == 'C' || (m->readState & kReadNtxKeys);
  const size_t size = text ? size_t(m_masterKeyLength) + 1 : kBinaryScopeKey;
  m->index->keyType = uint8_t(m_masterKeyType == 'A' ? 'D' : m_masterKeyType);
  m_scopeLowKey.assign(size, '\0');
  m_scopeHighKey.assign(size, '\0');
  if (!text) {
    storeDouble(reinterpret_cast<uint8_t*>(m_scopeLowKey.data()), -DBL_MAX);
    storeDouble(reinterpret_cast<uint8_t*>(m_scopeHighKey.data()), DBL_MAX);
  } else if (m_masterKeyType != 'C') {
    m_scopeHighKey[0] = char(0xFF);
  }
  return 0;
}

void KesCompositeXbase::BuildScopeKey(const FieldRecord* field, bool isLow) {
  XbaseFileSlot* m = fileSlot(0);
  if (!field || !field->value || !m) return;
  const uint8_t* v = field->value;
  if (!m->index) {
    double d = field->type() == kKindNumeric ? loadDouble(v) : 0.0;
    uint32_t n = isNullNumber(d) || d < 0 ? 0 : d > double(kScopeEndAll) ? kScopeEndAll : uint32_t(d);
    (isLow ? m_scopeStart : m_scopeEnd) = n;
    return;
  }
  if (m_scopeLowKey.empty()) AllocateScopeKeys();
  std::string& key = isLow ? m_scopeLowKey : m_scopeHighKey;
  const bool ntx = m->readState & kReadNtxKeys;
  std::fill(key.begin(), key.end(), '\0');
  switch (m_masterKeyType) {
    case 'C': {
      const std::string_view text(reinterpret_cast<const char*>(v), strnlen(reinterpret_cast<const char*>(v), kIndexKeyBufferSize - 1));
      // An index of a table of another DOS page holds that page's bytes.
      if (m->index->dosCodePage) cp1252ToTableTextInto(m->index->dosCodePage, text, key.data(), key.size());
      else std::memcpy(key.data(), text.data(), std::min(text.size(), key.size() - 1));
      break;
    }
    case 'D':
      SetDateScopeKey(!isLow, loadDay(v));
      break;
    case 'A':
      SetDateTimeScopeKey(!isLow, loadDay(v), loadDouble(v + 4));
      break;
    case 'N':
      if (ntx) {
        char text[kIndexKeyBufferSize];
        if (FormatTextKey(m->index->keyLength, m->index->itemSize, loadDouble(v), text) == 0)
          std::memcpy(key.data(), text, std::min(std::strlen(text), key.size() - 1));
      } else {
        storeDouble(reinterpret_cast<uint8_t*>(key.data()), loadDouble(v));
      }
      break;
    default:
      break;
  }
}

void KesCompositeXbase::SetDateScopeKey(bool isEnd, int32_t day) {
  XbaseFileSlot* m = fileSlot(0);
  if (!m || !m->index) return;
  if (m_scopeLowKey.empty()) AllocateScopeKeys();
  std::string& key = isEnd ? m_scopeHighKey : m_scopeLowKey;
  std::fill(key.begin(), key.end(), '\0');
  const bool text = m->readState & kReadNtxKeys;
  if (day == kBlankDate) {
    // The blank date leaves that end open: the lowest or highest key.
    if (text) {
      if (isEnd) std::fill(key.begin(), key.end() - 1, char(0xFF));
    } else {
      storeDouble(reinterpret_cast<uint8_t*>(key.data()), isEnd ? DBL_MAX : -DBL_MAX);
    }
    return;
  }
  if (text) {
    uint8_t value[4];
    storeDay(value, day);
    char ymd[kIndexKeyBufferSize] = {};
    FormatLookupKey(8, 0, kKindDate, value, ymd);
    std::memcpy(key.data(), ymd, std::min<size_t>(8, key.size() - 1));
  } else {
    storeDouble(reinterpret_cast<uint8_t*>(key.data()), double(day) + kJulianDayZero);
  }
}

void KesCompositeXbase::SetDateTimeScopeKey(bool isEnd, int32_t day, double time) {
  XbaseFileSlot* m = fileSlot(0);
  if (!m || !m->index) return;
  if (m->readState & kReadNtxKeys) {
    SetDateScopeKey(isEnd, day);
    return;
  }
  if (m_scopeLowKey.empty()) AllocateScopeKeys();
  std::string& key = isEnd ? m_scopeHighKey : m_scopeLowKey;
  std::fill(key.begin(), key.end(), '\0');
  const double julian = day == kBlankDate ? (isEnd ? DBL_MAX : -DBL_MAX) : DateTimeToJulian(day, time);
  storeDouble(reinterpret_cast<uint8_t*>(key.data()), julian);
}

void KesCompositeXbase::ReleaseRunBuffers() {
  std::array<IndexFile*, kFileSlots> indexes{};
  size_t count = 0;
  for (XbaseFileSlot* s : m_fileSlots) {
    if (!s) continue;
    if (s->index) indexes[count++] = s->index;
    FreeFileCache(s->number);
    s->blocks.Drop();
    s->mapped.Unmap();
    if (s->number > 0) s->keyBuffer.reset();
  }
  if (count) m_indexReader.FreeIndexKeyBuffers({indexes.data(), count}, false);
  FreeFieldCaches();
  m_snapshotTaken = false;
  FreeLookupCache();
  for (auto& check : m_entryChecks) check.reset();
  m_countedIndexes.clear();
  m_sharedRecordSize = 0;
}

}  // namespace kes
