/*
** The figures a table's catalogue declares for its exact numeric columns.
** Some drivers describe a NUMERIC(10,2) column of a result as a floating
** number without decimals (SQLite's reports it as SQL_DOUBLE, and its
** catalogue gives precision 2 and scale 10), while the catalogue's type
** name still reads "NUMERIC(10,2)". The table opener takes the figures
** from that name, so the column keeps its decimals. A driver may even
** describe a DECIMAL column as text (SQLite's does); its declared type
** makes it a number again. A source that types its columns by affinity
** (SQLite) describes NUM, NUMBER, MONEY and untyped columns as text too:
** the affinity of the declared type tells whether they hold numbers.
*/
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kes {

// The precision and scale a type name declares at its end: "NUMERIC(10,2)"
// and "decimal ( 8 , 3 )" do; "VARCHAR(20)", "NUMERIC" and "TIME(3)" do
// not. The scale is at most the precision.
bool TypeNameFigures(std::string_view typeName, int* precision, int* scale);

// Whether a type name declares an exact number: DECIMAL, DEC or NUMERIC,
// with or without figures, in any case.
bool IsExactNumericTypeName(std::string_view typeName);

// SQLite's affinity of a declared type name, by its rule: a name holding
// INT is integer; else CHAR, CLOB or TEXT text; else BLOB, or no name,
// none (the column holds what it is given); else REAL, FLOA or DOUB real;
// anything else numeric.
enum class TypeAffinity { Integer, Text, None, Real, Numeric };
TypeAffinity SqliteTypeAffinity(std::string_view typeName);

// What a declared type says a column holds.
enum class DeclaredKind {
  Other,
  Number,       // an exact number (DECIMAL, NUMERIC)
  ByAffinity,   // numbers by its affinity, unless it holds texts only
  ByValues,     // no affinity: numbers when it holds mostly numbers
};

struct DeclaredFigures {
  std::string column;
  // precision 0: the type name declares no figures.
  int precision = 0, scale = 0;
  DeclaredKind kind = DeclaredKind::Other;
};

// The columns of one table (owner may be empty) whose catalogue type name
// declares figures or a number, through the ODBC connection's SQLColumns.
// byAffinity: the source types its columns by SQLite's affinity rule, so
// a type of numeric, integer or real affinity, or none, may be a number.
// utf8: the source speaks UTF-8 (the names go out and come back
// converted). Empty when the catalogue does not answer.
std::vector<DeclaredFigures> CatalogueDeclaredFigures(void* odbcConnection, const std::string& owner,
                                                      const std::string& table, bool utf8, bool byAffinity);

}  // namespace kes
