/*
** Operations on expression texts (see expr_engine.h): the normalised
** copy a compile starts from, the qualification and renaming of names in
** stored texts, escaped names, the widening of two-digit years in braced
** date literals, the date order and the criteria date patterns.
**
** The rewriting operations normalise the text into a private buffer of
** the compile text's size and tokenize that copy; normalisation keeps
** every character at its offset, so a token's offset in the copy is its
** offset in the stored text. A text longer than the buffer is left alone.
*/
#include <algorithm>
#include <cstring>
#include <string>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "expr/locale_settings.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "platform/char_case.h"
#include "expr/doc_expr.h"
#include "expr/opcodes.h"
#include "expr/tokenizer.h"
#include "resources/strings.h"

namespace kes {

namespace {

// The dotted keywords in the order they are rewritten: AND, OR, NOT,
// true, false (strings 2240-2244).
constexpr int kDottedFirst = 2240;

std::string_view qualifierSeparator() { return isXbase() ? "->" : "."; }

// Offset of the qualifier separator inside a name as written, or npos.
size_t findQualifier(std::string_view name) {
  // For "ORD.QTY" the result is 3. The field part starts at the result plus the size of
  // qualifierSeparator(), which is 1 or 2 depending on the edition, so callers add that size and
  // not a fixed 1.
  return isXbase() ? name.find("->") : name.find('.');
}

// While alive, the compile text pointer points at another buffer.
class CompileTextRedirect {
 public:
  // m_saved takes the old pointer in the initialiser list, before the body overwrites it. The
  // destructor then restores it on whichever return path leaves the scope.
  CompileTextRedirect(char*& pointer, char* buffer) : m_pointer(pointer), m_saved(pointer) {
    pointer = buffer;
  }
  ~CompileTextRedirect() { m_pointer = m_saved; }

 private:
  // A reference to the engine's own pointer, so that both assignments reach the engine. The guard
  // must not outlive it.
  char*& m_pointer;
  char* m_saved;
};

}  // namespace

// Returns 1 and sets the position on a hit. On a miss it returns 0 and leaves *at as it was, so
// the caller may read the position only after a 1.
int ExprEngine::FindSubstring(const char* text, const char* pattern, const char** at) {
  const char* found = std::strstr(text, pattern);
  if (!found) return 0;
  *at = found;
  return 1;
}

// Both ends of a range are inclusive and name the characters between the delimiters; the
// delimiters themselves count as outside. An empty literal opened at offset 4 is recorded as 5 to
// 4, which contains no offset.
bool ExprEngine::OutsideQuotedRanges(int offset) const {
  for (int i = 0; i < m_quotedCount; ++i)
    if (offset >= m_quotedRanges[size_t(i)].first && offset <= m_quotedRanges[size_t(i)].second)
      return false;
  return true;
}

// Returns 0 on success, 25 if the text and its NUL do not fit, and 13 if a quoted literal is not
// closed. With 13 the copy is terminated but the dotted words and arrows are not yet rewritten.
// Each replacement has the length of what it replaces, which is what lets the callers carry
// offsets over to the stored text.
int ExprEngine::NormalizeExpressionText(std::string_view text) {
  size_t n = strnlen(text.data(), text.size());
  if (n >= kCompileTextSize) return 25;
  char* out = m_compileText;
  m_quotedCount = 0;
  char close = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    // Inside a literal characters are copied in their own case and only the matching delimiter
    // ends it: an apostrophe within double quotes, or a backslash, has no effect here.
    if (close) {
      out[i] = c;
      if (c == close) {
        // The count goes up only when the literal closes, so each range that OutsideQuotedRanges
        // looks at has both ends filled in.
        m_quotedRanges[size_t(m_quotedCount++)].second = int(i) - 1;
        close = 0;
      }
      continue;
    }
    // The character after a backslash is copied without being tested as a delimiter, so an escaped
    // quote inside a name does not open a literal. A backslash at the very end is copied alone.
    if (c == '\\') {
      out[i] = c;
      if (i + 1 < n) {
        ++i;
        out[i] = upper1252(text[i]);
      }
      continue;
    }
    if (c == '"' || c == '\'' || c == '[') {
      close = c == '[' ? ']' : c;
      m_quotedRanges[size_t(m_quotedCount)].first = int(i) + 1;
      out[i] = c;
      continue;
    }
    out[i] = upper1252(c);
  }
  out[n] = 0;
  if (close) return 13;
  // A dotted word needs its first character in the text: most texts have
  // no dot at all.
  const bool dotted = std::memchr(out, '.', n) != nullptr;
  for (int k = 0; k < 5; ++k) {
    const std::string& keyword = KeywordText(kDottedFirst + k);
    if (keyword.size() < 2 || (keyword[0] == '.' && !dotted)) continue;
    const char* from = out;
    const char* at;
    while (FindSubstring(from, keyword.c_str(), &at)) {
      if (OutsideQuotedRanges(int(at - out))) {
        // Only the first and last characters change, so .AND. becomes !AND! in the same five
        // places and later offsets hold.
        char* w = out + (at - out);
        w[0] = '!';
        w[keyword.size() - 1] = '!';
      }
      from = at + 1;
    }
  }
  // Both characters of an arrow become colons, again keeping the length. An arrow inside a literal
  // is part of its text and stays.
  if (isXbase()) {
    for (size_t i = 0; i + 1 < n; ++i)
      if (out[i] == '-' && out[i + 1] == '>' && OutsideQuotedRanges(int(i))) out[i] = out[i + 1] = ':';
  }
  return 0;
}

// Puts a backslash before each character that would otherwise end or split the name: A-B becomes
// A\-B. The output is cleared first, so name must not be a view of out.
void ExprEngine::EscapeName(std::string_view name, std::string& out) {
  static constexpr std::string_view kDelimiters = " +-/*^%(),=#<>$!\"'[{";
  out.clear();
  for (char c : name) {
    if (kDelimiters.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
}

// Finds the field tokens in the normalised copy and inserts the qualifier in the text itself, with
// shift carrying copy offsets over to the grown text. With alias ORD, A+B first becomes ORD.A+B
// and shift is 4; B, at offset 2 in the copy, is then found at 6, giving ORD.A+ORD.B.
void ExprEngine::QualifyFieldNames(std::string& text, std::string_view alias) {
  size_t original = text.size();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  {
    CompileTextRedirect redirect(m_compileText, m_privateText.data());
    if (NormalizeExpressionText(text) != 0) {
      // The trailing blanks were already cut off, so a text that cannot be normalised gets them
      // back before the return.
      KesAppExpr::PadRight(text, ' ', original);
      return;
    }
    std::string qualifier = std::string(alias) + std::string(qualifierSeparator());
    uint8_t value[64];
    int size;
    const char* base = m_compileText;
    const char* p = KesAppExpr::SkipWhiteSpace(base);
    size_t shift = 0;
    for (;;) {
      const char* start = p;
      int token = TokenizeExpression(&p, value, sizeof value, &size, false);
      // An error token ends the walk like the end of the text does. Names qualified up to that
      // point stay qualified.
      if (token == kTokEnd || token == kTokError) break;
      if (token != kTokField) continue;
      size_t at = size_t(start - base) + shift;
      size_t length = size_t(p - start);
      std::string_view written = std::string_view(text).substr(at, length);
      // The separator is looked for in the stored text, not in the copy, where normalisation has
      // turned an arrow into two colons.
      if (findQualifier(written) != std::string_view::npos) continue;
      // The insertion may move the string's storage, so the view in written is dead from here on;
      // it is taken anew for each token.
      text.insert(at, qualifier);
      shift += qualifier.size();
    }
  }
  KesAppExpr::PadRight(text, ' ', original);
}

// The flags select what is replaced. The field flag alone replaces the field part of one field's
// references, the table flag alone replaces a table's name wherever it stands, and both together
// replace the qualifier on references to that one field. For a function, slotOrFunction holds its
// id. The names must resolve to the wanted field or slot while this runs, which
// RenameInExpressions arranges.
void ExprEngine::RenameInText(std::string& text, bool renameField, bool renameTable,
                                    bool renameFunction, int fieldIndex, int slotOrFunction,
                                    bool unqualifiedOnly, std::string_view newText,
                                    std::string_view /*oldText*/) {
  size_t original = text.size();
  CompileTextRedirect redirect(m_compileText, m_privateText.data());
  if (NormalizeExpressionText(text) != 0) return;
  uint8_t value[64];
  int size;
  const char* base = m_compileText;
  const char* p = KesAppExpr::SkipWhiteSpace(base);
  std::ptrdiff_t shift = 0;
  for (;;) {
    const char* start = p;
    int token = TokenizeExpression(&p, value, sizeof value, &size, false);
    if (token == kTokEnd || token == kTokError) break;
    bool rewrite = false;
    if (token == kTokField) {
      // A negative position has no record to look up; f stays null and inSlot is false, so a table
      // rename passes over it.
      int position = tokenInt(value);
      const FieldRecord* f = position >= 0 ? ctx().FieldByIndex(uint32_t(position)) : nullptr;
      bool inSlot = f && f->tableSlot == slotOrFunction;
      if (renameField && renameTable) rewrite = position == fieldIndex && inSlot;
      else if (renameField) rewrite = position == fieldIndex;
      else if (renameTable) rewrite = inSlot;
    } else if (token == kTokTable) {
      rewrite = renameTable && !renameField && tokenInt(value) == slotOrFunction;
    } else if (token == kTokFunction) {
      // Function tokens carry the negated id: an argument of 12 matches a token value of -12.
      rewrite = renameFunction && tokenInt(value) == -slotOrFunction;
    }
    if (!rewrite) continue;
    // The token as written: its characters up to the white space after it.
    size_t at = size_t(std::ptrdiff_t(start - base) + shift);
    size_t length = size_t(p - start);
    while (length > 0 && isWhiteSpace(text[at + length - 1])) --length;
    std::string_view written = std::string_view(text).substr(at, length);
    size_t qualifier = token == kTokField ? findQualifier(written) : std::string_view::npos;
    size_t from = 0, count = length;
    if (token == kTokField && renameField && !renameTable) {
      if (qualifier != std::string_view::npos) {
        if (unqualifiedOnly) continue;
        // For ORD.QTY the qualifier is at 3, so from is 4 and count is 3: renaming to NUM gives
        // ORD.NUM and keeps the table part.
        from = qualifier + qualifierSeparator().size();
        count = length - from;
      }
    } else if (token == kTokField) {
      // A field written without a table has no table name to replace.
      if (qualifier == std::string_view::npos) continue;
      count = qualifier;  // the qualifier names the table
    }
    // The name is replaced as written (oldText but for its case, unless
    // the text abbreviates a function or writes an alias longer than the
    // eight characters that count).
    text.replace(at + from, count, newText);
    // The shift is signed because the new name may be shorter: replacing QTY by N moves everything
    // after it by -2.
    shift += std::ptrdiff_t(newText.size()) - std::ptrdiff_t(count);
  }
  KesAppExpr::PadRight(text, ' ', original);
}

namespace {

// Whether compiled code pushes a field (or a table) that test accepts.
template <class Test>
bool codeRefers(CodeSpan code, Test test) {
  // Steps from instruction to instruction, so that an operand byte which happens to equal an
  // opcode is not taken for one. An instruction whose size cannot be told ends the walk with no
  // match.
  const uint8_t* p = code.data();
  const uint8_t* end = p + code.size();
  while (p < end) {
    size_t size = instructionSize(p, end);
    if (size == 0) return false;
    if (test(p[0], p)) return true;
    p += size;
  }
  return false;
}

}  // namespace

// Mode 1 renames a field, mode 0 the table in a slot, and mode -1 the table name on references to
// one field. A null newName, accepted in mode 1 only, instead puts the table's alias before
// unqualified references to the field. The compiled code decides which texts are touched; the code
// itself is not changed.
void ExprEngine::RenameInExpressions(int mode, int fieldIndex, int slot,
                                           std::string_view oldName, const char* newName) {
  EvalContext& c = ctx();
  std::string oldText(oldName), newText(newName ? newName : "");
  // Field names stand escaped in the texts outside the Xbase edition, so the replacement must be
  // escaped too. In the other modes the names are table aliases and are used as given.
  if (mode == 1 && !isXbase()) {
    EscapeName(oldName, oldText);
    if (newName) EscapeName(newName, newText);
  }
  if ((mode == 1 || mode == -1) && fieldIndex >= -255 && fieldIndex <= -1) return;
  // Names that differ only in case end the work here, so the texts keep the spelling they have.
  if (newName && compareNoCase(oldName, newName) == 0) return;
  int recordedSlot = slot;
  // Here the slot argument is not used: the first slot whose alias matches the old name, whatever
  // its case, takes its place.
  if (mode == -1) {
    recordedSlot = -1;
    for (int s = 0; s < 100 && recordedSlot < 0; ++s)
      if (c.tableSlot(int(size_t(s))) && compareNoCase(c.tableSlot(int(size_t(s)))->alias, oldName) == 0)
        recordedSlot = s;
    if (recordedSlot < 0) return;
  }
  FieldRecord* renamed = fieldIndex >= 0 ? c.FieldByIndex(uint32_t(fieldIndex)) : nullptr;
  bool unqualifiedOnly = false;
  // The names the texts resolve against are the old ones while they are
  // rewritten; they are put back at the end.
  std::string savedName;
  bool restoreName = false;
  char savedAlias[9] = {};
  TableSlot* aliasSlot = nullptr;
  bool savedStatementAlias = false;
  std::string savedStatement;
  if (!newName) {
    if (mode != 1 || !renamed || (renamed->tableSlot & 0x80)) return;
    // The Xbase edition's tables are its engine's files, known by alias.
    const std::string alias = c.tableAlias(int(renamed->tableSlot));
    if (alias.empty()) return;
    std::string escaped;
    if (isXbase()) escaped = renamed->name;
    else EscapeName(renamed->name, escaped);
    // Alias ORD and field A-B give ORD.A\-B outside the Xbase edition. Only unqualified references
    // are replaced by it, as one that already has a table would otherwise get a second.
    newText = alias + std::string(qualifierSeparator()) + escaped;
    unqualifiedOnly = true;
  } else if (mode == 1) {
    if (!renamed) return;
    // From here to the restoring lines at the end no path may return, or the record would keep the
    // old name.
    savedName = renamed->name;
    restoreName = true;
    renamed->name = std::string(oldName);
  } else {
    int s = mode == -1 ? recordedSlot : slot;
    if (s == kSlotResultTable) {
      savedStatement = statementAlias;
      statementAlias = std::string(oldName);
      savedStatementAlias = true;
    } else if (s >= 0 && s < 100 && (aliasSlot = c.tableSlot(int(size_t(s))))) {
      std::memcpy(savedAlias, aliasSlot->alias, sizeof savedAlias);
      // The zero fill clears the tail of a longer alias: AB copied over ORDERS would otherwise
      // read ABDERS. The cut at eight characters leaves the last byte of a nine-byte alias as its
      // NUL.
      std::memset(aliasSlot->alias, 0, sizeof aliasSlot->alias);
      std::memcpy(aliasSlot->alias, oldName.data(), std::min<size_t>(oldName.size(), 8));
    }
  }

  // Applies the same tests to the code as RenameInText applies to the tokens. Table opcodes count
  // in mode 0 only, since the other modes concern a single field.
  auto refers = [&](CodeSpan code) {
    return codeRefers(code, [&](uint8_t op, const uint8_t* at) {
      if (op == kOpField || op == kOpPreviousField) {
        int position = operand32(at);
        if (mode == 1) return position == fieldIndex;
        const FieldRecord* f = c.FieldByIndex(uint32_t(position));
        if (mode == 0) return f && f->tableSlot == slot;
        return position == fieldIndex && f && f->tableSlot == recordedSlot;
      }
      return mode == 0 && op == kOpTable && operand32(at) == slot;
    });
  };
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) {
    if (f->isDuplicate() || !(f->isCalculated() || f->isTotal())) continue;
    std::string* text = nullptr;
    CodeSpan code;
    // Parameters are tested before calculated fields because their validation text is the one to
    // rewrite. In these one-line branches the comma joins both assignments under the if, so text
    // and code are set together or not at all.
    if (f->isParameter()) {
      if (!f->validationText.empty()) text = &f->validationText, code = f->validationCode;
    } else if (f->isCalculated()) {
      if (!(mode == 1 && f == renamed)) text = &f->expressionText, code = f->code;
    } else {
      text = &f->conditionText, code = f->conditionCode;
    }
    // A text without compiled code is not rewritten, as no reference can be found in empty code.
    if (!text || !refers(code)) continue;
    if (mode == 1)
      RenameInText(*text, true, false, false, fieldIndex, 0, unqualifiedOnly, newText, oldText);
    else if (mode == 0)
      RenameInText(*text, false, true, false, fieldIndex, slot, false, newText, oldText);
    else
      RenameInText(*text, true, true, false, fieldIndex, recordedSlot, false, newText, oldText);
  }

  if (restoreName) renamed->name = savedName;
  if (aliasSlot) std::memcpy(aliasSlot->alias, savedAlias, sizeof savedAlias);
  if (savedStatementAlias) statementAlias = savedStatement;
}

// Returns 1 if the year was widened. In month-day-year order with the twentieth century asked for,
// 3/4/97 becomes 3/4/1997 and 3/4/7 becomes 3/4/1907. A date without two separators, or whose year
// is not one or two digits, gives 0.
int ExprEngine::ExpandTwoDigitYear(std::string& d, int twentiethCentury) {
  EvalContext& c = ctx();
  for (char& ch : d)
    if (uint8_t(ch) == c.collation().hardSpace) ch = ' ';
  char sep = ' ';
  // The configured separator wins if it occurs in the text, then the first of dash, slash and
  // point that does; otherwise the parts are taken as parted by blanks.
  if (m_dateSeparator && d.find(m_dateSeparator) != std::string::npos) {
    sep = m_dateSeparator;
  } else {
    for (char s : {'-', '/', '.'})
      if (d.find(s) != std::string::npos) {
        sep = s;
        break;
      }
  }
  size_t b = d.find_first_not_of(' ');
  if (b == std::string::npos) return 0;
  size_t e = d.find_last_not_of(' ') + 1;
  size_t s1 = d.find(sep, b);
  if (s1 == std::string::npos || s1 >= e) return 0;
  size_t s2 = d.find(sep, s1 + 1);
  if (s2 == std::string::npos || s2 >= e) return 0;
  size_t third = s2 + 1;
  // The third part ends at the next blank, so a time written after the date is left out of it.
  // Without a blank find gives npos and the minimum is e.
  size_t thirdEnd = std::min(d.find(' ', third), e);
  size_t starts[3] = {b, s1 + 1, third}, ends[3] = {s1, s2, thirdEnd};
  if (!m_dateOrder[0]) LoadDateOrder();
  int k = m_dateOrder[0] == 'y' ? 0 : m_dateOrder[1] == 'y' ? 1 : 2;
  size_t from = starts[k], length = ends[k] - starts[k];
  if (length < 1 || length > 2) return 0;
  for (size_t i = 0; i < length; ++i)
    if (!isDigit(d[from + i])) return 0;
  bool nineteen = twentiethCentury || KesAppExpr::CurrentYear() < 2000;
  std::string year = nineteen ? "19" : "20";
  if (length == 1) year += '0';
  year.append(d, from, length);
  d.replace(from, length, year);
  return 1;
}

int ExprEngine::ConvertDateLiterals(std::string& text, int twentiethCentury) {
  // The literals are converted from the last to the first, so that the
  // offsets of those not yet converted stay valid.
  std::vector<std::pair<size_t, size_t>> literals;
  for (size_t from = 0;;) {
    size_t open = text.find('{', from);
    if (open == std::string::npos) break;
    size_t close = text.find('}', open + 1);
    if (close == std::string::npos) break;
    literals.emplace_back(open, close);
    from = close + 1;
  }
  int changed = 0;
  for (auto it = literals.rbegin(); it != literals.rend(); ++it) {
    size_t length = it->second - it->first - 1;
    if (length == 0) continue;
    std::string contents = text.substr(it->first + 1, length);
    // The widening works on a copy, so a literal that is refused keeps its exact characters, hard
    // spaces included.
    if (ExpandTwoDigitYear(contents, twentiethCentury)) {
      text.replace(it->first + 1, length, contents);
      changed = 1;
    }
  }
  return changed;
}

void ExprEngine::LoadDateOrder() {
  // Runs at every compile: nothing here allocates.
  EvalContext& c = ctx();
  char setting[80];
  size_t n = 0;
  if (const LocaleSettings* locale = c.locale()) {
    const std::string& text = locale->shortDate;
    // A longer setting is cut to 79 characters to leave room for the NUL.
    n = std::min<size_t>(text.size(), sizeof setting - 1);
    for (size_t i = 0; i < n; ++i) setting[i] = lower1252(text[i]);
  }
  setting[n] = 0;
  if (n == 0) {
    m_dateOrder[0] = 'm';
    m_dateOrder[1] = 'd';
    m_dateOrder[2] = 'y';
    return;
  }
  // The last character other than m, d and y becomes the separator. For dd.mm.yyyy that is the
  // point, and the letters, first found at 0, 3 and 6, give the order d, m, y.
  m_dateSeparator = 0;
  for (size_t i = 0; i < n; ++i)
    if (setting[i] != 'm' && setting[i] != 'd' && setting[i] != 'y') m_dateSeparator = setting[i];
  std::string_view view(setting, n);
  std::pair<size_t, char> letters[3] = {{view.find('m'), 'm'}, {view.find('d'), 'd'}, {view.find('y'), 'y'}};
  // Letters the setting lacks keep their place after the others (a stable
  // insertion sort by position).
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && letters[j].first < letters[j - 1].first; --j) std::swap(letters[j], letters[j - 1]);
  for (int i = 0; i < 3; ++i) m_dateOrder[i] = letters[i].second;
}

// Reads month, day and year from fixed places, two, two and up to four characters, with no
// separators. Returns 1 if the text ends before a part begins, so at least five characters are
// needed; a six-character text has a two-character year.
int ExprEngine::ParseDatePattern(const char* text, DatePattern* pattern) const {
  size_t length = strnlen(text, 8);
  auto field = [&](size_t offset, int width, int32_t* out) {
    if (offset >= length) return 1;
    int w = std::min(int(length - offset), width);
    return offset == 4 ? KesAppExpr::ParseYearField(text + offset, w, out, true)
                       : KesAppExpr::ParseDigitsField(text + offset, w, out, true);
  };
  int32_t month, day, year;
  if (field(0, 2, &month) || field(2, 2, &day) || field(4, 4, &year)) return 1;
  // The codes -2 and -1 become the bytes 254 and 255. Larger numbers are capped at 253 so that
  // they cannot be mistaken for either.
  auto toByte = [](int32_t v) { return uint8_t(v == -2 ? 254 : v == -1 ? 255 : v > 253 ? 253 : v); };
  DateRecord rec;
  rec.year = year;
  rec.month = toByte(month);
  rec.day = toByte(day);
  if (KesAppExpr::ValidateDate(&rec)) return 1;
  pattern->year = rec.year;
  pattern->month = rec.month;
  pattern->day = rec.day;
  return 0;
}

// The top bit marks a pattern and makes the value negative; the year has 15 bits, month and day a
// byte each. Year 1997 with month 255 and day 1 packs to 0x87CDFF01.
int32_t ExprEngine::PackDatePattern(const DatePattern& p) {
  return int32_t(0x80000000u | (uint32_t(p.year) & 0x7FFF) << 16 | uint32_t(p.month) << 8 | p.day);
}

int ExprEngine::ParseDateOrPattern(const char* text, int32_t* out) const {
  size_t length = strnlen(text, 8);
  if (std::memchr(text, '*', length) || std::memchr(text, '@', length)) {
    DatePattern p;
    if (ParseDatePattern(text, &p)) return 1;
    *out = PackDatePattern(p);
    return 0;
  }
  return KesAppExpr::ParseMdyText(text, out);
}

CheckDateResult ExprEngine::checkDatePicture(const char* picture, int32_t* value) const {
  size_t length = strnlen(picture, 8);
  // An empty picture counts as blank too, since all_of holds for an empty range.
  if (std::all_of(picture, picture + length, [](char ch) { return ch == ' '; })) {
    *value = kBlankDate;
    return kDateStored;
  }
  DatePattern p;
  if (ParseDatePattern(picture, &p)) return kDateUnreadable;
  // Month and day codes of 254 and 255 and a negative year fail this test, so only a picture with
  // three plain numbers is checked as a real date; the rest is packed as a pattern.
  if (p.month < 13 && p.day < 32 && p.year >= 0) return KesAppExpr::CheckDateText(picture, value);
  *value = PackDatePattern(p);
  return kDateStored;
}

int32_t& ExprEngine::criteriaDate() {
  int32_t* slot = ctx().criteriaDateSlot();
  return slot ? *slot : m_ownCriteriaDate;
}

// The criteria date is replaced only when the check reports a stored value; after any other result
// the former one remains.
CheckDateResult ExprEngine::CheckCriteriaDateText(const char* text) {
  int32_t value = 0;
  CheckDateResult r = checkDatePicture(text, &value);
  if (r == kDateStored) criteriaDate() = value;
  return r;
}

}  // namespace kes
