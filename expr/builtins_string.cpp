/*
** Evaluation routines of the string and system built-ins (see
** builtins_string.h), the word count and the sound code.
**
** Texts are popped into the composite's work strings; most routines make
** hard spaces blanks first (a blank inside a string literal of compiled
** code is a hard space). Lengths, positions and cuts count characters: a
** letter kept as an escape (platform/codepage.h) is one character and is
** never split. Results are built in a work string and never longer than
** the edition's text limit (in characters) nor the work string (in
** bytes): what would pass it is cut, or, for STUFF and STR, the result is
** a null empty text.
*/
#include "expr/builtins_string.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "platform/edition.h"
#include "expr/builtin_routines.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "expr/collation.h"
#include "platform/helpers.h"
#include "platform/module.h"
#include "expr/user_function.h"
#include "model/table_slot.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr const char* kDefaultDelimiters = " -";
constexpr int64_t kDefaultSubstringLength = 1000;

void pushText(ExprEngine& c, const char* text) { pushText(c, text, std::strlen(text)); }

// The empty text with the null flag.
void pushNullText(ExprEngine& c) {
  c.nullAccumulator |= 1;
  pushText(c, "", 0);
}

// A text popped into buffer with its hard spaces made blanks.
char* popBlanked(ExprEngine& c, char* buffer) { return c.HardSpacesToBlanks(c.PopString(buffer)); }

// The same, trimmed on the right.
char* popTrimmed(ExprEngine& c, char* buffer) {
  popBlanked(c, buffer);
  c.TrimRight(buffer);
  return buffer;
}

// The optional case argument: 0 compares without regard to case, any
// other value with regard to it; omitted, the report's own setting.
int popCaseFold(ExprEngine& c) {
  if (c.TestNullMarker()) return c.context().collation().compareCase;
  return c.PopNumber() == 0 ? 1 : 0;
}

// The optional delimiter text (blank and hyphen when omitted).
const char* popDelimiters(ExprEngine& c, char* buffer) {
  if (c.TestNullMarker()) return kDefaultDelimiters;
  return popBlanked(c, buffer);
}

// The bytes of text from i on that sub stands in, when it does (0 when it
// does not): as many characters as sub has, which a case-blind match may
// hold in other bytes (a kept letter and its case in 1252).
size_t occurrenceAt(const ExprEngine& c, std::string_view text, size_t i, std::string_view sub, size_t subChars,
                    int fold) {
  const std::string_view rest = text.substr(i);
  const size_t k = cp1252BytesOfChars(rest, subChars);
  const bool found =
      matchAt(rest.substr(0, k), sub, std::max(k, sub.size()), c.context().collation().comparisons, fold) == 0;
  return found ? k : 0;
}

// Positions (from 1, in characters) of the occurrences of sub in text,
// overlapping ones included: the count, and the position of the n-th (0 when none).
struct Occurrences {
  int count = 0;
  size_t nth = 0;
};
Occurrences findOccurrences(const ExprEngine& c, std::string_view sub, std::string_view text,
                            int fold, int64_t n) {
  Occurrences r;
  const size_t subChars = cp1252CharCount(sub), textChars = cp1252CharCount(text);
  if (subChars == 0 || subChars > textChars) return r;
  size_t i = 0;
  for (size_t position = 1; position + subChars <= textChars + 1; i += cp1252CharBytes(text, i), ++position) {
    if (!occurrenceAt(c, text, i, sub, subChars, fold)) continue;
    if (++r.count == n) r.nth = position;
  }
  return r;
}

// The arguments of AT, STRCOUNT and STRSEARCH: sub, text, [n,] [case].
struct SearchArguments {
  std::string_view sub, text;
  int64_t n = 0;
  int fold = 0;
};
SearchArguments popSearch(ExprEngine& c, bool withCount) {
  SearchArguments a;
  a.fold = popCaseFold(c);
  if (withCount) a.n = c.PopInteger();
  a.text = popBlanked(c, c.stringBuffer2);
  a.sub = popBlanked(c, c.stringBuffer1);
  return a;
}

// Whether the character at text[at] is one of the delimiters' characters.
bool isDelimiterAt(std::string_view text, size_t at, std::string_view delimiters) {
  const size_t n = cp1252CharBytes(text, at);
  if (n == 0 || (n == 1 && text[at] == 0)) return false;
  const std::string_view ch = text.substr(at, n);
  for (size_t d = 0; d < delimiters.size(); d += cp1252CharBytes(delimiters, d))
    if (delimiters.substr(d, cp1252CharBytes(delimiters, d)) == ch) return true;
  return false;
}

// The bytes of the first n characters of text (none for n below 1).
size_t bytesOfChars(std::string_view text, int64_t n) { return n < 1 ? 0 : cp1252BytesOfChars(text, size_t(n)); }

// A result built a whole character at a time into a work string: at most
// the edition's text limit in characters and the work string's bytes.
struct CharResult {
  char* text;
  size_t charLimit, byteLimit;
  size_t n = 0, chars = 0;
  CharResult(ExprEngine& c, char* buffer)
      : text(buffer), charLimit(size_t(BuiltinTextLimit(c))), byteLimit(size_t(c.maxStringBytes)) {}
  // Adds the characters of s that fit; false when one did not.
  bool add(std::string_view s) {
    for (size_t at = 0; at < s.size();) {
      const size_t k = cp1252CharBytes(s, at);
      if (chars + 1 > charLimit || n + k > byteLimit) return false;
      std::memcpy(text + n, s.data() + at, k);
      n += k;
      ++chars;
      at += k;
    }
    return true;
  }
};

}  // namespace

void pushText(ExprEngine& c, const char* text, size_t length) {
  c.PushString(length ? text : "", uint32_t(length + 1));
}

// The system's character classes, beyond the cased letters: the letters
// of Windows-1252 without a case partner.
bool isLowerChar(uint8_t ch) { return isLowerLetter(ch) || ch == 0x83 || ch == 0xB5 || ch == 0xDF; }
bool isUpperChar(uint8_t ch) { return isUpperLetter(ch); }
bool isAlphaChar(uint8_t ch) { return isLowerChar(ch) || isUpperChar(ch) || ch == 0xAA || ch == 0xBA; }

namespace {

// The first character's class: a 1252 character by the system's classes,
// a kept letter by Unicode's.
template <bool (*Test)(uint8_t), bool (*TestKept)(char32_t)>
int testFirstCharacter(ExprEngine& c) {
  const std::string_view s = popBlanked(c, c.stringBuffer1);
  size_t at = 0;
  const char32_t u = s.empty() ? 0 : decodeCp1252Char(s, at);
  c.PushNumber(!s.empty() && (at == 1 ? Test(uint8_t(s[0])) : TestKept(u)) ? 1.0 : 0.0);
  return 0;
}

// Each character in upper or lower case (platform/codepage.h).
int caseCharacters(ExprEngine& c, bool upper) {
  const std::string_view s = c.PopString(c.stringBuffer1);
  CharResult out(c, c.stringBuffer2);
  char one[kLongestCp1252Char];
  for (size_t at = 0; at < s.size();)
    if (!out.add(std::string_view(one, caseCp1252Char(s, at, upper, one)))) break;
  pushText(c, out.text, out.n);
  return 0;
}

// Sound digits of the letters; 0 for every other character.
char soundDigit(char ch) {
  switch (upper1252(ch)) {
    case 'B': case 'F': case 'P': case 'V': return '1';
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return '2';
    case 'D': case 'T': return '3';
    case 'L': return '4';
    case 'M': case 'N': return '5';
    case 'R': return '6';
    default: return 0;
  }
}

}  // namespace

// ---- Length, case and blanks ----

int EvalLen(ExprEngine& c) {
  c.PushNumber(double(cp1252CharCount(c.PopString(c.stringBuffer1))));
  return 0;
}

int EvalLower(ExprEngine& c) { return caseCharacters(c, false); }
int EvalUpper(ExprEngine& c) { return caseCharacters(c, true); }

// TRIM and RTRIM.
int EvalTrim(ExprEngine& c) {
  char* s = popTrimmed(c, c.stringBuffer1);
  pushText(c, s);
  return 0;
}

int EvalLtrim(ExprEngine& c) {
  char* s = popBlanked(c, c.stringBuffer1);
  pushText(c, KesAppExpr::SkipWhiteSpace(s));
  return 0;
}

int EvalSpace(ExprEngine& c) {
  int64_t n = std::clamp<int64_t>(c.PopInteger(), 0, BuiltinTextLimit(c));
  std::memset(c.stringBuffer1, c.context().collation().hardSpace, size_t(n));
  pushText(c, c.stringBuffer1, size_t(n));
  return 0;
}

// The code point of the first character, a 1252 letter's (the euro sign
// 8364) as a kept letter's; 0 for the empty text.
int EvalAsc(ExprEngine& c) {
  const std::string_view s = popBlanked(c, c.stringBuffer1);
  size_t at = 0;
  c.PushNumber(s.empty() ? 0.0 : double(decodeCp1252Char(s, at)));
  return 0;
}

// A one-character text; a code outside 1-255 gives the character 0.
int EvalChr(ExprEngine& c) {
  int64_t n = c.PopInteger();
  char text[2] = {char(n >= 1 && n <= 255 ? n : 0), 0};
  c.PushString(text, 2);
  return 0;
}

int EvalIsAlpha(ExprEngine& c) { return testFirstCharacter<isAlphaChar, isLetterCodePoint>(c); }
int EvalIsLower(ExprEngine& c) { return testFirstCharacter<isLowerChar, isLowerCodePoint>(c); }
int EvalIsUpper(ExprEngine& c) { return testFirstCharacter<isUpperChar, isUpperCodePoint>(c); }

// ---- Parts of texts ----

int EvalLeft(ExprEngine& c) {
  int64_t n = c.PopInteger();
  const std::string_view s = c.PopString(c.stringBuffer1);
  pushText(c, s.data(), bytesOfChars(s, n));
  return 0;
}

int EvalRight(ExprEngine& c) {
  int64_t n = c.PopInteger();
  const std::string_view s = c.PopString(c.stringBuffer1);
  const int64_t length = int64_t(cp1252CharCount(s));
  const size_t skip = bytesOfChars(s, length - std::clamp<int64_t>(n, 0, length));
  pushText(c, s.data() + skip, s.size() - skip);
  return 0;
}

int EvalSubstr(ExprEngine& c) {
  int64_t count = c.TestNullMarker() ? kDefaultSubstringLength : c.PopInteger();
  int64_t start = c.PopInteger();
  const std::string_view s = c.PopString(c.stringBuffer1);
  if (start < 1 || count < 0 || start > int64_t(cp1252CharCount(s))) {
    pushText(c, "", 0);
    return 0;
  }
  const std::string_view rest = s.substr(bytesOfChars(s, start - 1));
  pushText(c, rest.data(), bytesOfChars(rest, count));
  return 0;
}

// The result would pass the text limit: a null empty text, never a cut
// or an overrun.
int EvalStuff(ExprEngine& c) {
  const std::string_view r = popBlanked(c, c.stringBuffer2);
  int64_t n = c.PopInteger();
  int64_t start = c.PopInteger();
  const std::string_view s = c.PopString(c.stringBuffer1);
  if (start < 1 || start > int64_t(cp1252CharCount(s)) || n < 0) {
    pushText(c, "", 0);
    return 0;
  }
  const size_t before = bytesOfChars(s, start - 1);
  const std::string_view rest = s.substr(before);
  CharResult out(c, c.stringBuffer3);
  if (!out.add(s.substr(0, before)) || !out.add(r) || !out.add(rest.substr(bytesOfChars(rest, n)))) {
    pushNullText(c);
    return 0;
  }
  pushText(c, out.text, out.n);
  return 0;
}

int EvalReplicate(ExprEngine& c) {
  int64_t n = c.PopInteger();
  const std::string_view s = c.PopString(c.stringBuffer1);
  if (c.nullAccumulator || s.empty() || n < 1) {
    pushText(c, "", 0);
    return 0;
  }
  CharResult out(c, c.stringBuffer2);
  for (int64_t k = 0; k < n && out.add(s); ++k) {
  }
  pushText(c, out.text, out.n);
  return 0;
}

// ---- Searching ----

int EvalAt(ExprEngine& c) {
  SearchArguments a = popSearch(c, false);
  c.PushNumber(double(findOccurrences(c, a.sub, a.text, a.fold, 1).nth));
  return 0;
}

int EvalStrCount(ExprEngine& c) {
  SearchArguments a = popSearch(c, false);
  c.PushNumber(double(findOccurrences(c, a.sub, a.text, a.fold, 0).count));
  return 0;
}

// A negative n counts from the end: -1 is the last occurrence.
int EvalStrSearch(ExprEngine& c) {
  SearchArguments a = popSearch(c, true);
  int64_t n = a.n;
  if (n < 0) n += findOccurrences(c, a.sub, a.text, a.fold, 0).count + 1;
  c.PushNumber(n > 0 ? double(findOccurrences(c, a.sub, a.text, a.fold, n).nth) : 0.0);
  return 0;
}

int EvalStrRep(ExprEngine& c) {
  int fold = popCaseFold(c);
  char* rep = popBlanked(c, reinterpret_cast<char*>(c.valueScratch));
  std::string_view find = popBlanked(c, c.stringBuffer2);
  std::string_view s = popBlanked(c, c.stringBuffer1);
  const size_t findChars = cp1252CharCount(find);
  size_t left = cp1252CharCount(s);
  if (findChars == 0 || findChars > left) {
    pushText(c, s.data(), s.size());
    return 0;
  }
  CharResult out(c, c.stringBuffer3);
  size_t i = 0;
  while (left >= findChars) {
    if (const size_t found = occurrenceAt(c, s, i, find, findChars, fold)) {
      out.add(rep);
      i += found;
      left -= findChars;
    } else {
      const size_t k = cp1252CharBytes(s, i);
      out.add(s.substr(i, k));
      i += k;
      --left;
    }
  }
  out.add(s.substr(i));
  pushText(c, out.text, out.n);
  return 0;
}

int EvalLike(ExprEngine& c) {
  bool match;
  if (c.IsTopString()) {
    char* x = popTrimmed(c, c.stringBuffer2);
    char* p = popTrimmed(c, c.stringBuffer1);
    match = wildcardMatch(p, x) != 0;
  } else {
    FieldRecord* memo = c.PopFieldRef();
    char* p = popTrimmed(c, c.stringBuffer1);
    match = c.MatchWildcard(p, memo, true);
  }
  c.PushNumber(match ? 1.0 : 0.0);
  return 0;
}

// ---- Words ----

int ExprEngine::CountWords(const char* text, const char* delimiters) {
  int count = 0;
  bool afterDelimiter = true;
  const std::string_view s = text;
  for (size_t at = 0; at < s.size(); at += cp1252CharBytes(s, at)) {
    bool delimiter = isDelimiterAt(s, at, delimiters);
    if (!delimiter && afterDelimiter) ++count;
    afterDelimiter = delimiter;
  }
  return count;
}

int EvalWdCount(ExprEngine& c) {
  const char* delimiters = popDelimiters(c, c.stringBuffer2);
  char* s = popBlanked(c, c.stringBuffer1);
  c.PushNumber(ExprEngine::CountWords(s, delimiters));
  return 0;
}

int EvalWord(ExprEngine& c) {
  const char* delimiters = popDelimiters(c, c.stringBuffer2);
  int64_t n = c.PopInteger();
  char* s = popBlanked(c, c.stringBuffer1);
  if (n < 0) n += ExprEngine::CountWords(s, delimiters) + 1;
  const std::string_view text = s;
  size_t p = 0;
  for (int64_t k = 1; n >= 1 && p < text.size(); ++k) {
    while (p < text.size() && isDelimiterAt(text, p, delimiters)) p += cp1252CharBytes(text, p);
    const size_t start = p;
    while (p < text.size() && !isDelimiterAt(text, p, delimiters)) p += cp1252CharBytes(text, p);
    if (p == start) break;
    if (k == n) {
      pushText(c, s + start, p - start);
      return 0;
    }
  }
  pushText(c, "", 0);
  return 0;
}

int EvalCapFirst(ExprEngine& c) {
  const char* delimiters = popDelimiters(c, c.stringBuffer2);
  const std::string_view s = popBlanked(c, c.stringBuffer1);
  CharResult out(c, c.stringBuffer3);
  bool wordStart = true;
  char one[kLongestCp1252Char];
  for (size_t at = 0; at < s.size();) {
    std::string_view ch;
    if (isDelimiterAt(s, at, delimiters)) {
      ch = s.substr(at, cp1252CharBytes(s, at));
      at += ch.size();
      wordStart = true;
    } else {
      ch = std::string_view(one, caseCp1252Char(s, at, wordStart, one));
      wordStart = false;
    }
    if (!out.add(ch)) break;
  }
  pushText(c, out.text, out.n);
  return 0;
}

void ExprEngine::MakeSoundexCode(const char* text, char* code, const char* stops) {
  std::memset(code, 0, ExprEngine::kSoundexCodeSize);
  std::string_view s = text;
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return;
  // The first letter whole, in upper case (a kept letter too).
  size_t at = 0;
  size_t n = caseCp1252Char(s, at, true, code);
  std::memset(code + n, '0', 3);
  char previous = at == 1 ? soundDigit(s[0]) : 0;
  int digits = 0;
  for (; at < s.size() && digits < 3; at += cp1252CharBytes(s, at)) {
    if (isDelimiterAt(s, at, stops)) break;
    char digit = cp1252CharBytes(s, at) == 1 ? soundDigit(s[at]) : 0;
    if (digit && digit != previous) code[n + size_t(digits++)] = digit;
    previous = digit;
  }
}

// Always four characters (an empty text gives a code of zero bytes).
int EvalSoundex(ExprEngine& c) {
  const char* stops = popDelimiters(c, c.stringBuffer2);
  char* s = popBlanked(c, c.stringBuffer1);
  char code[ExprEngine::kSoundexCodeSize];
  ExprEngine::MakeSoundexCode(s, code, stops);
  pushText(c, code);
  return 0;
}

// ---- Number to text ----

// The text is formatted again with fewer decimals while it is wider than
// width; a width the text limit cannot hold and a number without digits
// (an infinity) give a null empty text.
int EvalStr(ExprEngine& c) {
  constexpr int64_t kDefaultWidth = 10, kWidthAndDecimalsLimit = 100;
  int64_t decimals = c.TestNullMarker() ? 0 : c.PopInteger();
  int64_t width = c.TestNullMarker() ? kDefaultWidth : c.PopInteger();
  double x = c.PopNumber();
  if (width + decimals > kWidthAndDecimalsLimit || width < 0 || width > BuiltinTextLimit(c)) {
    pushNullText(c);
    return 0;
  }
  char* out = c.stringBuffer1;
  size_t capacity = size_t(c.maxStringBytes) + 1;
  for (;;) {
    int n = FormatFixedNumber(x, int(width), int(decimals), out, capacity);
    if (n < 0 || size_t(n) >= capacity) break;
    const char* point = std::strchr(out, '.');
    int64_t integerPart = point ? point - out : n;
    if (integerPart > width) break;
    if (n <= width) {
      pushText(c, out, size_t(n));
      return 0;
    }
    decimals = std::max<int64_t>(0, decimals - (n - width));
  }
  pushNullText(c);
  return 0;
}

// ---- Report and system functions ----

int EvalQuery(ExprEngine& c) {
  if (c.callArgCount != 1 || !c.TestNullMarker()) return 2;
  c.PushQuery();
  return 0;
}

// Parameters are not known to a run-time evaluation: a null empty text.
int EvalRiParam(ExprEngine& c) {
  popTrimmed(c, c.stringBuffer1);
  pushNullText(c);
  return 0;
}

std::string UserLibraryFolder() {
  std::string folder = profileString(editionNames().mainIni, "Defaults", "UdfFolder", "");
  if (folder.empty()) return settingsFolder() + "udf/";
  if (folder[0] != '/') folder = settingsFolder() + folder;
  return withSlash(folder);
}

// Only the user-library folder: the program's own folder holds its
// drivers, whose entries are no user functions.
std::string FindUserLibrary(std::string_view name) {
  name = fileNamePart(name);
  if (name.empty() || name == "." || name == "..") return {};
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".dll";
  return findFileNoCase(UserLibraryFolder(), nativeLibraryName(file));
}

namespace {

// Whether the library lists the function among the user functions it
// declares (kUserFunctionList); a longer list is not read further.
bool declaresUserFunction(ModuleHandle module, const char* function) {
  constexpr size_t kMostDeclared = 4096;
  const auto* names = static_cast<const char* const*>(moduleSymbol(module, kUserFunctionList));
  for (size_t i = 0; names && i < kMostDeclared && names[i]; ++i)
    if (std::strcmp(names[i], function) == 0) return true;
  return false;
}

}  // namespace

// The library is loaded and freed at every call.
int EvalCdll(ExprEngine& c) {
  char* argument = c.PopString(c.stringBuffer3);
  c.TrimRight(argument);
  char* function = c.PopString(c.stringBuffer2);
  c.TrimRight(function);
  char* library = c.PopString(c.stringBuffer1);
  c.TrimRight(library);
  std::string path = FindUserLibrary(library);
  ModuleHandle module = path.empty() ? nullptr : loadModule(path);
  auto entry = declaresUserFunction(module, function)
                   ? reinterpret_cast<UserLibraryEntry>(moduleSymbol(module, function))
                   : nullptr;
  uint32_t size = uint32_t(c.maxStringBytes) + 1;
  if (entry && entry(c.context().userLibraryDocument(), argument, size) != 0) {
    argument[size - 1] = 0;
    // The buffer holds the longest text's bytes: the result is cut to its
    // characters.
    const std::string_view result(argument);
    pushText(c, argument, bytesOfChars(result, BuiltinTextLimit(c)));
  } else {
    pushNullText(c);
  }
  freeModule(module);
  return 0;
}

// Meant for the data source; evaluated here it is the text's length.
int EvalSqlExp(ExprEngine& c) {
  c.PushNumber(double(cp1252CharCount(c.PopString(c.stringBuffer1))));
  return 0;
}

int EvalPassValue(ExprEngine&) { return 0; }

int EvalLibName(ExprEngine& c) {
  c.PopElements(c.callArgCount);
  std::string path;
  if (c.context().fromLibrary(&path)) {
    size_t n = std::min(path.size(), size_t(BuiltinTextLimit(c)));
    pushText(c, path.data(), n);
  } else {
    pushText(c, "", 0);
  }
  return 0;
}

// The full path of the table of the argument (the master table when the
// argument is omitted).
int EvalDbf(ExprEngine& c) {
  if (c.callArgCount != 1) return 2;
  const int slot = c.TestNullMarker() ? c.context().masterSlot() : c.PopTableRef();
  const std::string path = c.context().tableFilePath(slot);
  pushText(c, path.data(), std::min(path.size(), size_t(BuiltinTextLimit(c))));
  return 0;
}

int EvalRepName(ExprEngine& c) {
  double full = c.TestNullMarker() ? 0.0 : c.PopNumber();
  std::string reportPath = c.context().reportPath();
  char* out = c.stringBuffer1;
  size_t capacity = size_t(BuiltinTextLimit(c)) + 1;
  out[0] = 0;
  if (reportPath.empty()) {
    std::string_view untitled = resourceString(120);
    pushText(c, untitled.data(), std::min(untitled.size(), capacity - 1));
    return 0;
  }
  if (full != 0) {
    size_t n = std::min(reportPath.size(), capacity - 1);
    std::memcpy(out, reportPath.data(), n);
    out[n] = 0;
  } else if (c.context().ReportDisplayName(out, capacity)) {
    size_t dot = size_t(fileExtensionOf(out) - out);
    if (out[dot] && compareNoCase(out + dot + 1, editionNames().reportExt) == 0) out[dot] = 0;
  }
  pushText(c, out);
  return 0;
}

int EvalUdfName(ExprEngine& c) {
  c.PopElements(c.callArgCount);
  const std::string& path = CurrentUserFunctionLibraryPath();
  size_t n = std::min(path.size(), size_t(BuiltinTextLimit(c)));
  std::memcpy(c.stringBuffer1, path.data(), n);
  pushText(c, c.stringBuffer1, n);
  return 0;
}

}  // namespace kes
