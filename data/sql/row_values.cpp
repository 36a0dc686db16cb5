// Row values: fetched character texts cleaned of line-break and code-page
// differences, the names of the columns' DBMS types, and date and time
// literals by the platform's templates (see composite_sql.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "data/sql/composite_sql.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "expr/app_expr.h"
#include "expr/expr_engine.h"
#include "expr/value_model.h"
#include "model/field_record.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/profile.h"

namespace kes {

namespace {

struct TypeName {
  int code;
  const char* name;
};

constexpr TypeName kDBaseTypes[] = {{1, "Char"},     {2, "CharExpression"}, {3, "Numeric"},
                                    {7, "NumericExpression"}, {100, "Memo"}, {110, "Logical"},
                                    {111, "Date"},   {1000, "Float"}};
constexpr TypeName kSqlServerTypes[] = {
    {2, "Char"},       {4, "Int"},        {5, "SmallInt"},   {6, "Real"},         {7, "Float"},
    {8, "DateTime"},   {100, "Text"},     {101, "Binary"},   {103, "Picture"},    {109, "TinyInt"},
    {110, "Bit"},      {114, "TimeStamp"}, {116, "Money"},   {1001, "SmallMoney"}, {1002, "SmallDateTime"}};
constexpr TypeName kNetWareTypes[] = {
    {1, "Char"},      {2, "LString"},  {3, "Decimal"},  {4, "Int"},       {5, "Int"},
    {6, "Float"},     {7, "Float"},    {100, "Note"},   {109, "Int"},     {110, "Logical"},
    {111, "Date"},    {112, "Time"},   {116, "Money"},  {1001, "ZString"}, {1003, "Bit"},
    {1004, "BFloat"}, {1005, "BFloat"}, {1006, "Numeric"}, {1007, "Autoinc"}, {1008, "Autoinc"},
    {1009, "LVar"},   {1010, "NumericSTS"}};
// Any other source: the query library's own codes, which it takes from
// the column's ODBC type (outside/ksqlib).
constexpr TypeName kLibraryTypes[] = {
    {1, "Char"},      {2, "VarChar"},   {3, "Decimal"},   {4, "Integer"},       {5, "SmallInt"},
    {6, "Real"},      {7, "Float"},     {8, "Timestamp"}, {100, "LongVarChar"}, {101, "Binary"},
    {102, "VarBinary"}, {103, "LongVarBinary"}, {108, "BigInt"}, {109, "TinyInt"}, {110, "Bit"},
    {111, "Date"},    {112, "Time"},    {116, "Money"}};
constexpr TypeName kOracleTypes[] = {{2, "Char"},   {3, "Number"},   {8, "Date"},
                                     {100, "Long"}, {101, "Raw"},    {103, "LongRaw"},
                                     {107, "Number"}, {114, "ROWID"}};

template <size_t N>
const char* lookup(const TypeName (&table)[N], int code) {
  for (const TypeName& t : table)
    if (t.code == code) return t.name;
  return nullptr;
}

// Replaces the placeholder at text[i] when one of the names (tried in
// order, any case) starts there; false when none does.
bool expandPlaceholder(std::string_view text, size_t& i, std::string& out,
                       std::initializer_list<std::pair<const char*, std::string>> placeholders) {
  for (const auto& [name, value] : placeholders) {
    size_t n = std::strlen(name);
    if (equalNoCaseAscii(text.substr(i, n), name)) {
      out += value;
      i += n;
      return true;
    }
  }
  return false;
}

std::string twoDigits(int v) {
  char text[12];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

// A number the source holds as the engine keeps it: +infinity marks an
// invalid number there, which no total counts, so a source's +infinity
// is the largest number (counted and summed, as the source counts it, and
// printed as a number too wide for its field); a NaN is no number, 0.
[[gnu::always_inline]] inline double sourceNumber(double d) {
  if (std::isfinite(d)) [[likely]]
    return d;
  return std::isnan(d) ? 0.0 : d > 0 ? kLargestNumber : d;
}

}  // namespace

size_t ConvertCharacterText(const char* in, size_t length, char* out, size_t size, bool asciiEditor,
                            size_t* used) {
  if (used) *used = 0;
  if (!out || size == 0) return 0;
  // The common text has no control character: it is copied as it is.
  const size_t limit = std::min(length, size - 1);
  size_t n = 0;
  while (n < limit && static_cast<unsigned char>(in[n]) >= 32) ++n;
  if (out != in) std::memmove(out, in, n);
  if (n == limit) {
    out[n] = 0;
    if (used) *used = n;
    return n;
  }
  size_t i = n;
  for (; i < length && n + 1 < size; ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '\n' || c == '\r') {
      bool pair = i + 1 < length && (in[i + 1] == '\n' || in[i + 1] == '\r') && in[i + 1] != in[i];
      if (c == '\r' && !pair) continue;  // a lone carriage return goes
      if (pair) ++i;
      if (!asciiEditor && n > 0 && (uint8_t(out[n - 1]) == 0x8D || uint8_t(out[n - 1]) == 0xEC)) --n;
      out[n++] = '\n';
    } else if (c == '\t') {
      out[n++] = ' ';
    } else if (c >= 32) {
      out[n++] = char(c);
    }
  }
  if (used) *used = i;
  if (asciiEditor) {
    // A single line feed between two characters becomes a blank; runs of
    // two or more stay; a single one at either end goes. One right after
    // the code <R> stays: a long text's R keeps its next line feed.
    auto afterCodeR = [out](size_t end) {
      return end >= 3 && out[end - 3] == '<' && (out[end - 2] == 'R' || out[end - 2] == 'r') && out[end - 1] == '>';
    };
    size_t w = 0;
    for (size_t r = 0; r < n;) {
      if (out[r] != '\n') {
        out[w++] = out[r++];
        continue;
      }
      size_t run = 0;
      while (r + run < n && out[r + run] == '\n') ++run;
      if (run >= 2 || (w > 0 && r + 1 < n && afterCodeR(w))) {
        for (size_t k = 0; k < run; ++k) out[w++] = '\n';
      } else if (w > 0 && r + 1 < n) {
        out[w++] = ' ';
      }
      r += run;
    }
    n = w;
  }
  out[n] = 0;
  return n;
}

std::string ExpandLiteralTemplate(std::string_view text, LiteralKind kind, int year, int month,
                                  int day, int hour, int minute, int second) {
  std::string out;
  char yyyy[12], yy[12];
  std::snprintf(yyyy, sizeof yyyy, "%04d", year);
  std::snprintf(yy, sizeof yy, "%02d", year % 100);
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    size_t at = i + 1;
    bool done = false;
    if (kind != LiteralKind::Time)
      done = expandPlaceholder(text, at, out,
                               {{"yyyy", yyyy}, {"yy", yy}, {"mm", twoDigits(month)}, {"dd", twoDigits(day)}});
    if (!done && kind != LiteralKind::Date)
      done = expandPlaceholder(text, at, out,
                               {{"h", twoDigits(hour)}, {"m", twoDigits(minute)}, {"s", twoDigits(second)}});
    if (done) {
      i = at;
    } else {
      out += '%';
      ++i;
    }
  }
  return out;
}

namespace {

// A UTF-8 text in Windows-1252 bytes before the line rules: at most twice
// its bytes (an escape of four for a character of two) for the longest
// text a column binds, without an allocation.
constexpr size_t kScratchSize = 2 * 4 * size_t(kLongestString) + 2;
char* utf8Scratch() {
  static char scratch[kScratchSize];
  return scratch;
}

}  // namespace

namespace {

// The form a field's column reaches its fetch buffer in: numbers and
// logicals as doubles, dates and times as the library's texts of its
// kind, texts as text.
int RowValueForm(const FieldRecord& f) {
  switch (f.type()) {
    case kKindNumeric:
    case kKindLogical: return kQeAsNumber;
    case kKindDate: return kQeAsDate;
    case kKindTime: return kQeAsTime;
    case kKindDateTime: return kQeAsTimestamp;
    default: return kQeAsText;
  }
}

}  // namespace

KesCompositeSql::RowTraits KesCompositeSql::rowTraits() const {
  const SettingsValues& s = m_doc.m_settings;
  return {utf8Text(), !utf8Text() && !HasFlag(kProfileDbAnsi), s.charRaw != 0, s.asciiEditor != 0,
          IsFileDataSource()};
}

// A text fills the field's value, as wide as its column (and its NUL):
// the width the item shows is the printing's, which wraps or cuts it.
size_t KesCompositeSql::textRoom(const FieldRecord& f) const {
  return size_t(std::max(m_composite.GetValueSize(&f), 1));
}

void KesCompositeSql::ConvertRowValue(FieldRecord& f, char* buffer, int32_t indicator) {
  convertRowValue(f, buffer, indicator, textRoom(f), rowTraits());
}


[[gnu::hot]] void KesCompositeSql::convertRowValue(FieldRecord& f, char* buffer, int32_t indicator, size_t room,
                                      const RowTraits& traits) {
  uint8_t* v = f.value;
  if (!v) return;
  // ISNULL reads the source's null mark, which each value sets afresh.
  if (indicator == kFetchNull) {
    if (traits.fileSource && f.columnType == 1) {
      size_t n = std::min(size_t(std::max(f.columnWidth, 0)), room - 1);
      std::memset(v, ' ', n);
      v[n] = 0;
    } else {
      CKesComposite::WriteEmptyPlainValue(v, f.type());
    }
    f.valueStatus = uint8_t((f.valueStatus & ~7u) | 1u);
    f.flags |= kFlagSourceNull;
    return;
  }
  f.valueStatus &= uint8_t(~7u);
  f.flags &= uint8_t(~kFlagSourceNull);
  // Numbers and logicals come as the doubles of what the source holds,
  // dates and times as the query library's texts of them, whatever the
  // driver describes the column as (the field binds its own form).
  switch (f.type()) {
    case kKindNumeric: {
      double number = 0;
      std::memcpy(&number, buffer, sizeof number);
      number = sourceNumber(number);
      std::memcpy(v, &number, sizeof number);
      return;
    }
    case kKindLogical: {
      // A bit column, read as an integer column is: true when not 0.
      double number = 0;
      std::memcpy(&number, buffer, sizeof number);
      const uint16_t truth = number != 0.0 ? 1 : 0;
      std::memcpy(v, &truth, sizeof truth);
      return;
    }
    case kKindDate: {
      int year = 0, month = 0, day = 0;
      if (indicator == 10 && splitIsoDate(std::string_view(buffer, 10), year, month, day) && year > 0) {
        DateRecord d;
        d.year = year;
        d.month = uint8_t(month);
        d.day = uint8_t(day);
        // The common date, read where it lies.
        int32_t dayNumber = 0;
        if (KesAppExpr::StoredDateToDayNumber(d, &dayNumber) != 0) CKesComposite::WriteEmptyPlainValue(v, f.type());
        else std::memcpy(v, &dayNumber, sizeof dayNumber);
        return;
      }
      convertDateTimeText(f, buffer);
      return;
    }
    case kKindDateTime:
    case kKindTime:
      convertDateTimeText(f, buffer);
      return;
    default: {
      char* out = reinterpret_cast<char*>(v);
      if (indicator > 0 && size_t(indicator) < room && (f.textBytes == 1 || indicator <= f.columnWidth)) {
        // A text of plain printable ASCII, whole in the value: every
        // conversion below leaves it as it is.
        size_t n = 0;
        const size_t length = size_t(indicator);
        while (n < length && uint8_t(buffer[n] - 32) < 95) ++n;
        if (n == length) {
          copyBytes(out, buffer, n);
          out[n] = 0;
          return;
        }
      }
      convertTextValue(f, buffer, indicator, room, traits);
      return;
    }
  }
}

// A date or time text of any form other than the plain date: the query
// library's text of a timestamp, a time, or none (empty: the stored
// value is no date or time it reads). A day the program's day numbers do
// not hold is no date: blank, and a datetime on such a day blank as a
// whole, its time too. A time on no date ("0000-00-00") keeps its time.
[[gnu::cold]] void KesCompositeSql::convertDateTimeText(FieldRecord& f, const char* buffer) {
  uint8_t* v = f.value;
  char text[40];
  copyTextCut(text, sizeof text, buffer);
  if ((f.kind & kKindDate) && IsNetWareSqlSource() && std::strncmp(text, "0000-00-00", 10) == 0) {
    CKesComposite::WriteEmptyPlainValue(v, f.type());
    f.valueStatus |= 1u;
    f.flags |= kFlagSourceNull;
    return;
  }
  CKesComposite::WriteEmptyPlainValue(v, f.type());
  if (!text[0]) return;
  TimestampParts p;
  ParseTimestampText(text, &p);
  if (f.kind & (kKindDate | kKindDateTime)) {
    DateRecord d;
    d.year = p.year;
    d.month = p.month;
    d.day = p.day;
    int32_t day = 0;
    if (p.year > 0) {
      if (KesAppExpr::StoredDateToDayNumber(d, &day) != 0) return;
      std::memcpy(v, &day, sizeof day);
    }
    if (f.kind & kKindDate) return;
  }
  TimeRecord t;
  t.hour = p.hour;
  t.minute = p.minute;
  t.second = p.second;
  t.microsecond = uint32_t(p.fraction);
  double time = KesAppExpr::TimeToMicroseconds(t);
  std::memcpy(v + 4, &time, sizeof time);
}

// A text with a control character, a character outside ASCII, or cut.
[[gnu::cold]] void KesCompositeSql::convertTextValue(FieldRecord& f, char* buffer, int32_t indicator,
                                                     size_t room, const RowTraits& traits) {
  char* out = reinterpret_cast<char*>(f.value);
  size_t length = std::strlen(buffer);
  // A UTF-8 text becomes its Windows-1252 bytes, each character 1252
  // lacks kept as its escape (FieldRecord::textBytes gives it the room);
  // a text cut to the buffer keeps its column's width at most.
  if (traits.utf8) {
    // A text cut to its buffer may end inside a letter: that letter was
    // cut off, it is no broken text.
    if (indicator == kFetchCut) length = utf8CutLength(std::string_view(buffer, length));
    char* converted = utf8Scratch();
    length = utf8ToCp1252Into(std::string_view(buffer, length), converted, kScratchSize);
    buffer = converted;
  }
  if (indicator == kFetchCut) {
    const size_t width = size_t(std::max(f.columnWidth, 0)) * std::max<size_t>(f.textBytes, 1);
    length = cp1252CutLength(std::string_view(buffer, length), std::min(width, textBytesOf(kLongestString)));
  }
  if (length == 0 && IsNetWareSqlSource()) {
    f.valueStatus |= 1u;
    f.flags |= kFlagSourceNull;
  }
  bool cut = indicator == kFetchCut;
  if (traits.charRaw) {
    const size_t kept = cp1252CutLength(std::string_view(buffer, length), room - 1);
    copyTextCut(out, room, std::string_view(buffer, kept));
    cut = cut || kept < length;
    length = kept;
  } else {
    size_t used = 0;
    const size_t whole = length;
    length = ConvertCharacterText(buffer, length, out, room, traits.asciiEditor, &used);
    cut = cut || used < whole;
    // A cut never leaves half an escape.
    if (used < whole) out[length = cp1252CutLength(std::string_view(out, length), length)] = 0;
  }
  // A text with escapes holds as many characters as its column, at most
  // the longest text the engine holds.
  size_t most = room - 1;
  if (f.textBytes > 1 && f.columnWidth > 0) {
    most = std::min({most, size_t(f.columnWidth), size_t(kLongestString)});
    const size_t kept = cp1252BytesOfChars(std::string_view(out, length), most);
    if (kept < length) {
      out[length = kept] = 0;
      cut = true;
    }
  }
  if (traits.oem) oemToAnsi(out, length);
  if (cut && m_cutField.empty() && !m_cutReported) {
    m_cutField = f.name;
    m_cutRoom = most;
  }
}

// A text longer than its field's value is cut to it (the value is as wide
// as its column, at most the longest text the engine holds): the run says
// so once, naming the first such field.
void KesCompositeSql::reportCutText() {
  if (m_cutField.empty()) return;
  m_doc.messages().ShowWarningOwned(nullptr, "Field '" + m_cutField + "' holds at most " + std::to_string(m_cutRoom) +
                               " characters: longer texts were cut");
  m_cutField.clear();
  m_cutReported = true;
}

int KesCompositeSql::BindOneField(FieldRecord* f, int column, bool allocate) {
  // A UTF-8 source needs up to four bytes for a character of the column
  // (the euro sign three), and the NUL after the longest text.
  int perCharacter = utf8Text() ? 4 : 1;
  int size = std::clamp(f->columnWidth * perCharacter + 1, 1, kLongestString * perCharacter + 1);
  size = std::max(size, 8);  // room for the machine form of any number
  if (allocate) {
    processHeapFree(f->bindBuffer);
    f->bindBuffer = processHeapAlloc(0, size_t(size));
  }
  if (!f->bindBuffer || m_bound.size() == m_bound.capacity()) return 1;
  m_bound.push_back({f, 0, uint32_t(textRoom(*f))});
  return BindColumnAs(column, f->bindBuffer, size, &m_bound.back().indicator, RowValueForm(*f));
}

int KesCompositeSql::BindResultColumns(bool allocate, int leadingCount) {
  m_bound.clear();
  m_rowTraits = rowTraits();
  size_t fields = 0;
  for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) ++fields;
  // The library keeps the indicators' addresses: no growth after this.
  m_bound.reserve(fields);
  for (int column = 1; column <= leadingCount; ++column)
    if (BindColumn(column, m_scratch, sizeof m_scratch, &m_scratchIndicator) != 0) return 1;
  int column = leadingCount + 1;
  const uint32_t pass = m_composite.passMask();
  // A new statement has a column for each field the pass reads; binding
  // again (a restart) takes the fields that hold a fetch buffer, as the
  // statement was built, whatever the coming pass marks.
  std::vector<FieldRecord*> unbound;
  auto inStatement = [&](FieldRecord* f, bool wanted) {
    if (!allocate) return f->bindBuffer != nullptr;
    if (!wanted && f->bindBuffer) unbound.push_back(f);
    return wanted;
  };
  // The tables in the order of the FROM list the statement was built
  // with (slot order before any build).
  std::array<int, 101> order = m_fromOrder;
  if (order[0] == kFromOrderEnd) {
    size_t n = 0;
    for (int slot = 0; slot < int(m_composite.m_slots.size()); ++slot)
      if (m_composite.m_slots[size_t(slot)]) order[n++] = slot;
    order[n] = kFromOrderEnd;
  }
  for (size_t i = 0; order[i] != kFromOrderEnd; ++i) {
    const int slot = order[i];
    if (!m_composite.m_slots[size_t(slot)]) continue;
    for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) {
      if (f->tableSlot != slot || (f->kind & (kKindDuplicate | kKindNotColumn | kKindCalculated)))
        continue;
      if (!inStatement(f, f->value && (f->kind & pass))) continue;
      if (BindOneField(f, column++, allocate) != 0) return 1;
    }
  }
  for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) {
    bool sqlExpression = f->options & kOptCallsSqlExp;
    bool engineEval = AlwaysEngineEval() && f->isCalculated() && !f->sqlText.empty();
    if (f->isDuplicate() || !(sqlExpression || engineEval)) continue;
    if (!inStatement(f, (f->kind & pass) && f->value)) continue;
    if (BindOneField(f, column++, allocate) != 0) return 1;
  }
  for (FieldRecord* f : unbound) ReleaseBindBuffer(f);
  return 0;
}

[[gnu::hot]] void KesCompositeSql::ConvertRowValues() {
  for (BoundField& b : m_bound)
    if (b.field)
      convertRowValue(*b.field, static_cast<char*>(b.field->bindBuffer), b.indicator, b.textRoom,
                      m_rowTraits);
}

void KesCompositeSql::ReleaseBindBuffer(FieldRecord* field) {
  if (!field) return;
  for (BoundField& b : m_bound)
    if (b.field == field) b.field = nullptr;
  processHeapFree(field->bindBuffer);
  field->bindBuffer = nullptr;
}

const char* ColumnTypeNameOf(DbmsKind kind, int code) {
  switch (kind) {
    case DbmsKind::DBase: return lookup(kDBaseTypes, code);
    case DbmsKind::SqlServer: return lookup(kSqlServerTypes, code);
    case DbmsKind::NetWareSql:
    case DbmsKind::Btrieve: return lookup(kNetWareTypes, code);
    case DbmsKind::Oracle: return lookup(kOracleTypes, code);
    default: return lookup(kLibraryTypes, code);
  }
}

const std::string& KesCompositeSql::GetColumnTypeName(const FieldRecord& field) {
  m_typeName.clear();
  if (field.isDuplicate() || (field.kind & (kKindMemo | kKindNotColumn))) return m_typeName;
  const char* name = ColumnTypeNameOf(CurrentKind(), int(field.columnDbType));
  m_typeName = name ? name : "code " + std::to_string(field.columnDbType);
  return m_typeName;
}

void KesCompositeSql::ConvertFetchedText(char* text, size_t length, size_t size, bool charRaw,
                                         bool asciiEditor) const {
  if (utf8Text()) {
    char* converted = utf8Scratch();
    length = utf8ToCp1252Into(std::string_view(text, length), converted, std::min(kScratchSize, size));
    std::memcpy(text, converted, length + 1);
  }
  if (!charRaw) length = ConvertCharacterText(text, length, text, size, asciiEditor);
  if (!utf8Text() && !HasFlag(kProfileDbAnsi)) oemToAnsi(text, length);
}

// A literal template of the current source's loaded tables; empty
// without a source or a template.
std::string KesCompositeSql::LiteralTemplate(const char* (KesCompositeSql::*which)() const) {
  if (!m_current) return {};
  LoadTranslationTables();
  const char* t = (this->*which)();
  return t ? t : "";
}

std::string KesCompositeSql::FormatSqlDateLiteral(int32_t day) {
  std::string t = LiteralTemplate(&KesCompositeSql::GetDateFormatTemplate);
  if (t.empty()) return DataAccess::FormatSqlDateLiteral(day);
  DateRecord d;
  KesAppExpr::DayNumberToDate(day, &d);
  return ExpandLiteralTemplate(t, LiteralKind::Date, d.year, d.month, d.day, 0, 0, 0);
}

std::string KesCompositeSql::FormatSqlDateTimeLiteral(int32_t day, double time) {
  std::string t = LiteralTemplate(&KesCompositeSql::GetDatetimeFormatTemplate);
  if (t.empty()) return DataAccess::FormatSqlDateTimeLiteral(day, time);
  DateRecord d;
  KesAppExpr::DayNumberToDate(day, &d);
  TimeRecord tr;
  KesAppExpr::SplitTimeValue(time, &tr);
  return ExpandLiteralTemplate(t, LiteralKind::DateTime, d.year, d.month, d.day, tr.hour, tr.minute,
                               tr.second);
}

std::string KesCompositeSql::FormatSqlTimeLiteral(double time) {
  std::string t = LiteralTemplate(&KesCompositeSql::GetTimeFormatTemplate);
  if (t.empty()) return DataAccess::FormatSqlTimeLiteral(time);
  TimeRecord tr;
  KesAppExpr::SplitTimeValue(time, &tr);
  return ExpandLiteralTemplate(t, LiteralKind::Time, 0, 0, 0, tr.hour, tr.minute, tr.second);
}

}  // namespace kes
