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

namespace kes {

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
