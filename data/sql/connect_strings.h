/*
** Connect-string texts: "KEY=value" attributes joined by ";". A data-source
** name or a value that comes from a report, a query definition or a
** script enters a connect string only when it is plain (no ";", "=",
** "{", "}" or control characters in a name; no ";", "{", "}" or control
** characters in a value): a driver acts on attributes it finds there (the
** SQLite driver, for one, loads the library its LoadExt attribute names).
*/
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kes {

// A data source's settings as the ODBC set-up holds them: the keys of its
// section of odbc.ini in file order and its line of [ODBC Data Sources].
// The user's file (ODBCINI, else ~/.odbc.ini) is read before the system's
// (ODBCSYSINI's odbc.ini, else /etc/odbc.ini), as the driver manager does;
// each file is read once, line by line, and left as soon as both are had.
struct DataSourceSettings {
  bool found = false;
  std::vector<std::pair<std::string, std::string>> keys;
  std::string description;
  // The value of a key (any case); empty when it has none.
  std::string value(std::string_view key) const;
};
DataSourceSettings ReadDataSourceSettings(std::string_view name);

// A connect string that names a data source ("DSN=name;...") as one that
// names its driver and carries the source's settings instead, so that
// neither the driver manager nor the driver looks the source up again in
// odbc.ini: its own attributes first, then the section's keys it does not
// give. False (out untouched) when the text names no source, names a
// driver or file already, the settings have no driver, or a key or value
// could not pass whole.
bool DriverConnectString(std::string_view text, const DataSourceSettings& settings, std::string* out);
// The data source a connect string names (its DSN attribute); empty when
// none.
std::string NamedDataSource(std::string_view text);
// The driver a connect string names, its braces taken off, when its DRIVER
// attribute comes before any DSN attribute (the driver manager goes by
// whichever comes first); empty otherwise.
std::string NamedDriver(std::string_view text);
// The driver's completed connect string of such a connection with the
// source named again in front (its DSN and DRIVER attributes replaced).
std::string WithDataSourceName(std::string_view completed, std::string_view name);

bool IsPlainDataSourceName(std::string_view name);
bool IsPlainConnectValue(std::string_view value);

// The text up to the first ";"; rest keeps what follows it (without ";"
// the whole text is returned and rest emptied).
std::string SplitConnectAttribute(std::string& rest);
// An attribute's key: the text before "=", trimmed of blanks, upper case.
std::string ConnectAttributeKey(std::string_view attribute);
// The attributes of a stored connect string that may be used: DSN (a
// plain name), UID, PWD and DATABASE (plain values), in their order.
std::string CutStoredAttributes(std::string_view text);
// The string without its UID and PWD attributes, keys trimmed.
std::string ConnectStringWithoutLogin(std::string_view text);
// The text after the first "DATABASE=" up to the next ";" replaced.
std::string ReplaceDatabaseAttribute(std::string_view text, std::string_view name);
// Appends attributes: trailing blanks stripped; beginning with ";" a
// trailing ";" of the string is dropped, else ";" is added unless the
// string ends with one.
void AppendConnectAttributes(std::string& text, std::string_view attributes);
// The connect string of a pseudo connection: the database put after the
// key ";" + term + "=".
std::string PseudoConnectString(std::string_view text, std::string_view term,
                                std::string_view database);

}  // namespace kes
