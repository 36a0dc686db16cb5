// The rows sqlite3's command-line tool prints for a query over a database
// file, one string a row, the columns joined by the separator.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kes::test {

inline std::vector<std::string> sqliteRows(const std::string& database, const std::string& sql,
                                           const std::string& separator = "|") {
  std::string command = "sqlite3 -separator '" + separator + "' '" + database + "' \"" + sql + "\"";
  std::vector<std::string> rows;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return rows;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    rows.push_back(s);
  }
  pclose(p);
  return rows;
}

// A line's columns between its separators.
inline std::vector<std::string> splitColumns(const std::string& line, char separator) {
  std::vector<std::string> row;
  for (size_t from = 0;;) {
    const size_t at = line.find(separator, from);
    row.push_back(line.substr(from, at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return row;
}

// The same rows, each split into its columns.
inline std::vector<std::vector<std::string>> sqliteColumns(const std::string& database, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : sqliteRows(database, sql)) rows.push_back(splitColumns(line, '|'));
  return rows;
}

// Runs SQL statements through sqlite3 over a database file, from a
// script file written at the path given (kept for a failing test).
inline bool sqliteScript(const std::string& database, const std::string& scriptPath, const std::string& sql) {
  {
    std::ofstream out(scriptPath, std::ios::binary);
    out << sql;
    if (!out) return false;
  }
  return std::system(("sqlite3 '" + database + "' < '" + scriptPath + "'").c_str()) == 0;
}

}  // namespace kes::test
