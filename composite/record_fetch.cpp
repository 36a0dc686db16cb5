/*
** The record fetch: every pass gets its records one at a time from
** FetchNextRecord, straight from the data layer, by position from the
** components file an earlier pass wrote, or from the ranges the totals
** pre-pass stored beside its group records. A fetched record is
** evaluated at once, in three stages over the second pre-pass list, and
** the selection decides whether it is kept; a rejected record (3077) is
** never counted as accepted and the next one is fetched in the same call.
**
** The components file holds one entry per accepted record, in fetch
** order (the record sort writes the same form in sorted order): the
** little-endian 4-byte record position, then the further words the data
** layer keeps (PositionWords), then the bytes of the row it keeps
** (KeptRowBytes). Its length is a multiple of the entry: a
** partial entry means a damaged file, reported as 3187, never read as the
** end of the data.
** Work files are private temporary files made exclusively.
**
** Per record nothing is allocated: the work files read and write through
** buffers taken when they are opened. The routines run for every record
** (here and in the data layers) are marked hot, which keeps their code
** together and so in fewer of the processor's cache lines.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/xbase/composite_xbase.h"
#include "composite/composite.h"
#include "composite/run_abort.h"
#include "model/table_slot.h"
#include "model/value_header.h"
#include "platform/edition.h"
#include "platform/bytes.h"
#include "platform/helpers.h"
#include "platform/paths.h"

namespace kes {

namespace {

constexpr char kComponentsExtension[] = "TMP";
// The position and one word per file slot of the Xbase edition.
constexpr int kPositionWordsMax = 101;
constexpr size_t kEntryMax = 4 * kPositionWordsMax + DataAccess::kKeptRowMax;
constexpr int kStackOverflowResult = 8;
constexpr int kTextCutResult = 16;
constexpr std::string_view kStackOverflowText = "Evaluate stack overflow on field '%s'";
// A table record the Xbase engine could not read (3079): the table is
// shorter than its header says, or a read failed.
constexpr const char* kCannotReadTableText = "Cannot read table";

struct PassStatusText {
  int kind;
  const char* text;
};
constexpr PassStatusText kPassStatusTexts[] = {
    {1, "Sorting Totals"}, {2, "Totaling"}, {3, "Merging"}, {-1, "Merging Totals"}};

}  // namespace

// ---- Work files ----

void CKesComposite::ResetFetchState() {
  resetRecordCache();
  m_recordsRead = 0;
  m_recordsSelected = 0;
  m_recordFetched = false;
  m_lastFetchStatus = 0;
  m_previousSkipped = false;
  m_abortLatched = false;
  m_componentsMade = false;
}

int CKesComposite::OpenRecordFile(std::string* path, bool readOnly) {
  ResetFetchState();
  m_componentsPath = path;
  if (path && !path->empty() && !m_components.IsOpen()) {
    if (!m_components.Open(*path, readOnly)) return 3171;
  }
  if (m_pHost && !m_pHost->totalsIndexFile().empty()) {
    if (m_totalsIndex.IsOpen()) {
      if (!m_totalsIndex.Rewind()) return 3189;
    } else if (!m_totalsIndex.Open(m_pHost->totalsIndexFile(), true)) {
      return 3189;
    }
  } else {
    m_totalsIndex.Close();
  }
  m_rangeRemaining = 0;
  return 0;
}

void CKesComposite::ResetRecordRange(bool closeTotals) {
  if (m_rangeField1 != -1) m_firstRecord = 1;
  if (m_rangeField2 != -1) m_lastRecord = 2147483647;
  m_components.Close();
  m_componentsOut.Close();
  m_totalsIndex.Close();
  if (closeTotals) CloseTotalsFile();
}

int CKesComposite::OpenRunData(bool restart) {
  m_abortCallback = nullptr;
  ResetFetchState();
  if (restart) {
    if (isXbase() || (m_slots[0] && m_slots[0]->path[0])) dataAccess().RestartQuery();
    else dataAccess().MarkQueryFields();
  }
  if (!m_cacheBuilt) BuildFieldIndex();
  if (m_components.IsOpen() && !m_components.Rewind()) return 1;
  if (m_totalsFile.IsOpen() && !m_totalsFile.Rewind()) return 1;
  m_rangeRemaining = 0;
  return 0;
}

void CKesComposite::CloseTotalsFile() {
  m_totalsFile.Close();
  for (LevelEntry& e : m_levelTable) e.totals.clear();
}

void CKesComposite::DeleteTotalsFile() {
  m_totalsFile.Close();
  if (m_createdTotalsFile && !m_totalsFilePath.empty()) std::remove(m_totalsFilePath.c_str());
  m_totalsFilePath.clear();
  m_createdTotalsFile = false;
}

void CKesComposite::DeleteWorkFiles() {
  DeleteTotalsFile();
  m_totalsIndex.Close();
  m_components.Close();
  m_componentsOut.Close();
  if (m_pHost && m_createdTotalsIndex && !m_pHost->totalsIndexFile().empty())
    std::remove(m_pHost->totalsIndexFile().c_str());
  if (!m_madeComponentsPath.empty()) {
    std::remove(m_madeComponentsPath.c_str());
    // A later pass must not look for the file it named.
    if (m_pHost && m_pHost->componentsFile() == m_madeComponentsPath) m_pHost->componentsFile().clear();
  }
  m_madeComponentsPath.clear();
  m_createdTotalsIndex = false;
  if (m_pHost) m_pHost->totalsIndexFile().clear();
  // The sorted record file went with them: the next run sorts again.
  m_savedRunSort.sorted = false;
}

// ---- The fetch ----

[[gnu::hot]] bool CKesComposite::pollAbort() {
  if (!m_abortLatched && m_abortCallback && m_abortCallback(*this)) m_abortLatched = true;
  return m_abortLatched;
}

// One evaluation stage over the fields evaluated for every record:
// stage 0 what does not depend on totals, 1 the totals and what depends on
// them, 2 the same at page level. 0, or the group step's status.
int CKesComposite::evaluationStageOf(const FieldRecord* f, bool replayedTotals) const {
  // Whether a field acts at page level (stage 2) rather than at stage 1.
  auto pageLevel = [this](const FieldRecord* f) {
    const FieldRecord* related = (f->kind & kKindOnTotal) ? FieldByIndex(uint32_t(f->linkedField))
                                 : (f->flags & 0x40)      ? nullptr
                                                          : f;
    return (f->options & 0x40) || (related && related->resetLevel == kLevelPage);
  };
  if (f->isDuplicate()) return -1;
  // A total, or a column of a lookup whose link waits for the totals.
  if (f->isTotal() || !(f->kind & kKindNotColumn)) return pageLevel(f) ? 2 : 1;
  if (!f->isCalculated()) return -1;
  bool totalRelated = ((f->flags & (kFlagTotal | 0x40)) || (f->kind & kKindOnTotal)) &&
                      !((f->flags & kFlagPreprocessed) && replayedTotals);
  return !totalRelated ? 0 : pageLevel(f) ? 2 : 1;
}

// Each field of the per-record evaluation list goes to the one stage it
// may act in, in the list's order.
void CKesComposite::buildStageLists(bool replayedTotals) {
  RunFieldLists& l = runLists();
  for (auto& s : l.stages) s.clear();
  int guard = m_fieldCount + 1;
  for (FieldRecord* f = m_prePass2; f && guard-- > 0; f = f->nextInOrder) {
    const int stage = evaluationStageOf(f, replayedTotals);
    if (stage >= 0) l.stages[size_t(stage)].push_back(f);
  }
  l.stagesReplayed = replayedTotals;
  l.stagesMade = true;
}

[[gnu::hot]] int CKesComposite::evaluateStage(int stage) {
  const bool replayedTotals = printingPass() && m_sortedTotals;
  RunFieldLists& l = runLists();
  if (!l.stagesMade || l.stagesReplayed != replayedTotals) buildStageLists(replayedTotals);
  for (FieldRecord* f : l.stages[size_t(stage)]) {
    if (!f->isNeeded()) continue;
    if (f->isTotal()) {
      if (!m_accumulateTotals || !EvaluateFieldForLevel(f)) continue;
      if (m_pfnGroupStep && m_pHost) {
        if (int s = m_pfnGroupStep(*m_pHost, f, 0)) return s;
      }
    } else if (!(f->kind & kKindNotColumn)) {
      // A column of a lookup whose link waits for the totals: its file is
      // read once the link has its value.
      if (DeferredLookupLink(f)) {
        if (int s = m_xbase.ReadDeferredLookup(f->fileSlot)) return s;
      }
    } else {
      EvaluateCalcField(f);
    }
  }
  return 0;
}

[[gnu::hot]] int CKesComposite::FetchRecord(FetchAbortCallback abort, int previousStatus, uint32_t position) {
  m_previousSkipped = previousStatus == 3077;
  m_nStatus = 0;
  if (isXbase()) m_xbase.ForgetFailedFile();
  m_abortLatched = false;
  m_abortCallback = abort;
  ResetMemoValues();
  bool first = m_recordsRead == 0;
  if (!m_previousSkipped) {
    if (!first && RefreshPreviousMemoWindows() != 0) return m_nStatus = 3121;
    SavePreviousValues();
  }
  if (first) {
    if (position == 0) m_recordPosition = dataAccess().UsesPositionedFetch() ? 1 : 0;
    int guard = m_fieldCount + 1;
    for (FieldRecord* f = m_prePass1; f && guard-- > 0; f = f->nextInOrder)
      if (!f->isDuplicate() && f->isNeeded() && f->isCalculated() && !f->isTotal()) EvaluateCalcField(f);
  }
  storeRecordValues(first);

  // A report without a master table has no rows.
  if (!isXbase() && !(m_slots[0] && m_slots[0]->path[0])) return 3075;
  DataAccess& data = dataAccess();
  int row;
  if (position) {
    row = m_fetchReference ? data.FetchRowAtReference(m_fetchReference) : data.FetchRowAt(position);
    m_recordPosition = position;
  } else {
    row = data.FetchNextRow();
    ++m_recordPosition;
  }
  if (row != 0) return row == -1 ? 3079 : row >= 3073 ? row : 3075;
  data.ConvertRowValues();

  if (int s = evaluateStage(0)) return s;
  ++m_recordsRead;
  if (pollAbort()) return 3074;
  if (m_criteriaByEngine && m_selection.criteriaTree() &&
      m_selection.RecordMatchesCriteria(m_selection.criteriaTree(), m_runMode == 1 || !m_accumulateTotals) != 0)
    return 3077;
  if (m_accumulateTotals && m_pfnGroupStep && m_pHost) {
    if (int s = m_pfnGroupStep(*m_pHost, nullptr, 1)) return s;
  }
  if (int s = evaluateStage(1)) return s;
  if (pollAbort()) return 3074;
  if (m_runMode == 3 && m_accumulateTotals && m_pfnGroupStep && m_pHost) {
    if (int s = m_pfnGroupStep(*m_pHost, nullptr, 2)) return s;
  }
  if (int s = evaluateStage(2)) return s;
  if (pollAbort()) return 3074;
  ++m_recordsSelected;
  m_recordFetched = true;
  return m_nStatus;
}

int CKesComposite::PositionWords() { return isXbase() ? std::max(dataAccess().PositionWords(), 1) : 1; }

uint32_t CKesComposite::PositionEntrySize() {
  return 4 * uint32_t(std::min(PositionWords(), kPositionWordsMax)) +
         std::min(dataAccess().KeptRowBytes(), DataAccess::kKeptRowMax);
}

int CKesComposite::FetchByPosition(const uint8_t* position, int previousStatus) {
  m_fetchReference = position;
  int result = FetchRecord(nullptr, previousStatus, loadU32(position));
  m_fetchReference = nullptr;
  return result;
}

// The next record replayed from the work files.
int CKesComposite::fetchFromWorkFiles(FetchAbortCallback abort) {
  if (abort && abort(*this)) return 3074;
  auto endOfRecords = [this] {
    if (m_lastFetchStatus != 3077) SavePreviousValues();
    return 3075;
  };
  if (m_sortedTotals && printingPass()) {
    while (m_rangeRemaining <= 0) {
      int32_t first = 0, count = 0;
      int s = NextTotalsRange(&first, &count);
      if (s == 3075) return endOfRecords();
      if (s) return s;
      m_rangeRemaining = count;
      if (count > 0) {
        const int64_t entry = PositionEntrySize();
        int64_t at = int64_t(first) * entry;
        if (first < 0 || at + entry > m_components.Length() || !m_components.Seek(at)) return 3187;
      }
    }
    --m_rangeRemaining;
  }
  uint8_t entry[kEntryMax];
  const int64_t size = PositionEntrySize();
  int64_t n = m_components.Read(entry, size);
  if (n == size) return FetchByPosition(entry, m_lastFetchStatus);
  if (n != 0) return 3187;  // a partial entry or a read error: the file is damaged
  return endOfRecords();
}

// One entry of the current record: its position, the data layer's words
// and the bytes of the row it keeps.
bool CKesComposite::writePositionEntry(WorkFile& file) {
  uint8_t entry[kEntryMax];
  const int words = std::min(PositionWords(), kPositionWordsMax);
  storeU32(entry, m_recordPosition);
  for (int k = 1; k < words; ++k) storeU32(entry + 4 * k, dataAccess().PositionWord(k));
  dataAccess().KeepRow(entry + 4 * words);
  return file.Write(entry, PositionEntrySize());
}

// ---- The record cache of the page look-ahead ----

// The next record read ahead, delivered again from the record cache file.
int CKesComposite::fetchCachedRecord() {
  uint8_t entry[kEntryMax];
  const int64_t size = PositionEntrySize();
  if (m_cacheRead + size > m_cacheEnd || !m_recordCache.Seek(m_cacheRead) ||
      m_recordCache.Read(entry, size_t(size)) != size)
    return 3176;
  m_cacheRead += size;
  return FetchByPosition(entry, m_lastFetchStatus);
}

// Before the walk reads on: its own state back once the records it read
// ahead were delivered again, and the failure that stopped it while it read
// ahead answered in its place (0: read on).
[[gnu::hot]] int CKesComposite::resumeWalk() {
  if (m_walkPending) {
    xbase().RestoreWalkState();
    m_walkPending = false;
  }
  if (m_cacheEndStatus) {
    if (m_lastFetchStatus != 3077) SavePreviousValues();
    xbase().m_failedSlot = m_cacheFailedSlot;
    return m_cacheEndStatus;
  }
  // Nothing waits: the file is written from its start again.
  if (!xbase().recordCacheTaken()) m_cacheRead = m_cacheEnd = 0;
  return 0;
}

// A record the walk read ahead goes to the record cache file; a failure
// that stopped the walk is kept (the end of the records is read again).
int CKesComposite::keepReadAhead(int result) {
  m_cacheWalked = true;
  if (result == 3077 || result == 3075) return result;
  if (result != 0) {
    m_cacheEndStatus = result;
    m_cacheFailedSlot = xbase().m_failedSlot;
    return result;
  }
  if (!m_recordCache.Seek(m_cacheEnd) || !writePositionEntry(m_recordCache)) return 3175;
  m_cacheRead = m_cacheEnd = m_recordCache.Tell();
  return 0;
}

[[gnu::hot]] int CKesComposite::FetchNextRecord(FetchAbortCallback abort) {
  int result;
  do {
    if (m_components.IsOpen()) {
      result = fetchFromWorkFiles(abort);
      m_lastFetchStatus = result;
      continue;
    }
    if (m_cacheRead < m_cacheEnd) {
      result = m_lastFetchStatus = fetchCachedRecord();
      continue;
    }
    if (int s = resumeWalk()) return m_lastFetchStatus = s;
    if (m_runMode == 1 && !m_componentsMade) {
      m_componentsMade = true;
      std::string name;
      if (!m_componentsOut.Create(kComponentsExtension, &name)) return m_lastFetchStatus = 3177;
      m_madeComponentsPath = name;
      if (m_componentsPath) *m_componentsPath = name;
      else if (m_pHost) m_pHost->componentsFile() = name;
    }
    result = FetchFromQuery(abort, m_lastFetchStatus);
    if (xbase().recordCacheTaken()) result = keepReadAhead(result);
    m_lastFetchStatus = result;
    if (m_runMode != 1 || !m_componentsOut.IsOpen()) continue;
    if (result == 0 && !writePositionEntry(m_componentsOut)) result = m_lastFetchStatus = 3178;
    if (result != 0 && result != 3077) {
      if (!m_componentsOut.Flush() && result == 3075) result = m_lastFetchStatus = 3178;
      m_componentsOut.Close();
    }
  } while (result == 3077);
  return result;
}

int CKesComposite::PendingRunFailure() const { return isXbase() ? m_xbase.PendingLookupFailure() : 0; }

// The report run polls its abort at every fetch.
static bool runFetchAborted(CKesComposite&) { return pollRunAbort() != 0; }

[[gnu::hot]] int CKesComposite::FetchRunRecord(bool first) {
  const int status = FetchNextRecord(&runFetchAborted);
  // From the pass's first record on, the group step feeds the charts.
  if (first && status == 0) m_runHasData = true;
  if (!isXbase()) return status;
  // A lookup that failed since the last record (in a pre-pass or a page's
  // calculation, whose status the next record's read clears) fails the run.
  if (const int lookup = m_xbase.PendingLookupFailure(); lookup != 0 && (status == 0 || status == 3075)) return lookup;
  const XbaseFileSlot* failed = m_xbase.fileSlot(m_xbase.m_failedSlot);
  if (status == 3076 && (!failed || failed->relationLevel <= 1)) return 3075;
  if (first && status == 0) m_xbase.RestoreFileScanFlags();
  return status;
}

// ---- Totals ranges ----

int CKesComposite::ReadLevelRecord(int level, bool intoKeys, int* indexRead) {
  uint8_t byte = 0;
  int64_t n = m_totalsFile.Read(&byte, 1);
  if (n == 0) return 1;
  if (n < 0) return 2;
  int index = level == 255 ? byte : level;
  if (index < 0 || index >= kLevelEntries) return 2;
  if (indexRead) *indexRead = index;
  LevelEntry& e = m_levelTable[size_t(index)];
  bool deepest = index == m_deepestLevel;
  // Reads one value of size bytes (a text on the deepest level by its
  // length) and its status byte; into the field's buffer when there is
  // one. False on a short read or a damaged length.
  uint8_t scratch[8192];
  auto readValue = [&](FieldRecord* f, uint16_t size, uint8_t* into, uint8_t* status) {
    uint32_t length = size;
    if (deepest && f && f->type() == 0) {
      uint8_t word[2];
      if (m_totalsFile.Read(word, 2) != 2) return false;
      length = loadU16(word);
      if (length > size) return false;
    }
    if (into) {
      if (m_totalsFile.Read(into, length) != int64_t(length)) return false;
    } else {
      for (uint32_t done = 0; done < length;) {
        uint32_t part = std::min<uint32_t>(length - done, sizeof scratch);
        if (m_totalsFile.Read(scratch, part) != int64_t(part)) return false;
        done += part;
      }
    }
    return m_totalsFile.Read(status, 1) == 1;
  };
  uint8_t status = 0;
  // The sort and group values go into their fields only for the group
  // sort, which keys on them; the printing passes have them from the
  // records.
  auto readKey = [&](FieldRecord* f, uint16_t size) {
    bool buffered = intoKeys && f && f->value && int(size) <= GetValueSize(f);
    if (!readValue(f, size, buffered ? f->value : nullptr, &status)) return false;
    if (buffered) {
      f->valueStatus = uint8_t((f->valueStatus & ~0x7) | (status & 0x7));
      noteValueWritten(f);
    }
    return true;
  };
  if (e.sortSize && !readKey(e.sortField, e.sortSize)) return 2;
  if (e.groupSize && !readKey(e.groupField, e.groupSize)) return 2;
  for (LevelTotal& t : e.totals) {
    FieldRecord* f = t.field;
    bool buffered = f && f->value && int(t.size) <= GetValueSize(f);
    if (buffered && f->isPreprocessedTotal()) StoreFieldValue(f);
    if (!readValue(f, t.size, buffered ? f->value : nullptr, &status)) return 2;
    if (!buffered) continue;
    f->valueStatus = uint8_t((f->valueStatus & ~0x7) | (status & 0x7));
    if (index == 0 && f->previousValue) std::memcpy(f->previousValue, f->value, t.size);
  }
  if (index == m_fetchResetLevel) m_recordFetched = false;
  return deepest && m_sortedTotals ? 3 : 0;
}

int CKesComposite::NextTotalsRange(int32_t* first, int32_t* count) {
  if (m_recordFetched) {
    RefreshPreprocessedPrevious();
    m_recordFetched = false;
  }
  // With the index, each group record is found through its own entry:
  // the sorted groups of an outer level no longer lie in file order.
  bool indexed = m_totalsIndex.IsOpen();
  for (bool first = true;; first = false) {
    if (indexed) {
      uint8_t entry[4];
      int64_t n = m_totalsIndex.Read(entry, sizeof entry);
      // An index that ends inside a group's entries is damaged.
      if (n == 0) return first ? 3075 : 3186;
      if (n != 4) return 3186;
      uint32_t at = loadU32(entry);
      if (int64_t(at) >= m_totalsFile.Length() || !m_totalsFile.Seek(at)) return 3200;
    }
    int r = ReadLevelRecord(255);
    if (r == 3) break;
    if (r == 2) return 3200;
    if (r == 1) return indexed ? 3200 : 3075;
  }
  uint8_t range[8];
  if (m_totalsFile.Read(range, sizeof range) != int64_t(sizeof range)) return 3200;
  *first = int32_t(loadU32(range));
  *count = int32_t(loadU32(range + 4));
  return 0;
}

// ---- Messages ----

void CKesComposite::ReportEngineError(int code) {
  if (!m_pHost) return;
  // The Xbase engine names the table or index a failure came from (a
  // record it could not read, a lookup's damaged index); the SQL layer has
  // told its 3079 itself.
  std::string failedFile = isXbase() ? m_xbase.FailedFile(code) : std::string();
  if (code == 3169 && isXbase() && m_unreadableMemo && failedFile.empty())
    failedFile = m_xbase.MemoFilePath(m_unreadableMemo->fileSlot);
  if (code == 3079 && failedFile.empty()) return;
  if (!failedFile.empty()) {
    std::string named(fileNamePart(failedFile));
    if (const std::string reason = m_xbase.FailedReason(code); !reason.empty()) named = fileProblem(named, reason);
    // A text with a place for the file's name takes it there.
    const char* text = code == 3079 ? kCannotReadTableText : GetEngineErrorText(code, named);
    if (!text || !*text) return;
    std::string shown(text);
    if (shown.find(named) == std::string::npos) shown += ": " + named;
    m_pHost->ShowEngineText(nullptr, shown.c_str());
    return;
  }
  if (code == 3081) {
    if (m_firstEvalError == kStackOverflowResult) {
      std::string text(kStackOverflowText);
      size_t at = text.find("%s");
      text.replace(at, 2, m_failingField ? m_failingField->name : std::string());
      m_pHost->ShowEngineText(nullptr, text.c_str());
    } else {
      m_pHost->ShowFatalError(m_firstEvalError == kTextCutResult ? 9 : 2);
    }
    return;
  }
  const char* text = GetEngineErrorText(code);
  if (!text || !*text) return;
  // A work file that failed names itself and why (a full disk).
  std::string problem;
  if (const WorkFile* file = workFileOfStatus(code)) problem = file->Problem();
  m_pHost->ShowEngineText(nullptr, problem.empty() ? text : (std::string(text) + ": " + problem).c_str());
}

const WorkFile* CKesComposite::workFileOfStatus(int code) const {
  switch (code) {
    case 3177:
    case 3178: return &m_componentsOut;
    case 3187: return &m_components;
    case 3185:
    case 3193:
    case 3200:
    case 3201: return &m_totalsFile;
    case 3186:
    case 3189:
    case 3202: return &m_totalsIndex;
    case 3172:
    case 3173:
    case 3174:
    case 3175:
    case 3176: return &m_recordCache;
    default: return nullptr;
  }
}

void CKesComposite::ShowPassStatus(int kind) {
  if (!m_pfnPassStatus || !m_pHost) return;
  const char* text = kPassStatusTexts[std::size(kPassStatusTexts) - 1].text;
  if (kind == 0) {
    const SortGroupTables t = m_pHost->sortGroupTables();
    text = t.sortFields[0] == -1 && t.groups[0].field == -1 ? "Fetching" : "Sorting";
  } else {
    for (const PassStatusText& t : kPassStatusTexts)
      if (t.kind == kind) text = t.text;
  }
  m_pfnPassStatus(*m_pHost, text);
}

}  // namespace kes
