/*
 * Reads a BIFF workbook into memory, replays its worksheets as records, totals them by a row value
 * and an optional column value, and writes a new workbook with the pivot sheet, an optional chart
 * and copies of the source worksheets. readWorkbook must run first, since it fills the stream, the
 * shared strings and the sheet byte ranges that forEachRecord and writeAddInWorkbook work from.
 * PivotTable stands between those two: its add takes one record's cells, and the writer reads the
 * finished totals. The writer copies the source's global records, so the format and string indexes
 * in source cells still hold in the new file.
 */
#include "drivers/addin_workbook.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "drivers/biff.h"
#include "platform/bytes.h"
#include "platform/compound_file.h"
#include "platform/paths.h"

namespace kes::addin {

using namespace kes::biff;

namespace {

// Text of count characters, one byte each (Latin-1) or two (UTF-16).
QString charsOf(ByteReader& in, size_t count, bool wide) {
  // Stops as soon as the reader fails, so a count beyond the data gives a short text; callers test
  // ok() to tell it from a whole one.
  QString s;
  s.reserve(qsizetype(count));
  for (size_t i = 0; i < count && in.ok(); ++i) s.append(QChar(wide ? in.u16() : in.u8()));
  return s;
}

// The shared strings: the SST record's body and its CONTINUE records'
// bodies. A string's characters may go on in the next part, which then
// starts with the flags byte again; its length and flags never split.
class SegmentedReader {
 public:
  // Only views are kept, so the stream they point into must outlive the reader. Without parts the
  // reader stays on its default, empty input.
  explicit SegmentedReader(std::vector<std::string_view> parts) : m_parts(std::move(parts)) {
    if (!m_parts.empty()) m_in = ByteReader(m_parts[0]);
  }
  ByteReader& in() { return m_in; }
  bool nextPart() {
    if (++m_part >= m_parts.size()) return false;
    // Whatever was left of the old part is dropped, and ok() speaks of the new part only from here
    // on.
    m_in = ByteReader(m_parts[m_part]);
    return true;
  }
  // Skips bytes that may go on in the next parts.
  bool skip(size_t n) {
    // With 10 bytes to skip and 4 left in the part, 4 are taken here and 6 from the next. No flags
    // byte is read at the boundary, because only character data repeats it.
    while (n > 0) {
      const size_t step = std::min(n, m_in.remaining());
      m_in.skip(step);
      n -= step;
      if (n > 0 && !nextPart()) return false;
    }
    return true;
  }
  QString chars(size_t count, bool wide) {
    QString s;
    while (count > 0) {
      // Counts whole characters only. With 5 two-byte characters wanted and 6 bytes left, 3 are
      // read here and 2 from the next part, after its flags byte.
      const size_t fit = m_in.remaining() / (wide ? 2 : 1);
      const size_t step = std::min(count, fit);
      s += charsOf(m_in, step, wide);
      count -= step;
      if (count > 0) {
        if (!nextPart()) return s;
        // The width is taken anew for each part: a string may begin with two-byte characters and
        // go on with one-byte ones.
        wide = m_in.u8() & 0x01;
      }
    }
    return s;
  }
  bool ok() const { return m_in.ok(); }

 private:
  std::vector<std::string_view> m_parts;
  size_t m_part = 0;
  ByteReader m_in;
};

bool readStrings(const std::vector<std::string_view>& parts, std::vector<QString>& out) {
  SegmentedReader r(parts);
  // The first number counts the uses of strings in the cells and is passed over; the second, the
  // number of different strings, is how many entries follow.
  r.in().u32();
  const uint32_t unique = r.in().u32();
  out.clear();
  for (uint32_t i = 0; i < unique; ++i) {
    // A string that starts exactly at a boundary has its full header in the next part, so no
    // repeated flags byte is read in this case.
    if (r.in().atEnd() && !r.nextPart()) return false;
    const uint16_t count = r.in().u16();
    const uint8_t flags = r.in().u8();
    // Both optional sizes stand before the characters, in this order, while the data they measure
    // comes after them. Two runs of 4 bytes and 10 extra bytes make 18 bytes to skip, without
    // which the next header would be read from the wrong place.
    const uint16_t runs = (flags & 0x08) ? r.in().u16() : 0;
    const uint32_t extra = (flags & 0x04) ? r.in().u32() : 0;
    if (!r.ok()) return false;
    out.push_back(r.chars(count, flags & 0x01));
    if (!r.ok() || !r.skip(size_t(runs) * 4 + extra)) return false;
  }
  return true;
}

// An RK value: a double's high 30 bits or a 30-bit integer, maybe / 100.
double rkValue(uint32_t rk) {
  // Bit 1 chooses integer or double and bit 0 the division, independently. 0xC0E7 has both set:
  // shifted right by 2 it is 12345, so the value is 123.45. 0x3FF00000 has neither and becomes the
  // upper half of the double 1.0.
  double v;
  if (rk & 0x02) {
    v = double(int32_t(rk) >> 2);
  } else {
    const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, 8);
  }
  return (rk & 0x01) ? v / 100 : v;
}

}  // namespace

// Walks the globals to their EOF for the sheet list and the shared strings, then each worksheet to
// its own EOF to learn where it ends. The book is reset at the start, so after a failure it holds
// just what had been read by then.
bool readWorkbook(const std::string& path, SourceWorkbook& book, QString& why) {
  book = SourceWorkbook{};
  auto file = CompoundFileReader::Open(path);
  if (!file || !file->ReadStream("Workbook", book.stream)) {
    why = QString("%1 is not a workbook").arg(QString::fromStdString(path));
    return false;
  }
  const std::string_view stream(book.stream);
  RecordWalker walk(stream);
  Record r;
  std::vector<std::string_view> sst;
  bool inSst = false, ended = false;
  std::vector<std::pair<uint32_t, QString>> worksheets;
  while (!ended && walk.next(r)) {
    ByteReader in(r.body);
    // A CONTINUE extends the record right before it. Without this reset, one that follows some
    // later record would be added to the strings.
    if (r.type != kContinue) inSst = false;
    switch (r.type) {
      case kBoundSheet: {
        const uint32_t offset = in.u32();
        in.u8();
        const uint8_t kind = in.u8();
        const uint8_t count = in.u8();
        const bool wide = in.u8() & 0x01;
        QString name = charsOf(in, count, wide);
        // Other kinds of sheet are not listed, so they are neither read for records nor copied
        // into the new workbook.
        if (in.ok() && kind == kSheetWorksheet) worksheets.push_back({offset, name});
        break;
      }
      case kSst:
        // The parts are views into book.stream and are decoded after the loop, when all the
        // continuations are known.
        sst = {r.body};
        inSst = true;
        break;
      case kContinue:
        if (inSst) sst.push_back(r.body);
        break;
      case kEof:
        ended = true;
        book.globalsEnd = r.at + r.size();
        break;
      default:
        break;
    }
  }
  // A workbook without a string table is accepted with an empty list; a cell that then refers to a
  // shared string makes forEachRecord fail.
  if (!ended || (!sst.empty() && !readStrings(sst, book.strings))) {
    why = QString("%1 is damaged").arg(QString::fromStdString(path));
    return false;
  }
  for (const auto& [offset, name] : worksheets) {
    RecordWalker sheet(stream, offset);
    bool closed = false;
    while (!closed && sheet.next(r)) closed = r.type == kEof;
    // A sheet has to start after the globals and reach an EOF record. When the loop has closed, r
    // is still that EOF, which is why its end serves as the sheet's end below.
    if (!closed || offset < book.globalsEnd) {
      why = QString("%1 is damaged").arg(QString::fromStdString(path));
      return false;
    }
    book.sheets.push_back({name, offset, r.at + r.size()});
  }
  return true;
}

// Calls row once per record, sheet after sheet, with one cell for each name. The names come from
// row 0 of the first sheet. On damaged data it returns false, but the records already handed over
// are not taken back.
bool forEachRecord(const SourceWorkbook& book, std::vector<QString>& names,
                   const std::function<void(const std::vector<CellValue>&)>& row) {
  names.clear();
  std::vector<CellValue> cells;
  for (size_t s = 0; s < book.sheets.size(); ++s) {
    const SourceWorkbook::Sheet& sheet = book.sheets[s];
    // Only the tail is cut off: the walker stops at the sheet's end while sheet.from still counts
    // from the start of the stream.
    RecordWalker walk(std::string_view(book.stream).substr(0, sheet.to), sheet.from);
    Record r;
    uint32_t rows = 0;  // the sheet's rows, names included
    int64_t current = -1;  // the row being gathered
    // With row 2 gathered and next 5, it passes row 2, then empty rows 3 and 4, and makes 5
    // current. When the first cell met is in row 3, current is still -1, so empty rows 1 and 2 are
    // passed. Row 0, the names, never is.
    auto flushTo = [&](int64_t next) {
      // The row gathered, and a row of empty cells for each record whose
      // fields were all empty (the driver writes no cell for them).
      for (int64_t at = std::max<int64_t>(current, 1); at < next; ++at) {
        if (at != current) cells.assign(names.size(), CellValue{});
        row(cells);
        cells.assign(names.size(), CellValue{});
      }
      current = next;
    };
    while (walk.next(r)) {
      ByteReader in(r.body);
      // The second number is the row after the last one: 4 means the names and records 1 to 3. It
      // is the only sign of empty records at the end of a sheet.
      if (r.type == kDimensions) {
        in.u32();
        rows = in.u32();
        continue;
      }
      if (r.type == kEof) break;
      // Cells of any other type are passed over, and their fields stay as empty cells.
      if (r.type != kNumber && r.type != kLabelSst && r.type != kBoolErr && r.type != kLabel && r.type != kRk)
        continue;
      // All five cell types begin with row, column and format index; only what follows differs.
      const uint16_t at = in.u16(), column = in.u16();
      CellValue v;
      v.xf = in.u16();
      switch (r.type) {
        case kNumber:
          v.kind = CellValue::Number;
          v.number = in.f64();
          break;
        case kRk:
          v.kind = CellValue::Number;
          v.number = rkValue(in.u32());
          break;
        case kLabelSst: {
          const uint32_t index = in.u32();
          if (index >= book.strings.size()) return false;
          v.kind = CellValue::Text;
          v.text = book.strings[index];
          break;
        }
        case kLabel: {
          const uint16_t count = in.u16();
          const bool wide = in.u8() & 0x01;
          v.kind = CellValue::Text;
          v.text = charsOf(in, count, wide);
          break;
        }
        case kBoolErr: {
          const uint8_t value = in.u8();
          // The second byte tells an error code from a truth value. An error leaves the cell's
          // kind and number at their defaults.
          if (in.u8() == 0) {
            v.kind = CellValue::Logical;
            v.number = value ? 1 : 0;
          }
          break;
        }
        default:
          break;
      }
      // One test after the switch covers all the reads of the cell, before any of them is used.
      if (!in.ok()) return false;
      if (at == 0) {
        // Row 0 of later sheets repeats the names and is skipped. A name in column 4 when two are
        // known grows the list to five, with columns 2 and 3 left unnamed.
        if (s == 0 && v.kind == CellValue::Text) {
          if (names.size() <= column) names.resize(size_t(column) + 1);
          names[column] = v.text;
        }
        continue;
      }
      // The names' number is known only after row 0, so the row buffer gets its width at the first
      // data cell.
      if (cells.size() != names.size()) cells.assign(names.size(), CellValue{});
      if (at != current) {
        if (at < current) return false;  // the driver writes rows in order
        flushTo(at);
      }
      // A cell to the right of the last name belongs to no field and is dropped.
      if (column < cells.size()) cells[column] = std::move(v);
    }
    // next() also ends the loop on a malformed record; bad() tells that from the plain end of the
    // range.
    if (walk.bad()) return false;
    if (cells.size() != names.size()) cells.assign(names.size(), CellValue{});
    // The row being gathered has not been passed yet. With current 5 and rows 8, this passes row 5
    // and then empty rows 6 and 7; the maximum makes sure row 5 goes out even when the declared
    // count is smaller.
    if (current >= 1) {
      flushTo(std::max<int64_t>(current + 1, rows));
    } else {
      // No data cell was met, so each declared row after the names is an empty record: rows 4
      // gives three.
      current = 1;
      cells.assign(names.size(), CellValue{});
      for (int64_t at = 1; at < int64_t(rows); ++at) row(cells);
    }
  }
  return true;
}

// ---- The pivot ----

GroupKey keyOf(const CellValue& cell) {
  // The format index goes along for display but takes no part in the ordering, so equal values
  // with different formats share a group and show the format of the first. Empty text becomes
  // Empty, which puts both under one blank group.
  GroupKey k;
  k.kind = cell.kind;
  k.number = cell.number;
  k.text = cell.text;
  k.xf = cell.xf;
  if (k.kind == CellValue::Text && k.text.isEmpty()) k.kind = CellValue::Empty;
  return k;
}

bool GroupKey::operator<(const GroupKey& other) const {
  // Kinds follow their enum order, except that Empty sorts after every other kind wherever it
  // stands in the enum.
  if (kind != other.kind) return kind < other.kind ? kind != CellValue::Empty : other.kind == CellValue::Empty;
  switch (kind) {
    case CellValue::Number:
    case CellValue::Logical:
      return number < other.number;
    case CellValue::Text: {
      // Case is ignored first, so "ab" and "AB" sort next to each other; the exact comparison then
      // keeps them apart. Without it the map would treat them as one key.
      const int c = text.compare(other.text, Qt::CaseInsensitive);
      return c != 0 ? c < 0 : text < other.text;
    }
    default:
      return false;
  }
}

PivotTable::PivotTable(QString rowName, QString columnName, QString valueName, bool withColumns)
    : m_rowName(std::move(rowName)),
      m_columnName(std::move(columnName)),
      m_valueName(std::move(valueName)),
      m_withColumns(withColumns) {}

// A new key gets the current size of totals as its index, and the element is added at once to keep
// the two in step. Values B, A, B get 0, 1, 0, while the map lists A before B. An index is
// therefore the order of arrival, not the sorted position.
size_t PivotTable::indexOf(std::map<GroupKey, size_t>& index, std::vector<Totals>& totals, const CellValue& cell) {
  const auto [it, added] = index.try_emplace(keyOf(cell), totals.size());
  if (added) totals.emplace_back();
  return it->second;
}

// One record goes into its row total and the grand total and, with columns, also into the column
// total and the cell where the two meet. A value that isn't a Number is still passed on, flagged
// as not to be summed.
void PivotTable::add(const CellValue& row, const CellValue& column, const CellValue& value) {
  const bool summed = value.kind == CellValue::Number;
  // The first numeric value with a nonzero format index sets the format of all the sums.
  if (summed && !m_valueXf) m_valueXf = value.xf;
  const size_t r = indexOf(m_rowIndex, m_rowTotals, row);
  m_rowTotals[r].add(value.number, summed);
  m_grand.add(value.number, summed);
  if (!m_withColumns) return;
  const size_t c = indexOf(m_columnIndex, m_columnTotals, column);
  m_columnTotals[c].add(value.number, summed);
  m_cells[{r, c}].add(value.number, summed);
}

// Null means that no record had this pair of values; pivotSheet then writes no cell, rather than a
// zero.
const PivotTable::Totals* PivotTable::cell(size_t row, size_t column) const {
  auto it = m_cells.find({row, column});
  return it == m_cells.end() ? nullptr : &it->second;
}

// ---- Writing ----

namespace {

constexpr uint16_t kGeneralXf = 15;  // the worksheet driver's plain cell format

class Writer {
 public:
  ByteWriter out;
  // A record of type with the body body() writes.
  template <class Body>
  void record(uint16_t type, Body&& body) {
    // The length is known only after the body has run, so a zero is written and patched. A record
    // at 100 that ends at 118 has 118 - 100 - 4 = 14 bytes of body, the 4 being type and length.
    const size_t at = out.size();
    out.u16(type);
    out.u16(0);
    body(out);
    out.patchU16(at + 2, uint16_t(out.size() - at - 4));
  }
  void empty(uint16_t type) {
    record(type, [](ByteWriter&) {});
  }
  void bof(uint16_t kind) {
    record(kBof, [&](ByteWriter& w) {
      w.u16(0x0600);
      w.u16(kind);
      w.u16(0x0DBB);
      w.u16(0x07CC);
      w.u32(0);
      w.u32(0x06);
    });
  }
};

// An XLUnicodeString as UTF-16, at most limit characters.
void unicode(ByteWriter& w, const QString& text, size_t limit, bool shortLength) {
  // The limit counts UTF-16 units and must fit the length field: with shortLength, at most 255.
  // The flags byte 0x01 marks two-byte characters, which are written even for plain Latin text.
  const qsizetype n = std::min<qsizetype>(text.size(), qsizetype(limit));
  if (shortLength)
    w.u8(uint8_t(n));
  else
    w.u16(uint16_t(n));
  w.u8(0x01);
  for (qsizetype i = 0; i < n; ++i) w.u16(text[i].unicode());
}

// The text is stored in the cell itself, so the string table copied from the source needs no new
// entries. At 255 characters the body is 519 bytes, small enough to need no CONTINUE.
void textCell(Writer& s, uint16_t row, uint16_t column, const QString& text, uint16_t xf = kGeneralXf) {
  s.record(kLabel, [&](ByteWriter& w) {
    w.u16(row);
    w.u16(column);
    w.u16(xf);
    unicode(w, text, 255, false);
  });
}

void numberCell(Writer& s, uint16_t row, uint16_t column, double value, uint16_t xf) {
  s.record(kNumber, [&](ByteWriter& w) {
    w.u16(row);
    w.u16(column);
    w.u16(xf);
    w.f64(value);
  });
}

QString keyText(const GroupKey& k) {
  switch (k.kind) {
    case CellValue::Text: return k.text;
    case CellValue::Logical: return k.number ? "TRUE" : "FALSE";
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads 0.3.
    case CellValue::Number: return QString::number(k.number, 'g', 15);
    default: return "(blank)";
  }
}

// A key keeps its type and source format, so a date used as a row value still shows as a date.
// Logical and text keys without a format index fall back to the plain one.
void keyCell(Writer& s, uint16_t row, uint16_t column, const GroupKey& k) {
  switch (k.kind) {
    case CellValue::Number:
      return numberCell(s, row, column, k.number, k.xf);
    case CellValue::Logical:
      return s.record(kBoolErr, [&](ByteWriter& w) {
        w.u16(row);
        w.u16(column);
        w.u16(k.xf ? k.xf : kGeneralXf);
        w.u8(k.number ? 1 : 0);
        w.u8(0);
      });
    default:
      return textCell(s, row, column, keyText(k), k.kind == CellValue::Text && k.xf ? k.xf : kGeneralXf);
  }
}

// Keys in their order, by their index in the pivot's totals.
std::vector<std::pair<GroupKey, size_t>> ordered(const std::map<GroupKey, size_t>& index) {
  // The map is already sorted; the vector adds access by position, which the column loops need.
  return {index.begin(), index.end()};
}

QString sumTitle(const PivotTable& p) { return "Sum of " + p.valueName(); }

// The pivot sheet: a row of names, a row per row value, the grand totals.
// Without columns: the value, the count, the sum. With columns: the
// value, the sum for each column value, the row's sum and count. The
// sum column of the row totals for the chart: *sumColumn.
std::string pivotSheet(const PivotTable& p, uint16_t* sumColumn, uint16_t* lastRow) {
  Writer s;
  const auto rows = ordered(p.rows());
  const auto columns = ordered(p.columns());
  // With three column values the sums stand in columns 1 to 3, the row's sum in 4 and its count in
  // 5, width 6. Without columns the count is in 1 and the sum in 2, width 3.
  const uint16_t nColumns = uint16_t(p.withColumns() ? columns.size() : 0);
  const uint16_t sumAt = uint16_t(p.withColumns() ? 1 + nColumns : 2);
  const uint16_t countAt = uint16_t(p.withColumns() ? sumAt + 1 : 1);
  const uint16_t width = uint16_t(std::max(sumAt, countAt) + 1);
  const uint16_t valueXf = p.valueXf() ? p.valueXf() : kGeneralXf;
  *sumColumn = sumAt;
  *lastRow = uint16_t(rows.size());
  s.bof(kBofWorksheet);
  s.record(kDimensions, [&](ByteWriter& w) {
    w.u32(0);
    // The row after the last: the heading and the grand total come on top of the row values, so 10
    // values give 12.
    w.u32(uint32_t(rows.size() + 2));
    w.u16(0);
    w.u16(width);
    w.u16(0);
  });
  s.record(kWindow2, [](ByteWriter& w) {  // the sheet shown, as the worksheet driver's first
    for (uint16_t v : {0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0}) w.u16(v);
  });
  textCell(s, 0, 0, p.rowName());
  for (uint16_t c = 0; c < nColumns; ++c) keyCell(s, 0, uint16_t(1 + c), columns[c].first);
  textCell(s, 0, sumAt, p.withColumns() ? "Total " + sumTitle(p) : sumTitle(p));
  textCell(s, 0, countAt, "Count");
  auto totals = [&](uint16_t row, const PivotTable::Totals& t) {
    numberCell(s, row, sumAt, t.sum, valueXf);
    numberCell(s, row, countAt, double(t.count), kGeneralXf);
  };
  // Cells of a row go in column order.
  auto line = [&](uint16_t row, const std::function<void()>& label, const std::function<const PivotTable::Totals*(size_t)>& at,
                  const PivotTable::Totals& t) {
    label();
    if (!p.withColumns()) {
      numberCell(s, row, countAt, double(t.count), kGeneralXf);
      numberCell(s, row, sumAt, t.sum, valueXf);
      return;
    }
    // c is the place on the sheet, columns[c].second the index into the totals; mixing them up
    // would put sums under the wrong heading.
    for (uint16_t c = 0; c < nColumns; ++c)
      if (const PivotTable::Totals* cell = at(columns[c].second)) numberCell(s, row, uint16_t(1 + c), cell->sum, valueXf);
    totals(row, t);
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    const uint16_t row = uint16_t(r + 1);
    // The sheet row follows the sorted position, but the totals are looked up by order of arrival.
    const size_t index = rows[r].second;
    line(row, [&] { keyCell(s, row, 0, rows[r].first); }, [&](size_t c) { return p.cell(index, c); },
         p.rowTotal(index));
  }
  // One row below *lastRow, which keeps the grand total out of the chart's ranges.
  const uint16_t grand = uint16_t(rows.size() + 1);
  line(grand, [&] { textCell(s, grand, 0, "Grand Total"); }, [&](size_t c) { return &p.columnTotal(c); }, p.grand());
  s.empty(kEof);
  return s.out.str();
}

// A PtgArea3d formula: the cells of sheet reference 0 from row first to
// last in one column.
void areaFormula(ByteWriter& w, uint16_t first, uint16_t last, uint16_t column) {
  // The length of what follows: 1 for the token, 2 for the sheet reference, 4 for the rows and 4
  // for the column, written twice as first and last.
  w.u16(11);
  w.u8(0x3B);
  w.u16(0);
  w.u16(first);
  w.u16(last);
  w.u16(column);
  w.u16(column);
}

// A plain column chart of the row totals: the categories are the pivot
// sheet's row values, the values its sum column, both referred to through
// sheet reference 0 (the pivot sheet); the values are kept in the chart
// too.
std::string chartSheet(const PivotTable& p, uint16_t sumColumn, uint16_t lastRow) {
  Writer s;
  const auto rows = ordered(p.rows());
  // A series has one type of category, so a single key that isn't a number turns them all into
  // text: 1, 2 and a blank become "1", "2" and "(blank)".
  bool textCategories = false;
  for (const auto& [k, i] : rows) textCategories = textCategories || k.kind != CellValue::Number;
  auto frame = [&](uint16_t border) {
    s.record(0x1032, [&](ByteWriter& w) {  // Frame
      w.u16(border);
      w.u16(0x0003);
    });
    // Begin and End nest: the records between them belong to the record before Begin. Each Begin
    // in the chart needs its End, or later records attach to the wrong parent.
    s.empty(0x1033);  // Begin
    s.record(0x1007, [](ByteWriter& w) {  // LineFormat: automatic
      w.u32(0);
      w.u16(0);
      w.u16(0);
      w.u16(0x0009);
      w.u16(0x004D);
    });
    s.record(0x100A, [](ByteWriter& w) {  // AreaFormat: automatic
      w.u32(0x00FFFFFF);
      w.u32(0);
      w.u16(1);
      w.u16(0x0001);
      w.u16(0x004E);
      w.u16(0x004D);
    });
    s.empty(0x1034);  // End
  };
  auto tick = [&] {
    s.record(0x101E, [](ByteWriter& w) {  // Tick
      w.u8(2);
      w.u8(0);
      w.u8(3);
      w.u8(1);
      w.u32(0);
      w.zeros(16);
      w.u16(0x0023);
      w.u16(0x004D);
      w.u16(0);
    });
  };
  auto axis = [&](uint16_t type) {
    s.record(0x101D, [&](ByteWriter& w) {  // Axis
      w.u16(type);
      w.zeros(16);
    });
  };

  s.bof(kBofChart);
  s.empty(0x0014);  // Header
  s.empty(0x0015);  // Footer
  s.record(0x0083, [](ByteWriter& w) { w.u16(0); });  // HCenter
  s.record(0x0084, [](ByteWriter& w) { w.u16(0); });  // VCenter
  s.record(0x1001, [](ByteWriter& w) { w.u16(0); });  // Units
  s.record(0x1002, [](ByteWriter& w) {  // Chart
    w.u32(0);
    w.u32(0);
    // Sizes are 16.16 fixed point, hence the shift; the 0x00010000 in PlotGrowth is 1.0 in the
    // same form, no scaling.
    w.u32(uint32_t(640) << 16);
    w.u32(uint32_t(440) << 16);
  });
  s.empty(0x1033);
  s.record(0x1064, [](ByteWriter& w) {  // PlotGrowth
    w.u32(0x00010000);
    w.u32(0x00010000);
  });
  frame(0);
  s.record(0x1003, [&](ByteWriter& w) {  // Series
    // The category type must agree with the cells kept at the end of the chart, where
    // textCategories is tested again.
    w.u16(textCategories ? 3 : 1);
    w.u16(1);
    w.u16(uint16_t(rows.size()));
    w.u16(uint16_t(rows.size()));
    w.u16(1);
    w.u16(0);
  });
  s.empty(0x1033);
  s.record(0x1051, [](ByteWriter& w) {  // AI: the series name, given
    w.u8(0);
    w.u8(1);
    w.u16(0);
    w.u16(0);
    w.u16(0);
  });
  s.record(0x100D, [&](ByteWriter& w) {  // SeriesText
    w.u16(0);
    unicode(w, sumTitle(p), 255, true);
  });
  s.record(0x1051, [&](ByteWriter& w) {  // AI: the values
    w.u8(1);
    w.u8(2);
    w.u16(0);
    w.u16(0);
    // Starts at row 1 to leave out the heading: with 10 row values, rows 1 to 10 of the sum
    // column.
    areaFormula(w, 1, lastRow, sumColumn);
  });
  s.record(0x1051, [&](ByteWriter& w) {  // AI: the categories
    w.u8(2);
    w.u8(2);
    w.u16(0);
    w.u16(0);
    areaFormula(w, 1, lastRow, 0);
  });
  s.record(0x1051, [](ByteWriter& w) {  // AI: no bubble sizes
    w.u8(3);
    w.u8(1);
    w.u16(0);
    w.u16(0);
    w.u16(0);
  });
  s.record(0x1006, [](ByteWriter& w) {  // DataFormat: the whole series
    w.u16(0xFFFF);
    w.u16(0);
    w.u16(0);
    w.u16(0);
  });
  s.empty(0x1033);
  s.empty(0x1034);
  s.record(0x1045, [](ByteWriter& w) { w.u16(0); });  // SerToCrt
  s.empty(0x1034);
  s.record(0x1044, [](ByteWriter& w) {  // ShtProps
    w.u16(0x000A);
    w.u8(0);
    w.u8(0);
  });
  s.record(0x1046, [](ByteWriter& w) { w.u16(1); });  // AxesUsed
  s.record(0x1041, [](ByteWriter& w) {  // AxisParent
    w.u16(0);
    w.zeros(16);
  });
  s.empty(0x1033);
  s.record(0x104F, [](ByteWriter& w) {  // Pos
    w.u16(2);
    w.u16(2);
    // Each value fills 32 bits, written as its low half and a zero high half.
    for (uint16_t v : {0x0100, 0x0100, 0x0D00, 0x0D00}) {
      w.u16(v);
      w.u16(0);
    }
  });
  axis(0);
  s.empty(0x1033);
  s.record(0x1020, [](ByteWriter& w) {  // CatSerRange
    w.u16(1);
    w.u16(1);
    w.u16(1);
    w.u16(0x0001);
  });
  s.record(0x1062, [](ByteWriter& w) {  // AxcExt
    for (uint16_t v : {0, 0, 1, 0, 1, 0, 0, 0}) w.u16(v);
    w.u16(0x00EF);
  });
  tick();
  s.empty(0x1034);
  axis(1);
  s.empty(0x1033);
  s.record(0x101F, [](ByteWriter& w) {  // ValueRange: automatic
    // Minimum, maximum, the two steps and the crossing point are left zero; the five low bits of
    // 0x001F make each of them automatic.
    for (int i = 0; i < 5; ++i) w.f64(0);
    w.u16(0x001F);
  });
  tick();
  s.empty(0x1034);
  s.empty(0x1035);  // PlotArea
  frame(0);
  s.record(0x1014, [](ByteWriter& w) {  // ChartFormat
    w.zeros(16);
    w.u16(0);
    w.u16(0);
  });
  s.empty(0x1033);
  s.record(0x1017, [](ByteWriter& w) {  // Bar: columns side by side
    w.u16(0);
    // The gap between categories, in percent of a column's width.
    w.u16(150);
    w.u16(0);
  });
  s.record(0x1022, [](ByteWriter& w) { w.zeros(10); });  // CrtLink
  s.empty(0x1034);
  s.empty(0x1034);  // the axis parent
  s.empty(0x1034);  // the chart

  // The values kept with the chart: the sums, then the categories.
  s.record(kDimensions, [&](ByteWriter& w) {
    w.u32(0);
    w.u32(uint32_t(rows.size()));
    w.u16(0);
    w.u16(1);
    w.u16(0);
  });
  s.record(0x1065, [](ByteWriter& w) { w.u16(1); });  // SIIndex: values
  // The kept values start at row 0, not 1, but run in the pivot sheet's order, so point r matches
  // its row r + 1.
  for (size_t r = 0; r < rows.size(); ++r) numberCell(s, uint16_t(r), 0, p.rowTotal(rows[r].second).sum, kGeneralXf);
  s.record(0x1065, [](ByteWriter& w) { w.u16(2); });  // SIIndex: categories
  for (size_t r = 0; r < rows.size(); ++r) {
    if (textCategories)
      textCell(s, uint16_t(r), 0, keyText(rows[r].first));
    else
      numberCell(s, uint16_t(r), 0, rows[r].first.number, kGeneralXf);
  }
  s.record(0x1065, [](ByteWriter& w) { w.u16(3); });  // SIIndex: bubble sizes
  s.empty(kEof);
  return s.out.str();
}

// A copy of a worksheet's substream whose tab is neither selected nor
// shown: the pivot sheet comes first.
std::string unselected(const SourceWorkbook& book, const SourceWorkbook::Sheet& sheet) {
  std::string copy = book.stream.substr(sheet.from, sheet.to - sheet.from);
  RecordWalker walk(copy);
  Record r;
  while (walk.next(r))
    if (r.type == kWindow2 && r.body.size() >= 2) {
      // The 4 bytes skipped are the record's type and length. The flags are changed in place, so
      // the copy keeps its size and the walker's view stays valid.
      auto* flags = reinterpret_cast<uint8_t*>(copy.data() + r.at + 4);
      storeU16(flags, uint16_t(loadU16(flags) & ~(kWindowSelected | kWindowShown)));
    }
  return copy;
}

}  // namespace

bool writeAddInWorkbook(const std::string& target, const SourceWorkbook& source, const PivotTable& pivot, bool chart,
                        QString& why) {
  struct Sheet {
    QString name;
    uint8_t kind;
    std::string body;
  };
  std::vector<Sheet> sheets;
  uint16_t sumColumn = 0, lastRow = 0;
  // Must come before the chart, which needs the sum column and last row set here, and must stay
  // first in the list, because the chart's formulas refer to sheet 0.
  sheets.push_back({"Pivot Table", kSheetWorksheet, pivotSheet(pivot, &sumColumn, &lastRow)});
  if (chart) sheets.push_back({"Chart", kSheetChart, chartSheet(pivot, sumColumn, lastRow)});
  for (size_t i = 0; i < source.sheets.size(); ++i)
    sheets.push_back({i == 0 ? QString("Records") : QString("Records %1").arg(i + 1), kSheetWorksheet,
                      unselected(source, source.sheets[i])});

  // The globals as written, with the new list of sheets in place of the
  // old one, and the chart's reference to the pivot sheet after it.
  auto sheetList = [&](ByteWriter& out, const std::vector<uint32_t>& offsets) {
    Writer w;
    for (size_t i = 0; i < sheets.size(); ++i)
      w.record(kBoundSheet, [&](ByteWriter& b) {
        // Zero stands in for the offset while the globals are being measured; the field is 4 bytes
        // either way.
        b.u32(offsets.empty() ? 0 : offsets[i]);
        b.u8(0);
        b.u8(sheets[i].kind);
        // The format allows a sheet name at most 31 characters.
        unicode(b, sheets[i].name, 31, true);
      });
    if (chart) {
      // 0x0401 marks the reference as being to this workbook itself. The ExternSheet record after
      // it holds one entry, from sheet 0 to sheet 0, which is the reference 0 that areaFormula
      // uses.
      w.record(kSupBook, [&](ByteWriter& b) {
        b.u16(uint16_t(sheets.size()));
        b.u16(0x0401);
      });
      w.record(kExternSheet, [](ByteWriter& b) {
        b.u16(1);
        b.u16(0);
        b.u16(0);
        b.u16(0);
      });
    }
    out.bytes(w.out.buffer().data(), w.out.size());
  };
  auto globals = [&](const std::vector<uint32_t>& offsets) {
    ByteWriter out;
    RecordWalker walk(std::string_view(source.stream).substr(0, source.globalsEnd));
    Record r;
    bool listed = false;
    while (walk.next(r)) {
      // The first old entry is replaced by the whole new list and the others are dropped. Globals
      // without such an entry get the list just before their EOF.
      if (r.type == kBoundSheet) {
        if (!listed) sheetList(out, offsets);
        listed = true;
        continue;
      }
      if (r.type == kEof && !listed) sheetList(out, offsets);
      out.bytes(source.stream.data() + r.at, r.size());
    }
    return out;
  };
  // The sheet offsets depend on the size of the globals, which hold those offsets, so the globals
  // are built twice. With 5000 bytes of globals and a pivot sheet of 1200, the pivot starts at
  // 5000 and the next sheet at 6200.
  const size_t globalsSize = globals({}).size();
  std::vector<uint32_t> offsets;
  uint64_t at = globalsSize;
  for (const Sheet& s : sheets) {
    offsets.push_back(uint32_t(at));
    at += s.body.size();
  }
  // Offsets are stored in 32 bits. The sum is kept in 64 so that it can't wrap, and it is tested
  // before the narrowed offsets are used.
  if (at > 0xFFFFFFFFu) {
    why = "The workbook would be too large";
    return false;
  }
  const ByteWriter head = globals(offsets);

  int error = 0;
  auto out = CompoundFileWriter::Create(target, &error);
  // The first step that fails stops the rest, so Commit runs only after every byte has been
  // written. The bodies must follow in the order in which their offsets were added up.
  bool ok = out && out->BeginStream("Workbook") && out->Write(head.buffer().data(), head.size());
  for (const Sheet& s : sheets) ok = ok && out->Write(s.body.data(), s.body.size());
  ok = ok && out->EndStream() && out->Commit();
  if (!ok) {
    if (out) {
      // The error is fetched before Abort; EIO fills in when a step failed without giving a code.
      error = out->error();
      out->Abort();
    }
    why = QString::fromStdString(fileProblem(target, error ? error : EIO));
  }
  return ok;
}

}  // namespace kes::addin
