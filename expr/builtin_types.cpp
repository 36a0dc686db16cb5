/*
** The type routines of the built-ins: the compile-time rule of each
** built-in's result type, display format, width, decimals and length,
** from the descriptors of its arguments. Many built-ins share a routine;
** the built-in table names the routine of each slot.
**
** The parser fills every omitted optional argument with an empty
** argument, so a routine always finds its full argument count on the
** stack. Constant arguments carry their value, and a string literal
** carries the number its text reads as.
*/
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "platform/edition.h"
#include "expr/app_expr.h"
#include "expr/builtin_routines.h"
#include "expr/collation.h"
#include "expr/type_checker.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Arguments beyond this many are popped unread.
constexpr int kHeldArguments = 8;

TypeDescriptor pop(ExprEngine& c) {
  TypeDescriptor d;
  c.PopTypeDescriptor(&d);
  return d;
}

// Pops all callArgCount arguments; args[k] is argument k from 0.
struct Arguments {
  std::array<TypeDescriptor, kHeldArguments> args{};
  int count = 0;
  explicit Arguments(ExprEngine& c) : count(std::max(c.callArgCount, 0)) {
    for (int k = count - 1; k >= 0; --k) {
      TypeDescriptor d = pop(c);
      if (k < kHeldArguments) args[size_t(k)] = d;
    }
  }
  const TypeDescriptor& operator[](int k) const { return args[size_t(k)]; }
};

void popArguments(ExprEngine& c) { Arguments discard(c); }

// Digits of a count or a position within a width.
int positionDigits(uint32_t width) { return width < 10 ? 1 : width < 100 ? 2 : 3; }

// Digits of a count n: 1 below 10, 3 from 100, else 2.
int countDigits(int64_t n) { return n < 10 ? 1 : n >= 100 ? 3 : 2; }

// A constant's value as a whole number, kept within the widths' range.
int64_t wholeValue(double v) {
  if (!(std::fabs(v) < 1e9)) return v < 0 ? -1000000000 : 1000000000;
  return int64_t(v);
}

}  // namespace

// ---- Results that do not depend on the arguments ----

template <int IntegerDigits>
int TypeNumeric(ExprEngine& c) {
  popArguments(c);
  pushNumericResult(c, IntegerDigits, 0);
  return 0;
}

template <int Width, int Length>
int TypeCharacter(ExprEngine& c) {
  popArguments(c);
  pushCharacterResult(c, Width, Length);
  return 0;
}

template int TypeNumeric<1>(ExprEngine&);
template int TypeNumeric<2>(ExprEngine&);
template int TypeNumeric<3>(ExprEngine&);
template int TypeNumeric<4>(ExprEngine&);
template int TypeNumeric<5>(ExprEngine&);
template int TypeNumeric<6>(ExprEngine&);
template int TypeCharacter<1, 1>(ExprEngine&);
template int TypeCharacter<4, 4>(ExprEngine&);
template int TypeCharacter<8, 8>(ExprEngine&);
template int TypeCharacter<10, 10>(ExprEngine&);
template int TypeCharacter<12, 12>(ExprEngine&);
template int TypeCharacter<23, 23>(ExprEngine&);
template int TypeCharacter<15, 0>(ExprEngine&);
template int TypeCharacter<10, 0>(ExprEngine&);
template int TypeCharacter<45, 0>(ExprEngine&);

int TypeDayName(ExprEngine& c) {
  popArguments(c);
  size_t n = 0;
  for (int d = 0; d < 7; ++d) n = std::max(n, KesAppExpr::DayName(d).size());
  pushCharacterResult(c, int64_t(n), int64_t(n));
  return 0;
}

int TypeMonthName(ExprEngine& c) {
  popArguments(c);
  size_t n = 0;
  for (int m = 1; m <= 12; ++m) n = std::max(n, KesAppExpr::MonthName(m).size());
  pushCharacterResult(c, int64_t(n), int64_t(n));
  return 0;
}

int TypeQueryText(ExprEngine& c) {
  popArguments(c);
  pushMemoResult(c, 50, 0);
  return 0;
}

template <void (*Push)(ExprEngine&)>
int TypeFixed(ExprEngine& c) {
  popArguments(c);
  Push(c);
  return 0;
}

template int TypeFixed<pushDateResult>(ExprEngine&);
template int TypeFixed<pushTimeResult>(ExprEngine&);
template int TypeFixed<pushDatetimeResult>(ExprEngine&);
template int TypeFixed<pushLogicalResult>(ExprEngine&);

// ---- Results that keep an argument's descriptor ----

int TypeKeep(ExprEngine& c) {
  keepArgumentType(c);
  return 0;
}

int TypeCapFirst(ExprEngine& c) {
  pop(c);
  keepArgumentType(c);
  return 0;
}

// ADDDAYS ... SUBYRS: the date stays as the result.
int TypeDateShift(ExprEngine& c) {
  pop(c);
  return 0;
}

// WORD, FLIP: character with the text's width and length.
int TypeTextOfFirst(ExprEngine& c) {
  Arguments a(c);
  pushCharacterResult(c, a[0].width, a[0].length);
  return 0;
}

int TypeInt(ExprEngine& c) {
  TypeDescriptor x = pop(c);
  x.width = x.width >= x.decimals ? x.width - x.decimals : 0;
  x.decimals = 0;
  c.PushTypeDescriptor(x);
  return 0;
}

int TypeAbs(ExprEngine& c) {
  TypeDescriptor x = pop(c);
  if (x.isConstant() && x.value < 0) x.value = -x.value;
  if (x.cls() == kTypeLogical) {
    x.typeClass = kTypeNumeric | (x.typeClass & kTypeConstant);
    x.format = kFormatNumeric;
    x.width = 1;
  }
  c.PushTypeDescriptor(x);
  return 0;
}

int TypeMod(ExprEngine& c) {
  TypeDescriptor b = pop(c);
  pop(c);
  b.typeClass &= ~uint32_t(kTypeConstant);
  if (b.cls() == kTypeLogical) {
    b.typeClass = kTypeNumeric;
    b.format = kFormatNumeric;
  }
  c.PushTypeDescriptor(b);
  return 0;
}

// ---- Numeric results computed from the arguments ----

int TypeMinMax(ExprEngine& c) {
  TypeDescriptor b = pop(c), a = pop(c);
  pushNumericResultFormatted(c, std::max(a.integerDigits, b.integerDigits),
                             std::max(a.decimals, b.decimals), a.format);
  return 0;
}

int TypeExp(ExprEngine& c) {
  TypeDescriptor x = pop(c);
  pushNumericResultFormatted(c, 2 * x.integerDigits, x.decimals, x.format);
  return 0;
}

int TypeRound(ExprEngine& c) {
  TypeDescriptor n = pop(c), x = pop(c);
  int d = x.decimals;
  if (n.isConstant()) d = int(std::clamp<int64_t>(wholeValue(n.value), 0, 255));
  int64_t width = int64_t(x.width) + d - x.decimals;
  x.width = uint32_t(std::max<int64_t>(width, 0));
  x.decimals = uint8_t(d);
  c.PushTypeDescriptor(x);
  return 0;
}

int TypeVal(ExprEngine& c) {
  TypeDescriptor s = pop(c);
  if (s.isConstant()) pushNumericResult(c, s.integerDigits, s.decimals);
  else pushNumericResult(c, 5, 2);
  return 0;
}

// LEN, SQLEXP: the digits of the text's width.
int TypeLength(ExprEngine& c) {
  TypeDescriptor s = pop(c);
  pushNumericResult(c, positionDigits(s.width), 0);
  return 0;
}

// AT, STRSEARCH, STRCOUNT: the digits of the searched text's width.
int TypeSecondPosition(ExprEngine& c) {
  Arguments a(c);
  pushNumericResult(c, positionDigits(a[1].width), 0);
  return 0;
}

int TypeWordCount(ExprEngine& c) {
  Arguments a(c);
  pushNumericResult(c, countDigits((int64_t(a[0].width) + 1) / 2), 0);
  return 0;
}

int TypeInlist(ExprEngine& c) {
  int n = c.callArgCount - 1;
  popArguments(c);
  pushNumericResult(c, countDigits(n), 0);
  return 0;
}

int TypeDatePart(ExprEngine& c) {
  pop(c);
  TypeDescriptor part = pop(c);
  // YEAR QUARTER MONTH DAYOFYEAR DAY WEEKDAY WEEK HOURS MINUTES SECONDS
  static constexpr int kDigits[11] = {2, 4, 1, 2, 3, 2, 1, 2, 2, 2, 2};
  int code = int(part.value);
  pushNumericResult(c, code >= 1 && code <= 10 ? kDigits[code] : 2, 0);
  return 0;
}

// ---- Character results computed from the arguments ----

int TypeSpace(ExprEngine& c) {
  TypeDescriptor n = pop(c);
  if (n.isConstant()) {
    int64_t w = std::max<int64_t>(wholeValue(n.value), 0);
    pushCharacterResult(c, w, w);
  } else if (n.integerDigits == 1) {
    pushCharacterResult(c, 9, 0);
  } else {
    pushCharacterResult(c, 20, 0);
  }
  return 0;
}

int TypeSubstr(ExprEngine& c) {
  TypeDescriptor count = pop(c), start = pop(c), s = pop(c);
  int64_t off = start.isConstant() ? wholeValue(start.value) - 1 : 0;
  int64_t width = count.isConstant() ? wholeValue(count.value) : int64_t(s.width) - off;
  int64_t length = 0;
  if (count.isConstant()) length = wholeValue(count.value);
  else if (start.isConstant() && s.length != 0) length = int64_t(s.length) - off;
  if (length < 0) length = 1;
  if (width <= 0) width = 1;
  pushCharacterResult(c, width, length);
  return 0;
}

int TypeLeftRight(ExprEngine& c) {
  TypeDescriptor n = pop(c), s = pop(c);
  if (n.isConstant()) {
    int64_t w = std::max<int64_t>(wholeValue(n.value + 0.5), 1);
    pushCharacterResult(c, w, w);
  } else {
    pushCharacterResult(c, s.width, 0);
  }
  return 0;
}

int TypeReplicate(ExprEngine& c) {
  TypeDescriptor n = pop(c), s = pop(c);
  if (n.isConstant()) {
    int64_t w = std::max<int64_t>(wholeValue(double(s.width) * n.value + 0.5), 0);
    pushCharacterResult(c, w, s.length ? w : 0);
  } else {
    pushCharacterResult(c, 20, 0);
  }
  return 0;
}

int TypeStuff(ExprEngine& c) {
  TypeDescriptor r = pop(c);
  pop(c);
  pop(c);
  TypeDescriptor s = pop(c);
  int64_t width = int64_t(s.width) + r.width;
  pushCharacterResult(c, width, s.isConstant() && r.isConstant() ? width : 0);
  return 0;
}

int TypeStrRep(ExprEngine& c) {
  Arguments a(c);
  pushCharacterResult(c, int64_t(a[0].width) + 1, 0);
  return 0;
}

int TypeStr(ExprEngine& c) {
  Arguments a(c);
  int64_t length = a[1].isConstant() ? wholeValue(a[1].value) : 0;
  if (length > 0) pushCharacterResult(c, length, length);
  else pushCharacterResult(c, 10, 0);
  return 0;
}

int TypeTransform(ExprEngine& c) {
  TypeDescriptor picture = pop(c), value = pop(c);
  if (value.cls() == kTypeCharacter) {
    uint32_t length = value.length && picture.length ? std::max(value.length, picture.length) : 0;
    pushCharacterResult(c, std::max(value.width, picture.width), length);
  } else if (value.cls() == kTypeNumeric) {
    uint32_t width = picture.width <= 3 ? 16 : picture.width < 25 ? 25 : picture.width;
    pushCharacterResult(c, width, width);
  } else {
    pushCharacterResult(c, picture.width, picture.width);
  }
  return 0;
}

// STOC: the width of its time format (HH:MM:SS when omitted).
int TypeSecondsText(ExprEngine& c) {
  TypeDescriptor format = pop(c);
  pop(c);
  // HH MM SS HH:MM HH:MM:SS MM:SS
  static constexpr int kWidths[7] = {8, 2, 4, 6, 5, 8, 5};
  int code = format.cls() == kTypeKeyword ? int(format.value) : 5;
  pushCharacterResult(c, code >= 1 && code <= 6 ? kWidths[code] : 8, 16);
  return 0;
}

int TypeLibraryName(ExprEngine& c) {
  popArguments(c);
  // While the report comes from a library, its path is the document's.
  std::string path;
  int64_t width = c.context().fromLibrary(&path) ? int64_t(path.size()) : 30;
  pushCharacterResult(c, width, 260);
  return 0;
}

int TypeFunctionLibraryName(ExprEngine& c) {
  popArguments(c);
  std::string folder = programFolder();
  if (folder.empty() || folder.back() != '/') folder += '/';
  pushCharacterResult(c, int64_t(folder.size()) + 7, 260);
  return 0;
}

int TypeReportName(ExprEngine& c) {
  TypeDescriptor full = pop(c);
  std::string name = c.context().reportPath();
  int64_t width;
  if (name.empty()) {
    width = int64_t(resourceString(120).size());
  } else if (full.isConstant() && full.value != 0) {
    width = int64_t(name.size());
  } else {
    if (compareNoCase(extensionPart(name), editionNames().reportExt) == 0)
      name.resize(withoutExtension(name).size());
    width = int64_t(name.size());
  }
  pushCharacterResult(c, width, 260);
  return 0;
}

// ---- Results that follow the argument types ----

int TypeIif(ExprEngine& c) {
  TypeDescriptor b = pop(c), a = pop(c);
  pop(c);
  TypeDescriptor r = a;
  r.typeClass &= ~uint32_t(kTypeConstant);
  if (a.cls() == kTypeNumeric) {
    r.integerDigits = std::max(a.integerDigits, b.integerDigits);
    r.decimals = std::max(a.decimals, b.decimals);
    r.width = uint32_t(r.integerDigits) + r.decimals;
  } else {
    r.width = std::max(a.width, b.width);
  }
  r.length = a.length && b.length ? std::max(a.length, b.length) : 0;
  c.PushTypeDescriptor(r);
  return 0;
}

int TypeCase(ExprEngine& c) {
  int pairs = c.callArgCount / 2 - 1;
  TypeDescriptor otherwise = pop(c);
  bool numeric = otherwise.cls() == kTypeNumeric;
  uint32_t width = otherwise.width, length = otherwise.length, format = otherwise.format;
  int digits = otherwise.integerDigits, decimals = otherwise.decimals;
  TypeDescriptor first = otherwise;
  for (int k = pairs; k >= 1; --k) {
    TypeDescriptor result = pop(c);
    pop(c);  // the match value
    width = std::max(width, result.width);
    length = result.length && length ? std::max(length, result.length) : 0;
    if (numeric) {
      digits = std::max<int>(digits, result.integerDigits);
      decimals = std::max<int>(decimals, result.decimals);
      format = ExprEngine::ArithmeticResultFormat(0, format, result.format);
    }
    first = result;
  }
  pop(c);  // the selector
  if (numeric) {
    pushNumericResultFormatted(c, digits, decimals, format);
    return 0;
  }
  first.typeClass &= ~uint32_t(kTypeConstant);
  first.width = width;
  first.length = length;
  first.format = format;
  c.PushTypeDescriptor(first);
  return 0;
}

int TypeDateAdd(ExprEngine& c) {
  TypeDescriptor value = pop(c);
  pop(c);
  TypeDescriptor part = pop(c);
  int code = int(part.value);
  bool datePart = code >= 1 && code <= 7, timePart = code >= 8 && code <= 10;
  if ((datePart && value.cls() == kTypeTime) || (timePart && value.cls() == kTypeDate))
    pushDatetimeResult(c);
  else
    c.PushTypeDescriptor(value);
  return 0;
}

// The file name of a table (the Xbase data engine's rule: a short name).
// As wide as the path of the argument's table (the master's when omitted),
// within the character width limit.
int TypeTableFileName(ExprEngine& c) {
  const Arguments a(c);
  const int slot = a.count == 1 && a[0].cls() == kTypeTable ? int(a[0].value) : c.context().masterSlot();
  const size_t n = c.context().tableFilePath(slot).size();
  // At most 260 (a path's longest), within the engine's character width.
  const size_t limit = std::min<size_t>(260, c.context().wideText() ? 512 : 254);
  pushCharacterResult(c, int64_t(std::clamp<size_t>(n, 1, limit)), 0);
  return 0;
}

}  // namespace kes
