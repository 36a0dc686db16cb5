// Statements on the current connection: execute, restart, fetch, random
// fetch, column description and binding, the current database, and the
// timestamp texts the library delivers (see composite_sql.h).

#include <cstdlib>
#include <cstring>

#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/odbc_entries.h"

namespace kes {

namespace {

// DBMS type codes the column types are refined by.
constexpr int kDbLongText = 100;
// An inclusive range: 101, 102 and 103 all count as raw, and GetColumnType gives -1 for them when
// the library type is 1 or 2.
constexpr int kDbRawFirst = 101, kDbRawLast = 103;
constexpr int kDbBit = 110;
constexpr int kDbTimestamp = 114;
constexpr int kDbMoney = 116;
// The three codes from 1001 up are compared only when queryLibraryRevision is 1; the codes above
// do not depend on the revision.
constexpr int kDbSmallMoneyRevision1 = 1001;
constexpr int kDbBitRevision1 = 1003;
constexpr int kDbLongTextRevision1 = 1009;

constexpr size_t kCatalogueColumn = 200;

// A number of at most n digits at p (stops at the first other character).
int readDigits(const char* p, int n) {
  // Text that does not begin with a digit gives 0. The terminating zero stops the loop too, so a
  // short text is not read past its end: 7 alone with n = 2 gives 7.
  int value = 0;
  for (int i = 0; i < n && p[i] >= '0' && p[i] <= '9'; ++i) value = value * 10 + (p[i] - '0');
  return value;
}

// A text the driver gave, turned into the report's code page when the
// source speaks UTF-8.
const char* reportText(std::string& text, bool utf8) {
  // The conversion writes over the same characters and returns the new length, which the resize
  // applies. The pointer handed back belongs to text and lasts only until text changes.
  if (utf8) text.resize(utf8ToCp1252InPlace(text.data(), text.size()));
  return text.c_str();
}

}  // namespace

[[gnu::hot]] QeHandle KesCompositeSql::CurrentStatement() const {
  return m_current ? m_current->libraryStatement : QeHandle(0);
}

// Ends at most one statement, and the ODBC one only while m_odbcCatalog is set. A catalogue reader
// therefore has to call this before it clears the flag, or the ODBC handle stays open. With
// nothing open it does nothing.
void KesCompositeSql::EndStatement() {
  if (!m_current) return;
  if (m_odbcCatalog && m_current->odbcStatement) {
    odbc::SQLFreeStmt(static_cast<SQLHSTMT>(m_current->odbcStatement), SQL_UNBIND);
    odbc::SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_current->odbcStatement));
    m_current->odbcStatement = nullptr;
  } else if (m_current->libraryStatement) {
    // The result's statement ended by another: the result knows it.
    if (m_current->libraryStatement == m_resultStatement && m_current == m_resultConnection) m_resultStatement = 0;
    qeEndSQL(m_current->libraryStatement);
    m_current->libraryStatement = 0;
  }
}

// Returns 0 with the statement open for fetching, 1 on failure or without a connection.
// EndStatement runs first, so the rows of an earlier query are gone even when the new text is
// refused.
int KesCompositeSql::ExecuteStatement(const char* sql, char* errorBuffer, int size) {
  if (!m_current) return 1;
  EndStatement();
  // The report's text is Windows-1252; a UTF-8 source gets its own form,
  // or a literal or name beyond ASCII would match nothing.
  std::string utf8;
  if (utf8Text() && sql) {
    utf8 = cp1252ToUtf8(sql);
    // sql now points into the local string, which is declared outside this block so that it lives
    // until qeSetSQL has read it.
    sql = utf8.c_str();
  }
  if (qeSetSQL(m_current->libraryConnection, sql) != 0) {
    ReportLibraryError(errorBuffer, size, nullptr);
    return 1;
  }
  m_current->libraryStatement = qeExecSQL(m_current->libraryConnection);
  // The status counts whatever database the connection is switched to.
  if (qeErr() != 0 || m_current->libraryStatement == 0) {
    ReportLibraryError(errorBuffer, size, nullptr);
    return 1;
  }
  return 0;
}

void KesCompositeSql::RestartStatement() {
  // Without an open statement nothing runs: the connection's last text
  // may be a describe statement or one that was ended on purpose.
  if (!m_current || !m_current->libraryConnection || !m_current->libraryStatement) return;
  qeEndSQL(m_current->libraryStatement);
  m_current->libraryStatement = qeExecSQL(m_current->libraryConnection);
}

// Turns a library code into the three results the fetch loops test: 0 for a row, 1 when the rows
// are over, -1 for an error.
[[gnu::hot]] int MapFetchStatus(int status) {
  switch (status) {
    case 0:
    case -1:
    case -2:
    case kQeRowWithInfo:
      return 0;  // the row is taken
    case kQeEndOfData:
    case 2:
      return 1;
    default:
      return -1;
  }
}

[[gnu::hot]] int KesCompositeSql::FetchStatus(int status) {
  // The return value of a fetch only says whether to ask qeErr; the code that counts comes from
  // there. A nonzero status with the end-of-data code gives 1 and no message, and only -1 is
  // reported.
  int result = MapFetchStatus(status == 0 ? 0 : qeErr());
  if (result < 0) ReportLibraryError(nullptr, 0, nullptr);
  return result;
}

// Returns 0 for a row, 1 at the end and -1 on an error, for ODBC and library statements alike. A
// loop that stops at any nonzero value has to compare the last one with 1 to tell a complete read
// from a broken one. An ODBC error is returned without a message.
[[gnu::hot]] int KesCompositeSql::FetchNextRow() {
  if (!m_current) return 1;  // no source: no rows
  if (m_odbcCatalog && m_current->odbcStatement) {
    SQLRETURN r = odbc::SQLFetch(static_cast<SQLHSTMT>(m_current->odbcStatement));
    if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) return 0;
    return r == SQL_NO_DATA ? 1 : -1;
  }
  // A pending rewind is served once by fetching row 1 by its number. The flag is cleared first, so
  // the call after this one goes back to qeFetchNext.
  if (m_rewound) {
    m_rewound = false;
    return FetchStatus(qeFetchRandom(CurrentStatement(), 1));
  }
  const int result = FetchStatus(qeFetchNext(CurrentStatement()));
  if (result == 1) reportCutText();
  return result;
}

int KesCompositeSql::EnableRandomFetch() {
  if (!m_current) return 1;
  long options = m_doc.m_settings.alwaysLocalLog ? 18 : 10;
  return qeSetSelectOptions(m_current->libraryConnection, options) != 0 ? 1 : 0;
}

int KesCompositeSql::FetchRandomRow(int row) {
  if (!m_current) return 1;
  // An explicit row overrides a pending rewind; if the flag stayed set, the next FetchNextRow
  // would jump back to row 1.
  m_rewound = false;
  return FetchStatus(qeFetchRandom(CurrentStatement(), row));
}

int KesCompositeSql::FetchRowAt(uint32_t position) { return FetchRandomRow(int(position)); }

// Joins the values of neighbouring columns into one text, or gives null when there is none. The
// result lies in m_columnText, so the next call overwrites it and a caller that needs it longer
// has to copy it.
const char* KesCompositeSql::ColumnText(int firstColumn, int lastColumn, char separator) {
  if (!m_current) return nullptr;
  if (m_odbcCatalog && m_current->odbcStatement) {
    SQLHSTMT stmt = static_cast<SQLHSTMT>(m_current->odbcStatement);
    m_columnText.clear();
    // The ODBC side reads three columns from firstColumn on and does not look at lastColumn. That
    // fits the request of FillTableList for columns 2 to 4.
    for (int i = 0; i < 3; ++i) {
      char buf[kCatalogueColumn] = {0};
      SQLLEN len = 0;
      SQLRETURN r = odbc::SQLGetData(stmt, SQLUSMALLINT(firstColumn + i), SQL_C_CHAR, buf, sizeof buf, &len);
      if (i > 0) m_columnText += separator;
      // A null or failed column stays empty, but its separator has already been added, so the
      // parts after it keep their places.
      if (r == SQL_NO_DATA || len == SQL_NULL_DATA || !SQL_SUCCEEDED(r)) continue;
      m_columnText += buf;  // cut to the buffer by the driver
    }
    return reportText(m_columnText, utf8Text());
  }
  if (lastColumn < 0) lastColumn = qeNumCols(CurrentStatement());
  char sep[2] = {separator, 0};
  const char* text = qeValMultiChar(CurrentStatement(), firstColumn, lastColumn, sep);
  if (!text) return nullptr;
  // An empty first column leaves a separator in front, and that one is dropped. A separator of 0
  // makes the test false and keeps the text whole.
  m_columnText = text[0] == separator && separator ? text + 1 : text;
  return reportText(m_columnText, utf8Text());
}

int KesCompositeSql::ColumnValue(int (*call)(QeHandle, int), int column) {
  // A failure returns 0, which can also be a real value. A caller that must tell the two apart
  // asks qeErr afterwards, as GetColumnType does.
  int value = call(CurrentStatement(), column);
  if (qeErr() != 0) {
    ReportLibraryError(nullptr, 0, nullptr);
    return 0;
  }
  return value;
}

int KesCompositeSql::GetColumnCount() {
  int count = qeNumCols(CurrentStatement());
  if (qeErr() != 0) {
    ReportLibraryError(nullptr, 0, nullptr);
    return 0;
  }
  return count;
}

int KesCompositeSql::GetColumnType(int column) {
  int t = qeColType(CurrentStatement(), column);
  if (qeErr() != 0) {
    ReportLibraryError(nullptr, 0, nullptr);
    return 0;
  }
  // The method gives 0 after an error, -1 for a column without a report type, and otherwise the
  // library's 1 to 8 or the values 9 and 10 made here from the DBMS type. Library type 3 with DBMS
  // type 116 gives 10, and 5 with 110 gives 9.
  if (t < 1 || t > 8) return -1;
  int d = ColumnValue(qeColDBType, column);
  if (qeErr() != 0) return 0;
  bool revision1 = m_doc.m_settings.queryLibraryRevision == 1;
  switch (t) {
    case 1:
    case 2:
      if ((d >= kDbRawFirst && d <= kDbRawLast) || (IsSqlServerSource() && d == kDbTimestamp)) return -1;
      return t;
    case 3:
      return d == kDbMoney || (IsSqlServerSource() && revision1 && d == kDbSmallMoneyRevision1) ? 10 : 3;
    case 5:
      return d == kDbBit || (IsNetWareSqlSource() && revision1 && d == kDbBitRevision1) ? 9 : 5;
    default:
      return t;
  }
}

int KesCompositeSql::GetColumnDbType(int column) { return ColumnValue(qeColDBType, column); }

bool KesCompositeSql::isLongTextType(int d) const {
  return d == kDbLongText || (m_doc.m_settings.queryLibraryRevision == 1 && d == kDbLongTextRevision1);
}

bool KesCompositeSql::IsLongTextColumn(int column) { return isLongTextType(qeColDBType(CurrentStatement(), column)); }

// A character column of a table whose type the column's description gave
// as long text.
bool KesCompositeSql::IsLongTextField(const FieldRecord& f) const {
  if (f.type() != 0 || (f.kind & (kKindCalculated | kKindDuplicate | kKindNotColumn)) || f.isTotal() ||
      f.tableSlot >= 0x80)
    return false;
  return isLongTextType(int(f.columnDbType));
}

int KesCompositeSql::GetColumnName(char* buffer, int size, int column) {
  // The alias goes before the column's own name, which is fetched only when the alias came back
  // empty. A nonzero return counts as a failure only if qeErr shows an error too.
  if (qeColAliasBuf(CurrentStatement(), buffer, column, size) != 0 && qeErr() != 0) {
    ReportLibraryError(nullptr, 0, nullptr);
    return -1;
  }
  if (buffer && size > 0 && buffer[0] == 0 &&
      qeColNameBuf(CurrentStatement(), buffer, column, size) != 0 && qeErr() != 0) {
    ReportLibraryError(nullptr, 0, nullptr);
    return -1;
  }
  // A name of a UTF-8 source reads as itself: a letter beyond Windows-1252
  // is kept as its escape, cut before a letter the buffer has no room for.
  if (buffer && size > 0 && utf8Text()) {
    // This has to be a copy, because the conversion writes its result over the same buffer.
    const std::string utf8(buffer);
    utf8ToCp1252Into(utf8, buffer, size_t(size));
  }
  return 0;
}

int KesCompositeSql::GetColumnWidth(int column) { return ColumnValue(qeColWidth, column); }
int KesCompositeSql::GetColumnPrecision(int column) { return ColumnValue(qeColPrecision, column); }
int KesCompositeSql::GetColumnScale(int column) { return ColumnValue(qeColScale, column); }

bool KesCompositeSql::IsDateOnlyColumn(int column) {
  int start = qeColDateStart(CurrentStatement(), column);
  if (qeErr() != 0) return ReportLibraryError(nullptr, 0, nullptr), false;
  int end = qeColDateEnd(CurrentStatement(), column);
  if (qeErr() != 0) return ReportLibraryError(nullptr, 0, nullptr), false;
  // These are positions in a text of the form yyyy-mm-dd hh:mm:ss: characters 0 to 9 are the date,
  // and the time starts at 11, which is what IsTimeOnlyColumn tests.
  return start == 0 && end == 9;
}

bool KesCompositeSql::IsTimeOnlyColumn(int column) {
  int start = qeColDateStart(CurrentStatement(), column);
  if (qeErr() != 0) return ReportLibraryError(nullptr, 0, nullptr), false;
  return start == 11;
}

int KesCompositeSql::BindColumn(int column, void* buffer, int size, int* length) {
  return BindColumnAs(column, buffer, size, length, kQeAsColumn);
}

int KesCompositeSql::BindColumnAs(int column, void* buffer, int size, int* length, int form) {
  if (!CurrentStatement() || !length) return 1;
  // During the call the length variable carries the buffer size in. The caller's own value is put
  // back afterwards, on failure too.
  int kept = *length;
  *length = size;
  int result = qeBindColAs(CurrentStatement(), column, buffer, length, form);
  *length = kept;
  if (result != 0) {
    ReportLibraryError(nullptr, 0, nullptr);
    return 1;
  }
  return 0;
}

int KesCompositeSql::ApplyMaxRows(int rows) {
  // A source without a row limit gives 0, just as a limit that was set does, so 0 does not prove
  // that fewer rows will come.
  if (!m_current || !m_current->libraryConnection || !SupportsMaxRows()) return 0;
  return qeSetMaxRows(m_current->libraryConnection, rows);
}

void KesCompositeSql::SetQueryTimeout(int seconds) {
  if (m_current && m_current->libraryConnection) qeSetQueryTimeout(m_current->libraryConnection, seconds);
}

// Asks the server for its current database instead of relying on a remembered name.
// ExecuteStatement ends the open statement, so this must not be called between the fetches of
// another result.
int KesCompositeSql::ProbeStatement(char* buffer, int size) {
  if (ExecuteStatement("select DB_NAME()", nullptr, 0) != 0) return 1;
  if (FetchNextRow() == 0) {
    std::string text = ColumnText(1, 1, '.') ? ColumnText(1, 1, '.') : "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    copyTextCut(buffer, size > 0 ? size_t(size) : 0, text);
    EndStatement();
    return 0;
  }
  ShowDbError("No database names found");
  return 1;
}

int KesCompositeSql::SetCurrentDatabase(const char* name) {
  // Runs even without a name, so a null name still closes the open statement and then returns 0
  // with the database unchanged.
  EndStatement();
  if (!name || !m_current) return 0;
  if (qeSetDB(m_current->libraryConnection, name) != 0) {
    ReportLibraryError(nullptr, 0, nullptr);
    return 1;
  }
  return 0;
}

int KesCompositeSql::UseStoredDatabase() {
  return m_databaseName ? SetCurrentDatabase(m_databaseName->c_str()) : 0;
}

const char* KesCompositeSql::DatabaseListStatement() const {
  return "select name from master..sysdatabases";
}

// Takes the text apart in place by writing zeros over separators, so the caller can't use it as a
// whole afterwards. In a text of 23 characters with the point at 19, the seconds start at 17, the
// minutes at 14 and the hours at 11; day, month and year are then read at 8, 5 and 0.
void KesCompositeSql::ParseTimestampText(char* text, TimestampParts* out) {
  *out = TimestampParts{};
  if (!text) return;
  // Measured before the point is overwritten, since the date part below tests the length of the
  // whole text.
  size_t length = std::strlen(text);
  char* dot = std::strchr(text, '.');
  if (dot) {
    out->fraction = int32_t(std::strtol(dot + 1, nullptr, 10));
    *dot = 0;
  }
  size_t end = dot ? size_t(dot - text) : length;
  // Seconds, minutes and hours from the end, each two characters before
  // the separator that follows them.
  if (end >= 2) {
    size_t seconds = end - 2;
    out->second = uint8_t(readDigits(text + seconds, 2));
    if (seconds >= 3) {
      size_t minutes = seconds - 3;
      text[seconds - 1] = 0;
      out->minute = uint8_t(readDigits(text + minutes, 2));
      if (minutes >= 3) {
        text[minutes - 1] = 0;
        out->hour = uint8_t(readDigits(text + minutes - 3, 2));
      }
    }
  }
  if (length >= 10) {
    out->day = uint8_t(readDigits(text + 8, 2));
    out->month = uint8_t(readDigits(text + 5, 2));
    out->year = readDigits(text, 4);
    text[4] = text[7] = 0;
    if (length > 10) text[10] = 0;
  }
}

}  // namespace kes
