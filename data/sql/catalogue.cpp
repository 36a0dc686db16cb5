// The enumeration of data sources and the table catalogue of the current
// source (see composite_sql.h).

#include <cstdlib>
#include <cstring>

#include "data/sql/composite_sql.h"
#include "data/sql/driver_profile.h"
#include "platform/char_case.h"
#include "platform/odbc_entries.h"

namespace kes {

namespace {

// The library's table-type sets: tables, views and synonyms; with system
// tables.
constexpr int kUserTableTypes = kQeTableType | kQeViewType | kQeSynonymType;
constexpr int kAllTableTypes = kUserTableTypes | kQeSystemTableType;
constexpr const char* kOdbcTableTypes = "'TABLE','VIEW','ALIAS','SYNONYM','SYSTEM TABLE'";

}  // namespace

// The name lies in m_sourceName, which the next call overwrites, so a caller that keeps it must
// copy it. At the end or on an error the enumeration is closed and its handle cleared, and later
// calls return null at once.
const char* KesCompositeSql::NextDataSourceName() {
  if (!m_enumeration) return nullptr;
  if (qeFetchNext(m_enumeration) == 0) {
    int length = 0;
    qeValCharBuf(m_enumeration, m_sourceName, 1, &length, sizeof m_sourceName);
    return m_sourceName;
  }
  if (qeErr() != kQeEndOfData) ReportLibraryError(nullptr, 0, nullptr);
  qeEndSQL(m_enumeration);
  m_enumeration = 0;
  return nullptr;
}

// Counting reads the enumeration to its end and closes it, so no names are left for
// NextDataSourceName until an enumeration is opened again. After a failed fetch the result is the
// number of sources read so far.
int KesCompositeSql::CountDataSources() {
  if (!StartQueryLibrary()) return 0;
  int count = 0;
  while (qeFetchNext(m_enumeration) == 0) ++count;
  // Reported before the end, which would replace the fetch's message.
  if (qeErr() != kQeEndOfData) ReportLibraryError(nullptr, 0, nullptr);
  qeEndSQL(m_enumeration);
  m_enumeration = 0;
  return count;
}

int KesCompositeSql::ListTables(const char* owner) {
  if (!m_current) return 1;
  bool anyOwner = !owner || !*owner;
  if (m_odbcCatalog) {
    // The old handle is cleared as soon as it is freed, so a failed allocation below leaves no
    // dangling statement in the record.
    if (m_current->odbcStatement) {
      odbc::SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_current->odbcStatement));
      m_current->odbcStatement = nullptr;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (odbc::SQLAllocStmt(static_cast<SQLHDBC>(m_current->odbcConnection), &stmt) == SQL_ERROR) {
      handleODBCerr(nullptr, 0, 2);
      return 1;
    }
    // Stored before the catalogue call, so that even when that call fails the next listing finds
    // the handle and frees it.
    m_current->odbcStatement = stmt;
    SQLRETURN r = odbc::SQLTables(stmt, nullptr, 0, anyOwner ? nullptr : (SQLCHAR*)owner,
                            anyOwner ? 0 : SQLSMALLINT(std::strlen(owner)), nullptr, 0,
                            (SQLCHAR*)kOdbcTableTypes, SQLSMALLINT(std::strlen(kOdbcTableTypes)));
    if (r == SQL_ERROR) {
      handleODBCerr(nullptr, 0, 1);
      return 1;
    }
    return 0;
  }
  EndStatement();
  int types = (m_current->profileOptions & kOptionListSystemTables) ? kAllTableTypes : kUserTableTypes;
  m_current->libraryStatement =
      qeTables(m_current->libraryConnection, "%", anyOwner ? "%" : owner, "%", types);
  if (m_current->libraryStatement == 0) {
    ReportLibraryError(nullptr, 0, nullptr);
    return 1;
  }
  return 0;
}

// True only when the rows were read to their end without a match; no connection, an empty name or
// a failed read gives false, so doubt never counts as a missing table. The last point parts owner
// from table: "a.b.c" gives owner "a.b" and table "c".
bool KesCompositeSql::CatalogueLacksTable(std::string name) {
  if (!m_current) return false;
  UnquoteIdentifier(name);
  std::string owner = "%";
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) {
    owner = name.substr(0, dot);
    name.erase(0, dot + 1);
    UnquoteIdentifier(owner);
  }
  if (name.empty()) return false;
  EndStatement();
  // The name as a pattern: its '_' and '%' match more, the rows are
  // compared as they stand.
  m_current->libraryStatement = qeTables(m_current->libraryConnection, "%", owner.c_str(), name.c_str(), kAllTableTypes);
  if (m_current->libraryStatement == 0) return false;
  bool named = false;
  int fetched;
  // A match stops the loop before another fetch, leaving fetched at 0; otherwise it ends as 1 (no
  // more rows) or -1 (error), which the return tells apart.
  while (!named && (fetched = FetchNextRow()) == 0) {
    const char* table = ColumnText(3, 3, '.');
    named = table && equalNoCase1252(table, name);
  }
  EndStatement();
  return !named && fetched == 1;
}

// The type column depends on which catalogue ListTables opened: words through ODBC, a number
// written as text through the library.
bool KesCompositeSql::IsSystemTableType(const char* typeText) const {
  if (!typeText) return false;
  if (m_odbcCatalog) return std::strcmp(typeText, "SYSTEM TABLE") == 0;
  return std::atoi(typeText) == kQeSystemTableType;
}

}  // namespace kes
