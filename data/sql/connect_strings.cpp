/*
 * Takes connect strings apart at ";" and puts them together again, and gathers a data source's
 * settings from the ODBC set-up files. The attribute walkers work on a copy of the text that
 * SplitConnectAttribute eats from the front, comparing the upper-case key ConnectAttributeKey
 * gives. ReadDataSourceSettings fills one settings object from up to two files;
 * DriverConnectString merges it with a text that names the source, and WithDataSourceName turns
 * the driver's completed answer back into a text with that name. Nothing is remembered between
 * calls, so the set-up files are read afresh by each ReadDataSourceSettings call.
 */
#include "data/sql/connect_strings.h"

#include <cstdlib>

#include "platform/char_case.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace kes {

namespace {

// The cast comes first because a plain char may be signed: a byte from 0x80 up would then be
// negative and count as less than 0x20.
bool isControl(char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7f; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// An empty value passes, and so does one holding "=", since the first "=" of an attribute alone
// parts key from value.
bool IsPlainConnectValue(std::string_view value) {
  for (char c : value)
    if (c == ';' || c == '{' || c == '}' || isControl(c)) return false;
  return true;
}

bool IsPlainDataSourceName(std::string_view name) {
  return IsPlainConnectValue(name) && name.find('=') == std::string_view::npos;
}

// Each call on a non-empty rest shortens it by at least one character, so the callers' loops end
// even on ";;", which gives empty attributes. "DSN=a;UID=u" returns "DSN=a" and leaves "UID=u".
std::string SplitConnectAttribute(std::string& rest) {
  size_t semi = rest.find(';');
  std::string first;
  if (semi == std::string::npos) {
    first.swap(rest);
    rest.clear();
  } else {
    first = rest.substr(0, semi);
    rest.erase(0, semi + 1);
  }
  return first;
}

// Without "=" find gives npos and the whole attribute is taken, so a bare word is its own key. "
// uid =x" gives "UID".
std::string ConnectAttributeKey(std::string_view attribute) {
  return toUpperAscii(trimBlanks(attribute.substr(0, attribute.find('='))));
}

// Attributes with another key or without "=" are dropped, and kept keys are rewritten in upper
// case: " dsn=Sales;LoadExt=x;PWD=p" becomes "DSN=Sales;PWD=p".
std::string CutStoredAttributes(std::string_view text) {
  std::string rest(text), out;
  while (!rest.empty()) {
    std::string attr = SplitConnectAttribute(rest);
    size_t eq = attr.find('=');
    if (eq == std::string::npos) continue;
    std::string key = ConnectAttributeKey(attr);
    std::string_view value = std::string_view(attr).substr(eq + 1);
    bool keep = key == "DSN" ? IsPlainDataSourceName(value)
                : (key == "UID" || key == "PWD" || key == "DATABASE") && IsPlainConnectValue(value);
    if (!keep) continue;
    if (!out.empty()) out += ';';
    out += key + "=" + std::string(value);
  }
  return out;
}

std::string ConnectStringWithoutLogin(std::string_view text) {
  std::string rest(text), out;
  // A flag decides on the separator, not out.empty(), because an empty first attribute leaves out
  // empty too: ";A=1" has to come out as ";A=1".
  bool first = true;
  while (!rest.empty()) {
    std::string attr = SplitConnectAttribute(rest);
    std::string key = ConnectAttributeKey(attr);
    if (key == "UID" || key == "PWD") continue;
    size_t eq = attr.find('=');
    if (!first) out += ';';
    first = false;
    out += trimBlanks(std::string_view(attr).substr(0, eq));
    if (eq != std::string::npos) out += attr.substr(eq);
  }
  return out;
}

// The key is matched in upper case only, and a text without it comes back unchanged.
// "DSN=a;DATABASE=x;UID=u" with "y" gives "DSN=a;DATABASE=y;UID=u".
std::string ReplaceDatabaseAttribute(std::string_view text, std::string_view name) {
  static constexpr std::string_view kKey = "DATABASE=";
  size_t at = text.find(kKey);
  if (at == std::string_view::npos) return std::string(text);
  size_t start = at + kKey.size();
  size_t end = text.find(';', start);
  if (end == std::string_view::npos) end = text.size();
  return std::string(text.substr(0, start)) + std::string(name) + std::string(text.substr(end));
}

void AppendConnectAttributes(std::string& text, std::string_view attributes) {
  while (!attributes.empty() && attributes.back() == ' ') attributes.remove_suffix(1);
  if (attributes.empty()) return;
  if (attributes.front() == ';') {
    if (!text.empty() && text.back() == ';') text.pop_back();
  } else if (text.empty() || text.back() != ';') {
    text += ';';
  }
  text += attributes;
}

// ---- Data-source settings ----

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

constexpr std::string_view kSourcesSectionName = "ODBC Data Sources";

// Reads one file: the source's section when no file before had it, and
// its line of [ODBC Data Sources] when none had that; it is left as soon
// as both are had.
void readSettingsFile(const std::string& path, std::string_view name, DataSourceSettings& settings,
                      bool& described) {
  // Read whole (a set-up file that is no regular file is never waited on).
  std::string text;
  if (!readWholeFile(path, text)) return;
  // Fixed before the loop: when an earlier file had the section, this file can add the description
  // but no keys.
  const bool wantSection = !settings.found;
  enum { Other, Source, Sources } at = Other;
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + from, end - from);
    from = end + 1;
    const std::string_view l = trimmed(line);
    if (l.empty() || l.front() == ';' || l.front() == '#') continue;
    if (l.front() == '[') {
      // A new header means the section before it is complete, so leaving here loses none of the
      // source's keys.
      if (settings.found && described) return;
      // In "[Sales]" the "]" is at 6, so 5 characters are taken from 1. Without "]" the rest of
      // the line is the name.
      const std::string_view section = trimmed(l.substr(1, l.find(']') - 1));
      if (wantSection && !settings.found && equalNoCase1252(section, name)) {
        at = Source;
        settings.found = true;
      } else {
        at = !described && equalNoCase1252(section, kSourcesSectionName) ? Sources : Other;
      }
      continue;
    }
    const size_t eq = l.find('=');
    if (at == Other || eq == std::string_view::npos) continue;
    const std::string_view key = trimmed(l.substr(0, eq)), value = trimmed(l.substr(eq + 1));
    if (at == Source) {
      settings.keys.emplace_back(key, value);
    } else if (equalNoCase1252(key, name)) {
      settings.description = value;
      described = true;
      // The source's section was left before this one began, so its keys are all in.
      if (settings.found) return;
    }
  }
}

// A value enters a connect string as it stands, or in braces when it holds
// a ";"; a "}" or a control character cannot pass.
bool appendAttribute(std::string& out, std::string_view key, std::string_view value) {
  // Both checks run before out is touched, so a refused attribute leaves no half-written text
  // behind.
  for (char c : key)
    if (c == ';' || c == '=' || c == '{' || c == '}' || isControl(c)) return false;
  for (char c : value)
    if (c == '}' || isControl(c)) return false;
  if (!out.empty() && out.back() != ';') out += ';';
  out.append(key).append("=");
  // A "{" forces braces as well: "a;b" is written "{a;b}" and "a{b" is written "{a{b}".
  if (value.find(';') != std::string_view::npos || value.find('{') != std::string_view::npos)
    out.append("{").append(value).append("}");
  else
    out.append(value);
  return true;
}

}  // namespace

// With a key given twice the first line wins, as keys holds them in file order.
std::string DataSourceSettings::value(std::string_view key) const {
  for (const auto& [k, v] : keys)
    if (equalNoCaseAscii(k, key)) return v;
  return {};
}

DataSourceSettings ReadDataSourceSettings(std::string_view name) {
  DataSourceSettings settings;
  bool described = false;
  if (name.empty()) return settings;
  const OdbcSettingsFiles files = odbcSettingsFiles();
  // The order matters: the system's file only fills in what the user's lacks, so a section from
  // one can go with a description from the other.
  for (const std::string& path : {files.user, files.system}) {
    if (!path.empty()) readSettingsFile(path, name, settings, described);
    if (settings.found && described) break;
  }
  return settings;
}

std::string NamedDataSource(std::string_view text) {
  std::string rest(text);
  while (!rest.empty()) {
    std::string attr = SplitConnectAttribute(rest);
    if (ConnectAttributeKey(attr) == "DSN") return std::string(trimBlanks(std::string_view(attr).substr(attr.find('=') + 1)));
  }
  return {};
}

std::string NamedDriver(std::string_view text) {
  std::string rest(text);
  while (!rest.empty()) {
    std::string attr = SplitConnectAttribute(rest);
    const std::string key = ConnectAttributeKey(attr);
    if (key == "DSN") return {};
    if (key != "DRIVER") continue;
    std::string_view value = trimBlanks(std::string_view(attr).substr(attr.find('=') + 1));
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

// "DSN=Sales;UID=u" with the keys Driver=SQLite3, UID=x and Database=/d/s.db gives
// "DRIVER={SQLite3};UID=u;Database=/d/s.db".
bool DriverConnectString(std::string_view text, const DataSourceSettings& settings, std::string* out) {
  const std::string driver = settings.value("Driver");
  if (!settings.found || driver.empty() || !IsPlainConnectValue(driver)) return false;
  std::string rest(text), made = "DRIVER={" + driver + "}", given;
  bool named = false;
  // The text's own attributes, the source's name left out.
  while (!rest.empty()) {
    std::string attr = SplitConnectAttribute(rest);
    const std::string key = ConnectAttributeKey(attr);
    if (key.empty()) continue;
    if (key == "DRIVER" || key == "FILEDSN" || key == "SAVEFILE") return false;
    if (key == "DSN") {
      named = true;
      continue;
    }
    // The ";" on both sides makes the later search match whole keys: "UID" is not found in
    // ";MYUID;".
    given += ";" + key + ";";
    made += ";" + attr;
  }
  if (!named) return false;
  for (const auto& [key, value] : settings.keys) {
    const std::string upper = toUpperAscii(key);
    if (upper == "DRIVER" || upper == "DESCRIPTION" || given.find(";" + upper + ";") != std::string::npos) continue;
    if (!appendAttribute(made, key, value)) return false;
  }
  *out = made;
  return true;
}

std::string WithDataSourceName(std::string_view completed, std::string_view name) {
  std::string rest(completed), out = "DSN=" + std::string(name);
  while (!rest.empty()) {
    std::string attr = SplitConnectAttribute(rest);
    const std::string key = ConnectAttributeKey(attr);
    // DRIVER goes because the name in front stands for it again: "DRIVER={SQLite3};UID=u" for
    // Sales becomes "DSN=Sales;UID=u".
    if (key.empty() || key == "DSN" || key == "DRIVER") continue;
    out += ";" + attr;
  }
  return out;
}

std::string PseudoConnectString(std::string_view text, std::string_view term,
                                std::string_view database) {
  std::string key = ";" + std::string(term) + "=";
  size_t at = text.find(key);
  if (at == std::string_view::npos) return std::string(text) + key + std::string(database);
  std::string out = std::string(text.substr(0, at)) + key + std::string(database);
  // The search starts one past at, or it would find the key's own ";". "DSN=a;DB=x;UID=u" with the
  // term "DB" and database "y" gives "DSN=a;DB=y;UID=u".
  size_t next = text.find(';', at + 1);
  if (next != std::string_view::npos) out += text.substr(next);
  return out;
}

}  // namespace kes
