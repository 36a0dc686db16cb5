/*
** The data-source administrator of this platform. The driver manager has
** no window of its own for its data sources, so the SQL edition brings
** one: the user's data sources of odbc.ini and the installed drivers, a
** source added with a driver, a name and keys (Database=...), configured
** or removed. Everything is read and written through unixODBC's installer
** calls in user mode, so ODBCINI decides which file it is.
*/
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace kes {

class CKesDoc;

struct OdbcKey {
  std::string key, value;
  bool operator==(const OdbcKey&) const = default;
};

// The drivers odbcinst.ini lists.
std::vector<std::string> InstalledOdbcDrivers();
bool IsOdbcDriverInstalled(std::string_view driver);
// Whether a driver names a setup library of its own (odbcinst.ini Setup).
bool OdbcDriverHasSetup(std::string_view driver);
// The library file odbcinst.ini gives a driver, as the driver manager
// reads it (its Driver64 key, else its Driver key); empty when it has none.
std::string OdbcDriverLibrary(std::string_view driver);
// The user's data sources with their drivers, as odbc.ini lists them.
std::vector<OdbcKey> UserDataSources();
// The keys of a source's section, the driver left out.
std::vector<OdbcKey> UserDataSourceKeys(std::string_view name);
// key=value lines into keys: an empty string when every line is sound,
// else the text that says which is not (nothing is taken then).
std::string ParseOdbcKeyLines(std::string_view text, std::vector<OdbcKey>* keys);
std::string OdbcKeyLines(const std::vector<OdbcKey>& keys);
// Writes a source (its section, its line under "ODBC Data Sources", its
// keys; keys it had and no longer has are removed): an empty string when
// done, else the message to show; nothing is written on bad input.
std::string WriteUserDataSource(std::string_view name, std::string_view driver, const std::vector<OdbcKey>& keys);
bool RemoveUserDataSource(std::string_view name);

// The administrator window; with a source named, its setup alone (true
// when it was saved).
void RunOdbcAdministrator(CKesDoc& doc, QWidget* owner);
bool RunDataSourceSetup(CKesDoc& doc, QWidget* owner, std::string_view name);

}  // namespace kes
