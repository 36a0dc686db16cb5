/*
** The tokenizer (see tokenizer.h for the token values): operators and
** openers by their first character, names resolved in a fixed order —
** number, function (before a parenthesis), table alias (when a table is
** expected), field, table alias, logical word, date-part word, function
** without parentheses. A field or table of the same name therefore hides
** a logical word or a date-part word.
**
** The tokenizer keeps no state between calls beyond what the composite
** holds (preferTableNames, the growth reserves). Names are copied into a
** buffer of the compile text's size; a longer name is an error token, as
** is a token value that would not fit the caller's buffer.
*/
#include <algorithm>
#include <charconv>
#include <new>
#include <cstring>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "expr/builtin_table.h"
#include "platform/char_case.h"
#include "expr/collation.h"
#include "expr/tokenizer.h"
#include "expr/user_function.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Takes one token per call from the text at the caller's pointer, returning its code, writing its
// value bytes and moving the pointer past it and the white space behind it. The first character
// settles operators, words between exclamation marks, dates and strings; anything else is scanned
// as a name and offered to the lookups in turn. BuildKeywordTables has to run first, because both
// spellings of the logical words are compared with its texts. A function lookup can also steer the
// next name towards table aliases, and several lookups add to the growth reserves.
constexpr int kKeywordFirst = 2240;
// The largest values of fixed size, a date-time and a date-part word, take 12 bytes, so one test
// against this floor covers them and only strings need a limit of their own.
constexpr size_t kMinimumValueRoom = 16;

// Token codes of the operator characters, 0 for any other character.
constexpr int operatorToken(char c) {
  switch (c) {
    case '+': return kTokPlus;
    case '-': return kTokMinus;
    case '/': return kTokDivide;
    case '*': return kTokMultiply;
    case '^': return kTokPower;
    case '%': return kTokPercent;
    case '(': return kTokOpen;
    case ')': return kTokClose;
    case ',': return kTokComma;
    case '=': return kTokEqual;
    case '#': return kTokNotEqual;
    case '<': return kTokLess;
    case '>': return kTokGreater;
    case '$': return kTokContains;
    default: return 0;
  }
}

// A point, a colon and a backslash do not end a name, which keeps qualified fields, HH:MM and
// escaped characters in one piece.
bool endsName(char c) {
  return isWhiteSpace(c) || operatorToken(c) || c == '!' || c == '"' || c == '\'' || c == '[' ||
         c == '{';
}

struct DatePartWord {
  const char* word;
  int parseClass;
  int kind;
  int value;
};

// Words are compared whole and with their case, so M (month) and MM (a time format) do not
// collide. Synonyms share a value, and values start at 1 because LookupDatePartWord returns 0 for
// no match.
constexpr DatePartWord kDatePartWords[] = {
    {"YYYY", kWordDatePart, 24, 1},    {"YEAR", kWordDatePart, 24, 1},
    {"Q", kWordDatePart, 24, 2},       {"QUARTER", kWordDatePart, 24, 2},
    {"M", kWordDatePart, 24, 3},       {"MONTH", kWordDatePart, 24, 3},
    {"Y", kWordDatePart, 24, 4},       {"DAYOFYEAR", kWordDatePart, 24, 4},
    {"D", kWordDatePart, 24, 5},       {"DAY", kWordDatePart, 24, 5},
    {"W", kWordDatePart, 24, 6},       {"WEEKDAY", kWordDatePart, 24, 6},
    {"WW", kWordDatePart, 24, 7},      {"WEEK", kWordDatePart, 24, 7},
    {"H", kWordTimePart, 25, 8},       {"HOURS", kWordTimePart, 25, 8},
    {"N", kWordTimePart, 25, 9},       {"MINUTES", kWordTimePart, 25, 9},
    {"S", kWordTimePart, 25, 10},      {"SECONDS", kWordTimePart, 25, 10},
    {"HH", kWordTimeFormat, 27, 1},    {"MM", kWordTimeFormat, 27, 2},
    {"SS", kWordTimeFormat, 27, 3},    {"HH:MM", kWordTimeFormat, 27, 4},
    {"HH:MM:SS", kWordTimeFormat, 27, 5}, {"MM:SS", kWordTimeFormat, 27, 6},
};

}  // namespace

int ExprEngine::BuildKeywordTables() {
  for (size_t i = 0; i < m_keywords.size(); ++i)
    m_keywords[i] = std::string(resourceString(uint32_t(kKeywordFirst + int(i))));
  // Counts the letters between a keyword's first and last character: a text of five characters
  // gives 3. A length of 0 makes the tokenizer pass over that keyword.
  for (size_t k = 0; k < m_dottedLetters.size(); ++k)
    m_dottedLetters[k] = m_keywords[k].size() >= 2 ? int(m_keywords[k].size()) - 2 : 0;
  return 0;
}

// An id outside the table gives a shared empty string, so the returned reference stays valid.
const std::string& ExprEngine::KeywordText(int stringId) const {
  static const std::string kNone;
  int i = stringId - kKeywordFirst;
  return i >= 0 && i < int(m_keywords.size()) ? m_keywords[size_t(i)] : kNone;
}

// The limit counts characters, not bytes; the string branch of the tokenizer converts it before
// cutting.
int ExprEngine::LiteralLimit() const {
  if (isXbase()) return ctx().wideText() ? 512 : 254;
  return ctx().longestString();
}

// ---- White space ----

size_t ExprEngine::TrimmedLength(const char* text) const {
  // The hard space is trimmed like white space because string literals store their blanks as that
  // character.
  uint8_t hard = ctx().collation().hardSpace;
  size_t n = std::strlen(text);
  while (n > 0 && (isWhiteSpace(text[n - 1]) || uint8_t(text[n - 1]) == hard)) --n;
  return n;
}

size_t ExprEngine::TrimRight(char* text) const {
  size_t n = TrimmedLength(text);
  text[n] = 0;
  return n;
}

const char* ExprEngine::SkipLeadingBlanks(const char* text) const {
  uint8_t hard = ctx().collation().hardSpace;
  while (*text && (isWhiteSpace(*text) || uint8_t(*text) == hard)) ++text;
  return text;
}

// Reverses the replacement made when a string literal is tokenized. A hard space that was in the
// text from the start becomes a blank too.
char* ExprEngine::HardSpacesToBlanks(char* text) const {
  char hard = char(ctx().collation().hardSpace);
  for (char* p = text; *p; ++p)
    if (*p == hard) *p = ' ';
  return text;
}

// ---- Names ----

const char* ExprEngine::ScanNameToken(const char* text, char* buffer, size_t capacity,
                                            bool* tooLong) const {
  size_t n = 0;
  *tooLong = false;
  while (*text && !endsName(*text)) {
    // A backslash takes the next character as part of the name even if it would end one, so A\+B
    // is read as A+B. A backslash at the very end of the text is dropped.
    if (*text == '\\') {
      if (!text[1]) {
        ++text;
        break;
      }
      ++text;
    }
    // One byte is kept for the terminator. Scanning goes on after the buffer is full, so the
    // returned pointer still marks the end of the whole name.
    if (n + 1 >= capacity) {
      *tooLong = true;
    } else {
      buffer[n++] = *text;
    }
    ++text;
  }
  buffer[n] = 0;
  return text;
}

// Accepts digits with at most one point; a sign is a separate operator token and an exponent makes
// the word no number. from_chars reads the point the same way in every locale.
int ExprEngine::ParseNumberToken(const char* name, uint8_t* value) {
  const char* point = nullptr;
  for (const char* p = name; *p; ++p) {
    if (*p == '.') {
      if (point) return 0;
      point = p;
    } else if (!isDigit(*p)) {
      return 0;
    }
  }
  if (!*name) return 0;
  size_t length = std::min<size_t>(std::strlen(name), 99);
  double v = 0.0;
  std::from_chars(name, name + length, v);
  // The first value byte holds 0 without a point, else the number of decimals plus one: 12 gives
  // 0, 12. gives 1 and 12.50 gives 3. The double follows in bytes 1 to 8.
  size_t decimals = point ? std::strlen(point + 1) + 1 : 0;
  value[0] = uint8_t(std::min<size_t>(decimals, 255));
  storeDouble(value + 1, v);
  return 1;
}

int ExprEngine::FindFunctionToken(const char* name, int* index) {
  const BuiltinFunction* table = BuiltinFunctionTable();
  std::string_view word(name);
  const uint8_t* argKinds = nullptr;
  bool found = false;
  auto take = [&](int slotOrId, const uint8_t* kinds) {
    *index = slotOrId;
    argKinds = kinds;
    found = true;
  };
  auto kindsOf = [](const UserFunctionRecord* u) {
    return u->argKinds.empty() ? nullptr : u->argKinds.data();
  };
  // Full names go before abbreviations, and built-ins before user functions. The index tells the
  // two apart: a slot of 0 or more is a built-in, a negated id is a user function.
  if (int slot = FindBuiltinByName(word); slot >= 0) take(slot, table[slot].argKinds);
  for (UserFunctionRecord* u = m_userFunctions; u && !found; u = u->next) {
    if (compareNoCase(u->name, word) == 0) {
      take(-u->id, kindsOf(u));
      int growth = int(kUserFunctionNameLength) - int(word.size());
      if (growth > 0) {
        nameGrowthReserve += growth;
        functionGrowthReserve += growth;
      }
    }
  }
  // The first entry in table order that fits the abbreviation wins, so the order of the table
  // matters. Slots with an empty name are skipped, and a null name ends the table.
  if (!found && word.size() >= 4) {
    // Abbreviations of four or more letters.
    for (int slot = 0; table[slot].name && !found; ++slot) {
      if (table[slot].name[0] &&
          matchAt(table[slot].name, word, word.size(), ctx().collation().comparisons, ctx().collation().compareCase) == 0)
        take(slot, table[slot].argKinds);
    }
    for (UserFunctionRecord* u = m_userFunctions; u && !found; u = u->next)
      if (u->name.size() >= word.size() && u->name.compare(0, word.size(), word) == 0)
        take(-u->id, kindsOf(u));
  }
  if (!found) return 0;
  // Tells the next name whether a table is expected. The flag outlives the opening parenthesis,
  // because operator tokens return before anything touches it.
  preferTableNames = FirstArgumentKind(argKinds) == kArgTable;
  return 1;
}

int ExprEngine::FindTableToken(const char* name, int* slot) {
  // Cleared even when no alias matches, so the preference does not reach past this lookup.
  preferTableNames = 0;
  std::string_view word(name);
  if (word.find('.') != std::string_view::npos) return 0;
  if (isXbase() && word.find("::") != std::string_view::npos) return 0;
  // Aliases are compared on at most eight characters, so CUSTOMERS finds CUSTOMER. A shorter word
  // adds the difference to the reserve: EMP adds 5.
  word = word.substr(0, 8);
  for (int s = 0; s < 100; ++s) {
    const std::string alias = ctx().tableAlias(s);
    if (!alias.empty() && compareNoCase(alias, word) == 0) {
      *slot = s;
      nameGrowthReserve += 8 - int(word.size());
      return 1;
    }
  }
  return 0;
}

int ExprEngine::MatchFieldToken(const char* name, int* position, bool checkAmbiguous,
                                      bool wholeName) {
  EvalContext& c = ctx();
  std::string_view fieldName(name);
  bool qualified = false;
  int slot = -1;
  size_t qualifierLength = 0;
  if (!wholeName) {
    std::string_view separator = isXbase() ? "::" : ".";
    size_t at = fieldName.find(separator);
    if (at != std::string_view::npos) {
      // The qualifier is cut to eight characters for the comparison only; the field name still
      // starts after the real separator. Table aliases go before the statement alias, and an
      // unknown qualifier fails without a try as an unqualified name.
      std::string_view qualifier = fieldName.substr(0, std::min<size_t>(at, 8));
      for (int s = 0; s < 100 && slot < 0; ++s) {
        const std::string alias = c.tableAlias(s);
        if (!alias.empty() && compareNoCase(alias, qualifier) == 0) slot = s;
      }
      if (slot < 0 && hasStatementAlias && compareNoCase(statementAlias, qualifier) == 0)
        slot = kSlotResultTable;
      if (slot < 0) return 0;
      qualified = true;
      qualifierLength = qualifier.size();
      fieldName = fieldName.substr(at + separator.size());
    }
  }
  // The fields of that name, the exact name's first; the first that is no
  // duplicate, is visible and (qualified) belongs to the table wins. Two
  // such fields make the name ambiguous only when both have it exactly,
  // or neither.
  auto matches = [&](const NamedField& n) {
    const FieldRecord* f = n.field;
    if (f->kind & kKindDuplicate) return false;
    if (!allFieldsVisible && f->keepPrevious == -1) return false;
    return !qualified || f->tableSlot == slot;
  };
  const std::span<const NamedField> named = c.FieldsNamed(fieldName, m_namedScratch);
  const auto found = std::find_if(named.begin(), named.end(), matches);
  if (found == named.end()) return 0;
  const FieldRecord* f = found->field;
  *position = found->position;
  const bool exact = HasExactName(*f, fieldName);
  // Only an unqualified name in a strict call can be ambiguous. The function still returns 1 then,
  // with position -1, which the tokenizer turns into kTokAmbiguous.
  if (!qualified && checkAmbiguous && std::any_of(found + 1, named.end(), [&](const NamedField& n) {
        return matches(n) && HasExactName(*n.field, fieldName) == exact;
      }))
    *position = -1;
  // Reserves a full alias and separator where the text has less: EMP.AGE adds 5, while a bare AGE
  // adds 8 and then 1, or 2 in the Xbase edition. A field marked kKindNotColumn is also filled up
  // to 30 characters, 27 more for AGE.
  if (qualifierLength < 8) nameGrowthReserve += 8 - int(qualifierLength);
  if (!qualified) nameGrowthReserve += isXbase() ? 2 : 1;
  if ((f->kind & kKindNotColumn) && fieldName.size() < 30) nameGrowthReserve += 30 - int(fieldName.size());
  return 1;
}

int ExprEngine::FindFieldToken(const char* name, int* position, bool checkAmbiguous) {
  // The whole name is tried first here because a field name may itself contain a point; such a
  // field hides a table and field spelled the same way.
  if (!isXbase() && MatchFieldToken(name, position, checkAmbiguous, true)) return 1;
  return MatchFieldToken(name, position, checkAmbiguous, false);
}

// The nine texts from id 2245 must keep the order of kCodes: three for true, three for false, then
// AND, OR and NOT. The comparison is exact, case included.
int ExprEngine::LookupLogicalWord(const char* name) const {
  static constexpr int kCodes[9] = {kTokTrue, kTokTrue, kTokTrue, kTokFalse, kTokFalse,
                                    kTokFalse, kTokAnd, kTokOr, kTokNot};
  for (int i = 0; i < 9; ++i)
    if (KeywordText(2245 + i) == name) return kCodes[i];
  return 0;
}

int ExprEngine::LookupDatePartWord(const char* name, int* parseClass, int* kind) {
  for (const DatePartWord& w : kDatePartWords) {
    if (std::strcmp(w.word, name) == 0) {
      *parseClass = w.parseClass;
      *kind = w.kind;
      return w.value;
    }
  }
  return 0;
}

// ---- The tokenizer ----

int ExprEngine::TokenizeExpression(const char** text, uint8_t* value, size_t valueCapacity,
                                         int* valueSize, bool strict) {
  const char* p = *text;
  if (!p || !*p) return kTokEnd;
  *valueSize = 0;
  if (valueCapacity < kMinimumValueRoom) return kTokError;
  char c = *p;
  int token = operatorToken(c);
  if (token) {
    ++p;
    // The two characters have to touch: <= is one token, but with a blank between them they are
    // read as two operators.
    if (c == '*' && *p == '*') {
      token = kTokPower;
      ++p;
    } else if (c == '<' && *p == '>') {
      token = kTokNotEqual;
      ++p;
    } else if (c == '<' && *p == '=') {
      token = kTokLessEqual;
      ++p;
    } else if (c == '>' && *p == '=') {
      token = kTokGreaterEqual;
      ++p;
    }
    *text = KesAppExpr::SkipWhiteSpace(p);
    return token;
  }
  if (c == '!') {
    std::string_view rest(p + 1);
    for (int k = 0; k < 5; ++k) {
      size_t n = size_t(m_dottedLetters[size_t(k)]);
      // The closing mark must stand right after the letters. For AND n is 3, so rest[3] is tested
      // and p + 5 lies behind the word. The first five keywords must follow the order of the token
      // codes from kTokAnd.
      if (n == 0 || rest.size() <= n || rest[n] != '!') continue;
      std::string_view letters = std::string_view(m_keywords[size_t(k)]).substr(1, n);
      if (matchAt(rest, letters, n, ctx().collation().comparisons, ctx().collation().compareCase) == 0) {
        *text = KesAppExpr::SkipWhiteSpace(p + n + 2);
        return kTokAnd + k;
      }
    }
    return kTokError;
  }
  if (c == '{') {
    const char* close = std::strchr(p + 1, '}');
    if (!close) return kTokError;
    char literal[kCompileTextSize];
    size_t n = std::min({size_t(close - p - 1), size_t(LiteralLimit()), sizeof literal - 1});
    std::memcpy(literal, p + 1, n);
    literal[n] = 0;
    double time = 0.0;
    int32_t day = 0;
    // A date fills 4 bytes, a date-time adds its double at offset 4 for 12 in all, and a time puts
    // its double at offset 1 for a size of 9, as a number does.
    switch (ParseDateTimeText(literal, &time, &day)) {
      case 1:
        storeDay(value, day);
        *valueSize = 4;
        token = kTokDate;
        break;
      case 2:
        storeDay(value, day);
        storeDouble(value + 4, time);
        *valueSize = 12;
        token = kTokDateTime;
        break;
      case 3:
        storeDouble(value + 1, time);
        *valueSize = 9;
        token = kTokTime;
        break;
      default:
        return kTokError;
    }
    *text = KesAppExpr::SkipWhiteSpace(close + 1);
    return token;
  }
  if (c == '"' || c == '\'' || c == '[') {
    // The first closing mark ends the literal, with no escape, so a text containing one kind of
    // quote has to be enclosed in another.
    const char* close = std::strchr(p + 1, c == '[' ? ']' : c);
    if (!close) return kTokError;
    // At most the literal limit's characters, never half a kept letter.
    const std::string_view literal(p + 1, size_t(close - p - 1));
    size_t n = cp1252CutLength(literal.substr(0, cp1252BytesOfChars(literal, size_t(LiteralLimit()))),
                               valueCapacity - kTokenValueExtra);
    // The stored length includes the terminator: AB gives the word 3, then A, B and 0.
    storeWord(value, uint32_t(n + 1));
    char hard = char(ctx().collation().hardSpace);
    for (size_t i = 0; i < n; ++i) value[4 + i] = uint8_t(p[1 + i] == ' ' ? hard : p[1 + i]);
    value[4 + n] = 0;
    *valueSize = int(n + kTokenValueExtra);
    *text = KesAppExpr::SkipWhiteSpace(close + 1);
    return kTokString;
  }

  char name[kCompileTextSize];
  bool tooLong;
  const char* after = ScanNameToken(p, name, sizeof name, &tooLong);
  if (tooLong) {
    if (!strict) *text = KesAppExpr::SkipWhiteSpace(after);
    return kTokError;
  }
  if (!name[0]) return kTokEnd;
  // White space ended the scan already, but a hard space or an escaped blank can still stand at
  // the end of the name.
  TrimRight(name);
  const char* next = KesAppExpr::SkipWhiteSpace(after);
  bool parenthesis = *next == '(';
  // Copied first because the function and table lookups change the member. The copy decides
  // whether aliases go before or after fields, and keeps a failed alias lookup from being
  // repeated.
  bool preferTables = preferTableNames;
  int index = 0;
  if (ParseNumberToken(name, value)) {
    *valueSize = 9;
    token = kTokNumber;
  } else if (parenthesis && FindFunctionToken(name, &index)) {
    token = kTokFunction;
  } else if (preferTables && FindTableToken(name, &index)) {
    token = kTokTable;
  } else if (FindFieldToken(name, &index, strict)) {
    if (index == -1) return kTokAmbiguous;
    token = kTokField;
  } else if (!preferTables && FindTableToken(name, &index)) {
    token = kTokTable;
  } else if ((token = LookupLogicalWord(name)) != 0) {
  } else if (int parseClass, kind, word; (word = LookupDatePartWord(name, &parseClass, &kind))) {
    storeWord(value, uint32_t(parseClass));
    storeWord(value + 4, uint32_t(kind));
    storeWord(value + 8, uint32_t(word));
    *valueSize = 12;
    token = kTokDatePart;
  } else if (!parenthesis && FindFunctionToken(name, &index)) {
    token = kTokFunction;
  } else {
    // A strict call leaves the pointer at the unknown name; otherwise it moves past it so that the
    // caller can go on.
    if (!strict) *text = next;
    return kTokError;
  }
  if (token == kTokFunction || token == kTokTable || token == kTokField) {
    // A user function's negative id is stored in two's complement, so -7 becomes 0xFFFFFFF9 and
    // has to be read back as signed.
    storeWord(value, uint32_t(index));
    *valueSize = 4;
  }
  *text = next;
  return token;
}

}  // namespace kes
