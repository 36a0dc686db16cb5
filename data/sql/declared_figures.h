/*
** The figures a table's catalogue declares for its exact numeric columns.
** Some drivers describe a NUMERIC(10,2) column of a result as a floating
** number without decimals (SQLite's reports it as SQL_DOUBLE, and its
** catalogue gives precision 2 and scale 10), while the catalogue's type
** name still reads "NUMERIC(10,2)". The table opener takes the figures
** from that name, so the column keeps its decimals. A driver may even
** describe a DECIMAL column as text (SQLite's does); its declared type
** makes it a number again.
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

struct DeclaredFigures {
  std::string column;
  // precision 0: the type name declares no figures.
  int precision = 0, scale = 0;
  bool exactNumeric = false;
};

// The columns of one table (owner may be empty) whose catalogue type name
// declares figures or an exact number, through the ODBC connection's
// SQLColumns. utf8: the source speaks UTF-8 (the names go out and come
// back converted). Empty when the catalogue does not answer.
std::vector<DeclaredFigures> CatalogueDeclaredFigures(void* odbcConnection, const std::string& owner,
                                                      const std::string& table, bool utf8);

}  // namespace kes
