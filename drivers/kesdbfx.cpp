/*
** The DBF driver: a dBASE III table of the exported fields, with a DBT
** memo file beside it when a memo is among them. Texts are written in
** the Windows character set (1252) and the header's code-page mark says
** so; a letter 1252 lacks is written as '?', and end records leaves the
** count of such letters in the job block for the program to say.
**
** Columns: character up to 254 wide, numeric up to 20 with at most 15
** decimals, dates 8 (YYYYMMDD), logicals 1, memos 10 (the block number
** in the DBT). A value never runs past its column: a text is cut, a
** number that does not fit becomes asterisks. Column names are the first
** ten characters of the field names in capitals, anything but a letter,
** digit or underscore made "_"; a later field whose name agrees with an
** earlier one there is left out (the program has warned of it), and so
** is any field past the 255th (which keeps a record below 65,535 bytes).
** Record count and date are written into the header at end records.
*/
#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>

#include "drivers/record_driver.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/number_text.h"
#include "platform/output_file.h"

using namespace kes;

namespace {

constexpr uint8_t kDbase3 = 0x03, kDbase3Memo = 0x83;
constexpr uint8_t kMarkWindowsAnsi = 0x57;
constexpr size_t kDbtBlock = 512;
constexpr size_t kMaxFields = 255;

struct DbfColumn {
  char name[11] = {};
  uint8_t type = 'C';
  int width = 0;
  int decimals = 0;
  bool skip = false;
};

class DbfDriver {
 public:
  int32_t begin(uint8_t* job, const void* const* items, FieldFilterFn filter, FieldDescriptionFn describe);
  int32_t put(uint8_t* job, const void* item, const char* value, int32_t nullState);
  int32_t end(uint8_t* job);

 private:
  void layOut();
  void writeHeader();
  void writeRecord();
  void writeNumber(std::string_view text, const DbfColumn& c);
  void writeMemo(std::string_view text, const DbfColumn& c);
  // The text in Windows-1252, a letter it lacks as '?' (counted).
  std::string_view windowsText(std::string_view text);
  bool fails(uint8_t* job);

  RecordAssembly m_record;
  std::vector<DbfColumn> m_columns;
  RecordFile m_dbf, m_dbt;
  bool m_hasMemo = false;
  uint32_t m_records = 0;
  uint32_t m_nextBlock = 1;
  size_t m_recordLength = 1;
  uint32_t m_replaced = 0;
  std::string m_windows;
};

DbfDriver& driver() {
  static DbfDriver d;
  return d;
}

void DbfDriver::layOut() {
  m_columns.clear();
  m_hasMemo = false;
  m_recordLength = 1;
  size_t kept = 0;
  for (const RecordColumn& rc : m_record.columns()) {
    DbfColumn c;
    size_t n = 0;
    for (char ch : rc.name) {
      if (n == 10) break;
      uint8_t u = uint8_t(upperAscii(ch));
      bool plain = (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
      c.name[n++] = plain ? char(u) : '_';
    }
    if (n == 0) c.name[n++] = 'F';
    for (const DbfColumn& e : m_columns)
      if (!e.skip && std::strcmp(e.name, c.name) == 0) c.skip = true;
    switch (rc.type) {
      case 'N':
        c.type = 'N';
        c.width = std::clamp(rc.width, 1, 20);
        c.decimals = std::clamp(rc.decimals, 0, std::min(15, c.width > 2 ? c.width - 2 : 0));
        break;
      case 'D':
      case kDescTypeDateTime:
        c.type = 'D';
        c.width = 8;
        break;
      case 'L':
        c.type = 'L';
        c.width = 1;
        break;
      case 'M':
        c.type = 'M';
        c.width = 10;
        break;
      default:
        c.type = 'C';
        c.width = std::clamp(rc.width, 1, 254);
    }
    if (kept == kMaxFields) c.skip = true;
    if (!c.skip) {
      m_recordLength += size_t(c.width);
      m_hasMemo = m_hasMemo || c.type == 'M';
      ++kept;
    }
    m_columns.push_back(c);
  }
}

size_t keptColumns(const std::vector<DbfColumn>& columns) {
  size_t n = 0;
  for (const DbfColumn& c : columns) n += c.skip ? 0 : 1;
  return n;
}

void DbfDriver::writeHeader() {
  uint8_t h[32] = {};
  h[0] = m_hasMemo ? kDbase3Memo : kDbase3;
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  h[1] = uint8_t(t.tm_year);
  h[2] = uint8_t(t.tm_mon + 1);
  h[3] = uint8_t(t.tm_mday);
  storeU32(h + 4, m_records);
  storeU16(h + 8, uint16_t(32 + 32 * keptColumns(m_columns) + 1));
  storeU16(h + 10, uint16_t(m_recordLength));
  h[29] = kMarkWindowsAnsi;
  if (m_dbf.Position() == 0) {
    m_dbf.Write(h, sizeof h);
  } else {
    m_dbf.WriteAt(0, h, sizeof h);
    return;
  }
  for (const DbfColumn& c : m_columns) {
    if (c.skip) continue;
    uint8_t f[32] = {};
    std::memcpy(f, c.name, 10);
    f[11] = c.type;
    f[16] = uint8_t(c.width);
    f[17] = uint8_t(c.decimals);
    m_dbf.Write(f, sizeof f);
  }
  m_dbf.Put(0x0D);
}

int32_t DbfDriver::begin(uint8_t* job, const void* const* items, FieldFilterFn filter,
                         FieldDescriptionFn describe) {
  m_records = 0;
  m_nextBlock = 1;
  m_replaced = 0;
  storeU32(job + kRecJobReplaced, 0);
  if (!m_record.Collect(items, filter, describe)) {
    setRecordJobStatus(job, kRecNoField);
    return 0;
  }
  layOut();
  if (keptColumns(m_columns) == 0) {
    setRecordJobStatus(job, kRecNoField);
    return 0;
  }
  std::string name = recordJobFileName(job);
  if (!m_dbf.Create(name) || (m_hasMemo && !m_dbt.Create(dbtPathBeside(name)))) {
    const int error = m_dbf.ok() ? m_dbt.error() : m_dbf.error();
    m_dbf.Close();
    setRecordJobFailure(job, kRecCannotCreate, error);
    return 0;
  }
  writeHeader();
  if (m_hasMemo) {
    uint8_t block[kDbtBlock] = {};
    storeU32(block, m_nextBlock);
    block[16] = kDbase3;
    m_dbt.Write(block, sizeof block);
  }
  return fails(job) ? 0 : 1;
}

bool DbfDriver::fails(uint8_t* job) {
  if (m_dbf.ok() && (!m_hasMemo || m_dbt.ok())) return false;
  setRecordJobFailure(job, kRecCannotWrite, m_dbf.ok() ? m_dbt.error() : m_dbf.error());
  return true;
}

// The number right-aligned with the column's decimals; asterisks when it
// does not fit, blanks when the text is no number.
void DbfDriver::writeNumber(std::string_view text, const DbfColumn& c) {
  double v = 0;
  const PlainNumber parsed = parsePlainNumber(text, v);
  if (parsed != PlainNumber::Ok) {
    m_dbf.Fill(parsed == PlainNumber::OutOfRange ? '*' : ' ', size_t(c.width));
    return;
  }
  // Rounded as the report prints it.
  char out[400];
  const int length = FormatFixedNumber(v, 0, c.decimals, out, sizeof out);
  size_t n = length >= 0 && size_t(length) < sizeof out ? size_t(length) : sizeof out;
  if (n > size_t(c.width)) {
    m_dbf.Fill('*', size_t(c.width));
    return;
  }
  m_dbf.Fill(' ', size_t(c.width) - n);
  m_dbf.Write(out, n);
}

std::string_view DbfDriver::windowsText(std::string_view text) {
  m_windows.clear();
  for (size_t at = 0; at < text.size();) {
    const size_t from = at;
    decodeCp1252Char(text, at);
    if (at - from == 1) {
      m_windows += text[from];
    } else {
      m_windows += '?';
      ++m_replaced;
    }
  }
  return m_windows;
}

void DbfDriver::writeMemo(std::string_view text, const DbfColumn& c) {
  text = windowsText(text);
  if (text.empty()) {
    m_dbf.Fill(' ', size_t(c.width));
    return;
  }
  char digits[16];
  auto r = std::to_chars(digits, digits + sizeof digits, m_nextBlock);
  size_t n = size_t(r.ptr - digits);
  m_dbf.Fill(' ', size_t(c.width) - n);
  m_dbf.Write(digits, n);
  // dBASE III ends a memo with two end-of-file marks; one inside the text
  // would cut it short, so it becomes a blank.
  for (char ch : text) m_dbt.Put(ch == '\x1A' ? ' ' : ch);
  m_dbt.Write("\x1A\x1A", 2);
  size_t used = text.size() + 2;
  size_t blocks = (used + kDbtBlock - 1) / kDbtBlock;
  m_dbt.Fill('\0', blocks * kDbtBlock - used);
  m_nextBlock += uint32_t(blocks);
}

void DbfDriver::writeRecord() {
  m_dbf.Put(' ');
  for (size_t i = 0; i < m_columns.size(); ++i) {
    const DbfColumn& c = m_columns[i];
    if (c.skip) continue;
    std::string_view v = m_record.nullState(i) ? std::string_view() : m_record.value(i);
    const size_t width = size_t(c.width);
    switch (c.type) {
      case 'N':
        writeNumber(v, c);
        break;
      case 'D': {
        bool date = v.size() >= 8;
        for (size_t k = 0; date && k < 8; ++k) date = v[k] >= '0' && v[k] <= '9';
        if (date)
          m_dbf.Write(v.data(), 8);
        else
          m_dbf.Fill(' ', 8);
        break;
      }
      case 'L': {
        char l = v.empty() ? '?' : upperAscii(v.front());
        m_dbf.Put(l == 'T' || l == 'Y' ? 'T' : l == 'F' || l == 'N' ? 'F' : '?');
        break;
      }
      case 'M':
        writeMemo(v, c);
        break;
      default: {
        // A letter past the column is not written, nor counted.
        const std::string_view cut = windowsText(v.substr(0, cp1252BytesOfChars(v, width)));
        m_dbf.Write(cut);
        m_dbf.Fill(' ', width - cut.size());
      }
    }
  }
  ++m_records;
  m_record.Written();
}

int32_t DbfDriver::put(uint8_t* job, const void* item, const char* value, int32_t nullState) {
  if (!m_dbf.open()) return 0;
  while (m_record.Put(job, item, value, nullState) == RecordAssembly::Take::FlushFirst) writeRecord();
  return fails(job) ? 0 : 1;
}

int32_t DbfDriver::end(uint8_t* job) {
  if (!m_dbf.open()) return 0;
  if (m_record.Pending()) writeRecord();
  m_dbf.Put(0x1A);
  writeHeader();
  storeU32(job + kRecJobReplaced, m_replaced);
  bool ok = m_dbf.Close();
  int error = m_dbf.error();
  if (m_hasMemo) {
    uint8_t next[4];
    storeU32(next, m_nextBlock);
    m_dbt.WriteAt(0, next, sizeof next);
    ok = m_dbt.Close() && ok;
    if (!error) error = m_dbt.error();
  }
  return endRecordsResult(job, ok, m_record, error);
}

}  // namespace

KES_RECORD_DRIVER_ENTRIES(driver)
