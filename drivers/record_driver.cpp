/*
 * Reads and sets the job block's file name and status, buffers output on its way to disk, and
 * gathers field values into records. Collect fixes the columns; after that Put takes one value at
 * a time, and its FlushFirst answer means the finished record is written, Written called and the
 * same value put again. Write errors are not reported call by call: they stick in the file object
 * until Close, and endRecordsResult turns them into a job status.
 */
#include "drivers/record_driver.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/bytes.h"

namespace kes {

std::string recordJobFileName(const uint8_t* job) {
  const char* name = reinterpret_cast<const char*>(job + kRecJobFileName);
  return std::string(name, strnlen(name, kRecJobFileNameSize));
}
int32_t recordJobStatus(const uint8_t* job) { return int32_t(loadU32(job + kRecJobStatus)); }
void setRecordJobStatus(uint8_t* job, int32_t status) { storeU32(job + kRecJobStatus, uint32_t(status)); }

// The reason overwrites the file name in the job block, so a caller that still needs the name must
// read it before. Copying one byte less than the cleared field keeps a terminator.
void setRecordJobFailure(uint8_t* job, int32_t status, int error) {
  setRecordJobStatus(job, status);
  char* text = reinterpret_cast<char*>(job + kRecJobFileName);
  std::memset(text, 0, kRecJobFileNameSize);
  std::strncpy(text, std::strerror(error ? error : EIO), kRecJobFileNameSize - 1);
}

PlainNumber parsePlainNumber(std::string_view text, double& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // from_chars accepts neither leading blanks nor a plus sign, so both go first. Trailing blanks
  // stay and make the text NotANumber.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return PlainNumber::NotANumber;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec == std::errc::result_out_of_range) return PlainNumber::OutOfRange;
  // from_chars also reads "inf" and "nan", hence the finite test. For "12x" out already holds 12
  // here, so the result must be checked before out is used.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return PlainNumber::NotANumber;
  return PlainNumber::Ok;
}

RecordFile::~RecordFile() {
  if (m_file) std::fclose(m_file);
}

bool RecordFile::Create(const std::string& path) {
  if (m_file) std::fclose(m_file);
  m_error = 0;
  m_file = std::fopen(path.c_str(), "w+b");
  m_ok = m_file != nullptr;
  if (!m_ok) m_error = errno;
  m_written = 0;
  m_used = 0;
  return m_ok;
}

void RecordFile::fail() {
  if (m_ok || !m_error) m_error = errno;
  m_ok = false;
}

void RecordFile::Flush() {
  if (m_used == 0) return;
  if (!m_file || std::fwrite(m_buffer, 1, m_used, m_file) != m_used) fail();
  // Counted and emptied even after a failed write, because the loops in Write and Fill would never
  // end on a buffer that stayed full.
  m_written += m_used;
  m_used = 0;
}

void RecordFile::Write(const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    if (m_used == sizeof m_buffer) Flush();
    size_t step = std::min(n, sizeof m_buffer - m_used);
    std::memcpy(m_buffer + m_used, p, step);
    m_used += step;
    p += step;
    n -= step;
  }
}

void RecordFile::Fill(char c, size_t n) {
  while (n > 0) {
    if (m_used == sizeof m_buffer) Flush();
    size_t step = std::min(n, sizeof m_buffer - m_used);
    std::memset(m_buffer + m_used, c, step);
    m_used += step;
    n -= step;
  }
}

void RecordFile::WriteAt(uint64_t offset, const void* bytes, size_t n) {
  // Flushed first so that buffered bytes land at the end and not at the offset. m_written stays as
  // it is, so the range must lie within what is already written.
  Flush();
  if (!m_file) return;
  if (std::fseek(m_file, long(offset), SEEK_SET) != 0 || std::fwrite(bytes, 1, n, m_file) != n ||
      std::fseek(m_file, 0, SEEK_END) != 0)
    fail();
}

std::string RecordFile::ReadWritten() {
  Flush();
  std::string bytes(size_t(m_written), '\0');
  // The stream needs a seek between writing and reading. After a failure the string still has its
  // full length, so only ok() tells.
  if (!m_file || std::fseek(m_file, 0, SEEK_SET) != 0 ||
      std::fread(bytes.data(), 1, bytes.size(), m_file) != bytes.size() || std::fseek(m_file, 0, SEEK_END) != 0)
    fail();
  return bytes;
}

size_t RecordFile::ReadAt(uint64_t offset, void* bytes, size_t n) {
  Flush();
  size_t read = 0;
  if (!m_file || std::fseek(m_file, long(offset), SEEK_SET) != 0) {
    fail();
    return 0;
  }
  read = std::fread(bytes, 1, n, m_file);
  // Fewer bytes than asked for at the file's end are no failure; a stream error is.
  if (std::ferror(m_file) || std::fseek(m_file, 0, SEEK_END) != 0) fail();
  return read;
}

void RecordFile::ReplaceWritten(const std::string& bytes) {
  Flush();
  if (!m_file || std::fseek(m_file, 0, SEEK_SET) != 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
    fail();
  m_written = bytes.size();
}

bool RecordFile::Close() {
  Flush();
  if (m_file && std::fclose(m_file) != 0) fail();
  m_file = nullptr;
  return m_ok;
}

bool RecordAssembly::Collect(const void* const* items, FieldFilterFn filter, FieldDescriptionFn describe) {
  m_columns.clear();
  m_last = -1;
  m_pending = false;
  m_written = 0;
  for (const void* const* p = items; p && *p; ++p) {
    if (filter && !filter(*p)) continue;
    RecordColumn c;
    c.item = *p;
    uint8_t d[kFieldDescriptionSize] = {};
    if (describe && describe(*p, d)) {
      const char* name = nullptr;
      std::memcpy(&name, d + kDescName, sizeof name);
      if (name) c.name = name;
      c.width = int32_t(loadU32(d + kDescWidth));
      c.decimals = int32_t(loadU32(d + kDescDecimals));
      c.subtype = int32_t(loadU32(d + kDescSubtype));
      c.type = d[kDescType];
    }
    m_columns.push_back(std::move(c));
  }
  m_values.assign(m_columns.size(), std::string());
  m_null.assign(m_columns.size(), 0);
  m_present.assign(m_columns.size(), 0);
  return !m_columns.empty();
}

// Fields come in column order, so the next column is tried first.
int RecordAssembly::columnOf(const void* item) {
  const int n = int(m_columns.size());
  for (int i = 0; i < n; ++i) {
    // With four columns and m_last 2 the order is 3, 0, 1, 2; at the start of a record, with
    // m_last -1, it begins at 0.
    int c = (m_last + 1 + i) % n;
    if (m_columns[size_t(c)].item == item) return c;
  }
  return -1;
}

RecordAssembly::Take RecordAssembly::Put(uint8_t* job, const void* item, const char* value, int32_t nullState) {
  int c = columnOf(item);
  if (c < 0) return Take::Ignored;
  if (m_pending && (recordJobStatus(job) == kRecStatusRecord || c <= m_last)) return Take::FlushFirst;
  // Reached only when no record is pending. Left set, the mark would make each following value
  // start a record of its own.
  if (recordJobStatus(job) == kRecStatusRecord) setRecordJobStatus(job, 0);
  m_values[size_t(c)].assign(value ? value : "");
  m_null[size_t(c)] = nullState;
  m_present[size_t(c)] = 1;
  m_last = c;
  m_pending = true;
  return Take::Stored;
}

void RecordAssembly::Written() {
  for (size_t i = 0; i < m_columns.size(); ++i) {
    m_values[i].clear();
    m_null[i] = 0;
    m_present[i] = 0;
  }
  m_last = -1;
  m_pending = false;
  ++m_written;
}

int32_t endRecordsResult(uint8_t* job, bool ok, const RecordAssembly& record, int error) {
  if (!ok) {
    setRecordJobFailure(job, kRecCannotWrite, error);
    return 0;
  }
  if (record.recordsWritten() == 0) setRecordJobStatus(job, kRecNothingWritten);
  return 1;
}

}  // namespace kes
