/*
** The record sort (see document/record_sort.h): the pool, the runs, the
** comparison of sort records, the merge; and the composite's record sort
** of a report run, whose records are the selected records of the query and
** whose output, the sort work file, holds their positions in sorted order
** in the form of the components file.
**
** The Xbase edition keys texts as they stand (trailing blanks kept, no
** cut, never null) and writes as many position words per record as its
** data layer keeps.
*/
#include "composite/record_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

#include "composite/composite.h"
#include "expr/collation.h"
#include "expr/value_model.h"
#include "composite/run_abort.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kMsgMergeRemaining = 219;
constexpr uint32_t kMsgCannotFindFile = 1389;
constexpr uint32_t kMsgCannotCreateSortFile = 1398;
// The pool retries at three quarters of a size that failed, down to this.
constexpr uint32_t kSmallestRetry = 13336;
// The merge asks the run whether it was aborted once every so many records.
constexpr int kAbortPollRecords = 101;
constexpr int kRecordSortMergeStatus = 3;

// The value size of a key entry of a fixed-size type.
uint32_t fixedKeySize(SortKeyType type) {
  switch (type) {
    case kSortKeyNumber: return 8;
    case kSortKeyDate: return 4;
    case kSortKeyLogical: return 1;
    case kSortKeyDateTime: return 12;
    case kSortKeyTime: return 8;
    case kSortKeyText: break;
  }
  return 0;
}

// A number as the comparison reads it: null and unordered values count as 0.
double keyNumber(const uint8_t* p, uint8_t flag) {
  double d = loadDouble(p);
  return (flag & kSortKeyNull) || std::isnan(d) ? 0.0 : d;
}

template <typename T>
int threeWay(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// Every buffer that holds sort records has this many bytes to spare after
// its last record, so that texts can be compared a word at a time.
constexpr size_t kReadAhead = 8;

// Whether the texts a and b, equal before byte i, differ at i inside a
// character that folds whole: a letter kept as an escape, or a byte whose
// character folds to another code (platform/char_case.h).
bool differsInWholeFold(const uint8_t* a, const uint8_t* b, uint32_t i) {
  for (const uint8_t* s : {a, b}) {
    if (detail::foldsApart(s[i])) return true;
    const char* text = reinterpret_cast<const char*>(s);
    if (cp1252CharStart(std::string_view(text, i + strnlen(text + i, kLongestCp1252Char)), i) < i) return true;
  }
  return false;
}

// Two texts ended by 0 in the order of their characters as fold maps
// them; when they are equal, *size is the length of either with its 0
// and *bytesDiffer whether they differ in bytes the fold maps alike.
// Equal words without a 0 are stepped over whole. With wide, a case-blind
// order stops at a difference a byte's fold cannot decide
// (differsInWholeFold), sets *wide and answers 0: the caller compares
// those texts a character at a time.
template <typename Fold>
int compareTerminated(const uint8_t* a, const uint8_t* b, uint32_t* size, bool* bytesDiffer, Fold fold,
                      bool* wide = nullptr) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the lowest bits of a word are its first byte");
  uint32_t i = 0;
  for (;; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    // The lowest bit of the mask is exact: a's first 0 in the word.
    const uint64_t zero = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
    const uint64_t diff = x ^ y;
    if (!diff && !zero) continue;
    const uint32_t atZero = zero ? uint32_t(__builtin_ctzll(zero)) / 8 : 8;
    const uint32_t atDiff = diff ? uint32_t(__builtin_ctzll(diff)) / 8 : 8;
    if (atZero < atDiff) {
      *size = i + atZero + 1;
      *bytesDiffer = false;
      return 0;
    }
    // The first byte that differs decides unless the fold maps both alike;
    // then the rest goes a byte at a time.
    i += atDiff;
    if (wide && differsInWholeFold(a, b, i)) return *wide = true, 0;
    const uint8_t fx = fold(a[i]), fy = fold(b[i]);
    if (fx != fy) return fx < fy ? -1 : 1;
    break;
  }
  for (++i;; ++i) {
    uint8_t x = a[i], y = b[i];
    if (x == y) {
      if (x == 0) {
        *size = i + 1;
        *bytesDiffer = true;
        return 0;
      }
      continue;
    }
    if (wide && differsInWholeFold(a, b, i)) return *wide = true, 0;
    uint8_t fx = fold(x), fy = fold(y);
    if (fx != fy) return fx < fy ? -1 : 1;
  }
}

// The weight of a key's value state: the lower weight is the lower key.
int stateWeight(uint8_t state) {
  if (state & 0x04) return 3;
  if (state & 0x01) return 2;
  if (state & 0x02) return 0;
  return 1;
}

}  // namespace

// ---- Set-up ----

RecordSorter::RecordSorter(CKesComposite& composite, const SortCallbacks& callbacks, int payloadWords,
                           int mergeStatus)
    : m_c(composite),
      m_callbacks(callbacks),
      m_keyOffset(8 + 4 * uint32_t(std::max(payloadWords, 0))),
      m_mergeStatus(mergeStatus) {
  takeCompareSettings();
}

void RecordSorter::takeCompareSettings() {
  m_collated = collatedCompareActive();
  m_foldCase = m_c.m_sortCase != 0;
  m_breaksFoldCase = m_c.m_compareCase != 0;
}

void RecordSorter::SetKeys(FieldRecord* const* keys, const int32_t* directions) {
  m_keys.clear();
  for (size_t i = 0; keys && keys[i]; ++i) {
    Key k;
    k.field = keys[i];
    k.ascending = !directions || directions[i] != 0;
    switch (keys[i]->type()) {
      case kKindNumeric: k.type = kSortKeyNumber; break;
      case kKindDate: k.type = kSortKeyDate; break;
      case kKindDateTime: k.type = kSortKeyDateTime; break;
      case kKindTime: k.type = kSortKeyTime; break;
      case kKindLogical: k.type = kSortKeyLogical; break;
      default: k.type = kSortKeyText; break;
    }
    m_keys.push_back(k);
  }
}

std::string RecordSorter::RunFileName(int run) {
  char extension[16];
  std::snprintf(extension, sizeof extension, "#%X", unsigned(run));
  return makeTempFileName(extension);
}

// The longest record the keys can make: the pool must hold a few of them
// and the merge at least two.
uint32_t RecordSorter::largestRecordBound() const {
  uint32_t n = m_keyOffset;
  for (const Key& k : m_keys) {
    uint32_t size = fixedKeySize(k.type);
    if (k.type == kSortKeyText) {
      size = uint32_t(std::max(m_c.GetValueSize(k.field), 0)) + 1;
    }
    n += 1 + size;
  }
  return n;
}

// ---- Building records ----

uint32_t RecordSorter::BuildKeyEntries(uint8_t* record, uint32_t room) {
  const bool xbase = isXbase();
  uint32_t at = m_keyOffset;
  for (const Key& k : m_keys) {
    FieldRecord* f = k.field;
    uint8_t* v = f->value;
    // A value the data source gave as null is marked by the null flag
    // alone: its value state only repeats that mark, and would weigh it
    // after every value instead of before.
    const bool sourceNull = !xbase && (f->flags & kFlagSourceNull);
    uint8_t flag = uint8_t(kSortKeyPresent | (sourceNull ? 0 : f->valueStatus & kSortKeyState));
    uint32_t size = fixedKeySize(k.type);
    size_t textLength = 0;
    switch (k.type) {
      case kSortKeyText: {
        if (sourceNull) flag |= kSortKeyNull;
        size_t cap = v ? size_t(std::max(m_c.GetValueSize(f), 0)) : 0;
        textLength = v ? strnlen(reinterpret_cast<const char*>(v), cap) : 0;
        for (size_t i = 0; i < textLength; ++i)
          if (v[i] == m_c.m_hardSpace) v[i] = ' ';
        // The whole text is the key: texts that share a long start still
        // sort by the rest, so a group never splits.
        if (!xbase) {
          while (textLength > 0 && v[textLength - 1] == ' ') --textLength;
          if (textLength < cap) v[textLength] = 0;
        }
        size = uint32_t(textLength) + 1;
        break;
      }
      case kSortKeyNumber:
      case kSortKeyTime: {
        if (v && isNullNumber(loadDouble(k.type == kSortKeyTime ? v + 4 : v))) flag |= kSortKeyNull;
        break;
      }
      case kSortKeyDate:
        if (v && loadDay(v) == kBlankDate) flag |= kSortKeyNull;
        break;
      case kSortKeyDateTime:
        if (v && loadDay(v) == kBlankDate && isNullNumber(loadDouble(v + 4))) flag |= kSortKeyNull;
        break;
      case kSortKeyLogical: break;
    }
    if (uint64_t(at) + 1 + size > room) return 0;
    uint8_t* out = record + at;
    out[0] = flag;
    if (!v) {
      std::memset(out + 1, 0, size);
    } else if (k.type == kSortKeyText) {
      std::memcpy(out + 1, v, textLength);
      out[1 + textLength] = 0;
    } else if (k.type == kSortKeyTime) {
      std::memcpy(out + 1, v + 4, size);
    } else {
      std::memcpy(out + 1, v, size);
    }
    at += 1 + size;
  }
  return at;
}

// ---- Comparing ----

int RecordSorter::compareKeys(const uint8_t* p, const uint8_t* q) const {
  p += m_keyOffset;
  q += m_keyOffset;
  const bool collated = m_collated;
  for (const Key& k : m_keys) {
    uint8_t fp = *p++, fq = *q++;
    bool hasP = fp & kSortKeyPresent, hasQ = fq & kSortKeyPresent;
    bool text = k.type == kSortKeyText;
    uint32_t size = fixedKeySize(k.type);
    int c = 0;
    if (text && hasP && hasQ && !((fp | fq) & (kSortKeyState | kSortKeyNull)) && !collated) {
      // The common case in one pass over both texts, which gives the
      // length to step over when they are equal.
      bool caseDiffers = false, wide = false;
      c = m_foldCase ? compareTerminated(p, q, &size, &caseDiffers, [](uint8_t ch) { return lower1252(ch); }, &wide)
                     : compareTerminated(p, q, &size, &caseDiffers, [](uint8_t ch) { return ch; });
      if (!wide) {
        // Texts equal but for their case (of one length) keep their order,
        // or go by their bytes where the group breaks tell case apart.
        if (!c && caseDiffers && !m_breaksFoldCase) c = std::memcmp(p, q, size);
        if (c) return k.ascending ? c : -c;
        p += size;
        q += size;
        continue;
      }
      // A kept letter decides: its texts go a character at a time below.
    }
    uint32_t sizeP = hasP ? size : 0, sizeQ = hasQ ? size : 0;
    if (text) {
      sizeP = hasP ? uint32_t(std::strlen(reinterpret_cast<const char*>(p))) + 1 : 0;
      sizeQ = hasQ ? uint32_t(std::strlen(reinterpret_cast<const char*>(q))) + 1 : 0;
    }
    if (!hasP || !hasQ) {
      c = hasP == hasQ ? 0 : hasP ? -1 : 1;
    } else if ((fp | fq) & kSortKeyState) {
      c = threeWay(stateWeight(fp & kSortKeyState), stateWeight(fq & kSortKeyState));
    } else {
      bool nullP = fp & kSortKeyNull, nullQ = fq & kSortKeyNull;
      switch (k.type) {
        case kSortKeyText: {
          if (nullP || nullQ) {
            c = nullP == nullQ ? 0 : nullP ? -1 : 1;
            break;
          }
          std::string_view a(reinterpret_cast<const char*>(p), sizeP - 1);
          std::string_view b(reinterpret_cast<const char*>(q), sizeQ - 1);
          if (collated) c = collateCompare(a, b, 1, m_c.m_sortCase);
          else if (m_foldCase) c = compareNoCase(a, b);
          // Texts the order takes as equal keep the order the records came
          // in; where the group breaks tell case apart they go by their
          // bytes (unsigned, as char_traits<char> compares) instead, so
          // that each group value stays together.
          const bool folded = collated ? m_c.m_sortCase != 0 : m_foldCase;
          if (!c && !(folded && m_breaksFoldCase)) c = a.compare(b);
          break;
        }
        case kSortKeyDate:
        case kSortKeyDateTime:
          if (nullP || nullQ) {
            c = nullP == nullQ ? 0 : nullP ? -1 : 1;
            break;
          }
          c = threeWay(loadDay(p), loadDay(q));
          if (!c && k.type == kSortKeyDateTime) c = threeWay(keyNumber(p + 4, 0), keyNumber(q + 4, 0));
          break;
        case kSortKeyLogical: c = threeWay(*p, *q); break;
        case kSortKeyNumber:
        case kSortKeyTime: c = threeWay(keyNumber(p, fp), keyNumber(q, fq)); break;
      }
    }
    if (c) return k.ascending ? c : -c;
    p += sizeP;
    q += sizeQ;
  }
  return 0;
}

bool RecordSorter::CompareSortRecords(const uint8_t* p, const uint8_t* q) const {
  if (int c = compareKeys(p, q)) return c < 0;
  return int32_t(loadU32(p + 4)) < int32_t(loadU32(q + 4));
}

// The pool's entries are offsets of its records. Sequence numbers make
// every comparison strict, so any sort gives the one order; introsort
// keeps it n log n whatever the data.
void RecordSorter::sortPool(uint8_t* pool, uint32_t* entries, size_t count) const {
  std::sort(entries, entries + count,
            [&](uint32_t a, uint32_t b) { return CompareSortRecords(pool + a, pool + b); });
}

// ---- Files ----

void RecordSorter::showFileError() {
  CompositeHost* host = m_c.host();
  if (!host) return;
  // The file that failed and why (a full disk), when a file said.
  std::string problem = m_output.Problem();
  for (const WorkFile& input : m_inputs)
    if (problem.empty()) problem = input.Problem();
  std::string text(resourceString(kMsgCannotCreateSortFile));
  if (!problem.empty()) text += ": " + problem;
  host->ShowEngineText(nullptr, text.c_str());
}

void RecordSorter::deleteRuns(int first, int last) {
  for (int run = std::max(first, 0); run <= last; ++run) ::unlink(RunFileName(run).c_str());
}

void RecordSorter::statusLine(const char* text) {
  if (m_c.m_pfnRunStatusLine && m_c.host()) m_c.m_pfnRunStatusLine(*m_c.host(), int(kMsgMergeRemaining), text);
}

bool RecordSorter::writeRun(int run, const uint8_t* pool, const uint32_t* entries, size_t count) {
  std::string name = RunFileName(run);
  if (!m_output.CreateAt(name)) return false;
  if (m_c.m_sortWatch) m_c.m_sortWatch->fileCreated(run, m_output, name);
  bool ok = true;
  for (size_t i = 0; ok && i < count; ++i) {
    const uint8_t* r = pool + entries[i];
    ok = m_output.Write(r, loadU32(r));
  }
  ok = m_output.Flush() && ok;
  m_output.Close();
  return ok;
}

bool RecordSorter::writeOutput(const std::string& path, const uint8_t* pool, const uint32_t* entries,
                               size_t count) {
  if (!m_output.CreateAt(path)) return false;
  if (m_c.m_sortWatch) m_c.m_sortWatch->fileCreated(-1, m_output, path);
  bool ok = true;
  for (size_t i = 0; ok && i < count; ++i) ok = m_callbacks.write(m_c, m_output, pool + entries[i]);
  ok = m_output.Flush() && ok;
  m_output.Close();
  if (!ok) ::unlink(path.c_str());
  return ok;
}

int RecordSorter::readRunRecord(WorkFile& run, uint8_t* slot) {
  int64_t n = run.Read(slot, 4);
  if (n == 0) return 0;
  if (n != 4) return -1;
  uint32_t length = loadU32(slot);
  if (length < m_keyOffset || length > m_largest) return -1;
  return run.Read(slot + 4, length - 4) == int64_t(length - 4) ? 1 : -1;
}

// ---- Runs ----

int RecordSorter::BuildSortRuns(int* lastRun, const std::string& path) {
  *lastRun = -1;
  uint32_t least = std::max(kLeastBudget, 3 * largestRecordBound());
  // Whole words, so that the entries after the records stay aligned.
  uint32_t size = (std::max(std::min(m_budget, kMostBudget), least) + 7) & ~7u;
  std::unique_ptr<uint8_t[]> pool;
  for (;;) {
    pool.reset(new (std::nothrow) uint8_t[size + kReadAhead]);
    if (pool) break;
    if (size < kSmallestRetry || size / 4 * 3 < least) return 1;
    size = (size / 4 * 3) & ~7u;
  }
  m_budget = size;
  size_t capacity = size / 10 / 4;
  uint32_t recordArea = uint32_t(size - capacity * 4);
  auto* entries = reinterpret_cast<uint32_t*>(pool.get() + recordArea);
  size_t count = 0;
  uint32_t fill = 0;
  int last = -1;
  // Whether every record so far, and every record of the pool, came at or
  // after the one before it; the last record of the runs written (or of
  // the pools dropped) when they all did.
  bool inOrder = true, poolInOrder = true;
  // With a restart, pools in order are dropped rather than written until
  // a record comes out of order: the input is then read again from its
  // start and sorted as any other.
  bool dropInOrder = m_callbacks.restart != nullptr, dropped = false;
  std::unique_ptr<uint8_t[]> before;
  const uint32_t beforeRoom = largestRecordBound();
  auto sortUnlessInOrder = [&] {
    if (poolInOrder) return;
    if (m_c.m_sortWatch) m_c.m_sortWatch->poolSorted(count);
    sortPool(pool.get(), entries, count);
  };
  auto fail = [&](bool message) {
    if (message) showFileError();
    deleteRuns(0, last);
    *lastRun = -1;
    return 1;
  };
  auto restartInput = [&] {
    if (m_callbacks.restart(m_c) != 0) return false;
    dropInOrder = dropped = false;
    inOrder = false;
    count = 0;
    fill = 0;
    poolInOrder = true;
    m_sequence = 0;
    return true;
  };
  for (;;) {
    int status = m_callbacks.fetch(m_c);
    if (status == 3075) break;
    if (status != 0) {
      deleteRuns(0, last);
      if (status != 3074) m_c.ReportEngineError(status);
      return 1;
    }
    bool restarted = false;
    while (count == capacity || m_callbacks.build(m_c, pool.get() + fill, recordArea - fill) != 0) {
      if (count == 0) return fail(false);  // cannot happen: the pool holds three of the largest
      // A pool in order is in order as it stands: its last record is the
      // one the next pool follows on from.
      const uint8_t* r = pool.get() + entries[count - 1];
      if (inOrder && !before) before.reset(new (std::nothrow) uint8_t[beforeRoom + kReadAhead]());
      if (inOrder && (!before || loadU32(r) > beforeRoom)) inOrder = false;  // then it is merged
      if (inOrder) std::memcpy(before.get(), r, loadU32(r));
      if (dropped && !inOrder) {
        if (!restartInput()) return fail(false);
        restarted = true;
        break;
      }
      if (inOrder && dropInOrder) {
        dropped = true;
      } else {
        sortUnlessInOrder();
        ++last;
        if (!writeRun(last, pool.get(), entries, count)) return fail(true);
      }
      count = 0;
      fill = 0;
      poolInOrder = true;
    }
    if (restarted) continue;
    uint8_t* record = pool.get() + fill;
    storeU32(record + 4, uint32_t(m_sequence++));
    if (count > 0 && poolInOrder && compareKeys(pool.get() + entries[count - 1], record) > 0) poolInOrder = false;
    if (inOrder && (!poolInOrder || (count == 0 && before && compareKeys(before.get(), record) > 0))) inOrder = false;
    if (dropped && !inOrder) {
      if (!restartInput()) return fail(false);
      continue;
    }
    entries[count++] = fill;
    fill += loadU32(record);
  }
  sortUnlessInOrder();
  m_runsInOrder = inOrder;
  // The whole input came in order: the caller reads it as it stands.
  if (inOrder && dropInOrder) {
    m_inputInOrder = true;
    return 0;
  }
  if (last >= 0) {
    ++last;
    if (!writeRun(last, pool.get(), entries, count)) return fail(true);
    *lastRun = last;
    return 0;
  }
  if (!writeOutput(path, pool.get(), entries, count)) return fail(true);
  return 0;
}

// ---- Merging ----

int RecordSorter::mergeRunGroup(int count, WorkFile& output, WriteRoutine write, uint8_t* slots) {
  auto slot = [&](int i) { return slots + size_t(i) * m_largest; };
  int heap[kMaxMergeOrder];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    int r = readRunRecord(m_inputs[size_t(i)], slot(i));
    if (r < 0) return 1;
    if (r == 0) m_inputs[size_t(i)].Close();
    else heap[n++] = i;
  }
  auto before = [&](int a, int b) { return CompareSortRecords(slot(a), slot(b)); };
  // A sorted array is a heap whose first element goes first.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && before(heap[j], heap[j - 1]); --j) std::swap(heap[j], heap[j - 1]);
  long written = 0;
  while (n > 0) {
    int top = heap[0];
    if (!write(m_c, output, slot(top))) return 1;
    int r = readRunRecord(m_inputs[size_t(top)], slot(top));
    if (r < 0) return 1;
    if (r == 0) {
      m_inputs[size_t(top)].Close();
      heap[0] = heap[--n];
    }
    for (int at = 0;;) {
      int child = 2 * at + 1;
      if (child >= n) break;
      if (child + 1 < n && before(heap[child + 1], heap[child])) ++child;
      if (before(heap[at], heap[child])) break;
      std::swap(heap[at], heap[child]);
      at = child;
    }
    if (++written % kAbortPollRecords == 0 && pollRunAbort()) return 2;
  }
  return output.Flush() ? 0 : 1;
}

int RecordSorter::joinSortRuns(int lastRun, const std::string& path) {
  std::unique_ptr<uint8_t[]> slot(new (std::nothrow) uint8_t[m_largest + kReadAhead]);
  int result = slot && m_output.CreateAt(path) ? 0 : 1;
  if (result == 0 && m_c.m_sortWatch) m_c.m_sortWatch->fileCreated(-1, m_output, path);
  WorkFile& input = m_inputs[0];
  long written = 0;
  for (int run = 0; run <= lastRun && result == 0; ++run) {
    const std::string name = RunFileName(run);
    if (!input.Open(name, true)) {
      if (CompositeHost* host = m_c.host())
        host->ShowErrorFormat(host->MainWindow(), resourceString(kMsgCannotFindFile), name);
      result = 3;
      break;
    }
    int r;
    while ((r = readRunRecord(input, slot.get())) == 1) {
      if (!m_callbacks.write(m_c, m_output, slot.get())) {
        r = -1;
        break;
      }
      if (++written % kAbortPollRecords == 0 && pollRunAbort()) {
        r = 2;
        break;
      }
    }
    input.Close();
    if (r != 0) result = r < 0 ? 1 : r;
    else ::unlink(name.c_str());
  }
  if (result == 0 && !m_output.Flush()) result = 1;
  m_output.Close();
  if (result == 0) return 0;
  if (result == 1) showFileError();
  deleteRuns(0, lastRun);
  ::unlink(path.c_str());
  return 1;
}

int RecordSorter::MergeSortRuns(int lastRun, const std::string& path) {
  if (lastRun < 0) return 0;
  if (m_runsInOrder) return joinSortRuns(lastRun, path);
  int order = int(std::min<uint32_t>(kMaxMergeOrder, m_budget / std::max(m_largest, 1u)));
  order = std::max(order, 2);
  std::unique_ptr<uint8_t[]> slots(new (std::nothrow) uint8_t[size_t(order) * m_largest + kReadAhead]);
  if (!slots) {
    deleteRuns(0, lastRun);
    return 1;
  }
  m_c.ShowPassStatus(m_mergeStatus);
  WriteRoutine writeWhole = [](CKesComposite&, WorkFile& out, const uint8_t* r) { return out.Write(r, loadU32(r)); };
  int first = 0;
  for (;;) {
    int last = std::min(first + order - 1, lastRun);
    bool final = last == lastRun;
    char remaining[16];
    std::snprintf(remaining, sizeof remaining, "%u", unsigned(lastRun - first + 1));
    statusLine(remaining);
    int target = final ? -1 : lastRun + 1;
    if (m_c.m_sortWatch) m_c.m_sortWatch->mergeGroup(first, last, target);
    int count = last - first + 1;
    auto closeInputs = [&] {
      for (int i = 0; i < count; ++i) m_inputs[size_t(i)].Close();
    };
    for (int i = 0; i < count; ++i) {
      std::string name = RunFileName(first + i);
      if (m_inputs[size_t(i)].Open(name, true)) continue;
      closeInputs();
      if (CompositeHost* host = m_c.host())
        host->ShowErrorFormat(host->MainWindow(), resourceString(kMsgCannotFindFile), name);
      deleteRuns(first, lastRun);
      return 1;
    }
    std::string outName = final ? path : RunFileName(target);
    int result = m_output.CreateAt(outName) ? 0 : 1;
    if (result == 0) {
      if (m_c.m_sortWatch) m_c.m_sortWatch->fileCreated(target, m_output, outName);
      if (!final) ++lastRun;
      result = mergeRunGroup(count, m_output, final ? m_callbacks.write : writeWhole, slots.get());
    }
    m_output.Close();
    closeInputs();
    if (result != 0) {
      if (result == 1) showFileError();
      deleteRuns(first, lastRun);
      if (final) ::unlink(path.c_str());
      return 1;
    }
    deleteRuns(first, last);
    first = last + 1;
    if (final) break;
  }
  statusLine(nullptr);
  return 0;
}

int RecordSorter::Sort(const std::string& path) {
  takeCompareSettings();
  m_budget = m_c.m_sortPoolSize;
  m_largest = 0;
  m_sequence = 0;
  m_runsInOrder = false;
  m_inputInOrder = false;
  int lastRun = -1;
  if (BuildSortRuns(&lastRun, path) != 0) return 1;
  return MergeSortRuns(lastRun, path);
}

// ---- The composite's side ----

int CKesComposite::SortRecords(FieldRecord* const* keys, const int32_t* directions, std::string* output,
                               const SortCallbacks& callbacks, int levelCount, std::string_view prefix,
                               int mergeStatus) {
  if (callbacks.begin && callbacks.begin(*this) != 0) return 1;
  RecordSorter sorter(*this, callbacks, levelCount, mergeStatus);
  sorter.SetKeys(keys, directions);
  std::string path = makeTempFileName(prefix);
  bool waiting = m_pHost && m_pHost->WaitCursorOn();
  if (m_pHost) m_pHost->SetWaitCursor(true);
  m_sorter = &sorter;
  int result = sorter.Sort(path);
  m_sorter = nullptr;
  if (m_pHost) m_pHost->SetWaitCursor(waiting);
  if (callbacks.end) callbacks.end(*this);
  if (output) {
    if (result == 0 && !sorter.InputInOrder()) *output = path;
    else output->clear();
  }
  return result;
}

// The payload is the record's work-file entry: its position words, then
// the bytes of the row the data layer keeps (padded to a word).
int CKesComposite::BuildSortRecord(uint8_t* record, uint32_t room) {
  const int words = PositionWords();
  auto position = [this, words](int k) {
    return k == 0 ? m_recordPosition : k < words ? dataAccess().PositionWord(k) : 0;
  };
  if (!m_sorter || !m_sorter->BuildRecord(record, room, position)) return 1;
  dataAccess().KeepRow(record + 8 + 4 * words);
  // The run files take whole words: the bytes padding the row are zeroed,
  // not left from the buffer's last record.
  const uint32_t entry = PositionEntrySize();
  std::memset(record + 8 + entry, 0, (4 - entry % 4) % 4);
  return 0;
}

bool CKesComposite::WriteSortPosition(WorkFile& output, const uint8_t* record) {
  return output.Write(record + 8, PositionEntrySize());
}

int CKesComposite::StartRecordSort(FieldRecord* const* keys, const int32_t* directions, std::string* fileName) {
  SortCallbacks callbacks;
  callbacks.begin = [](CKesComposite& c) {
    c.ResetFetchState();
    c.ResetRunCounters();
    return 0;
  };
  callbacks.end = [](CKesComposite&) {};
  callbacks.fetch = [](CKesComposite& c) {
    auto progress = [](CKesComposite& composite) { return composite.ShowRecordsRead(); };
    int status = 0;
    do {
      status = c.FetchFromQuery(progress, status);
    } while (status == 3077);
    if (status == 0) c.CountSelectedRecord();
    return status;
  };
  callbacks.build = [](CKesComposite& c, uint8_t* record, uint32_t room) { return c.BuildSortRecord(record, room); };
  callbacks.write = [](CKesComposite& c, WorkFile& out, const uint8_t* record) {
    return c.WriteSortPosition(out, record);
  };
  // The Xbase engine reads its tables again in the same order: records
  // that all come in key order need no sort work file (*fileName is left
  // empty), the passes after the sort reading the tables themselves. (A
  // statement's rows carry no such promise.)
  if (isXbase())
    callbacks.restart = [](CKesComposite& c) {
      if (c.OpenRunData(true) != 0) return 1;
      c.ResetRunCounters();
      return 0;
    };
  const int words = int(PositionEntrySize() + 3) / 4;
  std::string path;
  int result = SortRecords(keys, directions, &path, callbacks, words, "SOR", kRecordSortMergeStatus);
  if (result == 0) {
    // The sort work file is this run's components file: deleted with the
    // other work files, and any components file made before is replaced.
    if (!m_madeComponentsPath.empty() && m_madeComponentsPath != path) std::remove(m_madeComponentsPath.c_str());
    m_madeComponentsPath = path;
  }
  if (fileName) *fileName = result == 0 ? path : std::string();
  return result;
}

}  // namespace kes
