/*
** The worksheet driver: a BIFF8 workbook (the "Workbook" stream of a
** compound file) with a first row of field names and one row per record;
** after 65,536 rows the records go on in a next sheet, names first again.
** Numbers are number cells, dates, datetimes and times numbers of days
** since 1899-12-30 in a cell format by their subtype, logicals boolean
** cells, texts shared strings of their Unicode characters. The tab-text
** types (no field descriptions) write tab-separated text instead.
**
** The workbook's global part (formats, cell formats, sheet list, shared
** strings) comes before the sheets in the stream but is known only at
** the end: the sheets' cells and the shared strings go to temporary files
** while the records come, and end records writes the stream from them,
** so memory stays flat however many records there are.
*/
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "drivers/biff.h"
#include "drivers/record_driver.h"
#include "drivers/text_data.h"
#include "platform/bytes.h"
#include "platform/civil_days.h"
#include "platform/codepage.h"
#include "platform/compound_file.h"

using namespace kes;

namespace {

using namespace kes::biff;

constexpr uint32_t kRowsPerSheet = 65536;
constexpr size_t kMaxColumns = 256;
constexpr size_t kMaxCellChars = 32767;

constexpr uint16_t kFirstCustomFormat = 164;
constexpr uint16_t kFirstCellXf = 15;  // after the 15 style formats: the plain cell format

// Cell formats by subtype: numbers 1-6, dates 7-11, times 12, 13, 15.
// A number shows the column's decimals (a whole number none); empty for
// the general format.
std::string numberFormat(int subtype, int decimals) {
  constexpr int kMostDecimals = 30;  // the most a number format may show
  const int places = std::clamp(decimals, 0, kMostDecimals);
  const std::string fraction = places > 0 ? "." + std::string(size_t(places), '0') : std::string();
  switch (subtype) {
    case 1: return "0" + fraction + "E+00";
    case 3: return "0" + fraction + "%";
    case 4: return "0" + fraction;
    case 5: return "\"$\"#,##0" + fraction;
    case 6: return "#,##0" + fraction;
    default: return {};
  }
}
const char* dateFormat(int subtype) {
  switch (subtype) {
    case 8: return "dd/mm/yyyy";
    case 9: return "mmmm d, yyyy";
    case 10: return "dddd, mmmm d, yyyy";
    case 11: return "yyyy-mm-dd";
    default: return "mm/dd/yyyy";
  }
}
const char* timeFormat(int subtype) {
  switch (subtype) {
    case kSubTimeShort: return "h:mm AM/PM";
    case kSubTimeLocale: return "hh:mm:ss";
    default: return "h:mm:ss AM/PM";
  }
}

// Days from 1899-12-30 to a civil date.
int64_t serialDay(int y, int m, int d) { return civilDaysOfDate(y, m, d) + 25569; }

bool digits(std::string_view s, size_t at, size_t n, int& out) {
  if (s.size() < at + n) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// The serial of a value in the plain form: "YYYYMMDD", "YYYYMMDDhhmmss"
// or, for times, "hhmmss". False when the text is not one.
bool serialOf(std::string_view v, bool time, double& out) {
  int y, mo, d, h = 0, mi = 0, s = 0;
  if (time) {
    if (!digits(v, 0, 2, h) || !digits(v, 2, 2, mi)) return false;
    digits(v, 4, 2, s);
    out = (h * 3600 + mi * 60 + s) / 86400.0;
    return h < 24 && mi < 60 && s < 60;
  }
  if (!digits(v, 0, 4, y) || !digits(v, 4, 2, mo) || !digits(v, 6, 2, d) || mo < 1 || mo > 12 || d < 1 ||
      d > 31 || y < 1900)
    return false;
  int th, tm, ts;
  if (digits(v, 8, 2, th) && digits(v, 10, 2, tm) && digits(v, 12, 2, ts) && th < 24 && tm < 60 && ts < 60) {
    h = th;
    mi = tm;
    s = ts;
  }
  out = double(serialDay(y, mo, d)) + (h * 3600 + mi * 60 + s) / 86400.0;
  return true;
}

// A temporary file written and read back sequentially.
class Spool {
 public:
  Spool() : m_file(std::tmpfile()), m_error(m_file ? 0 : errno) {}
  ~Spool() {
    if (m_file) std::fclose(m_file);
  }
  bool ok() const { return m_file && m_ok; }
  // The errno of the first failed write (0: none known).
  int error() const { return m_error; }
  void write(const void* p, size_t n) {
    if (m_file && m_ok && std::fwrite(p, 1, n, m_file) != n) {
      m_ok = false;
      m_error = errno;
    }
    if (!m_file) m_ok = false;
    m_size += n;
  }
  uint64_t size() const { return m_size; }
  // Copies [from, from + n) to the sink.
  template <class Sink>
  bool copy(uint64_t from, uint64_t n, Sink&& sink) {
    if (!m_file || std::fflush(m_file) != 0 || std::fseek(m_file, long(from), SEEK_SET) != 0) return false;
    char buf[1 << 15];
    while (n > 0) {
      size_t step = size_t(std::min<uint64_t>(n, sizeof buf));
      if (std::fread(buf, 1, step, m_file) != step || !sink(buf, step)) return false;
      n -= step;
    }
    return std::fseek(m_file, 0, SEEK_END) == 0;
  }
  std::FILE* file() { return m_file; }

 private:
  std::FILE* m_file;
  int m_error = 0;
  bool m_ok = true;
  uint64_t m_size = 0;
};

// A BIFF record built in place.
struct Biff {
  uint8_t bytes[4 + kMaxRecordData];
  size_t used = 4;
  explicit Biff(uint16_t type) { storeU16(bytes, type); }
  Biff& u8(uint8_t v) { bytes[used++] = v; return *this; }
  Biff& u16(uint16_t v) { storeU16(bytes + used, v); used += 2; return *this; }
  Biff& u32(uint32_t v) { storeU32(bytes + used, v); used += 4; return *this; }
  Biff& f64(double v) { uint64_t b; std::memcpy(&b, &v, 8); storeU64(bytes + used, b); used += 8; return *this; }
  Biff& raw(const void* p, size_t n) { std::memcpy(bytes + used, p, n); used += n; return *this; }
  Biff& zeros(size_t n) { std::memset(bytes + used, 0, n); used += n; return *this; }
  const uint8_t* data() {
    storeU16(bytes + 2, uint16_t(used - 4));
    return bytes;
  }
};

struct SheetSpan {
  uint64_t from = 0, to = 0;  // the sheet's cells in the cell spool
  uint32_t rows = 0;
};

class WorksheetDriver {
 public:
  int32_t begin(uint8_t* job, const void* const* items, FieldFilterFn filter, FieldDescriptionFn describe);
  int32_t put(uint8_t* job, const void* item, const char* value, int32_t nullState);
  int32_t end(uint8_t* job);

 private:
  enum class Cell : uint8_t { Text, Number, Date, Time, Logical };
  struct Column {
    Cell cell = Cell::Text;
    uint16_t xf = kFirstCellXf;
  };

  void layOut();
  uint16_t formatXf(const char* format);
  void nextRow();
  void writeNames();
  void writeRecord();
  void textCell(uint16_t col, std::string_view text);
  void addCell(Biff& r) { m_cells->write(r.data(), r.used); }
  uint32_t share(std::string_view text);
  bool writeWorkbook();
  bool fails(uint8_t* job);

  bool m_tabText = false;
  TextDataWriter m_text;
  RecordAssembly m_record;
  std::vector<Column> m_columns;
  std::vector<std::string> m_formats;  // custom formats, from kFirstCustomFormat
  std::unique_ptr<CompoundFileWriter> m_out;
  std::unique_ptr<Spool> m_cells, m_strings;
  std::vector<SheetSpan> m_sheets;
  uint32_t m_row = 0;  // next row of the current sheet
  uint32_t m_shared = 0;
  std::u16string m_wide;
};

WorksheetDriver& driver() {
  static WorksheetDriver d;
  return d;
}

uint16_t WorksheetDriver::formatXf(const char* format) {
  if (!format) return kFirstCellXf;
  for (size_t i = 0; i < m_formats.size(); ++i)
    if (m_formats[i] == format) return uint16_t(kFirstCellXf + 1 + i);
  m_formats.emplace_back(format);
  return uint16_t(kFirstCellXf + m_formats.size());
}

void WorksheetDriver::layOut() {
  m_columns.clear();
  m_formats.clear();
  for (const RecordColumn& rc : m_record.columns()) {
    Column c;
    switch (rc.type) {
      case 'N': {
        c.cell = Cell::Number;
        const std::string format = numberFormat(rc.subtype, rc.decimals);
        c.xf = formatXf(format.empty() ? nullptr : format.c_str());
        break;
      }
      case 'D':
        c.cell = Cell::Date;
        c.xf = formatXf(dateFormat(rc.subtype));
        break;
      case kDescTypeDateTime:
        c.cell = Cell::Date;
        c.xf = formatXf((std::string(dateFormat(rc.subtype)) + " hh:mm").c_str());
        break;
      case 'T':
        c.cell = Cell::Time;
        c.xf = formatXf(timeFormat(rc.subtype));
        break;
      case 'L':
        c.cell = Cell::Logical;
        break;
      default:
        break;
    }
    m_columns.push_back(c);
  }
}

uint32_t WorksheetDriver::share(std::string_view text) {
  // The text's characters in UTF-16, at most a cell's worth (a letter
  // beyond 16 bits is never cut in two). Latin-1 holds those up to 0xFF:
  // with any beyond, the string is written as UTF-16.
  m_wide.clear();
  bool wide = false;
  for (size_t at = 0; at < text.size();) {
    const char32_t u = decodeCp1252Char(text, at);
    const size_t units = u > 0xFFFF ? 2 : 1;
    if (m_wide.size() + units > kMaxCellChars) break;
    if (u > 0xFFFF) {
      m_wide.push_back(char16_t(0xD800 + ((u - 0x10000) >> 10)));
      m_wide.push_back(char16_t(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
      m_wide.push_back(char16_t(u));
    }
    wide = wide || u > 0xFF;
  }
  uint8_t head[3];
  storeU16(head, uint16_t(m_wide.size()));
  head[2] = wide ? 1 : 0;
  m_strings->write(head, 3);
  for (char16_t u : m_wide) {
    uint8_t b[2];
    storeU16(b, uint16_t(u));
    m_strings->write(b, wide ? 2 : 1);
  }
  return m_shared++;
}

void WorksheetDriver::textCell(uint16_t col, std::string_view text) {
  uint32_t index = share(text);
  Biff r(kLabelSst);
  r.u16(uint16_t(m_row)).u16(col).u16(kFirstCellXf).u32(index);
  addCell(r);
}

void WorksheetDriver::nextRow() {
  if (++m_row < kRowsPerSheet) return;
  m_sheets.back().to = m_cells->size();
  m_sheets.back().rows = m_row;
  m_sheets.push_back({m_cells->size(), 0, 0});
  m_row = 0;
  writeNames();
}

void WorksheetDriver::writeNames() {
  const auto& columns = m_record.columns();
  for (size_t i = 0; i < columns.size() && i < kMaxColumns; ++i) textCell(uint16_t(i), columns[i].name);
  nextRow();
}

void WorksheetDriver::writeRecord() {
  for (size_t i = 0; i < m_columns.size() && i < kMaxColumns; ++i) {
    if (!m_record.present(i)) continue;
    const uint16_t col = uint16_t(i);
    std::string_view v = m_record.value(i);
    const int32_t state = m_record.nullState(i);
    if (state == 1) continue;  // null: an empty cell
    const Column& c = m_columns[i];
    double number = 0;
    bool asNumber = false;
    if (state == 0) {
      switch (c.cell) {
        case Cell::Number:
          asNumber = parsePlainNumber(v, number) == PlainNumber::Ok;
          break;
        case Cell::Date:
        case Cell::Time:
          asNumber = serialOf(v, c.cell == Cell::Time, number);
          break;
        case Cell::Logical: {
          char l = v.empty() ? ' ' : char(v.front() & ~0x20);
          if (l == 'T' || l == 'Y' || l == 'F' || l == 'N') {
            Biff r(kBoolErr);
            r.u16(uint16_t(m_row)).u16(col).u16(kFirstCellXf).u8(l == 'T' || l == 'Y').u8(0);
            addCell(r);
            continue;
          }
          break;
        }
        case Cell::Text:
          break;
      }
    }
    if (asNumber) {
      Biff r(kNumber);
      r.u16(uint16_t(m_row)).u16(col).u16(c.xf).f64(number);
      addCell(r);
    } else if (!v.empty()) {
      textCell(col, v);
    }
  }
  m_record.Written();
  nextRow();
}

int32_t WorksheetDriver::begin(uint8_t* job, const void* const* items, FieldFilterFn filter,
                               FieldDescriptionFn describe) {
  m_tabText = describe == nullptr;
  if (m_tabText) return m_text.begin(job, items, filter, describe, true);
  if (!m_record.Collect(items, filter, describe)) {
    setRecordJobStatus(job, kRecNoField);
    return 0;
  }
  layOut();
  int error = 0;
  m_out = CompoundFileWriter::Create(recordJobFileName(job), &error);
  m_cells = std::make_unique<Spool>();
  m_strings = std::make_unique<Spool>();
  if (!m_out) {
    setRecordJobFailure(job, kRecCannotCreate, error);
    return 0;
  }
  m_sheets.assign(1, SheetSpan{});
  m_row = 0;
  m_shared = 0;
  writeNames();
  return fails(job) ? 0 : 1;
}

bool WorksheetDriver::fails(uint8_t* job) {
  if (m_cells->ok() && m_strings->ok()) return false;
  setRecordJobFailure(job, kRecCannotWrite, m_cells->ok() ? m_strings->error() : m_cells->error());
  return true;
}

int32_t WorksheetDriver::put(uint8_t* job, const void* item, const char* value, int32_t nullState) {
  if (m_tabText) return m_text.put(job, item, value, nullState);
  if (!m_out) return 0;
  while (m_record.Put(job, item, value, nullState == 2 ? 2 : nullState ? 1 : 0) ==
         RecordAssembly::Take::FlushFirst)
    writeRecord();
  return fails(job) ? 0 : 1;
}

// Writes the shared strings as SST and CONTINUE records: a string's
// length and flags never split; its characters may, and the part in the
// next record starts with the flags byte again.
class SstWriter {
 public:
  explicit SstWriter(Spool& out) : m_out(out), m_record(kSst) {}
  void start(uint32_t total) { m_record.u32(total).u32(total); }
  void string(std::string_view head, std::FILE* in, size_t chars, bool wide) {
    if (room() < 3 + (wide ? 2 : 1)) flush();
    m_record.raw(head.data(), 3);
    size_t bytes = chars * (wide ? 2 : 1);
    uint8_t buf[kMaxRecordData];
    while (bytes > 0) {
      size_t fit = room() / (wide ? 2 : 1) * (wide ? 2 : 1);
      if (fit == 0) {
        flush();
        m_record.u8(wide ? 1 : 0);
        continue;
      }
      size_t step = std::min(bytes, fit);
      if (std::fread(buf, 1, step, in) != step) m_ok = false;
      m_record.raw(buf, step);
      bytes -= step;
    }
  }
  bool finish() {
    flush();
    return m_ok;
  }

 private:
  size_t room() const { return 4 + kMaxRecordData - m_record.used; }
  void flush() {
    m_out.write(m_record.data(), m_record.used);
    m_record = Biff(kContinue);
  }
  Spool& m_out;
  Biff m_record;
  bool m_ok = true;
};

bool WorksheetDriver::writeWorkbook() {
  // The shared strings, split into records, first: their size places the
  // sheets.
  Spool sst;
  SstWriter w(sst);
  w.start(m_shared);
  std::FILE* in = m_strings->file();
  if (!in || std::fflush(in) != 0 || std::fseek(in, 0, SEEK_SET) != 0) return false;
  for (uint32_t i = 0; i < m_shared; ++i) {
    char head[3];
    if (std::fread(head, 1, 3, in) != 3) return false;
    w.string(std::string_view(head, 3), in, loadU16(reinterpret_cast<uint8_t*>(head)), head[2] != 0);
  }
  if (!w.finish() || !sst.ok()) return false;

  // The global part before the sheet list and the strings.
  std::string globals;
  auto put = [&](Biff& r) { globals.append(reinterpret_cast<const char*>(r.data()), r.used); };
  Biff bof(kBof);
  bof.u16(0x0600).u16(kBofGlobals).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06);
  put(bof);
  Biff cp(kCodepage);
  cp.u16(1200);
  put(cp);
  Biff win(kWindow1);
  win.u16(0).u16(0).u16(0x3000).u16(0x2000).u16(0x0038).u16(0).u16(0).u16(1).u16(600);
  put(win);
  for (int i = 0; i < 5; ++i) {  // font 4 is never referred to
    Biff f(kFont);
    f.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).u8(0).raw("Arial", 5);
    put(f);
  }
  for (size_t i = 0; i < m_formats.size(); ++i) {
    Biff f(kFormat);
    f.u16(uint16_t(kFirstCustomFormat + i)).u16(uint16_t(m_formats[i].size())).u8(0).raw(m_formats[i].data(),
                                                                                        m_formats[i].size());
    put(f);
  }
  auto xf = [&](uint16_t format, bool style) {
    Biff x(kXf);
    x.u16(0).u16(format).u16(style ? 0xFFF5 : 0x0001).u8(0x20).u8(0).u8(0).u8(style ? 0xF4 : 0xF8).zeros(8)
        .u16(0x20C0);
    put(x);
  };
  for (int i = 0; i < 15; ++i) xf(0, true);
  xf(0, false);
  for (size_t i = 0; i < m_formats.size(); ++i) xf(uint16_t(kFirstCustomFormat + i), false);
  Biff style(kStyle);
  style.u16(0x8000).u8(0).u8(0xFF);
  put(style);

  // Sheet list: each entry points at its sheet's BOF.
  std::vector<std::string> names;
  size_t listSize = 0;
  for (size_t i = 0; i < m_sheets.size(); ++i) {
    names.push_back("Sheet" + std::to_string(i + 1));
    listSize += 4 + 8 + names.back().size();
  }
  constexpr size_t kEofSize = 4;
  constexpr size_t kSheetHead = (4 + 16) + (4 + 14) + (4 + 18);
  uint64_t at = globals.size() + listSize + sst.size() + kEofSize;
  std::vector<uint64_t> offsets;
  for (const SheetSpan& s : m_sheets) {
    offsets.push_back(at);
    at += kSheetHead + (s.to - s.from) + kEofSize;
  }
  if (at > 0xFFFFFFFFu) return false;
  for (size_t i = 0; i < m_sheets.size(); ++i) {
    Biff b(kBoundSheet);
    b.u32(uint32_t(offsets[i])).u8(0).u8(0).u8(uint8_t(names[i].size())).u8(0).raw(names[i].data(),
                                                                                  names[i].size());
    put(b);
  }

  auto sink = [&](const void* p, size_t n) { return m_out->Write(p, n); };
  Biff eof(kEof);
  if (!m_out->BeginStream("Workbook") || !sink(globals.data(), globals.size()) ||
      !sst.copy(0, sst.size(), sink) || !sink(eof.data(), eof.used))
    return false;
  const size_t columns = std::min(m_columns.size(), kMaxColumns);
  for (size_t i = 0; i < m_sheets.size(); ++i) {
    const SheetSpan& s = m_sheets[i];
    Biff sbof(kBof);
    sbof.u16(0x0600).u16(kBofWorksheet).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06);
    Biff dim(kDimensions);
    dim.u32(0).u32(s.rows).u16(0).u16(uint16_t(columns)).u16(0);
    Biff w2(kWindow2);
    w2.u16(i == 0 ? 0x06B6 : 0x00B6).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u16(0).u16(0);
    if (!sink(sbof.data(), sbof.used) || !sink(dim.data(), dim.used) || !sink(w2.data(), w2.used) ||
        !m_cells->copy(s.from, s.to - s.from, sink) || !sink(eof.data(), eof.used))
      return false;
  }
  return m_out->EndStream() && m_out->Commit();
}

int32_t WorksheetDriver::end(uint8_t* job) {
  if (m_tabText) return m_text.end(job);
  if (!m_out) return 0;
  if (m_record.Pending()) writeRecord();
  m_sheets.back().to = m_cells->size();
  m_sheets.back().rows = m_row;
  const bool spooled = m_cells->ok() && m_strings->ok();
  bool ok = spooled && writeWorkbook();
  if (!ok) m_out->Abort();
  const int error = !spooled ? (m_cells->ok() ? m_strings->error() : m_cells->error()) : m_out->error();
  m_out.reset();
  m_cells.reset();
  m_strings.reset();
  return endRecordsResult(job, ok, m_record, error);
}

}  // namespace

KES_RECORD_DRIVER_ENTRIES(driver)
