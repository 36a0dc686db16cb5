/*
** The entries of unixODBC's driver manager and installer library that the
** query library and the SQL edition call, written odbc::SQLFetch(...) and
** so on: the library is loaded by the first call of one of its entries
** (platform/on_demand.h), so a run that reaches no data source maps
** neither. Each call looks its entry up once; where the library cannot
** be loaded the call fails as the library reports a failure (SQL_ERROR,
** FALSE, no characters).
*/
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

#include <atomic>

#include "platform/on_demand.h"

namespace kes::odbc {

// An entry called with the parameters of its declaration; its address
// is looked up on the first call.
template <typename F>
class Entry;

// Matches a plain function pointer type and splits it into the result R and the parameters P, so a
// call through the object is checked and converted by the compiler like a direct call. The primary
// template is only declared, so a type of another shape, such as a variadic function, does not
// compile.
template <typename R, typename... P>
class Entry<R (*)(P...)> {
 public:
  // Only stores its arguments and opens no library. Being constexpr, it lets the objects below be
  // set up before any code runs, so another static initializer may call them. The name is kept as
  // a pointer and must outlive the object, as the string literals below do.
  constexpr Entry(OnDemandLibrary library, const char* name, R failed)
      : m_library(library), m_name(name), m_failed(failed) {}
  // Const because the entries below are const objects; the one thing a call changes is the cached
  // address. The first SQLFetch finds null, goes through onDemandEntry to dlopen and dlsym, and
  // stores the address; the second goes straight from the load to the library's function.
  R operator()(P... args) const {
    using F = R (*)(P...);
    // Pairs with the release store below. Two threads may both see null here and both look the
    // name up; they get the same address, and onDemandSymbol's once flag still opens the library a
    // single time.
    F entry = m_entry.load(std::memory_order_acquire);
    // Null stands both for not looked up yet and for not found, so an entry that was not found is
    // looked up again at the next call. The library itself is not opened again.
    if (!entry) {
      entry = onDemandEntry<F>(m_library, m_name);
      m_entry.store(entry, std::memory_order_release);
    }
    // On failure the arguments are not touched: handles, lengths and buffers passed for output
    // keep what the caller put there.
    return entry ? entry(args...) : m_failed;
  }

 private:
  OnDemandLibrary m_library;
  const char* m_name;
  // Must be a value the entry's callers already take for failure. For a SQLRETURN that cannot be
  // 0, which is SQL_SUCCESS.
  R m_failed;
  // Mutable so that the const call operator can fill it, atomic because threads share the object.
  mutable std::atomic<R (*)(P...)> m_entry{nullptr};
};

// Here and below the type comes from the ODBC header while the name is a separate string the
// compiler does not compare with it: a mistyped name compiles and yields the failure value at run
// time. The decltype operand is not evaluated, so it makes no link to the library. Inline gives
// the whole program one object, hence one cached address.
inline const Entry<decltype(&::SQLAllocConnect)> SQLAllocConnect{OnDemandLibrary::OdbcManager, "SQLAllocConnect",
                                                                 SQL_ERROR};
inline const Entry<decltype(&::SQLAllocHandle)> SQLAllocHandle{OnDemandLibrary::OdbcManager, "SQLAllocHandle",
                                                               SQL_ERROR};
inline const Entry<decltype(&::SQLAllocStmt)> SQLAllocStmt{OnDemandLibrary::OdbcManager, "SQLAllocStmt", SQL_ERROR};
inline const Entry<decltype(&::SQLBindCol)> SQLBindCol{OnDemandLibrary::OdbcManager, "SQLBindCol", SQL_ERROR};
inline const Entry<decltype(&::SQLColAttribute)> SQLColAttribute{OnDemandLibrary::OdbcManager, "SQLColAttribute",
                                                                 SQL_ERROR};
inline const Entry<decltype(&::SQLColumns)> SQLColumns{OnDemandLibrary::OdbcManager, "SQLColumns", SQL_ERROR};
inline const Entry<decltype(&::SQLDataSources)> SQLDataSources{OnDemandLibrary::OdbcManager, "SQLDataSources",
                                                               SQL_ERROR};
inline const Entry<decltype(&::SQLDescribeCol)> SQLDescribeCol{OnDemandLibrary::OdbcManager, "SQLDescribeCol",
                                                               SQL_ERROR};
inline const Entry<decltype(&::SQLDisconnect)> SQLDisconnect{OnDemandLibrary::OdbcManager, "SQLDisconnect", SQL_ERROR};
inline const Entry<decltype(&::SQLDriverConnect)> SQLDriverConnect{OnDemandLibrary::OdbcManager, "SQLDriverConnect",
                                                                   SQL_ERROR};
// Fails too when the manager is not loaded, so no message text can be had for the call that failed
// before it; the same goes for SQLGetDiagRec.
inline const Entry<decltype(&::SQLError)> SQLError{OnDemandLibrary::OdbcManager, "SQLError", SQL_ERROR};
inline const Entry<decltype(&::SQLExecDirect)> SQLExecDirect{OnDemandLibrary::OdbcManager, "SQLExecDirect", SQL_ERROR};
inline const Entry<decltype(&::SQLFetch)> SQLFetch{OnDemandLibrary::OdbcManager, "SQLFetch", SQL_ERROR};
inline const Entry<decltype(&::SQLFreeConnect)> SQLFreeConnect{OnDemandLibrary::OdbcManager, "SQLFreeConnect",
                                                               SQL_ERROR};
inline const Entry<decltype(&::SQLFreeHandle)> SQLFreeHandle{OnDemandLibrary::OdbcManager, "SQLFreeHandle", SQL_ERROR};
inline const Entry<decltype(&::SQLFreeStmt)> SQLFreeStmt{OnDemandLibrary::OdbcManager, "SQLFreeStmt", SQL_ERROR};
inline const Entry<decltype(&::SQLGetConnectOption)> SQLGetConnectOption{OnDemandLibrary::OdbcManager, "SQLGetConnectOption",
                                                                         SQL_ERROR};
inline const Entry<decltype(&::SQLGetData)> SQLGetData{OnDemandLibrary::OdbcManager, "SQLGetData", SQL_ERROR};
inline const Entry<decltype(&::SQLGetDiagRec)> SQLGetDiagRec{OnDemandLibrary::OdbcManager, "SQLGetDiagRec", SQL_ERROR};
inline const Entry<decltype(&::SQLGetInfo)> SQLGetInfo{OnDemandLibrary::OdbcManager, "SQLGetInfo", SQL_ERROR};
inline const Entry<decltype(&::SQLNumResultCols)> SQLNumResultCols{OnDemandLibrary::OdbcManager, "SQLNumResultCols",
                                                                   SQL_ERROR};
inline const Entry<decltype(&::SQLSetConnectAttr)> SQLSetConnectAttr{OnDemandLibrary::OdbcManager, "SQLSetConnectAttr",
                                                                     SQL_ERROR};
inline const Entry<decltype(&::SQLSetEnvAttr)> SQLSetEnvAttr{OnDemandLibrary::OdbcManager, "SQLSetEnvAttr", SQL_ERROR};
inline const Entry<decltype(&::SQLSetStmtAttr)> SQLSetStmtAttr{OnDemandLibrary::OdbcManager, "SQLSetStmtAttr",
                                                               SQL_ERROR};
inline const Entry<decltype(&::SQLTables)> SQLTables{OnDemandLibrary::OdbcManager, "SQLTables", SQL_ERROR};
// The installer's entries start here, with a handle of their own: either library may load without
// the other.
inline const Entry<decltype(&::SQLConfigDataSource)> SQLConfigDataSource{OnDemandLibrary::OdbcInstaller, "SQLConfigDataSource",
                                                                         0};
inline const Entry<decltype(&::SQLGetConfigMode)> SQLGetConfigMode{OnDemandLibrary::OdbcInstaller, "SQLGetConfigMode",
                                                                   0};
inline const Entry<decltype(&::SQLGetInstalledDrivers)> SQLGetInstalledDrivers{OnDemandLibrary::OdbcInstaller, "SQLGetInstalledDrivers",
                                                                               0};
// The result is a count of characters, so a library that did not load looks like an empty value,
// and the caller's default is not copied to the buffer.
inline const Entry<decltype(&::SQLGetPrivateProfileString)> SQLGetPrivateProfileString{OnDemandLibrary::OdbcInstaller, "SQLGetPrivateProfileString",
                                                                                       0};
// Returns a SQLRETURN unlike its neighbours, so it fails with SQL_ERROR: a 0 would say that a
// message was read.
inline const Entry<decltype(&::SQLInstallerError)> SQLInstallerError{OnDemandLibrary::OdbcInstaller, "SQLInstallerError",
                                                                     SQL_ERROR};
inline const Entry<decltype(&::SQLRemoveDSNFromIni)> SQLRemoveDSNFromIni{OnDemandLibrary::OdbcInstaller, "SQLRemoveDSNFromIni",
                                                                         0};
inline const Entry<decltype(&::SQLSetConfigMode)> SQLSetConfigMode{OnDemandLibrary::OdbcInstaller, "SQLSetConfigMode",
                                                                   0};
inline const Entry<decltype(&::SQLWriteDSNToIni)> SQLWriteDSNToIni{OnDemandLibrary::OdbcInstaller, "SQLWriteDSNToIni",
                                                                   0};
inline const Entry<decltype(&::SQLWritePrivateProfileString)> SQLWritePrivateProfileString{OnDemandLibrary::OdbcInstaller, "SQLWritePrivateProfileString",
                                                                                           0};

}  // namespace kes::odbc
