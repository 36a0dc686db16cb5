/*
** The record sorter: an external merge sort of fixed-layout sort records
** in bounded memory. Records are built one by one into a pool; a full
** pool is sorted and spilled as a run file; the runs are then merged a
** group at a time (the merge order, at most twenty) until the last group
** writes the sort's output, the sort work file. The caller supplies the
** records and receives the sorted output through five callbacks, so the
** same engine serves the record sort of a report run and the sort of the
** totals file's group records.
**
** A sort record, in the pool and in run files alike:
**   0  32-bit length of the whole record
**   4  32-bit sequence number, given as the record enters the pool
**   8  the payload words (4 bytes each: the record's positions)
**   then one key entry per key: a flag byte (0x80 present, 0x08 null, the
**   low three bits the value's state) and the value of the key's type.
** Sequence numbers are unique within a sort and decide between equal
** keys, so every comparison is strict and records with equal keys keep
** their reading order whatever the pool sort and the merge do.
**
** Records that come in key order are not sorted: each is compared with
** the one before it as it enters the pool, a pool found in order is
** written as it stands, and when every record came in order the runs are
** joined end to end instead of merged. A caller that can read its input
** again from the start (the restart callback) is spared even that: while
** every record has come in order a full pool is dropped rather than
** written, and when the input ends in order the sort writes no file at all
** (InputInOrder), the caller then reading the input in its own order. A
** record out of order after a dropped pool restarts the input, which is
** then sorted as any other.
**
** Memory: the pool (the budget, at least 64 KiB and room for three of the
** largest records) lives while runs are built; the merge holds one slot of
** the largest record per input run. Neither grows with the record count.
** Run files and the sort work file are private work files of fixed names
** in the process's temporary folder (extension "#" + hex run number, and
** the caller's extension); every run file is deleted when the sort ends,
** successful or not, and a failed sort deletes its output too.
*/
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "composite/work_file.h"
#include "platform/bytes.h"

namespace kes {

class CKesComposite;
struct FieldRecord;

// The key types of the key entries.
enum SortKeyType : uint8_t {
  kSortKeyText = 0,
  kSortKeyNumber = 1,
  kSortKeyDate = 2,
  kSortKeyLogical = 3,
  kSortKeyDateTime = 4,
  kSortKeyTime = 5,
};

// The flag byte of a key entry.
enum : uint8_t { kSortKeyPresent = 0x80, kSortKeyNull = 0x08, kSortKeyState = 0x07 };

// The routines a sort calls, in this order: begin (0 to go on), then
// fetch (0 a record, 3075 the end, 3074 aborted, else an engine status)
// with build for each record (0, or 1 when it does not fit the room
// left), write for each sorted record into the output (true when
// written), and end. Restart, when given, makes the next fetch give the
// first record again (0, or 1 when it cannot: the sort fails).
struct SortCallbacks {
  int (*begin)(CKesComposite& composite) = nullptr;
  void (*end)(CKesComposite& composite) = nullptr;
  int (*fetch)(CKesComposite& composite) = nullptr;
  int (*build)(CKesComposite& composite, uint8_t* record, uint32_t room) = nullptr;
  bool (*write)(CKesComposite& composite, WorkFile& output, const uint8_t* record) = nullptr;
  int (*restart)(CKesComposite& composite) = nullptr;
};

// Tests follow the sort's files: each one as it is made (run -1 the sort
// work file) and each merge group as it starts (output -1 the sort work
// file).
class SortWatch {
 public:
  virtual ~SortWatch() = default;
  virtual void fileCreated(int run, WorkFile& file, const std::string& path) {
    (void)run, (void)file, (void)path;
  }
  virtual void mergeGroup(int first, int last, int output) { (void)first, (void)last, (void)output; }
  // A pool of records that did not come in order is sorted.
  virtual void poolSorted(size_t records) { (void)records; }
};

class RecordSorter {
 public:
  static constexpr int kMaxMergeOrder = 20;
  static constexpr uint32_t kLeastBudget = 65536;
  // The largest pool a sort takes, whatever its budget asks.
  static constexpr uint32_t kMostBudget = 256u << 20;

  // payloadWords: the 4-byte words after the sequence number; mergeStatus:
  // the pass status shown while runs merge.
  RecordSorter(CKesComposite& composite, const SortCallbacks& callbacks, int payloadWords,
               int mergeStatus);
  RecordSorter(const RecordSorter&) = delete;
  RecordSorter& operator=(const RecordSorter&) = delete;

  // The key fields (null-terminated) and their directions (nonzero
  // ascending); each key's type comes from its field.
  void SetKeys(FieldRecord* const* keys, const int32_t* directions);
  // Sorts every record the fetch gives into the file at path: 0, or 1 on
  // failure or abort (the message shown, the files deleted). With a
  // restart callback, input found in key order writes no file at all.
  int Sort(const std::string& path);
  // The last sort's input came in key order and it wrote nothing.
  bool InputInOrder() const { return m_inputInOrder; }

  // For the builders: where the key entries start, and the key entries of
  // the current values from there. The length reached, or 0 when room is
  // too small.
  uint32_t keyOffset() const { return m_keyOffset; }
  uint32_t BuildKeyEntries(uint8_t* record, uint32_t room);
  void NoteRecordLength(uint32_t length) {
    if (length > m_largest) m_largest = length;
  }
  // A whole sort record of the current values: the key entries, the
  // position words (word k from positionOf(k)) and the length; 0 when
  // room is too small.
  template <class PositionOf>
  uint32_t BuildRecord(uint8_t* record, uint32_t room, PositionOf positionOf) {
    uint32_t length = BuildKeyEntries(record, room);
    if (length == 0) return 0;
    int words = int(m_keyOffset - 8) / 4;
    for (int k = 0; k < words; ++k) storeU32(record + 8 + 4 * k, uint32_t(positionOf(k)));
    storeU32(record, length);
    NoteRecordLength(length);
    return length;
  }

  // True when record p goes before record q.
  bool CompareSortRecords(const uint8_t* p, const uint8_t* q) const;
  // Runs 0 to *lastRun, or -1 when all records fitted and went straight
  // to path: 0, or 1 on failure.
  int BuildSortRuns(int* lastRun, const std::string& path);
  // Merges runs 0 to lastRun into path: 0, or 1 on failure.
  int MergeSortRuns(int lastRun, const std::string& path);

  static std::string RunFileName(int run);
  uint32_t budget() const { return m_budget; }

 private:
  struct Key {
    FieldRecord* field = nullptr;
    bool ascending = true;
    SortKeyType type = kSortKeyText;
  };
  using WriteRoutine = bool (*)(CKesComposite& composite, WorkFile& output, const uint8_t* record);

  uint32_t largestRecordBound() const;
  // The order's settings, read once per sort rather than per comparison.
  void takeCompareSettings();
  int compareKeys(const uint8_t* p, const uint8_t* q) const;
  void sortPool(uint8_t* pool, uint32_t* entries, size_t count) const;
  bool writeRun(int run, const uint8_t* pool, const uint32_t* entries, size_t count);
  bool writeOutput(const std::string& path, const uint8_t* pool, const uint32_t* entries, size_t count);
  int mergeRunGroup(int count, WorkFile& output, WriteRoutine write, uint8_t* slots);
  // Runs 0 to lastRun, in order one after another, into path.
  int joinSortRuns(int lastRun, const std::string& path);
  // 1 a record read, 0 the run used up, -1 a damaged run.
  int readRunRecord(WorkFile& run, uint8_t* slot);
  void deleteRuns(int first, int last);
  void showFileError();
  void statusLine(const char* text);

  CKesComposite& m_c;
  SortCallbacks m_callbacks;
  std::vector<Key> m_keys;
  uint32_t m_keyOffset;
  uint32_t m_budget = 0;
  uint32_t m_largest = 0;
  int32_t m_sequence = 0;
  bool m_runsInOrder = false;  // every record came in key order
  bool m_inputInOrder = false;  // ... and, with a restart, nothing was written
  int m_mergeStatus;
  bool m_collated = false;
  bool m_foldCase = false;
  bool m_breaksFoldCase = false;  // the group breaks compare texts without case
  WorkFile m_output;
  std::array<WorkFile, kMaxMergeOrder> m_inputs;
};

}  // namespace kes
