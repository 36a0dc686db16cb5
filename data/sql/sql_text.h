/*
** The small pieces of SQL text that the SELECT builder and the
** translation of calculations write: names quoted for the driver,
** string and number literals, and the platform templates of operators
** and functions with their placeholders. Pure text work: nothing here
** reaches the driver or the report.
**
** Every table name, alias and column name enters SQL text through
** AppendSqlName, so no stored name can end the identifier it stands in.
*/
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kes {

// Appends name as an SQL identifier for the driver's quote character q:
// in q, a q inside doubled; a name that is already a quoted identifier
// whose quotes pair stays as it is. With qualified, the parts between
// dots are quoted one by one (a part already quoted stays). Without a
// quote character (q 0) only plain names pass (a letter, then letters,
// digits or "_"; with qualified, each part). False, with nothing
// appended, when the name cannot be written.
bool AppendSqlName(std::string& out, std::string_view name, char q, bool qualified);

// Appends text as an SQL string literal: in single quotes, a single
// quote inside doubled.
void AppendSqlString(std::string& out, std::string_view text);

// A numeric constant as SQL text: the shortest text that reads back as
// the same value; a constant written with decimals whose text has only
// digits gets ".00" (5.00 stays 5.00, 5 stays 5, 2.5 stays 2.5).
std::string FormatSqlNumber(double value, int decimalCount);

// Expands a template: "%1" to "%9" stand for args[0] to args[8], "%%"
// is one "%", "%" and any other character are dropped, a "%" at the end
// is dropped, "%0" ends the template. False when a placeholder has no
// argument.
bool ExpandSqlTemplate(std::string_view text, std::span<const std::string_view> args,
                       std::string& out);

// Drops what empty trailing arguments leave of a call: trailing blanks,
// and a "," that stands (before blanks) in front of the closing ")"
// becomes that ")", repeatedly.
void CloseEmptyArguments(std::string& text);

// Wraps each ODBC scalar function call of an [ODBC] template into
// "{fn " and "}": a run of letters followed by "(" is looked up (any
// case) in the ODBC scalar-function table; supported(entry) tells
// whether the driver has it. A call of a function that is unknown or
// not supported empties the whole template.
struct OdbcScalarFunction {
  const char* name;
  int infoType;
  unsigned long mask;
};
std::span<const OdbcScalarFunction> OdbcScalarFunctions();
template <class Supported>
void WrapOdbcEscapes(std::string& text, Supported supported);
// The table entry whose name begins with word (any case; the first in
// table order), or -1.
int FindOdbcScalarFunction(std::string_view word);

// The LOWER template split at its first placeholder: the text in front
// of it and the text behind it up to the next placeholder or the end.
void SplitAtPlaceholder(std::string_view text, std::string* before, std::string* after);

template <class Supported>
void WrapOdbcEscapes(std::string& text, Supported supported) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  size_t i = 0;
  while (i < text.size()) {
    if (!letter(text[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && letter(text[i])) ++i;
    if (i >= text.size() || text[i] != '(') continue;
    int entry = FindOdbcScalarFunction(std::string_view(text).substr(start, i - start));
    if (entry < 0 || !supported(entry)) {
      text.clear();
      return;
    }
    // The ")" that closes this "(", counting nested parentheses.
    size_t close = i + 1;
    for (int depth = 1; close < text.size(); ++close) {
      if (text[close] == '(') ++depth;
      else if (text[close] == ')' && --depth == 0) break;
    }
    if (close < text.size()) text.insert(close + 1, "}");
    text.insert(start, "{fn ");
    i += 5;  // just behind the "(": nested calls are wrapped too
  }
}

}  // namespace kes
