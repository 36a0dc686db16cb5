// The figures of exact numeric columns read from the catalogue's type
// names (see declared_figures.h).
#include "data/sql/declared_figures.h"

#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/odbc_entries.h"

namespace kes {

namespace {

// The ceiling also keeps readNumber from overflowing: a value at or below 1000 takes one more
// digit at most, so it never passes 10009.
constexpr int kMaxPrecision = 1000;

// Reads digits at text[*at] after blanks: false when there are none.
bool readNumber(std::string_view text, size_t* at, int* value) {
  while (*at < text.size() && text[*at] == ' ') ++*at;
  size_t start = *at;
  int v = 0;
  // Reading stops as soon as the value passes the limit: "12345" ends at 1234, which the final
  // test then refuses.
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && v <= kMaxPrecision)
    v = v * 10 + (text[(*at)++] - '0');
  while (*at < text.size() && text[*at] == ' ') ++*at;
  *value = v;
  // Leading blanks were skipped before start was taken, so the position can only have moved if a
  // digit was read.
  return *at > start && v <= kMaxPrecision;
}

// Column n of the current catalogue row as text; empty when NULL.
std::string catalogueText(SQLHSTMT stmt, SQLUSMALLINT n, bool utf8) {
  char buffer[260] = {0};
  SQLLEN length = 0;
  // A text too long for the buffer still counts as success and arrives cut to 259 bytes.
  if (!SQL_SUCCEEDED(odbc::SQLGetData(stmt, n, SQL_C_CHAR, buffer, sizeof buffer, &length)) || length == SQL_NULL_DATA)
    return {};
  std::string text = buffer;
  return utf8 ? utf8ToCp1252(text) : text;
}

}  // namespace

// The outputs are written only on success. For "NUMERIC(10,2)" the last "(" is at 7, inside
// becomes "10,2", and the result is precision 10, scale 2.
bool TypeNameFigures(std::string_view typeName, int* precision, int* scale) {
  while (!typeName.empty() && typeName.back() == ' ') typeName.remove_suffix(1);
  if (typeName.empty() || typeName.back() != ')') return false;
  size_t open = typeName.rfind('(');
  if (open == std::string_view::npos || open == 0) return false;
  std::string_view inside = typeName.substr(open + 1, typeName.size() - open - 2);
  size_t at = 0;
  int p = 0, s = 0;
  // "VARCHAR(20)" leaves here, since no comma follows its number. readNumber takes the blanks on
  // both sides, so "( 8 , 3 )" gets through.
  if (!readNumber(inside, &at, &p) || at >= inside.size() || inside[at] != ',') return false;
  ++at;
  if (!readNumber(inside, &at, &s) || at != inside.size() || p < 1 || s > p) return false;
  *precision = p;
  *scale = s;
  return true;
}

bool IsExactNumericTypeName(std::string_view typeName) {
  size_t end = typeName.find('(');
  if (end == std::string_view::npos) end = typeName.size();
  // The whole word before "(" must match, so "DECIMAL(8,3)" passes while "DECIMAL UNSIGNED" does
  // not.
  std::string_view name = typeName.substr(0, end);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  for (std::string_view exact : {"DECIMAL", "DEC", "NUMERIC"})
    if (equalNoCase1252(name, exact)) return true;
  return false;
}

TypeAffinity SqliteTypeAffinity(std::string_view typeName) {
  const std::string upper = toUpperAscii(std::string(typeName));
  auto holds = [&](std::initializer_list<const char*> parts) {
    for (const char* part : parts)
      if (upper.find(part) != std::string::npos) return true;
    return false;
  };
  // The order of these tests decides names that hold several parts: "FLOATING POINT" contains INT
  // and so is Integer, not Real.
  if (holds({"INT"})) return TypeAffinity::Integer;
  if (holds({"CHAR", "CLOB", "TEXT"})) return TypeAffinity::Text;
  if (holds({"BLOB"}) || upper.find_first_not_of(' ') == std::string::npos) return TypeAffinity::None;
  if (holds({"REAL", "FLOA", "DOUB"})) return TypeAffinity::Real;
  return TypeAffinity::Numeric;
}

std::vector<DeclaredFigures> CatalogueDeclaredFigures(void* odbcConnection, const std::string& owner,
                                                      const std::string& table, bool utf8, bool byAffinity) {
  std::vector<DeclaredFigures> out;
  if (!odbcConnection || table.empty()) return out;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(odbc::SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(odbcConnection), &stmt))) return out;
  const std::string schema = utf8 ? cp1252ToUtf8(owner) : owner;
  const std::string name = utf8 ? cp1252ToUtf8(table) : table;
  // The names are search patterns: "_" matches any character, so each
  // row's table name is compared again.
  SQLRETURN r = odbc::SQLColumns(stmt, nullptr, 0, schema.empty() ? nullptr : (SQLCHAR*)schema.c_str(),
                           SQLSMALLINT(schema.size()), (SQLCHAR*)name.c_str(), SQLSMALLINT(name.size()), nullptr, 0);
  // The result of SQLColumns is tested first, then that of each fetch. A fetch that fails part way
  // ends the loop and keeps the columns gathered so far.
  while (SQL_SUCCEEDED(r) && SQL_SUCCEEDED(r = odbc::SQLFetch(stmt))) {
    if (!equalNoCase1252(catalogueText(stmt, 3, utf8), table)) continue;
    DeclaredFigures d;
    const std::string typeName = catalogueText(stmt, 6, utf8);
    if (IsExactNumericTypeName(typeName)) {
      d.kind = DeclaredKind::Number;
    } else if (byAffinity) {
      const TypeAffinity a = SqliteTypeAffinity(typeName);
      // With byAffinity, "NUMBER" becomes ByAffinity, "TEXT" stays Other and an empty type name
      // becomes ByValues.
      d.kind = a == TypeAffinity::None ? DeclaredKind::ByValues
               : a == TypeAffinity::Text ? DeclaredKind::Other
                                         : DeclaredKind::ByAffinity;
    }
    if (!TypeNameFigures(typeName, &d.precision, &d.scale)) d.precision = d.scale = 0;
    // A column with neither figures nor a numeric kind tells the caller nothing. "FLOAT(10,2)" is
    // kept for its figures even when its kind is Other.
    if (!d.precision && d.kind == DeclaredKind::Other) continue;
    d.column = catalogueText(stmt, 4, utf8);
    out.push_back(std::move(d));
  }
  odbc::SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return out;
}

}  // namespace kes
