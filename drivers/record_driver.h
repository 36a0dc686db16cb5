/*
** What the record drivers (text data, DBF, worksheet) share: the entry
** points' declarations, the columns begin records learns from the
** program's callbacks, the record put field assembles value by value, and
** a buffered output file that remembers a failed write.
**
** A record ends when the program marks the next one (status 7 in the job
** block) or when a field comes whose column is not after the last one;
** the driver writes the finished record then, and the last one at end
** records. The value texts are kept in strings reused record after
** record, so a run allocates nothing per record once the first record
** has grown them (a longer memo aside).
*/
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/driver_guard.h"
#include "output/driver_table.h"
#include "output/record_job.h"

KES_DRIVER_EXPORT std::remove_pointer_t<kes::RecordOrdinalFn<1>::type> kes_ordinal_1;
KES_DRIVER_EXPORT std::remove_pointer_t<kes::RecordOrdinalFn<2>::type> kes_ordinal_2;
KES_DRIVER_EXPORT std::remove_pointer_t<kes::RecordOrdinalFn<3>::type> kes_ordinal_3;
KES_DRIVER_EXPORT int32_t getAPIVersion();
KES_DRIVER_EXPORT const uint32_t kesFileVersion[2];

namespace kes {

struct RecordColumn {
  const void* item = nullptr;
  std::string name;
  int32_t width = 0;
  int32_t decimals = 0;
  int32_t subtype = 0;
  uint8_t type = 'C';
};

// Runs a record entry's work; a failure to get memory leaves the status
// (3 at begin records, 4 later) and answers 0.
template <class F>
int32_t recordGuard(uint8_t* job, int32_t status, F&& work);

// A value in the plain number form ("-1234.5"; blanks and a "+" before it
// are allowed): a number, one too large for a double, or no number.
enum class PlainNumber { Ok, OutOfRange, NotANumber };
PlainNumber parsePlainNumber(std::string_view text, double& out);

// The job block's settings as a driver reads them.
std::string recordJobFileName(const uint8_t* job);
int32_t recordJobStatus(const uint8_t* job);
void setRecordJobStatus(uint8_t* job, int32_t status);
// A file that cannot be created (status 2) or written (4): the status,
// and the system's reason for the error (errno; 0 reads as an I/O error)
// where the file's name stood, which the program's message names.
void setRecordJobFailure(uint8_t* job, int32_t status, int error);

// An output file written through a buffer. A failed create or write is
// remembered: ok() turns false and stays so, error() keeps its errno.
class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  bool Create(const std::string& path);
  void Write(const void* bytes, size_t n);
  void Write(std::string_view s) { Write(s.data(), s.size()); }
  void Put(char c) {
    if (m_used == sizeof m_buffer) Flush();
    m_buffer[m_used++] = c;
  }
  void Fill(char c, size_t n);
  // Writes bytes at an earlier offset (a header) and comes back to the end.
  void WriteAt(uint64_t offset, const void* bytes, size_t n);
  // Everything written so far, read back; and replaced by bytes at least
  // as many (a file whose characters turn to another form).
  std::string ReadWritten();
  void ReplaceWritten(const std::string& bytes);
  // Up to n bytes written from offset on, read back (writing goes on at
  // the end): how many were read.
  size_t ReadAt(uint64_t offset, void* bytes, size_t n);
  uint64_t Position() const { return m_written + m_used; }
  // Flushes and closes; false when anything failed since Create.
  bool Close();
  bool ok() const { return m_ok; }
  int error() const { return m_error; }
  bool open() const { return m_file != nullptr; }

 private:
  void Flush();
  void fail();

  std::FILE* m_file = nullptr;
  bool m_ok = false;
  int m_error = 0;
  uint64_t m_written = 0;
  size_t m_used = 0;
  char m_buffer[1 << 16];
};

// The columns and the record being assembled.
class RecordAssembly {
 public:
  // Asks the filter for each item and the describe callback (when there
  // is one) for each exported item. False when no item is exported.
  bool Collect(const void* const* items, FieldFilterFn filter, FieldDescriptionFn describe);
  // Takes one value: Stored; Ignored for an item that is no column;
  // FlushFirst when it begins a new record while an earlier one is still
  // unwritten: the caller writes that one first and puts the value again.
  enum class Take { Stored, Ignored, FlushFirst };
  Take Put(uint8_t* job, const void* item, const char* value, int32_t nullState);
  // Whether a record holds values not written yet; Written() clears it
  // and counts the record.
  bool Pending() const { return m_pending; }
  void Written();
  int64_t recordsWritten() const { return m_written; }

  const std::vector<RecordColumn>& columns() const { return m_columns; }
  std::vector<RecordColumn>& columns() { return m_columns; }
  std::string_view value(size_t column) const { return m_values[column]; }
  int32_t nullState(size_t column) const { return m_null[column]; }
  bool present(size_t column) const { return m_present[column]; }

 private:
  int columnOf(const void* item);

  std::vector<RecordColumn> m_columns;
  std::vector<std::string> m_values;
  std::vector<int32_t> m_null;
  std::vector<uint8_t> m_present;
  int m_last = -1;
  bool m_pending = false;
  int64_t m_written = 0;
};

// The answer of end records: 1 when every write succeeded, else 0 with
// status 4 and the reason (error, as setRecordJobFailure); a file without
// any record carries status 11 (nothing written), which export commands
// report.
int32_t endRecordsResult(uint8_t* job, bool ok, const RecordAssembly& record, int error);

template <class F>
int32_t recordGuard(uint8_t* job, int32_t status, F&& work) {
  try {
    return work();
  } catch (...) {
    setRecordJobStatus(job, status);
    return 0;
  }
}

}  // namespace kes

// The entry points of a record driver whose object the function fn
// returns (begin, put, end as the ordinals take them) and its version.
#define KES_RECORD_DRIVER_ENTRIES(fn)                                                              \
  KES_DRIVER_EXPORT int32_t getAPIVersion() { return 1; }                                          \
  const uint32_t kesFileVersion[2] = {648u << 16, 1};                                              \
  KES_DRIVER_EXPORT int32_t kes_ordinal_1(uint8_t* job, const void* const* items,                  \
                                          kes::FieldFilterFn filter, kes::FieldDescriptionFn describe) { \
    return kes::recordGuard(job, kes::kRecNoMemory, [&] { return fn().begin(job, items, filter, describe); }); \
  }                                                                                                \
  KES_DRIVER_EXPORT int32_t kes_ordinal_2(uint8_t* job, const void* item, const char* value,        \
                                          const char*, int32_t nullState, kes::FieldFilterFn,       \
                                          kes::NullTestFn) {                                        \
    return kes::recordGuard(job, kes::kRecCannotWrite, [&] { return fn().put(job, item, value, nullState); }); \
  }                                                                                                \
  KES_DRIVER_EXPORT int32_t kes_ordinal_3(uint8_t* job) {                                          \
    return kes::recordGuard(job, kes::kRecCannotWrite, [&] { return fn().end(job); });             \
  }
