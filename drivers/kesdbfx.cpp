/*
** The DBF driver: a dBASE III table of the exported fields, with a DBT
** memo file beside it when a memo is among them.
**
** Code page. Texts are written in a code page that holds their letters,
** and the header's code-page mark (byte 29) names it: the master
** table's page (the job block names it) while it holds every letter,
** else Windows-1252 while it holds them, else the first page, in the
** order of the marks a DBF header may carry,
** that holds them all. A letter that no such page holds beside the
** letters already written is written as '?'; end records leaves their
** count, and the page, in the job block for the program to say.
**
** The file streams in the page chosen so far. A record's letters are
** looked at before it is written; one the page lacks moves the file to
** the next page of the order that holds it with every letter written,
** and what was written is written again, once, in that page. A page
** only ever gives way to a later one, so a run is rewritten at most
** once for each page of the order, and its memory stays flat.
**
** Columns: character as many bytes as their width in characters (twice
** that in a double-byte page), at most 254; numeric as wide as the
** field's figures with their sign and decimal point, up to 20 with at
** most 15 decimals; dates 8 (YYYYMMDD), logicals 1, memos 10 (the block
** number in the DBT). A value never runs past its column: a text is cut
** between its characters. A figure is written as the report prints it,
** with the column's decimals; where that is too wide, or the field shows
** more decimals than the column holds, without the zeros its decimals end
** with (past its fifteenth digit a figure holds only zeros, and a reader
** takes the text as the same number). Only a figure too wide even so is
** cut: rounded to fewer decimals, or, with none left to drop, written as
** asterisks. End records leaves the first column that cut a figure, and
** how many did, in the job block for the program to say.
** Column names are the first ten characters of the field names in
** capitals, anything but a letter, digit or underscore made "_"; a later
** field whose name agrees with an earlier one there is left out (the
** program has warned of it), and so is any field past the 255th (which
** keeps a record below 65,535 bytes). Record count and date are written
** into the header at end records.
*/
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "drivers/record_driver.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/codepage_tables.h"
#include "platform/ending.h"
#include "platform/number_text.h"
#include "platform/output_file.h"
#include "platform/paths.h"

using namespace kes;

namespace {

constexpr uint8_t kDbase3 = 0x03, kDbase3Memo = 0x83;
constexpr size_t kDbtBlock = 512;
constexpr size_t kMaxFields = 255;
constexpr int kMaxCharacterBytes = 254;
constexpr int kMaxNumberWidth = 20, kMaxDecimals = 15;
// The most decimals a report's number shows.
constexpr int kMaxFieldDecimals = 20;
constexpr size_t kHeaderBytes = 32;

struct DbfColumn {
  char name[11] = {};
  uint8_t type = 'C';
  int chars = 0;  // a character column's width in characters
  int width = 0;  // in bytes
  int decimals = 0;
  int fieldDecimals = 0;  // a number's decimals as the report prints it
  bool skip = false;
};

// The header mark of a code page: the first mark that names it.
uint8_t markOfPage(uint16_t page) {
  for (int mark = 1; mark < 256; ++mark)
    if (codePageOfMark(uint8_t(mark)) == page) return uint8_t(mark);
  return 0;
}

// The pages a DBF may be written in, in the order they are tried: the
// master table's page first, then Windows-1252 (what readers expect of a
// table without other letters), then each page a header mark names, in
// the order of the marks.
std::vector<uint16_t> pageOrder(uint16_t tablePage) {
  std::vector<uint16_t> order;
  auto add = [&order](uint16_t page) {
    if (page > kUnknownCodePage && markOfPage(page) && canReadCodePage(page) &&
        std::find(order.begin(), order.end(), page) == order.end())
      order.push_back(page);
  };
  add(tablePage);
  add(1252);
  for (int mark = 1; mark < 256; ++mark) add(codePageOfMark(uint8_t(mark)));
  return order;
}

class DbfDriver {
 public:
  int32_t begin(uint8_t* job, const void* const* items, FieldFilterFn filter, FieldDescriptionFn describe);
  int32_t put(uint8_t* job, const void* item, const char* value, int32_t nullState);
  int32_t end(uint8_t* job);

 private:
  void layOut();
  void writeHeader();
  void writeDbtHeader();
  void writeRecord();
  void writeValue(const DbfColumn& c, std::string_view v, size_t column = 0);
  void writeNumber(std::string_view text, const DbfColumn& c, size_t column);
  // v with the decimals, rounded as the report prints it; trimmed, without
  // the zeros its decimals end with. Empty when it has no such text.
  std::string_view fixedText(double v, int decimals, bool trimmed);
  // A figure of column was cut.
  void noteCut(size_t column);
  void writeMemo(std::string_view text, const DbfColumn& c);
  // The text in the file's page, at most room bytes, cut between
  // characters; a letter the page lacks as '?' (counted).
  std::string_view pageText(std::string_view text, size_t room);
  // The part of a value whose letters the record writes.
  std::string_view shownPart(const DbfColumn& c, std::string_view v) const;
  // Settles the page for the letters of the record about to be written.
  void admitLetters(std::string_view text);
  void admit(char32_t u);
  // Writes what was written again in the page of position next of the
  // order: false when that cannot be done (the files' failure says why).
  bool movePage(size_t next);
  bool rewriteRecords(RecordFile& oldDbf, RecordFile& oldDbt, const CodePageEncoder& oldPage, uint32_t records,
                      size_t oldHeader, size_t oldRecordLength, const std::vector<DbfColumn>& oldColumns);
  bool fails(uint8_t* job);

  RecordAssembly m_record;
  std::vector<DbfColumn> m_columns;
  std::unique_ptr<RecordFile> m_dbf, m_dbt;
  std::string m_path;
  bool m_hasMemo = false;
  uint32_t m_records = 0;
  uint32_t m_nextBlock = 1;
  size_t m_recordLength = 1;
  uint32_t m_replaced = 0;
  std::string m_text;     // a text in the file's page
  std::string m_engine;   // a text read back, in the engine's form
  std::vector<uint16_t> m_order;
  size_t m_at = 0;  // the file's page: its position in the order
  std::unique_ptr<CodePageEncoder> m_page;
  std::vector<char32_t> m_letters;  // the letters above ASCII written, in order
  int m_moveError = 0;  // a rewrite in another page that failed: the system's reason
  size_t m_firstCut = 0;  // the first column that cut a figure (1-based; 0 none)
  std::vector<bool> m_cut;  // by column: it cut a figure
  size_t m_columnsCut = 0;
  char m_number[400];     // a figure's text
};

DbfDriver& driver() {
  static DbfDriver d;
  return d;
}

void DbfDriver::layOut() {
  m_columns.clear();
  m_hasMemo = false;
  m_recordLength = 1;
  const int perChar = int(m_page->maxCharBytes());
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
        // The field's width counts its digits: a figure takes a sign and
        // a decimal point besides.
        c.type = 'N';
        c.width = std::clamp(rc.width + 1 + (rc.decimals > 0 ? 1 : 0), 1, kMaxNumberWidth);
        c.decimals = std::clamp(rc.decimals, 0, std::min(kMaxDecimals, c.width > 2 ? c.width - 2 : 0));
        c.fieldDecimals = std::clamp(rc.decimals, 0, kMaxFieldDecimals);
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
        c.chars = std::clamp(rc.width, 1, kMaxCharacterBytes);
        c.width = std::min(c.chars * perChar, kMaxCharacterBytes);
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

size_t headerLength(const std::vector<DbfColumn>& columns) { return kHeaderBytes + 32 * keptColumns(columns) + 1; }

void DbfDriver::writeHeader() {
  uint8_t h[kHeaderBytes] = {};
  h[0] = m_hasMemo ? kDbase3Memo : kDbase3;
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  h[1] = uint8_t(t.tm_year);
  h[2] = uint8_t(t.tm_mon + 1);
  h[3] = uint8_t(t.tm_mday);
  storeU32(h + 4, m_records);
  storeU16(h + 8, uint16_t(headerLength(m_columns)));
  storeU16(h + 10, uint16_t(m_recordLength));
  h[29] = markOfPage(m_page->codePage());
  if (m_dbf->Position() != 0) {
    m_dbf->WriteAt(0, h, sizeof h);
    return;
  }
  m_dbf->Write(h, sizeof h);
  for (const DbfColumn& c : m_columns) {
    if (c.skip) continue;
    uint8_t f[32] = {};
    std::memcpy(f, c.name, 10);
    f[11] = c.type;
    f[16] = uint8_t(c.width);
    f[17] = uint8_t(c.decimals);
    m_dbf->Write(f, sizeof f);
  }
  m_dbf->Put(0x0D);
}

void DbfDriver::writeDbtHeader() {
  uint8_t block[kDbtBlock] = {};
  storeU32(block, m_nextBlock);
  block[16] = kDbase3;
  m_dbt->Write(block, sizeof block);
}

int32_t DbfDriver::begin(uint8_t* job, const void* const* items, FieldFilterFn filter,
                         FieldDescriptionFn describe) {
  m_records = 0;
  m_nextBlock = 1;
  m_replaced = 0;
  m_moveError = 0;
  m_firstCut = 0;
  m_columnsCut = 0;
  m_cut.clear();
  m_letters.clear();
  storeU32(job + kRecJobReplaced, 0);
  storeU16(job + kRecJobCutColumn, 0);
  storeU16(job + kRecJobColumnsCut, 0);
  m_order = pageOrder(loadU16(job + kRecJobTablePage));
  m_at = 0;
  m_page = std::make_unique<CodePageEncoder>(m_order.empty() ? uint16_t(1252) : m_order.front());
  storeU16(job + kRecJobFilePage, m_page->codePage());
  m_dbf = std::make_unique<RecordFile>();
  m_dbt = std::make_unique<RecordFile>();
  if (!m_record.Collect(items, filter, describe)) {
    setRecordJobStatus(job, kRecNoField);
    return 0;
  }
  layOut();
  m_cut.assign(m_columns.size(), false);
  if (keptColumns(m_columns) == 0) {
    setRecordJobStatus(job, kRecNoField);
    return 0;
  }
  m_path = recordJobFileName(job);
  if (!m_dbf->Create(m_path) || (m_hasMemo && !m_dbt->Create(dbtPathBeside(m_path)))) {
    const int error = m_dbf->ok() ? m_dbt->error() : m_dbf->error();
    m_dbf->Close();
    setRecordJobFailure(job, kRecCannotCreate, error);
    return 0;
  }
  writeHeader();
  if (m_hasMemo) writeDbtHeader();
  return fails(job) ? 0 : 1;
}

bool DbfDriver::fails(uint8_t* job) {
  if (!m_moveError && m_dbf->ok() && (!m_hasMemo || m_dbt->ok())) return false;
  setRecordJobFailure(job, kRecCannotWrite, m_moveError ? m_moveError : m_dbf->ok() ? m_dbt->error() : m_dbf->error());
  return true;
}

// The number right-aligned, as the report prints it: with the column's
// decimals where they hold it and it fits, else without the zeros its
// decimals end with; blanks when the text is no number. One too wide
// even so is cut (see above).
void DbfDriver::writeNumber(std::string_view text, const DbfColumn& c, size_t column) {
  const size_t width = size_t(c.width);
  double v = 0;
  const PlainNumber parsed = parsePlainNumber(text, v);
  if (parsed == PlainNumber::NotANumber) {
    m_dbf->Fill(' ', width);
    return;
  }
  std::string_view figure;
  if (parsed == PlainNumber::Ok) {
    figure = fixedText(v, c.fieldDecimals, true);
    const size_t point = figure.find('.');
    const int places = point == std::string_view::npos ? 0 : int(figure.size() - point - 1);
    if (places <= c.decimals) {
      figure = fixedText(v, c.decimals, false);
      if (figure.size() > width) figure = fixedText(v, c.decimals, true);
    }
    for (int decimals = std::min(places, c.decimals) - 1; figure.size() > width && decimals >= 0; --decimals) {
      figure = fixedText(v, decimals, false);
      if (figure.size() <= width) noteCut(column);
    }
  }
  if (figure.empty() || figure.size() > width) {
    noteCut(column);
    m_dbf->Fill('*', width);
    return;
  }
  m_dbf->Fill(' ', width - figure.size());
  m_dbf->Write(figure);
}

std::string_view DbfDriver::fixedText(double v, int decimals, bool trimmed) {
  const int length = FormatFixedNumber(v, 0, decimals, m_number, sizeof m_number);
  if (length < 0 || size_t(length) >= sizeof m_number) return {};
  size_t n = size_t(length);
  if (trimmed && std::memchr(m_number, '.', n)) {
    while (m_number[n - 1] == '0') --n;
    if (m_number[n - 1] == '.') --n;
  }
  return {m_number, n};
}

void DbfDriver::noteCut(size_t column) {
  if (!m_firstCut) m_firstCut = column + 1;
  if (column < m_cut.size() && !m_cut[column]) {
    m_cut[column] = true;
    ++m_columnsCut;
  }
}

std::string_view DbfDriver::pageText(std::string_view text, size_t room) {
  m_text.clear();
  for (size_t at = 0; at < text.size();) {
    const char ch = text[at];
    if (uint8_t(ch) < 0x80) {
      if (m_text.size() == room) break;
      m_text += ch;
      ++at;
      continue;
    }
    char bytes[2];
    size_t n = m_page->encode(decodeCp1252Char(text, at), bytes);
    if (n == 0) bytes[0] = '?';
    if (m_text.size() + std::max<size_t>(n, 1) > room) break;
    if (n == 0) {
      m_text += '?';
      ++m_replaced;
    } else {
      m_text.append(bytes, n);
    }
  }
  return m_text;
}

std::string_view DbfDriver::shownPart(const DbfColumn& c, std::string_view v) const {
  if (c.type == 'M') return v;
  if (c.type != 'C') return {};
  return v.substr(0, cp1252BytesOfChars(v, size_t(c.chars)));
}

void DbfDriver::admit(char32_t u) {
  const auto known = std::lower_bound(m_letters.begin(), m_letters.end(), u);
  if (known != m_letters.end() && *known == u) return;
  char bytes[2];
  bool held = m_page->encode(u, bytes) != 0;
  // A page before the file's lacks a letter already written.
  for (size_t next = m_at + 1; !held && !m_moveError && next < m_order.size(); ++next) {
    CodePageEncoder page(m_order[next]);
    if (!page.encode(u, bytes)) continue;
    bool all = true;
    for (size_t i = 0; all && i < m_letters.size(); ++i) all = page.encode(m_letters[i], bytes) != 0;
    if (all) held = movePage(next);
  }
  if (held) m_letters.insert(std::lower_bound(m_letters.begin(), m_letters.end(), u), u);
}

void DbfDriver::admitLetters(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (uint8_t(text[at]) < 0x80) {
      ++at;
      continue;
    }
    admit(decodeCp1252Char(text, at));
  }
}

void DbfDriver::writeMemo(std::string_view text, const DbfColumn& c) {
  text = pageText(text, std::string_view::npos);
  if (text.empty()) {
    m_dbf->Fill(' ', size_t(c.width));
    return;
  }
  char digits[16];
  auto r = std::to_chars(digits, digits + sizeof digits, m_nextBlock);
  size_t n = size_t(r.ptr - digits);
  m_dbf->Fill(' ', size_t(c.width) - n);
  m_dbf->Write(digits, n);
  // dBASE III ends a memo with two end-of-file marks; one inside the text
  // would cut it short, so it becomes a blank.
  for (char ch : text) m_dbt->Put(ch == '\x1A' ? ' ' : ch);
  m_dbt->Write("\x1A\x1A", 2);
  size_t used = text.size() + 2;
  size_t blocks = (used + kDbtBlock - 1) / kDbtBlock;
  m_dbt->Fill('\0', blocks * kDbtBlock - used);
  m_nextBlock += uint32_t(blocks);
}

void DbfDriver::writeValue(const DbfColumn& c, std::string_view v, size_t column) {
  const size_t width = size_t(c.width);
  switch (c.type) {
    case 'N':
      writeNumber(v, c, column);
      break;
    case 'D': {
      bool date = v.size() >= 8;
      for (size_t k = 0; date && k < 8; ++k) date = v[k] >= '0' && v[k] <= '9';
      if (date)
        m_dbf->Write(v.data(), 8);
      else
        m_dbf->Fill(' ', 8);
      break;
    }
    case 'L': {
      char l = v.empty() ? '?' : upperAscii(v.front());
      m_dbf->Put(l == 'T' || l == 'Y' ? 'T' : l == 'F' || l == 'N' ? 'F' : '?');
      break;
    }
    case 'M':
      writeMemo(v, c);
      break;
    default: {
      // A letter past the column is not written, nor counted.
      const std::string_view cut = pageText(shownPart(c, v), width);
      m_dbf->Write(cut);
      m_dbf->Fill(' ', width - cut.size());
    }
  }
}

void DbfDriver::writeRecord() {
  // The page first, for every letter the record writes.
  for (size_t i = 0; i < m_columns.size(); ++i)
    if (!m_columns[i].skip && !m_record.nullState(i)) admitLetters(shownPart(m_columns[i], m_record.value(i)));
  m_dbf->Put(' ');
  for (size_t i = 0; i < m_columns.size(); ++i)
    if (!m_columns[i].skip) writeValue(m_columns[i], m_record.nullState(i) ? std::string_view() : m_record.value(i), i);
  ++m_records;
  m_record.Written();
}

// A hidden file beside path with its mode, made for this process alone:
// its name, or empty (errno says why).
std::string freshFileBeside(const std::string& path) {
  std::string name;
  const int fd = createFileBeside(path, &name, -1, true);
  if (fd < 0) return {};
  ::close(fd);
  RegisterTemporaryFile(name);
  return name;
}

// The temporaries of a rewrite go: renamed over the files, or removed.
void settle(const std::string& name, const std::string& over, bool& ok) {
  if (name.empty()) return;
  if (ok && std::rename(name.c_str(), over.c_str()) != 0) ok = false;
  if (!ok) std::remove(name.c_str());
  ForgetTemporaryFile(name);
}

bool DbfDriver::movePage(size_t next) {
  std::unique_ptr<RecordFile> oldDbf = std::move(m_dbf), oldDbt = std::move(m_dbt);
  std::unique_ptr<CodePageEncoder> oldPage = std::move(m_page);
  const std::vector<DbfColumn> oldColumns = m_columns;
  const size_t oldHeader = headerLength(oldColumns), oldRecordLength = m_recordLength;
  const uint32_t records = m_records, nextBlock = m_nextBlock;
  m_page = std::make_unique<CodePageEncoder>(m_order[next]);
  m_dbf = std::make_unique<RecordFile>();
  m_dbt = std::make_unique<RecordFile>();
  layOut();
  m_records = 0;
  m_nextBlock = 1;
  const std::string dbtPath = dbtPathBeside(m_path);
  const std::string dbfName = freshFileBeside(m_path);
  const std::string dbtName = m_hasMemo && !dbfName.empty() ? freshFileBeside(dbtPath) : std::string();
  bool ok = !dbfName.empty() && (!m_hasMemo || !dbtName.empty());
  int error = ok ? 0 : errno;
  if (ok) {
    ok = m_dbf->Create(dbfName) && (!m_hasMemo || m_dbt->Create(dbtName));
    if (ok) {
      writeHeader();
      if (m_hasMemo) writeDbtHeader();
      ok = rewriteRecords(*oldDbf, *oldDbt, *oldPage, records, oldHeader, oldRecordLength, oldColumns) &&
           m_records == records;
    }
    // The new files are whole before they take the old ones' names.
    ok = ok && m_dbf->ok() && (!m_hasMemo || m_dbt->ok());
    const bool memos = m_hasMemo;
    error = !oldDbf->ok()             ? oldDbf->error()
            : memos && !oldDbt->ok()  ? oldDbt->error()
            : !m_dbf->ok()            ? m_dbf->error()
            : memos && !m_dbt->ok()   ? m_dbt->error()
                                      : 0;
  }
  settle(dbfName, m_path, ok);
  settle(dbtName, dbtPath, ok);
  if (!ok) {
    // Nothing more is written: the export fails with the reason.
    m_moveError = error ? error : errno ? errno : EIO;
    m_dbf = std::move(oldDbf);
    m_dbt = std::move(oldDbt);
    m_page = std::move(oldPage);
    m_columns = oldColumns;
    m_recordLength = oldRecordLength;
    m_records = records;
    m_nextBlock = nextBlock;
    return false;
  }
  m_at = next;
  oldDbf->Close();
  oldDbt->Close();
  return true;
}

bool DbfDriver::rewriteRecords(RecordFile& oldDbf, RecordFile& oldDbt, const CodePageEncoder& oldPage,
                               uint32_t records, size_t oldHeader, size_t oldRecordLength,
                               const std::vector<DbfColumn>& oldColumns) {
  std::vector<char> chunk;
  const size_t perChunk = std::max<size_t>(1, (1 << 16) / oldRecordLength);
  chunk.resize(perChunk * oldRecordLength);
  std::string memo;
  for (uint32_t r = 0; r < records; r += uint32_t(perChunk)) {
    const size_t count = std::min<size_t>(perChunk, records - r);
    const size_t bytes = count * oldRecordLength;
    if (oldDbf.ReadAt(oldHeader + uint64_t(r) * oldRecordLength, chunk.data(), bytes) != bytes) return false;
    for (size_t k = 0; k < count; ++k) {
      const char* record = chunk.data() + k * oldRecordLength;
      m_dbf->Put(record[0]);
      size_t at = 1;
      for (size_t i = 0; i < oldColumns.size(); ++i) {
        const DbfColumn& o = oldColumns[i];
        if (o.skip) continue;
        const std::string_view old(record + at, size_t(o.width));
        at += size_t(o.width);
        if (o.type == 'C') {
          m_engine = tableTextToCp1252(oldPage.codePage(), old);
          writeValue(m_columns[i], m_engine);
        } else if (o.type == 'M') {
          uint32_t block = 0;
          for (char ch : old)
            if (ch >= '0' && ch <= '9') block = block * 10 + uint32_t(ch - '0');
          memo.clear();
          for (uint64_t offset = uint64_t(block) * kDbtBlock; block > 0; offset += kDbtBlock) {
            char piece[kDbtBlock];
            const size_t n = oldDbt.ReadAt(offset, piece, sizeof piece);
            if (n == 0) return false;
            memo.append(piece, n);
            const size_t end = memo.find("\x1A\x1A");
            if (end != std::string::npos) {
              memo.resize(end);
              break;
            }
          }
          m_engine = tableTextToCp1252(oldPage.codePage(), memo);
          writeValue(m_columns[i], m_engine);
        } else {
          m_dbf->Write(old);
        }
      }
      ++m_records;
    }
  }
  return oldDbf.ok() && (!m_hasMemo || oldDbt.ok());
}

int32_t DbfDriver::put(uint8_t* job, const void* item, const char* value, int32_t nullState) {
  if (!m_dbf || !m_dbf->open()) return 0;
  while (!m_moveError && m_record.Put(job, item, value, nullState) == RecordAssembly::Take::FlushFirst)
    writeRecord();
  return fails(job) ? 0 : 1;
}

int32_t DbfDriver::end(uint8_t* job) {
  if (!m_dbf || !m_dbf->open()) return 0;
  if (m_record.Pending()) writeRecord();
  m_dbf->Put(0x1A);
  writeHeader();
  storeU32(job + kRecJobReplaced, m_replaced);
  storeU16(job + kRecJobFilePage, m_page->codePage());
  storeU16(job + kRecJobCutColumn, uint16_t(std::min<size_t>(m_firstCut, 0xFFFF)));
  storeU16(job + kRecJobColumnsCut, uint16_t(std::min<size_t>(m_columnsCut, 0xFFFF)));
  bool ok = m_dbf->Close() && !m_moveError;
  int error = m_moveError ? m_moveError : m_dbf->error();
  if (m_hasMemo) {
    uint8_t next[4];
    storeU32(next, m_nextBlock);
    m_dbt->WriteAt(0, next, sizeof next);
    ok = m_dbt->Close() && ok;
    if (!error) error = m_dbt->error();
  }
  return endRecordsResult(job, ok, m_record, error);
}

}  // namespace

KES_RECORD_DRIVER_ENTRIES(driver)
