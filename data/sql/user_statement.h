/*
** The texts of a user-SQL report's statement: its form (select, define
** reportview, exec, anything else), the markers replaced before it runs,
** the describe-only form that lets the driver describe a SELECT without
** rows, and the column and table a field of the result comes from. Pure
** text work: nothing here reaches the driver or the report.
*/
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

// A parsed statement: where the SQL sent to the driver begins, the name
// the result is shown under, and a REPORTVIEW's column names.
struct ParsedStatement {
  size_t bodyOffset = 0;
  std::string resultName;
  std::vector<std::string> viewColumns;
  bool reportView = false;
};

// Words kept from a statement are cut to this many characters.
inline constexpr size_t kStatementWordMax = 200;
// Markers replaced in one statement; further ones stay as written.
inline constexpr int kMaxMarkers = 100;

// 0, or 3233-3238 or 3241 with *position at the word at fault. passExec:
// the driver takes "exec" itself.
int ParseUserStatement(std::string_view text, bool passExec, ParsedStatement* out, size_t* position);

// The statement with each "<<inner>>" marker replaced by its inner text
// (the first hundred markers); false with *error set when a marker is not
// closed.
bool SubstituteSelectParameters(std::string_view text, std::string* out, std::string* error);

// Whether the text is one SELECT: its first word is "select" and no ";"
// outside quotes, bracketed names and comments is followed by more SQL.
// An unterminated quote or comment is not one SELECT.
bool IsSingleSelect(std::string_view text);

// The describe-only form of a text that begins with "select": each part
// (the text, then each "union ") gets a false condition in front of its
// ORDER BY, its GROUP BY or its end, or before its own WHERE condition.
std::string MakeDescribeOnlyStatement(std::string_view text);

// The column, table and qualifier the field at position n (counting from
// 0) of a statement's result comes from; fieldName stands in for a "*"
// or empty item; quote is the driver's identifier quote (0 none). False
// when the body has no FROM, or when the item computes a value rather
// than naming a column ("price / 3 AS third", "avg(price)").
struct StatementColumn {
  std::string column, table, qualifier;
};
bool ResolveUserSqlColumnTable(std::string_view body, int n, std::string_view fieldName, char quote,
                               StatementColumn* out);

}  // namespace kes
