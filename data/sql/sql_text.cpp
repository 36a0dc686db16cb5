// Quoted names, literals and templates of SQL text (see sql_text.h).
#include "data/sql/sql_text.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cstring>

#include "composite/composite.h"
#include "composite/data_access.h"
#include "platform/char_case.h"

namespace kes {

namespace {

// The ODBC 2.0 scalar functions with their SQLGetInfo masks, in the
// order they are looked up.
constexpr OdbcScalarFunction kOdbcFunctions[] = {
    {"ABS", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ABS},
    {"ACOS", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ACOS},
    {"ASIN", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ASIN},
    {"ATAN", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ATAN},
    {"ATAN2", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ATAN2},
    {"CEILING", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_CEILING},
    {"COS", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_COS},
    {"COT", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_COT},
    {"EXP", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_EXP},
    {"FLOOR", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_FLOOR},
    {"LOG", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_LOG},
    {"MOD", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_MOD},
    {"SIGN", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SIGN},
    {"SIN", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SIN},
    {"SQRT", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SQRT},
    {"TAN", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_TAN},
    {"PI", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_PI},
    {"RAND", SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_RAND},
    {"CONCAT", SQL_STRING_FUNCTIONS, SQL_FN_STR_CONCAT},
    {"INSERT", SQL_STRING_FUNCTIONS, SQL_FN_STR_INSERT},
    {"LEFT", SQL_STRING_FUNCTIONS, SQL_FN_STR_LEFT},
    {"LTRIM", SQL_STRING_FUNCTIONS, SQL_FN_STR_LTRIM},
    {"LENGTH", SQL_STRING_FUNCTIONS, SQL_FN_STR_LENGTH},
    {"LOCATE", SQL_STRING_FUNCTIONS, SQL_FN_STR_LOCATE},
    {"LCASE", SQL_STRING_FUNCTIONS, SQL_FN_STR_LCASE},
    {"REPEAT", SQL_STRING_FUNCTIONS, SQL_FN_STR_REPEAT},
    {"REPLACE", SQL_STRING_FUNCTIONS, SQL_FN_STR_REPLACE},
    {"RIGHT", SQL_STRING_FUNCTIONS, SQL_FN_STR_RIGHT},
    {"RTRIM", SQL_STRING_FUNCTIONS, SQL_FN_STR_RTRIM},
    {"SUBSTRING", SQL_STRING_FUNCTIONS, SQL_FN_STR_SUBSTRING},
    {"UCASE", SQL_STRING_FUNCTIONS, SQL_FN_STR_UCASE},
    {"ASCII", SQL_STRING_FUNCTIONS, SQL_FN_STR_ASCII},
    {"CHAR", SQL_STRING_FUNCTIONS, SQL_FN_STR_CHAR},
    {"CONVERT", SQL_CONVERT_FUNCTIONS, SQL_FN_CVT_CONVERT},
    {"NOW", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_NOW},
    {"CURDATE", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURDATE},
    {"DAYOFMONTH", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFMONTH},
    {"DAYOFWEEK", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFWEEK},
    {"DAYOFYEAR", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFYEAR},
    {"MONTH", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MONTH},
    {"QUARTER", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_QUARTER},
    {"WEEK", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_WEEK},
    {"YEAR", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_YEAR},
    {"CURTIME", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURTIME},
    {"HOUR", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_HOUR},
    {"MINUTE", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MINUTE},
    {"SECOND", SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_SECOND},
    {"USERNAME", SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_USERNAME},
    {"DBNAME", SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_DBNAME},
    {"IFNULL", SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_IFNULL},
};
// LoadTranslationTables keeps one odbcSupported flag for each entry under the entry's position
// here, and FindOdbcScalarFunction returns that same position, so a change of the count or the
// order affects both sides.
static_assert(std::size(kOdbcFunctions) == 50);

// One part of a name: a quoted identifier whose quotes pair, or a run
// without quote characters. The length read, 0 when neither.
size_t readPart(std::string_view s, char q, bool stopAtDot, bool* quoted) {
  *quoted = !s.empty() && s[0] == q;
  if (*quoted) {
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] != q) continue;
      // Two quote characters in a row are one quote inside the name, so both are stepped over;
      // only a single one closes the part.
      if (i + 1 < s.size() && s[i + 1] == q) {
        ++i;
        continue;
      }
      return i + 1;
    }
    // The opening quote never found its partner, so the text is not a quoted identifier.
    return 0;
  }
  size_t i = 0;
  while (i < s.size() && s[i] != q && !(stopAtDot && s[i] == '.')) ++i;
  // A quote character inside an unquoted run makes it unreadable as a part. An empty run, as
  // between the dots of "a..b", gives 0 as well.
  return i < s.size() && s[i] == q ? 0 : i;
}

// The name split into parts (one without qualified) that each pass;
// false when one does not.
template <class Part>
bool forEachPart(std::string_view name, char q, bool qualified, Part part) {
  if (name.empty()) return false;
  for (size_t at = 0;;) {
    bool quoted = false;
    size_t n = readPart(name.substr(at), q, qualified, &quoted);
    if (n == 0 || !part(name.substr(at, n), quoted)) return false;
    at += n;
    if (at == name.size()) return true;
    // After a part only a dot may follow, and only in a qualified name. The dot is stepped over
    // here, and a name that ends with it, such as "a.", fails.
    if (!qualified || name[at] != '.' || ++at == name.size()) return false;
  }
}

}  // namespace

// With a quote character the call always succeeds, since a name that does not split into parts is
// still written whole. With q as the double quote and qualified set, dbo.my table becomes
// "dbo"."my table", while a"b does not split and becomes "a""b".
bool AppendSqlName(std::string& out, std::string_view name, char q, bool qualified) {
  if (q == 0) {
    bool plain = forEachPart(name, '\0', qualified, [](std::string_view part, bool) {
      return CKesComposite::IsInvalidName(part) == 0;
    });
    // The name is added only after every part has passed, so a refused name leaves out as it was.
    if (plain) out += name;
    return plain;
  }
  // The parts are collected apart from out, because a later part may still fail and the name is
  // then quoted as a whole instead.
  std::string parts;
  bool whole = forEachPart(name, q, qualified, [&](std::string_view part, bool quoted) {
    if (!parts.empty()) parts += '.';
    if (quoted) {
      parts += part;
    } else {
      parts += q;
      parts += part;
      parts += q;
    }
    return true;
  });
  if (whole) {
    out += parts;
    return true;
  }
  // Anything else is one identifier with its quotes doubled.
  AppendQuotedIdentifier(out, name, q);
  return true;
}

void AppendSqlString(std::string& out, std::string_view text) { AppendQuotedIdentifier(out, text, '\''); }

std::string FormatSqlNumber(double value, int decimalCount) {
  char text[64];
  // std::to_chars ignores the locale, so the decimal separator is a point whatever the system
  // settings are.
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  std::string s(text, ec == std::errc() ? end : text);
  std::string_view digits = s;
  if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
  // The sign is left out of the test, so -5 with decimals becomes -5.00. Text with a point or an
  // exponent, such as 2.5 or 1e+25, holds other characters and gets no suffix.
  bool onlyDigits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (decimalCount != 0 && onlyDigits) s += ".00";
  return s;
}

// Arguments are copied as they are and not scanned again, so a "%1" inside an argument stays
// literal text.
bool ExpandSqlTemplate(std::string_view text, std::span<const std::string_view> args,
                       std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i == text.size()) break;
    char d = text[i];
    if (d == '0') break;
    if (d == '%') {
      out += '%';
    } else if (d >= '1' && d <= '9') {
      size_t n = size_t(d - '1');
      // What was expanded before this placeholder remains in out, so a caller that gets false must
      // discard the text.
      if (n >= args.size()) return false;
      out += args[n];
    }
  }
  return true;
}

// An empty argument arrives as a blank, so "f(a, , )" first becomes "f(a, )" and then "f(a)". An
// empty argument in front of a filled one, as in "f(a, , b)", is kept, because dropping it would
// shift the later arguments.
void CloseEmptyArguments(std::string& text) {
  for (;;) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // The length test also keeps size() - 2 below from wrapping around.
    if (text.size() < 2 || text.back() != ')') return;
    size_t before = text.find_last_not_of(' ', text.size() - 2);
    if (before == std::string::npos || text[before] != ',') return;
    text.resize(before);
    text += ')';
  }
}

std::span<const OdbcScalarFunction> OdbcScalarFunctions() { return kOdbcFunctions; }

int FindOdbcScalarFunction(std::string_view word) {
  for (size_t i = 0; i < std::size(kOdbcFunctions); ++i) {
    std::string_view name = kOdbcFunctions[i].name;
    // A shorter word matches by its beginning, so "dayof" gives DAYOFMONTH, the first such entry.
    // ATAN must stay in front of ATAN2 for "atan" to find its own entry.
    if (word.size() <= name.size() && equalNoCaseAscii(name.substr(0, word.size()), word))
      return int(i);
  }
  return -1;
}

// text must not view either output string, since both are cleared before it is read. Without a
// placeholder the whole text goes to before and after stays empty.
void SplitAtPlaceholder(std::string_view text, std::string* before, std::string* after) {
  before->clear();
  after->clear();
  auto placeholder = [&](size_t from) {
    for (size_t i = from; i + 1 < text.size(); ++i)
      if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') return i;
    // The text's length stands for "none found", which lets the substrings below run to the end
    // without a special case.
    return text.size();
  };
  size_t first = placeholder(0);
  *before = text.substr(0, first);
  if (first == text.size()) return;
  // The search resumes behind the two characters of the first placeholder. For "lower(%1)" first
  // is 6 and next is 9, which gives "lower(" and ")".
  size_t next = placeholder(first + 2);
  *after = text.substr(first + 2, next - first - 2);
}

}  // namespace kes
