// The query library over the ODBC driver manager (see ksqlib.h).
#include "outside/ksqlib/ksqlib.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/helpers.h"
#include "platform/odbc_entries.h"
#include "platform/tempfiles.h"
#include "outside/ksqlib/stored_dates.h"

namespace odbc = kes::odbc;

namespace {

// One row of the ODBC SQL types: the library's column type and DBMS type
// code, and the C type a value is read with.
struct SqlTypeEntry {
  SQLSMALLINT sqlType;
  int colType;
  int dbType;
  SQLSMALLINT cType;
};

constexpr SqlTypeEntry kSqlTypes[] = {
    {SQL_CHAR, 1, 1, SQL_C_CHAR},
    {SQL_WCHAR, 1, 1, SQL_C_CHAR},
    {SQL_GUID, 1, 1, SQL_C_CHAR},
    {SQL_VARCHAR, 2, 2, SQL_C_CHAR},
    {SQL_WVARCHAR, 2, 2, SQL_C_CHAR},
    {SQL_LONGVARCHAR, 2, 100, SQL_C_CHAR},
    {SQL_WLONGVARCHAR, 2, 100, SQL_C_CHAR},
    {SQL_BINARY, 1, 101, SQL_C_BINARY},
    {SQL_VARBINARY, 2, 102, SQL_C_BINARY},
    {SQL_LONGVARBINARY, 2, 103, SQL_C_BINARY},
    {SQL_DECIMAL, 3, 3, SQL_C_CHAR},
    {SQL_NUMERIC, 3, 3, SQL_C_CHAR},
    {SQL_BIGINT, 3, 108, SQL_C_CHAR},
    // Integers are read as the driver's text and taken by what it holds: a
    // source may keep any integer in a column it describes as INTEGER or
    // SMALLINT, and a real too (SQLite does), which the driver's own
    // integer conversion would cut at its point or exponent.
    {SQL_INTEGER, 4, 4, SQL_C_CHAR},
    {SQL_SMALLINT, 5, 5, SQL_C_CHAR},
    {SQL_TINYINT, 5, 109, SQL_C_CHAR},
    {SQL_BIT, 5, 110, SQL_C_CHAR},
    {SQL_REAL, 6, 6, SQL_C_FLOAT},
    {SQL_FLOAT, 7, 7, SQL_C_DOUBLE},
    {SQL_DOUBLE, 7, 7, SQL_C_DOUBLE},
    // Dates and times are read as the driver's text, which the library
    // reads itself (stored_dates.h).
    {SQL_TYPE_DATE, 8, 111, SQL_C_CHAR},
    {SQL_DATE, 8, 111, SQL_C_CHAR},
    {SQL_TYPE_TIME, 8, 112, SQL_C_CHAR},
    {SQL_TIME, 8, 112, SQL_C_CHAR},
    {SQL_TYPE_TIMESTAMP, 8, 8, SQL_C_CHAR},
    {SQL_TIMESTAMP, 8, 8, SQL_C_CHAR},
};
constexpr int kMoneyDbType = 116;
constexpr int kDateDbType = 111;
constexpr int kTimeDbType = 112;

const SqlTypeEntry* findSqlType(SQLSMALLINT sqlType) {
  for (const SqlTypeEntry& e : kSqlTypes)
    if (e.sqlType == sqlType) return &e;
  return nullptr;
}

constexpr int kMaxHandles = 255;
constexpr int kNameMax = 128;
constexpr int kNullLength = -2;
constexpr int kCutLength = -1;
constexpr int kValueRoom = 8192;
// Logged rows are written in blocks of about this size.
constexpr size_t kLogBlock = 1 << 16;
// The buffer a text column is bound to: its declared width within these
// limits (a source may hold longer texts than it declares; a driver may
// fill the whole buffer at every fetch). A longer text is read again.
constexpr int kBoundTextLeast = 64;
constexpr int kBoundTextMost = 256;
// The buffer a float's text is read again into.
constexpr int kPlainTextRoom = 64;

struct Column {
  std::string name, label;
  int colType = 0, dbType = 0, width = 0, precision = 0, scale = 0;
  SQLSMALLINT cType = SQL_C_CHAR;
  // The current row's value: the bytes of its form (see ksqlib.h), where
  // they stand: in the fetch buffer (a value the driver gave whole), in
  // machine (a number read by itself) or in value (anything read again,
  // logged or made by the library). Valid until the next fetch.
  std::string_view current;
  std::string value;
  alignas(8) char machine[8] = {};
  bool null = true;
  void* bound = nullptr;
  int* boundLength = nullptr;
  int boundSize = 0;
  // The form the bound buffer takes (kQeAs...): the caller's, or the
  // column's own (ownForm).
  int boundForm = kQeAsColumn;
  int ownForm = kQeAsColumn;
  // The library's own buffer the driver fills at each fetch, bound once
  // for the statement; empty for a column read by SQLGetData.
  std::vector<char> fetchBuffer;
  SQLLEN fetchIndicator = 0;
  SQLSMALLINT fetchType = 0;  // the C type it is bound as; 0 not bound
};

struct Connection {
  SQLHDBC dbc = SQL_NULL_HDBC;
  // The driver's SQL_GETDATA_EXTENSIONS, asked once; -1 not yet asked.
  long getDataExtensions = -1;
  std::string sql;
  long selectOptions = 0, maxRows = 0, timeout = 0;
  // The source's own text for an infinity (qeSetInfinityText); empty:
  // any word beginning "inf" is one.
  std::string infinityText;
};

struct Statement {
  QeHandle hdbc = 0;
  SQLHSTMT stmt = SQL_NULL_HSTMT;  // none for rows the library made
  std::string infinityText;        // its connection's, when executed
  std::vector<Column> cols;
  // Rows the library made itself (sources, catalogue).
  std::vector<std::vector<std::optional<std::string>>> rows;
  size_t nextRow = 0;
  // The log of fetched rows (see "The log of fetched rows" below): its two
  // files, the bytes and rows logged, and how much of each file is
  // written; position is the current row's number, fetched the number of
  // rows read from the driver.
  int logFd = -1, indexFd = -1;
  std::string logPath, indexPath;
  int64_t logEnd = 0, logWritten = 0;
  long logged = 0, indexWritten = 0;
  // Rows and their offsets not yet written, up to a block. Each buffer is
  // allocated when the log opens; a row longer than a block grows its
  // buffer once.
  std::vector<char> logRows;
  std::vector<int64_t> logOffsets;
  size_t logRowsUsed = 0, logOffsetsUsed = 0;
  // The last block of each file read back: the rows' bytes from
  // readStart, and the offsets of the rows from indexFirst (0-based).
  std::vector<char> readBlock;
  int64_t readStart = 0, readLength = 0;
  std::vector<int64_t> indexBlock;
  long indexFirst = 0, indexCount = 0;
  long position = 0, fetched = 0;
  std::string joined;
  // Rows read from the driver ahead of the caller, each with its values
  // (lengths, -2 for NULL, and the bytes one after another) or with the
  // status that stopped the reading there (the end, an error). Reading
  // rows a batch at a time keeps the driver's code and the caller's each
  // in the processor's cache for a whole batch.
  struct AheadRow {
    int status = 0;
    std::string message;
    std::vector<int32_t> lengths;
    std::vector<char> bytes;
  };
  std::vector<AheadRow> ahead;
  size_t aheadNext = 0, aheadCount = 0, aheadRoom = 0;
};

// Rows read ahead at most, and the bytes of values after which a batch
// stops early. A row's room holds its columns' widths up to 256 bytes
// each; a row larger than kAheadRowKept grows its room only until the
// next batch.
constexpr size_t kReadAheadRows = 32;
constexpr size_t kReadAheadBytes = 1 << 18;
constexpr size_t kAheadRowKept = 1 << 16;

SQLHENV g_env = SQL_NULL_HENV;
std::unique_ptr<Connection> g_conns[kMaxHandles + 1];
std::unique_ptr<Statement> g_stmts[kMaxHandles + 1];
int g_status = 0;
std::string g_message;

int setStatus(int status, std::string message = {}) {
  g_status = status;
  g_message = std::move(message);
  return status;
}

int ok() {
  g_status = kQeOk;
  g_message.clear();
  return kQeOk;
}

[[gnu::cold]] int libraryError(int status) {
  static constexpr struct {
    int status;
    const char* text;
  } kTexts[] = {
      {kQeBadHandle, "Invalid handle"},
      {kQeNoMemory, "Out of handles or memory"},
      {kQeNoStatement, "No SQL statement has been set"},
      {kQeNoRandomFetch, "Random fetch is not enabled for this statement"},
      {kQeRowOutOfRange, "Row number out of range"},
      {kQeLogFailed, "Cannot write the log of fetched rows"},
      {kQeBadOption, "Unknown select option"},
      {kQeNotStarted, "The query library has not been started"},
  };
  for (const auto& t : kTexts)
    if (t.status == status) return setStatus(status, t.text);
  return setStatus(status, "Query library error");
}

// A diagnostic record of a handle (the first by default): "SQLSTATE
// text"; empty when there is none.
std::string diagnostic(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record = 1) {
  SQLCHAR state[6] = {0}, text[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  if (handle == nullptr) return {};
  SQLRETURN r = odbc::SQLGetDiagRec(type, handle, record, state, &native, text, sizeof text, &len);
  if (!SQL_SUCCEEDED(r)) return {};
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
}

// The first warning of a fetch that is not a bound text cut to its buffer
// (such a text is read again whole); empty when there is none.
[[gnu::cold]] std::string fetchWarning(SQLHSTMT stmt) {
  for (SQLSMALLINT record = 1;; ++record) {
    // The state alone first: a text cut to its buffer costs no message.
    SQLCHAR state[6] = {0}, text[1] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(odbc::SQLGetDiagRec(SQL_HANDLE_STMT, stmt, record, state, &native, text, sizeof text, &len)))
      return {};
    if (std::memcmp(state, "01004", 5) != 0) return diagnostic(SQL_HANDLE_STMT, stmt, record);
  }
}

[[gnu::cold]] int driverError(SQLSMALLINT type, SQLHANDLE handle) {
  return setStatus(kQeDriverError, diagnostic(type, handle));
}

Connection* connection(QeHandle h) {
  if (h < 1 || h > kMaxHandles || !g_conns[h]) {
    libraryError(kQeBadHandle);
    return nullptr;
  }
  return g_conns[h].get();
}

Statement* statement(QeHandle h) {
  if (h < 1 || h > kMaxHandles || !g_stmts[h]) {
    libraryError(kQeBadHandle);
    return nullptr;
  }
  return g_stmts[h].get();
}

Column* column(QeHandle h, int col) {
  Statement* s = statement(h);
  if (!s) return nullptr;
  if (col < 1 || col > int(s->cols.size())) {
    libraryError(kQeBadHandle);
    return nullptr;
  }
  return &s->cols[col - 1];
}

template <class T>
QeHandle store(std::unique_ptr<T> (&table)[kMaxHandles + 1], std::unique_ptr<T> item) {
  for (int h = 1; h <= kMaxHandles; ++h)
    if (!table[h]) {
      table[h] = std::move(item);
      return QeHandle(h);
    }
  libraryError(kQeNoMemory);
  return 0;
}

void copyCut(char* buffer, int size, const std::string& text) {
  kes::copyTextCut(buffer, size > 0 ? size_t(size) : 0, text);
}

// ---- Column description ----

void describeDateColumn(Column& c) {
  // The text forms of ksqlib.h: a date is 10 characters, a time and a
  // timestamp 26.
  c.width = c.dbType == kDateDbType ? 10 : 26;
}

// The form a column's values reach a buffer bound with qeBindCol in:
// integers as doubles, dates and times as the library's texts, texts as
// texts; floats in their machine form (kQeAsColumn).
int ownFormOf(const Column& c) {
  if (c.colType == 4 || c.colType == 5) return kQeAsNumber;
  if (c.colType == 8) return c.dbType == kDateDbType ? kQeAsDate : c.dbType == kTimeDbType ? kQeAsTime : kQeAsTimestamp;
  return c.cType == SQL_C_CHAR || c.cType == SQL_C_BINARY ? kQeAsText : kQeAsColumn;
}

// Widths wide enough for both the value's text and its machine form.
int numericWidth(int colType, int precision) {
  switch (colType) {
    case 3: return precision + 2;
    case 4: return 20;  // any 64-bit integer
    case 5: return 6;
    case 6: return 13;
    case 7: return 22;
    default: return 0;
  }
}

int describeColumns(Statement& s) {
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(odbc::SQLNumResultCols(s.stmt, &count))) return driverError(SQL_HANDLE_STMT, s.stmt);
  s.cols.assign(count, Column{});
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    Column& c = s.cols[i - 1];
    SQLCHAR name[kNameMax + 1] = {0};
    SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(odbc::SQLDescribeCol(s.stmt, i, name, sizeof name, &nameLen, &sqlType, &size,
                                      &digits, &nullable)))
      return driverError(SQL_HANDLE_STMT, s.stmt);
    c.name = reinterpret_cast<char*>(name);
    SQLCHAR label[kNameMax + 1] = {0};
    SQLSMALLINT labelLen = 0;
    if (SQL_SUCCEEDED(odbc::SQLColAttribute(s.stmt, i, SQL_DESC_LABEL, label, sizeof label, &labelLen,
                                      nullptr)))
      c.label = reinterpret_cast<char*>(label);
    const SqlTypeEntry* e = findSqlType(sqlType);
    if (!e) continue;  // colType 0: not readable
    c.colType = e->colType;
    c.dbType = e->dbType;
    c.cType = e->cType;
    c.precision = int(std::min<SQLULEN>(size, 0x7fffffff));
    c.scale = digits;
    if (c.colType == 3 && sqlType != SQL_BIGINT) {
      SQLLEN fixed = SQL_FALSE;
      if (SQL_SUCCEEDED(odbc::SQLColAttribute(s.stmt, i, SQL_DESC_FIXED_PREC_SCALE, nullptr, 0, nullptr,
                                        &fixed)) &&
          fixed == SQL_TRUE)
        c.dbType = kMoneyDbType;
    }
    c.ownForm = ownFormOf(c);
    if (c.colType == 8)
      describeDateColumn(c);
    else if (c.colType <= 2)
      c.width = c.precision + 1;  // a text's room with its terminator
    else
      c.width = numericWidth(c.colType, c.precision);
    // Room for a value of the column's width, so that fetching a row
    // allocates nothing (a longer text grows it once).
    c.value.reserve(size_t(std::clamp(c.width, 8, kValueRoom)));
  }
  return ok();
}

// ---- Values ----

bool isTextForm(const Column& c) { return c.cType == SQL_C_CHAR || c.cType == SQL_C_BINARY; }

// Whether the caller takes the column's text as it stands (and so no
// more of it than its buffer holds): a text it reads as a number or a
// date is read whole.
bool boundAsText(const Column& c) { return c.bound && c.boundSize > 0 && c.boundForm == kQeAsText && c.colType != 8; }

// Reads a text or byte column's whole value with SQLGetData, in chunks.
// A column the caller bound is read only as far as its buffer and one
// byte more (so that the value shows as cut): however long a text, a
// fetch costs no more than the caller takes.
[[gnu::cold]] int readWholeValue(Statement& s, Column& c, SQLUSMALLINT col) {
  char chunk[4096];
  const bool text = c.cType == SQL_C_CHAR;
  const size_t most = boundAsText(c) ? size_t(c.boundSize) + (text ? 0 : 1) : std::numeric_limits<size_t>::max();
  c.value.clear();
  while (c.value.size() < most) {
    SQLLEN ind = 0;
    SQLRETURN r = odbc::SQLGetData(s.stmt, col, c.cType, chunk, sizeof chunk, &ind);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) return driverError(SQL_HANDLE_STMT, s.stmt);
    if (ind == SQL_NULL_DATA) {
      c.null = true;
      break;
    }
    size_t room = sizeof chunk - (text ? 1 : 0);
    size_t got = (ind == SQL_NO_TOTAL || size_t(ind) > room) ? room : size_t(ind);
    c.value.append(chunk, std::min(got, most - c.value.size()));
    if (r == SQL_SUCCESS) break;
  }
  c.current = c.value;
  return kQeOk;
}

size_t machineSize(SQLSMALLINT cType) {
  return cType == SQL_C_FLOAT ? 4 : 8;
}

// The number a value's text holds, as the SQL sources read a text in a
// number: blanks around it, an optional sign, digits with a point and an
// exponent, read as far as they go ("7 left" is 7); a number past the
// range of a double is an infinity. A word is an infinity when it is the
// source's own text for one (infinity; without it, any word beginning
// "inf": "Inf", "Infinity"); a source that keeps texts in number columns
// names its text, and any other word there is a text it keeps. A text
// that is no number (a word, "NaN", nothing) is 0.
double numberOfText(std::string_view t, std::string_view infinity = {}) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  double value = 0.0;
  if (kes::plainDecimal(t, value)) return value;
  const bool negative = !t.empty() && t.front() == '-';
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  if (t.size() >= 3 && kes::equalNoCaseAscii(t.substr(0, 3), "inf")) {
    if (!infinity.empty() && t != infinity) return 0.0;
    return negative ? -kInfinity : kInfinity;
  }
  if (t.empty() || !((t.front() >= '0' && t.front() <= '9') || t.front() == '.')) return 0.0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Past the range: tiny when its exponent is negative, else infinite.
    const std::string_view read(t.data(), size_t(end - t.data()));
    const size_t e = read.find_first_of("eE");
    value = e != std::string_view::npos && e + 1 < read.size() && read[e + 1] == '-' ? 0.0 : kInfinity;
  } else if (error != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

// A float column's current value, in 4 or 8 bytes, as a double.
double currentFloat(const Column& c) {
  if (c.cType == SQL_C_FLOAT) {
    float f;
    std::memcpy(&f, c.current.data(), sizeof f);
    return double(f);
  }
  double d;
  std::memcpy(&d, c.current.data(), sizeof d);
  return d;
}

// A float the driver gave as null or as no finite number: the driver's
// conversion of a text that holds no number gives either, so its text is
// read again (where the driver lets it), and its number is the value; a
// null text is a null. Without the text a NaN is no number, 0; an
// infinity stays one, a null a null.
[[gnu::cold]] void readFloatAgain(Statement& s, Column& c, SQLUSMALLINT col) {
  char text[kPlainTextRoom] = {};
  SQLLEN ind = 0;
  double d = 0.0;
  const bool read = SQL_SUCCEEDED(odbc::SQLGetData(s.stmt, col, SQL_C_CHAR, text, sizeof text, &ind));
  if (read && ind == SQL_NULL_DATA) {
    c.null = true;
    return;
  }
  if (read && ind >= 0) {
    d = numberOfText(std::string_view(text, std::min(size_t(ind), sizeof text - 1)), s.infinityText);
  } else if (c.null) {
    return;
  } else {
    d = currentFloat(c);
    if (std::isnan(d)) d = 0.0;
  }
  if (c.cType == SQL_C_FLOAT) {
    const float f = float(d);
    std::memcpy(c.machine, &f, sizeof f);
  } else {
    std::memcpy(c.machine, &d, sizeof d);
  }
  c.null = false;
  c.current = std::string_view(c.machine, machineSize(c.cType));
}

bool isFloat(const Column& c) { return c.cType == SQL_C_DOUBLE || c.cType == SQL_C_FLOAT; }

// Whether a float column's value is no finite number.
bool notFinite(const Column& c) { return !std::isfinite(currentFloat(c)); }

// Reads a value of a machine form with SQLGetData, in the driver's own
// conversion.
[[gnu::cold]] int readConvertedValue(Statement& s, Column& c, SQLUSMALLINT col) {
  SQLLEN ind = 0;
  alignas(8) char buf[8] = {0};
  if (!SQL_SUCCEEDED(odbc::SQLGetData(s.stmt, col, c.cType, buf, sizeof buf, &ind)))
    return driverError(SQL_HANDLE_STMT, s.stmt);
  if (ind == SQL_NULL_DATA) {
    c.null = true;
    if (isFloat(c)) readFloatAgain(s, c, col);
  } else {
    std::memcpy(c.machine, buf, sizeof buf);
    c.current = std::string_view(c.machine, machineSize(c.cType));
    if (isFloat(c) && notFinite(c)) readFloatAgain(s, c, col);
  }
  return kQeOk;
}

// ---- Values as the caller reads them ----
// Texts (and dates and times, which the library reads itself) are the
// driver's text; floats are bound in their machine form (4 or 8 bytes):
// the value is the driver's own number, never a text of it that may hold
// fewer digits; one that is no finite number is read again as text, which
// tells a source's infinity from a text that is no number. Integers are
// the driver's text (exact), which the caller receives as the double of
// what it holds. Each value reaches the caller in the form it bound the
// column for, converted as it is delivered.

// The number a column's current value holds.
double currentNumber(const Column& c, std::string_view infinity) {
  switch (c.cType) {
    case SQL_C_DOUBLE:
    case SQL_C_FLOAT: return currentFloat(c);
    case SQL_C_CHAR: return numberOfText(c.current, infinity);
    default: return 0.0;
  }
}

// The text of a date, time or timestamp (form kQeAsDate, kQeAsTime or
// kQeAsTimestamp) of a column's current value, in out (kMomentTextRoom
// bytes); its length, 0 when the value holds none.
size_t currentMomentText(const Column& c, int form, char* out) {
  ksqlib::StoredMoment moment;
  const bool read = isFloat(c) ? ksqlib::JulianDayMoment(currentFloat(c), moment)
                               : c.cType == SQL_C_CHAR && ksqlib::ReadStoredMoment(c.current, moment);
  if (!read) {
    out[0] = 0;
    return 0;
  }
  const ksqlib::MomentForm kind = form == kQeAsDate   ? ksqlib::MomentForm::Date
                                  : form == kQeAsTime ? ksqlib::MomentForm::Time
                                                      : ksqlib::MomentForm::Timestamp;
  return ksqlib::WriteMomentText(moment, kind, out);
}

// Takes a column's value from its bound buffer; a text longer than the
// buffer is read again whole.
int takeBoundValue(Statement& s, Column& c, SQLUSMALLINT col) {
  if (c.fetchIndicator == SQL_NULL_DATA) {
    c.null = true;
    if (isFloat(c)) readFloatAgain(s, c, col);
    return kQeOk;
  }
  const char* buffer = c.fetchBuffer.data();
  const size_t room = c.fetchBuffer.size() - (c.fetchType == SQL_C_CHAR ? 1 : 0);
  const bool whole = c.fetchIndicator != SQL_NO_TOTAL && size_t(c.fetchIndicator) <= room;
  switch (c.cType) {
    case SQL_C_CHAR:
    case SQL_C_BINARY:
      if (!whole) return readWholeValue(s, c, col);
      c.current = std::string_view(buffer, size_t(c.fetchIndicator));
      return kQeOk;
    default:
      c.current = std::string_view(buffer, machineSize(c.cType));
      if (isFloat(c) && notFinite(c)) readFloatAgain(s, c, col);
      return kQeOk;
  }
}

void valueText(const Column& c, std::string& out);

// Copies a column's current value into the caller's buffer, if bound, in
// the form it was bound for.
inline void deliverColumn(Column& c, std::string_view infinity) {
  if (!c.bound || !c.boundLength) return;
  if (c.null) {
    *c.boundLength = kNullLength;
    if (c.boundSize > 0) std::memset(c.bound, 0, std::min<size_t>(c.boundSize, 8));
    return;
  }
  char* out = static_cast<char*>(c.bound);
  const size_t size = size_t(std::max(c.boundSize, 0));
  // Copies a text, cut to the buffer (a NUL after it unless it is bytes).
  auto deliverText = [&](std::string_view text, bool terminated) {
    const size_t n = std::min(text.size(), size - (terminated ? 1 : 0));
    kes::copyBytes(out, text.data(), n);
    if (terminated) out[n] = 0;
    *c.boundLength = n < text.size() ? kCutLength : int(n);
  };
  // A date column's text is the library's text of its date or time.
  const int form = c.boundForm == kQeAsText && c.colType == 8 ? c.ownForm : c.boundForm;
  switch (form) {
    case kQeAsNumber: {
      const double d = currentNumber(c, infinity);
      const size_t n = std::min(sizeof d, size);
      kes::copyBytes(out, reinterpret_cast<const char*>(&d), n);
      *c.boundLength = int(n);
      return;
    }
    case kQeAsDate:
    case kQeAsTime:
    case kQeAsTimestamp: {
      char text[ksqlib::kMomentTextRoom];
      deliverText(std::string_view(text, currentMomentText(c, form, text)), true);
      return;
    }
    case kQeAsText:
      if (isTextForm(c)) {
        deliverText(c.current, c.cType != SQL_C_BINARY);
      } else {
        std::string text;
        valueText(c, text);
        deliverText(text, true);
      }
      return;
    default: {
      const size_t n = std::min(c.current.size(), size);
      kes::copyBytes(out, c.current.data(), n);
      *c.boundLength = int(n);
    }
  }
}

// Reads the current driver row into the columns; a status.
int readDriverRow(Statement& s) {
  for (size_t i = 0; i < s.cols.size(); ++i) {
    Column& c = s.cols[i];
    SQLUSMALLINT col = SQLUSMALLINT(i + 1);
    c.null = c.colType == 0;
    c.current = {};
    if (!c.null) {
      int status = c.fetchType      ? takeBoundValue(s, c, col)
                   : isTextForm(c) ? readWholeValue(s, c, col)
                                   : readConvertedValue(s, c, col);
      if (status != kQeOk) return status;
    }
  }
  return ok();
}

// Binds the statement's readable columns to buffers of the library once,
// so that a fetch is one call to the driver. Only where the driver lets
// SQLGetData read any column, in any order, bound or not: a text longer
// than its buffer, or a number or date in a form other than the plain
// one, is then read again. Otherwise, or when a bind fails, every value
// is read with SQLGetData.
void bindDriverColumns(Statement& s, long getDataExtensions) {
  constexpr long kNeeded = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND;
  if ((getDataExtensions & kNeeded) != kNeeded) return;
  for (size_t i = 0; i < s.cols.size(); ++i) {
    Column& c = s.cols[i];
    if (c.colType == 0) continue;
    c.fetchType = c.cType;
    const size_t size = isTextForm(c) ? size_t(std::clamp(c.width, kBoundTextLeast, kBoundTextMost)) : 8;
    c.fetchBuffer.assign(size, 0);
    if (!SQL_SUCCEEDED(odbc::SQLBindCol(s.stmt, SQLUSMALLINT(i + 1), c.fetchType, c.fetchBuffer.data(),
                                  SQLLEN(size), &c.fetchIndicator))) {
      odbc::SQLFreeStmt(s.stmt, SQL_UNBIND);
      for (Column& u : s.cols) {
        u.fetchBuffer.clear();
        u.fetchType = 0;
      }
      return;
    }
  }
}

// Copies the current row into the bound buffers.
void deliverBound(Statement& s) {
  for (Column& c : s.cols) deliverColumn(c, s.infinityText);
}

// ---- The log of fetched rows ----
// Two private files: the rows one after another, and the index of every
// row's 8-byte offset in it, so that a row is found again by its number
// with nothing held in memory per row. Both grow at their ends by whole
// blocks (pwrite) and are read back a block at a time (pread) into a
// block kept per file, so rows read in order, or near it, cost one read
// per block and no file position is ever moved; a row or offset not yet
// written is read where it waits. A long run writes the whole result to
// the log, so its rows are kept short: a value has a one-byte head (its
// length, or the null mark) unless it is long.
constexpr uint8_t kLogShortMost = 253;  // longest length the head byte holds
constexpr uint8_t kLogNull = 254;
constexpr uint8_t kLogLong = 255;       // four bytes of length follow
// The bytes of rows, and the offsets, read back at once.
constexpr size_t kLogReadBlock = 1 << 15;
constexpr size_t kIndexReadBlock = 4096;

size_t loggedSize(const Column& c) {
  if (c.null) return 1;
  return 1 + c.current.size() + (c.current.size() > kLogShortMost ? sizeof(int32_t) : 0);
}

// Writes or reads length bytes at `at`: all of them, or false.
bool wholeAt(bool write, int fd, char* data, size_t length, int64_t at) {
  while (length > 0) {
    const ssize_t n = write ? ::pwrite(fd, data, length, off_t(at)) : ::pread(fd, data, length, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= size_t(n);
    at += n;
  }
  return true;
}

// Writes the rows and offsets kept back; false when the files refuse them.
[[gnu::noinline]] bool flushLog(Statement& s) {
  const bool written =
      wholeAt(true, s.logFd, s.logRows.data(), s.logRowsUsed, s.logWritten) &&
      wholeAt(true, s.indexFd, reinterpret_cast<char*>(s.logOffsets.data()), s.logOffsetsUsed * sizeof(int64_t),
              int64_t(s.indexWritten) * int64_t(sizeof(int64_t)));
  s.logWritten += int64_t(s.logRowsUsed);
  s.indexWritten += long(s.logOffsetsUsed);
  s.logRowsUsed = s.logOffsetsUsed = 0;
  return written;
}

[[gnu::hot, gnu::noinline]] bool logRow(Statement& s) {
  size_t size = 0;
  for (const Column& c : s.cols) size += loggedSize(c);
  if (s.logRowsUsed + size > s.logRows.size() || s.logOffsetsUsed == s.logOffsets.size()) {
    if (!flushLog(s)) return false;
    if (size > s.logRows.size()) s.logRows.resize(size);
  }
  char* out = s.logRows.data() + s.logRowsUsed;
  for (const Column& c : s.cols) {
    if (c.null) {
      *out++ = char(kLogNull);
      continue;
    }
    const size_t len = c.current.size();
    if (len <= kLogShortMost) {
      *out++ = char(len);
    } else {
      *out++ = char(kLogLong);
      const int32_t longLength = int32_t(len);
      std::memcpy(out, &longLength, sizeof longLength);
      out += sizeof longLength;
    }
    kes::copyBytes(out, c.current.data(), len);
    out += len;
  }
  s.logOffsets[s.logOffsetsUsed++] = s.logEnd;
  ++s.logged;
  s.logRowsUsed += size;
  s.logEnd += int64_t(size);
  return true;
}

// The offset in the log of row index i (0-based, i <= logged: logged
// gives the log's end); -1 when the index cannot be read.
int64_t loggedOffset(Statement& s, long i) {
  if (i == s.logged) return s.logEnd;
  if (i >= s.indexWritten) return s.logOffsets[size_t(i - s.indexWritten)];
  if (i < s.indexFirst || i >= s.indexFirst + s.indexCount) {
    const long first = i / long(kIndexReadBlock) * long(kIndexReadBlock);
    const long count = std::min(long(kIndexReadBlock), s.indexWritten - first);
    s.indexCount = 0;
    if (!wholeAt(false, s.indexFd, reinterpret_cast<char*>(s.indexBlock.data()), size_t(count) * sizeof(int64_t),
                 int64_t(first) * int64_t(sizeof(int64_t))))
      return -1;
    s.indexFirst = first;
    s.indexCount = count;
  }
  return s.indexBlock[size_t(i - s.indexFirst)];
}

// The bytes of the log from `at` to `end`, which hold whole rows: where
// they wait to be written, or in the block read back (read when it does
// not hold them). Null when the log cannot be read.
const char* loggedBytes(Statement& s, int64_t at, int64_t end) {
  if (at >= s.logWritten) return s.logRows.data() + (at - s.logWritten);
  if (at < s.readStart || end > s.readStart + s.readLength) {
    const int64_t length = std::max<int64_t>(end - at, std::min<int64_t>(kLogReadBlock, s.logWritten - at));
    if (size_t(length) > s.readBlock.size()) s.readBlock.resize(size_t(length));
    s.readLength = 0;
    if (!wholeAt(false, s.logFd, s.readBlock.data(), size_t(length), at)) return nullptr;
    s.readStart = at;
    s.readLength = length;
  }
  return s.readBlock.data() + (at - s.readStart);
}

// Takes the logged row (numbered from 1) into the columns; false at a
// damaged log.
bool readLoggedRow(Statement& s, long row) {
  if (row < 1 || row > s.logged) return false;
  const int64_t at = loggedOffset(s, row - 1), end = loggedOffset(s, row);
  if (at < 0 || end < at || end > s.logEnd) return false;
  const char* p = loggedBytes(s, at, end);
  if (!p) return false;
  const char* const stop = p + (end - at);
  for (Column& c : s.cols) {
    if (p == stop) return false;
    const uint8_t head = uint8_t(*p++);
    size_t len = head == kLogNull ? 0 : head;
    if (head == kLogLong) {
      int32_t longLength = 0;
      if (stop - p < int(sizeof longLength)) return false;
      std::memcpy(&longLength, p, sizeof longLength);
      p += sizeof longLength;
      if (longLength <= kLogShortMost) return false;
      len = size_t(longLength);
    }
    if (size_t(stop - p) < len) return false;
    c.null = head == kLogNull;
    c.value.assign(p, len);
    c.current = c.value;
    p += len;
  }
  return p == stop;
}

bool hasLog(const Statement& s) { return s.logFd >= 0; }

void closeLog(Statement& s) {
  for (auto [fd, path] : {std::pair{&s.logFd, &s.logPath}, std::pair{&s.indexFd, &s.indexPath}}) {
    if (*fd < 0) continue;
    ::close(*fd);
    std::remove(path->c_str());
    *fd = -1;
  }
}

bool openLog(Statement& s) {
  for (auto [fd, path] : {std::pair{&s.logFd, &s.logPath}, std::pair{&s.indexFd, &s.indexPath}}) {
    *path = kes::createTempFile("ksqlog", "tmp");
    if (!path->empty()) *fd = ::open(path->c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (*fd >= 0) continue;
    if (!path->empty()) std::remove(path->c_str());
    closeLog(s);
    return false;
  }
  s.logEnd = s.logWritten = 0;
  s.logged = s.indexWritten = 0;
  s.readStart = s.readLength = 0;
  s.indexFirst = s.indexCount = 0;
  // Room for a block and a row of the columns' widths, and the blocks
  // read back: logging and reading allocate nothing more.
  size_t row = 0;
  for (const Column& c : s.cols) row += 1 + sizeof(int32_t) + size_t(std::clamp(c.width, 8, kValueRoom));
  s.logRows.assign(kLogBlock + row, 0);
  s.logOffsets.assign(kLogBlock / sizeof(int64_t), 0);
  s.logRowsUsed = s.logOffsetsUsed = 0;
  s.readBlock.assign(std::max(kLogReadBlock, row), 0);
  s.indexBlock.assign(kIndexReadBlock, 0);
  return true;
}

// Fetches the next row from the driver (or the library's own rows); logs
// it when the statement keeps a log.
// The next of the rows the library made itself; false at their end.
[[gnu::cold]] bool takeLibraryRow(Statement& s) {
  if (s.nextRow >= s.rows.size()) return false;
  const auto& row = s.rows[s.nextRow++];
  for (size_t i = 0; i < s.cols.size(); ++i) {
    s.cols[i].null = !row[i];
    s.cols[i].value = row[i] ? *row[i] : std::string();
    s.cols[i].current = s.cols[i].value;
  }
  return true;
}

// Reads the next batch of rows from the driver: until the batch is full or
// holds kReadAheadBytes, or a fetch ends the rows or fails (its status then
// closes the batch).
[[gnu::hot, gnu::noinline]] void readAhead(Statement& s) {
  if (s.ahead.empty()) {
    s.ahead.resize(kReadAheadRows);
    for (const Column& c : s.cols) s.aheadRoom += size_t(std::clamp(c.width, 8, kBoundTextMost));
    for (Statement::AheadRow& a : s.ahead) {
      a.lengths.resize(s.cols.size());
      a.bytes.resize(s.aheadRoom);
    }
  }
  for (Statement::AheadRow& a : s.ahead) {
    if (a.bytes.size() <= kAheadRowKept) continue;
    a.bytes.assign(s.aheadRoom, 0);
    a.bytes.shrink_to_fit();
  }
  s.aheadNext = s.aheadCount = 0;
  size_t batchBytes = 0;
  while (s.aheadCount < s.ahead.size() && batchBytes < kReadAheadBytes) {
    Statement::AheadRow& a = s.ahead[s.aheadCount++];
    a.status = kQeOk;
    SQLRETURN r = odbc::SQLFetch(s.stmt);
    if (r == SQL_NO_DATA) {
      a.status = kQeEndOfData;
      return;
    }
    int status = SQL_SUCCEEDED(r) ? readDriverRow(s) : driverError(SQL_HANDLE_STMT, s.stmt);
    if (status != kQeOk) {
      a.status = status;
      a.message = g_message;
      return;
    }
    if (r == SQL_SUCCESS_WITH_INFO) {
      std::string warning = fetchWarning(s.stmt);
      if (!warning.empty()) {
        a.status = kQeRowWithInfo;
        a.message = std::move(warning);
      }
    }
    size_t size = 0;
    for (const Column& c : s.cols) size += c.null ? 0 : c.current.size();
    if (a.bytes.size() < size) a.bytes.resize(size);
    char* out = a.bytes.data();
    for (size_t i = 0; i < s.cols.size(); ++i) {
      const Column& c = s.cols[i];
      a.lengths[i] = c.null ? kNullLength : int32_t(c.current.size());
      if (c.null) continue;
      kes::copyBytes(out, c.current.data(), c.current.size());
      out += c.current.size();
    }
    batchBytes += size;
  }
}

// Takes the next row read ahead into the columns; its status.
int takeAheadRow(Statement& s) {
  if (s.aheadNext == s.aheadCount) readAhead(s);
  const Statement::AheadRow& a = s.ahead[s.aheadNext++];
  if (a.status != kQeOk && a.status != kQeRowWithInfo) return setStatus(a.status, a.message);
  const char* at = a.bytes.data();
  for (size_t i = 0; i < s.cols.size(); ++i) {
    Column& c = s.cols[i];
    const int32_t length = a.lengths[i];
    c.null = length == kNullLength;
    c.current = c.null ? std::string_view() : std::string_view(at, size_t(length));
    if (!c.null) at += length;
  }
  return a.status == kQeOk ? kQeOk : setStatus(kQeRowWithInfo, a.message);
}

[[gnu::hot]] int fetchFromSource(Statement& s) {
  int status = kQeOk;
  if (!s.stmt) {
    if (!takeLibraryRow(s)) return setStatus(kQeEndOfData);
  } else {
    status = takeAheadRow(s);
    if (status != kQeOk && status != kQeRowWithInfo) return status;
  }
  if (hasLog(s) && !logRow(s)) return libraryError(kQeLogFailed);
  ++s.fetched;
  s.position = s.fetched;
  deliverBound(s);
  if (status == kQeOk) ok();
  return status;
}

void endStatement(QeHandle h) {
  Statement& s = *g_stmts[h];
  closeLog(s);
  if (s.stmt) odbc::SQLFreeHandle(SQL_HANDLE_STMT, s.stmt);
  g_stmts[h].reset();
}

// A statement of rows the library makes, with text columns of these names.
QeHandle madeStatement(std::initializer_list<const char*> names,
                       std::vector<std::vector<std::optional<std::string>>> rows) {
  auto s = std::make_unique<Statement>();
  for (const char* n : names) {
    Column c;
    c.name = c.label = n;
    c.colType = 2;
    c.dbType = 2;
    c.cType = SQL_C_CHAR;
    c.width = c.precision = kNameMax;
    s->cols.push_back(std::move(c));
  }
  s->rows = std::move(rows);
  QeHandle h = store(g_stmts, std::move(s));
  if (h) ok();
  return h;
}

// The value of a connect-string attribute DLG (removed from the text).
int takeDialogAttribute(std::string& text) {
  int dlg = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string attr = text.substr(start, end - start);
    size_t eq = attr.find('=');
    std::string key = attr.substr(0, eq);
    while (!key.empty() && key.front() == ' ') key.erase(0, 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (eq != std::string::npos && kes::equalNoCaseAscii(key, "DLG")) {
      dlg = std::atoi(attr.c_str() + eq + 1);
      size_t cut = end < text.size() ? end + 1 : end;
      if (start > 0 && end == text.size()) --start;  // drop the ";" before it
      text.erase(start, cut - start);
      continue;
    }
    start = end + 1;
  }
  return dlg;
}

bool namesSource(const std::string& text) {
  std::string upper = kes::toUpperAscii(text);
  return upper.find("DSN=") != std::string::npos || upper.find("DRIVER=") != std::string::npos ||
         upper.find("FILEDSN=") != std::string::npos;
}

QeHandle adopt(SQLHDBC dbc) {
  auto c = std::make_unique<Connection>();
  c->dbc = dbc;
  QeHandle h = store(g_conns, std::move(c));
  if (h) ok();
  return h;
}

}  // namespace

int qeLibInit() {
  if (g_env) return ok();
  if (!SQL_SUCCEEDED(odbc::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env))) {
    g_env = SQL_NULL_HENV;
    return setStatus(kQeDriverError, "IM004 Cannot allocate the ODBC environment");
  }
  odbc::SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return ok();
}

int qeLibTerm() {
  for (int h = 1; h <= kMaxHandles; ++h)
    if (g_stmts[h]) endStatement(QeHandle(h));
  for (int h = 1; h <= kMaxHandles; ++h)
    if (g_conns[h]) qeDisconnect(QeHandle(h));
  if (g_env) odbc::SQLFreeHandle(SQL_HANDLE_ENV, g_env);
  g_env = SQL_NULL_HENV;
  return ok();
}

int qeErr() { return g_status; }
const char* qeErrMsg() { return g_message.c_str(); }
int qeErrMsgBuf(char* buffer, int size) {
  copyCut(buffer, size, g_message);
  return buffer && size > 0 ? int(std::strlen(buffer)) : 0;
}

QeHandle qeSources(int which) {
  if (!g_env) return libraryError(kQeNotStarted), QeHandle(0);
  SQLUSMALLINT direction = which == 2 ? SQL_FETCH_FIRST_USER
                           : which == 3 ? SQL_FETCH_FIRST_SYSTEM
                                        : SQL_FETCH_FIRST;
  std::vector<std::vector<std::optional<std::string>>> rows;
  for (;;) {
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {0}, desc[256] = {0};
    SQLSMALLINT nameLen = 0, descLen = 0;
    SQLRETURN r = odbc::SQLDataSources(g_env, direction, name, sizeof name, &nameLen, desc, sizeof desc,
                                 &descLen);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) return driverError(SQL_HANDLE_ENV, g_env), QeHandle(0);
    rows.push_back({std::string(reinterpret_cast<char*>(name)), std::string(reinterpret_cast<char*>(desc))});
    direction = SQL_FETCH_NEXT;
  }
  return madeStatement({"SOURCE_NAME", "DESCRIPTION"}, std::move(rows));
}

QeHandle qeConnect(const char* connectString) {
  if (!g_env) return libraryError(kQeNotStarted), QeHandle(0);
  std::string text = connectString ? connectString : "";
  int dlg = takeDialogAttribute(text);
  if (!namesSource(text)) return setStatus(kQeRefused), QeHandle(0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(odbc::SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc)))
    return driverError(SQL_HANDLE_ENV, g_env), QeHandle(0);
  SQLCHAR out[1024];
  SQLSMALLINT outLen = 0;
  SQLRETURN r = odbc::SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.c_str(), SQLSMALLINT(text.size()), out,
                                 sizeof out, &outLen,
                                 dlg == 0 ? SQL_DRIVER_NOPROMPT : SQL_DRIVER_COMPLETE);
  if (!SQL_SUCCEEDED(r)) {
    if (r == SQL_NO_DATA)
      setStatus(kQeLoginCancelled);
    else
      driverError(SQL_HANDLE_DBC, dbc);
    odbc::SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return 0;
  }
  QeHandle h = adopt(dbc);
  if (!h) {
    odbc::SQLDisconnect(dbc);
    odbc::SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }
  return h;
}

int qeDisconnect(QeHandle hdbc) {
  Connection* c = connection(hdbc);
  if (!c) return g_status;
  for (int h = 1; h <= kMaxHandles; ++h)
    if (g_stmts[h] && g_stmts[h]->hdbc == hdbc) endStatement(QeHandle(h));
  SQLRETURN r = odbc::SQLDisconnect(c->dbc);
  if (!SQL_SUCCEEDED(r)) return driverError(SQL_HANDLE_DBC, c->dbc);
  odbc::SQLFreeHandle(SQL_HANDLE_DBC, c->dbc);
  g_conns[hdbc].reset();
  return ok();
}

void* qeGetODBCHenv() {
  ok();
  return g_env;
}

void* qeGetODBCHdbc(QeHandle hdbc) {
  Connection* c = connection(hdbc);
  if (!c) return nullptr;
  ok();
  return c->dbc;
}

QeHandle qeSetODBCHdbc(void* odbcConnection) {
  if (!odbcConnection) return libraryError(kQeBadHandle), QeHandle(0);
  return adopt(static_cast<SQLHDBC>(odbcConnection));
}

long qeGetODBCInfoLong(QeHandle hdbc, int infoType) {
  Connection* c = connection(hdbc);
  if (!c) return 0;
  SQLUINTEGER value = 0;
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(odbc::SQLGetInfo(c->dbc, SQLUSMALLINT(infoType), &value, sizeof value, &len)))
    return driverError(SQL_HANDLE_DBC, c->dbc), 0;
  ok();
  return long(value);
}

int qeSetDB(QeHandle hdbc, const char* database) {
  Connection* c = connection(hdbc);
  if (!c) return g_status;
  std::string name = database ? database : "";
  if (!SQL_SUCCEEDED(odbc::SQLSetConnectAttr(c->dbc, SQL_ATTR_CURRENT_CATALOG, (SQLPOINTER)name.c_str(),
                                       SQLINTEGER(name.size()))))
    return driverError(SQL_HANDLE_DBC, c->dbc);
  return ok();
}

int qeSetSQL(QeHandle hdbc, const char* sql) {
  Connection* c = connection(hdbc);
  if (!c) return g_status;
  c->sql = sql ? sql : "";
  return ok();
}

QeHandle qeExecSQL(QeHandle hdbc) {
  Connection* c = connection(hdbc);
  if (!c) return 0;
  if (c->sql.empty()) return libraryError(kQeNoStatement), QeHandle(0);
  auto s = std::make_unique<Statement>();
  s->hdbc = hdbc;
  s->infinityText = c->infinityText;
  if (!SQL_SUCCEEDED(odbc::SQLAllocHandle(SQL_HANDLE_STMT, c->dbc, &s->stmt)))
    return driverError(SQL_HANDLE_DBC, c->dbc), QeHandle(0);
  // Limits the driver does not support are left unset.
  if (c->maxRows > 0)
    odbc::SQLSetStmtAttr(s->stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(c->maxRows), 0);
  if (c->timeout > 0)
    odbc::SQLSetStmtAttr(s->stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(c->timeout), 0);
  SQLRETURN r = odbc::SQLExecDirect(s->stmt, (SQLCHAR*)c->sql.c_str(), SQLINTEGER(c->sql.size()));
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
    driverError(SQL_HANDLE_STMT, s->stmt);
    odbc::SQLFreeHandle(SQL_HANDLE_STMT, s->stmt);
    return 0;
  }
  if (describeColumns(*s) != kQeOk) {
    int status = g_status;
    std::string message = g_message;
    odbc::SQLFreeHandle(SQL_HANDLE_STMT, s->stmt);
    setStatus(status, message);
    return 0;
  }
  if (c->getDataExtensions < 0) {
    SQLUINTEGER extensions = 0;
    c->getDataExtensions = SQL_SUCCEEDED(odbc::SQLGetInfo(c->dbc, SQL_GETDATA_EXTENSIONS, &extensions,
                                                    sizeof extensions, nullptr))
                               ? long(extensions)
                               : 0;
  }
  bindDriverColumns(*s, c->getDataExtensions);
  if (c->selectOptions != 0 && !openLog(*s)) {
    odbc::SQLFreeHandle(SQL_HANDLE_STMT, s->stmt);
    return libraryError(kQeLogFailed), QeHandle(0);
  }
  SQLHSTMT raw = s->stmt;
  QeHandle h = store(g_stmts, std::move(s));
  if (!h) {
    odbc::SQLFreeHandle(SQL_HANDLE_STMT, raw);
    return 0;
  }
  ok();
  return h;
}

int qeEndSQL(QeHandle hstmt) {
  if (!statement(hstmt)) return g_status;
  endStatement(hstmt);
  return ok();
}

[[gnu::hot]] int qeFetchNext(QeHandle hstmt) {
  Statement* s = statement(hstmt);
  if (!s) return g_status;
  if (hasLog(*s) && s->position < s->fetched) {
    if (!readLoggedRow(*s, s->position + 1)) return libraryError(kQeLogFailed);
    ++s->position;
    deliverBound(*s);
    return ok();
  }
  return fetchFromSource(*s);
}

int qeFetchRandom(QeHandle hstmt, long row) {
  Statement* s = statement(hstmt);
  if (!s) return g_status;
  if (!hasLog(*s)) return libraryError(kQeNoRandomFetch);
  if (row < 1) return libraryError(kQeRowOutOfRange);
  // A row not yet fetched is read from the driver and is then current.
  if (s->fetched < row) {
    while (s->fetched < row) {
      int status = fetchFromSource(*s);
      if (status != kQeOk && status != kQeRowWithInfo) return status;
    }
    return ok();
  }
  if (!readLoggedRow(*s, row)) return libraryError(kQeLogFailed);
  s->position = row;
  deliverBound(*s);
  return ok();
}

int qeSetSelectOptions(QeHandle hdbc, long options) {
  Connection* c = connection(hdbc);
  if (!c) return g_status;
  if (options != 0 && options != 10 && options != 18) return libraryError(kQeBadOption);
  c->selectOptions = options;
  return ok();
}

int qeSetInfinityText(QeHandle hdbc, const char* text) {
  Connection* c = connection(hdbc);
  if (!c) return g_status;
  c->infinityText = text ? text : "";
  return ok();
}

int qeSetGetDataExtensionsForTesting(QeHandle hdbc, long extensions) {
  Connection* c = connection(hdbc);
  if (!c) return g_status;
  c->getDataExtensions = extensions;
  return ok();
}

int qeSetMaxRows(QeHandle hdbc, long rows) {
  Connection* c = connection(hdbc);
  if (!c) return g_status;
  c->maxRows = rows < 0 ? 0 : rows;
  return ok();
}

int qeSetQueryTimeout(QeHandle hdbc, long seconds) {
  Connection* c = connection(hdbc);
  if (!c) return g_status;
  c->timeout = seconds < 0 ? 0 : seconds;
  return ok();
}

QeHandle qeTables(QeHandle hdbc, const char* qualifier, const char* owner, const char* name,
                  int typeSet) {
  Connection* c = connection(hdbc);
  if (!c) return 0;
  static constexpr struct {
    int bit;
    const char* odbcName;
  } kTypes[] = {{kQeTableType, "TABLE"},
                {kQeViewType, "VIEW"},
                {kQeSystemTableType, "SYSTEM TABLE"},
                {kQeSynonymType, "SYNONYM"},
                {kQeSynonymType, "ALIAS"}};
  std::string types;
  for (const auto& t : kTypes)
    if (typeSet & t.bit) types += std::string(types.empty() ? "" : ",") + "'" + t.odbcName + "'";
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(odbc::SQLAllocHandle(SQL_HANDLE_STMT, c->dbc, &stmt)))
    return driverError(SQL_HANDLE_DBC, c->dbc), QeHandle(0);
  auto pattern = [](const char* p) {
    return (p && std::strcmp(p, "%") != 0) ? (SQLCHAR*)p : nullptr;
  };
  auto length = [](const char* p) {
    return (p && std::strcmp(p, "%") != 0) ? SQLSMALLINT(std::strlen(p)) : SQLSMALLINT(0);
  };
  SQLRETURN r = odbc::SQLTables(stmt, pattern(qualifier), length(qualifier), pattern(owner), length(owner),
                          pattern(name), length(name), (SQLCHAR*)types.c_str(),
                          SQLSMALLINT(types.size()));
  std::vector<std::vector<std::optional<std::string>>> rows;
  while (SQL_SUCCEEDED(r)) {
    r = odbc::SQLFetch(stmt);
    if (!SQL_SUCCEEDED(r)) break;
    std::vector<std::optional<std::string>> row(5);
    for (SQLUSMALLINT i = 1; i <= 5; ++i) {
      char buf[kNameMax + 1] = {0};
      SQLLEN ind = 0;
      if (SQL_SUCCEEDED(odbc::SQLGetData(stmt, i, SQL_C_CHAR, buf, sizeof buf, &ind)) &&
          ind != SQL_NULL_DATA)
        row[i - 1] = std::string(buf);
    }
    int type = 0;
    for (const auto& t : kTypes)
      if (row[3] && kes::equalNoCaseAscii(*row[3], t.odbcName)) type = t.bit;
    row[3] = std::to_string(type);
    rows.push_back(std::move(row));
  }
  if (r != SQL_NO_DATA) {
    driverError(SQL_HANDLE_STMT, stmt);
    odbc::SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return 0;
  }
  odbc::SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  QeHandle h = madeStatement({"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"},
                             std::move(rows));
  if (h) g_stmts[h]->hdbc = hdbc;
  return h;
}

int qeNumCols(QeHandle hstmt) {
  Statement* s = statement(hstmt);
  if (!s) return 0;
  ok();
  return int(s->cols.size());
}

#define KSQ_COLUMN_FIELD(fn, field)          \
  int fn(QeHandle hstmt, int col) {          \
    Column* c = column(hstmt, col);          \
    if (!c) return 0;                        \
    ok();                                    \
    return c->field;                         \
  }
KSQ_COLUMN_FIELD(qeColType, colType)
KSQ_COLUMN_FIELD(qeColDBType, dbType)
KSQ_COLUMN_FIELD(qeColWidth, width)
KSQ_COLUMN_FIELD(qeColPrecision, precision)
KSQ_COLUMN_FIELD(qeColScale, scale)
#undef KSQ_COLUMN_FIELD

int qeColDateStart(QeHandle hstmt, int col) {
  Column* c = column(hstmt, col);
  if (!c) return 0;
  ok();
  return c->colType == 8 && c->dbType == kTimeDbType ? 11 : 0;
}

int qeColDateEnd(QeHandle hstmt, int col) {
  Column* c = column(hstmt, col);
  if (!c) return 0;
  ok();
  return c->colType == 8 && c->dbType == kDateDbType ? 9 : c->colType == 8 ? 25 : 0;
}

int qeColNameBuf(QeHandle hstmt, char* buffer, int col, int size) {
  Column* c = column(hstmt, col);
  if (!c) return g_status;
  copyCut(buffer, size, c->name);
  return ok();
}

int qeColAliasBuf(QeHandle hstmt, char* buffer, int col, int size) {
  Column* c = column(hstmt, col);
  if (!c) return g_status;
  copyCut(buffer, size, c->label);
  return ok();
}

int qeBindCol(QeHandle hstmt, int col, void* buffer, int* length) {
  Column* c = column(hstmt, col);
  if (!c) return g_status;
  if (!buffer || !length || *length <= 0) return libraryError(kQeBadHandle);
  c->bound = buffer;
  c->boundLength = length;
  c->boundSize = *length;
  c->boundForm = c->ownForm;
  return ok();
}

int qeBindColChar(QeHandle hstmt, int col, char* buffer, int* length) {
  return qeBindColAs(hstmt, col, buffer, length, kQeAsText);
}

int qeBindColAs(QeHandle hstmt, int col, void* buffer, int* length, int form) {
  if (form < kQeAsColumn || form > kQeAsTimestamp) return libraryError(kQeBadOption);
  const int status = qeBindCol(hstmt, col, buffer, length);
  if (status == kQeOk && form != kQeAsColumn) column(hstmt, col)->boundForm = form;
  return status;
}

namespace {

// A column's current value as text (the caller's text form of any type).
void valueText(const Column& c, std::string& out) {
  out.clear();
  if (c.null) return;
  if (c.colType == 8) {
    char text[ksqlib::kMomentTextRoom];
    out.assign(text, currentMomentText(c, c.ownForm, text));
    return;
  }
  if (isTextForm(c)) {
    out = c.current;
    return;
  }
  char text[40];
  const char* v = c.current.data();
  switch (c.cType) {
    case SQL_C_FLOAT: std::snprintf(text, sizeof text, "%.7g", qeFloatToDouble(v)); break;
    default: {
      double d;
      std::memcpy(&d, v, sizeof d);
      std::snprintf(text, sizeof text, "%.15g", d);
    }
  }
  out = text;
}

}  // namespace

int qeValCharBuf(QeHandle hstmt, char* buffer, int col, int* length, int size) {
  Column* c = column(hstmt, col);
  if (!c) return g_status;
  std::string text;
  valueText(*c, text);
  copyCut(buffer, size, text);
  if (length) *length = c->null ? kNullLength : int(std::min<size_t>(text.size(), size > 0 ? size - 1 : 0));
  return ok();
}

const char* qeValMultiChar(QeHandle hstmt, int first, int last, const char* separator) {
  Statement* s = statement(hstmt);
  if (!s) return nullptr;
  if (first < 1 || last < first || last > int(s->cols.size())) return libraryError(kQeBadHandle), nullptr;
  s->joined.clear();
  std::string text;
  for (int col = first; col <= last; ++col) {
    if (col > first && separator) s->joined += separator;
    valueText(s->cols[col - 1], text);
    s->joined += text;
  }
  ok();
  return s->joined.c_str();
}

double qeFloatToDouble(const void* value) {
  float f;
  std::memcpy(&f, value, sizeof f);
  return f;
}

