// Calculations whose SQL differs by dialect: the text the shipped
// settings file gives for the SQLite and the PostgreSQL section, "@"
// standing for the column TOTAL as each test's table names it.
#pragma once

#include <string>

namespace kes::test {

struct DialectCase {
  const char* calculation;
  const char* sqlite;
  const char* postgres;
};

inline constexpr DialectCase kDialectCases[] = {
    {"MIN(TOTAL, 100)", "min(@, 100)", "least(@, 100)"},
    {"INT(TOTAL)", "cast(@ as integer)", "cast(trunc(@) as integer)"},
    {"ROUND(TOTAL, 1)", "round(@, 1)", "round(cast(@ as numeric), 1)"},
    // Alike in both: the engine's division, in floating point and empty
    // for a zero divisor.
    {"TOTAL / 2", "(cast(@ as double precision) / nullif(2, 0))", "(cast(@ as double precision) / nullif(2, 0))"},
};

inline std::string dialectText(const char* text, const std::string& column) {
  std::string out;
  for (const char* p = text; *p; ++p) out += *p == '@' ? column : std::string(1, *p);
  return out;
}

}  // namespace kes::test
