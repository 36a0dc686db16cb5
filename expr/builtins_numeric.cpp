/*
** Evaluation routines of the numeric, logical and report built-ins, the
** number texts shared with the string and picture built-ins, and the
** accumulation code of a field. Each routine pops its callArgCount
** arguments (the last on top, an empty argument for each omitted optional
** one) and pushes one result.
**
** The selection functions compare by the kind of the value that decides:
** numbers as numbers, texts trimmed by the report's text comparison,
** dates, datetimes and times as datetimes, anything else as dates.
*/
#include "expr/builtins_numeric.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "platform/edition.h"
#include "expr/builtin_routines.h"
#include "platform/char_case.h"
#include "expr/collation.h"
#include "expr/value_model.h"
#include "resources/strings.h"

namespace kes {

int64_t TruncateCount(double x) {
  constexpr double kLimit = 1e15;
  if (std::isnan(x)) return 0;
  return int64_t(std::trunc(std::clamp(x, -kLimit, kLimit)));
}

int BuiltinTextLimit(const ExprEngine& c) {
  int limit = c.maxStringLength;
  if (isXbase()) limit = std::min(limit, c.context().wideText() ? 512 : 254);
  return limit;
}

namespace {

// A value popped by its kind, to compare with or to push again.
struct HeldValue {
  enum Kind { kNumber, kText, kDateTime, kDate, kField } kind = kNumber;
  double number = 0.0;
  const char* text = nullptr;  // in a buffer of the caller's choosing
  DateTimeValue dateTime;
  int32_t day = 0;
  FieldRecord* field = nullptr;
};

HeldValue popHeld(ExprEngine& c, char* textBuffer, bool memoAsField, bool firstDate) {
  HeldValue v;
  if (c.IsTopNumeric()) {
    v.number = c.PopNumber();
  } else if (c.IsTopString()) {
    v.kind = HeldValue::kText;
    c.PopString(textBuffer);
    c.HardSpacesToBlanks(textBuffer);
    c.TrimRight(textBuffer);
    v.text = textBuffer;
  } else if (c.IsTopDateOrTime()) {
    v.kind = HeldValue::kDateTime;
    v.dateTime = c.PopDateTime();
  } else if (memoAsField) {
    v.kind = HeldValue::kField;
    v.field = c.PopFieldRef();
  } else {
    v.kind = HeldValue::kDate;
    v.day = firstDate ? c.PopDate() : c.PopDateRaw();
  }
  return v;
}

void pushHeld(ExprEngine& c, const HeldValue& v) {
  switch (v.kind) {
    case HeldValue::kNumber: c.PushNumber(v.number); break;
    case HeldValue::kText: c.PushString(v.text, uint32_t(std::strlen(v.text) + 1)); break;
    case HeldValue::kDateTime: c.PushDateTime(v.dateTime.day, v.dateTime.time); break;
    case HeldValue::kDate: c.PushDate(v.day); break;
    case HeldValue::kField: c.PushFieldRef(v.field); break;
  }
}

// The order of two held values of one kind: -1, 0 or 1; kUnordered for
// values of different kinds and for numbers that are no numbers.
constexpr int kUnordered = 2;

int heldCompare(ExprEngine& c, const HeldValue& x, const HeldValue& e) {
  if (x.kind != e.kind) return kUnordered;
  switch (x.kind) {
    case HeldValue::kNumber:
      if (std::isnan(x.number) || std::isnan(e.number)) return kUnordered;
      return c.CompareNumbers(x.number, e.number);
    case HeldValue::kText: {
      int r = StringCompareHook(x.text, e.text, c.context().collation().comparisons, c.context().collation().compareCase);
      return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    case HeldValue::kDateTime: {
      uint8_t a[kDateValueSize], b[kDateValueSize];
      storeDay(a, x.dateTime.day);
      storeDouble(a + 4, x.dateTime.time);
      storeDay(b, e.dateTime.day);
      storeDouble(b + 4, e.dateTime.time);
      int r = c.CompareTypedValues(a, b, kKindDateTime);
      return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    case HeldValue::kDate: {
      uint8_t a[kDateValueSize] = {}, b[kDateValueSize] = {};
      storeDay(a, x.day);
      storeDay(b, e.day);
      int r = c.CompareTypedValues(a, b, kKindDate);
      return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    case HeldValue::kField: return x.field == e.field ? 0 : kUnordered;
  }
  return kUnordered;
}

bool heldEqual(ExprEngine& c, const HeldValue& x, const HeldValue& e) {
  if (x.kind == HeldValue::kNumber && e.kind == HeldValue::kNumber)
    return c.CompareNumbers(x.number, e.number) == 0;
  return heldCompare(c, x, e) == 0;
}

// Pushes 0 with the null flag: the result of a domain error.
void pushNullZero(ExprEngine& c) {
  c.nullAccumulator |= 1;
  c.PushNumber(0.0);
}

// The decimal number at the start of a text, read as the C run time reads
// one: white space, sign, digits, point, exponent, up to the first other
// character; 0 when there is none.
double readDecimalNumber(const char* text) {
  constexpr size_t kReadLimit = 200;
  char number[kReadLimit + 1];
  size_t n = 0;
  const char* p = text;
  const char* end = text + strnlen(text, kReadLimit);
  while (p < end && isWhiteSpace(*p)) ++p;
  if (p < end && (*p == '+' || *p == '-')) number[n++] = *p++;
  size_t digits = 0;
  while (p < end && isDigit(*p)) number[n++] = *p++, ++digits;
  if (p < end && *p == '.') {
    number[n++] = *p++;
    while (p < end && isDigit(*p)) number[n++] = *p++, ++digits;
  }
  if (digits == 0) return 0.0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q < end && isDigit(*q)) {
      while (p < q) number[n++] = *p++;
      while (p < end && isDigit(*p)) number[n++] = *p++;
    }
  }
  number[n] = 0;
  // Only the text built above is read, in the "C" locale whatever the
  // program's locale is (the point is always the decimal point).
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return strtod_l(number, nullptr, cLocale);
}

// The report counters of the document (0 without one).
template <int ReportCounters::*Counter>
int pushDocumentCounter(ExprEngine& c) {
  c.PopElements(c.callArgCount);
  c.PushNumber(double(c.context().counters().*Counter));
  return 0;
}

}  // namespace

// ---- Numeric functions ----

int EvalMin(ExprEngine& c) {
  double b = c.PopNumber(), a = c.PopNumber();
  c.PushNumber(b < a ? b : a);
  return 0;
}

int EvalMax(ExprEngine& c) {
  double b = c.PopNumber(), a = c.PopNumber();
  c.PushNumber(b > a ? b : a);
  return 0;
}

int EvalAbs(ExprEngine& c) {
  double x = c.PopNumber();
  c.PushNumber(x >= 0 ? x : -x);
  return 0;
}

int EvalInt(ExprEngine& c) {
  c.PushNumber(std::trunc(c.PopNumber()));
  return 0;
}

int EvalExp(ExprEngine& c) {
  c.PushNumber(std::exp(c.PopNumber()));
  return 0;
}

int EvalLog(ExprEngine& c) {
  double x = c.PopNumber();
  if (x > 0) c.PushNumber(std::log(x));
  else pushNullZero(c);
  return 0;
}

int EvalSqrt(ExprEngine& c) {
  double x = c.PopNumber();
  if (x >= 0) c.PushNumber(std::sqrt(x));
  else pushNullZero(c);
  return 0;
}

int EvalMod(ExprEngine& c) {
  double b = c.PopNumber(), a = c.PopNumber();
  if (b == 0) pushNullZero(c);
  else c.PushNumber(a - std::floor(a / b) * b);
  return 0;
}

// Rounded as the figure prints (RoundAtPlaces): 2268.90 x 0.95 to two
// places is 2155.46 here and on the page alike. The places are a whole
// count, as the type checker takes them.
int EvalRound(ExprEngine& c) {
  constexpr double kMostPlaces = 400;
  double d = c.PopNumber(), x = c.PopNumber();
  const double places = std::isnan(d) ? 0.0 : std::trunc(std::clamp(d, -kMostPlaces, kMostPlaces));
  c.PushNumber(RoundAtPlaces(x, int(places)));
  return 0;
}

int EvalVal(ExprEngine& c) {
  char* text = c.HardSpacesToBlanks(c.PopString(c.stringBuffer1));
  c.PushNumber(readDecimalNumber(text));
  return 0;
}

// ---- Spelled numbers ----

namespace {
// The string-table texts of the number words.
constexpr uint32_t kWordMinus = 1242, kWordDash = 1241, kWordUnits = 1243, kWordTeens = 1253,
                   kWordTens = 1263 - 2, kWordHundred = 1271, kWordThousand = 1272;
constexpr int kSpellDigits = 21;

// Appends a text within capacity (the terminator included).
void appendText(char* out, size_t* length, size_t capacity, std::string_view text) {
  size_t n = std::min(text.size(), capacity - 1 - *length);
  std::memcpy(out + *length, text.data(), n);
  *length += n;
  out[*length] = 0;
}
}  // namespace

bool ExprEngine::SpellThreeDigits(const char* digits, char* out, size_t capacity) {
  int h = digits[0] - '0', t = digits[1] - '0', u = digits[2] - '0';
  size_t length = 0;
  out[0] = 0;
  if (h != 0) {
    appendText(out, &length, capacity, resourceString(uint32_t(kWordUnits + h)));
    appendText(out, &length, capacity, " ");
    appendText(out, &length, capacity, resourceString(kWordHundred));
  }
  if (t != 0 || u != 0) {
    if (h != 0) appendText(out, &length, capacity, " ");
    if (t == 0) {
      appendText(out, &length, capacity, resourceString(uint32_t(kWordUnits + u)));
    } else if (t == 1) {
      appendText(out, &length, capacity, resourceString(uint32_t(kWordTeens + u)));
    } else {
      appendText(out, &length, capacity, resourceString(uint32_t(kWordTens + t)));
      if (u != 0) {
        appendText(out, &length, capacity, resourceString(kWordDash));
        appendText(out, &length, capacity, resourceString(uint32_t(kWordUnits + u)));
      }
    }
  }
  return length > 0;
}

// The whole number in words. A magnitude of 10^21 or more (and an
// infinity) has no 21-digit text: it gives the overlong result, a row of
// "*" with the null flag.
int EvalSpellNum(ExprEngine& c) {
  // Seven groups of at most 40 characters, and "minus".
  constexpr size_t kSpellCapacity = 320;
  double whole = std::trunc(c.PopNumber());
  size_t limit = size_t(BuiltinTextLimit(c));
  // The digits, padded with zeros to 21; zero has no sign.
  char digits[kSpellDigits + 2];
  int n = std::fabs(whole) < 1e21 ? FormatFixedNumber(std::fabs(whole), 0, 0, digits, sizeof digits) : -1;
  char spelled[kSpellCapacity];
  size_t length = 0;
  bool overlong = n < 0 || n > kSpellDigits;
  if (!overlong) {
    char padded[kSpellDigits + 1];
    std::memset(padded, '0', kSpellDigits);
    std::memcpy(padded + kSpellDigits - n, digits, size_t(n));
    spelled[0] = 0;
    if (whole < 0) appendText(spelled, &length, kSpellCapacity, resourceString(kWordMinus));
    char group[64];
    for (int g = 7; g >= 1; --g) {
      if (!ExprEngine::SpellThreeDigits(padded + (7 - g) * 3, group, sizeof group)) continue;
      if (length) appendText(spelled, &length, kSpellCapacity, " ");
      appendText(spelled, &length, kSpellCapacity, group);
      if (g >= 2) {
        appendText(spelled, &length, kSpellCapacity, " ");
        appendText(spelled, &length, kSpellCapacity, resourceString(uint32_t(kWordThousand + g - 2)));
      }
    }
    if (length == 0) appendText(spelled, &length, kSpellCapacity, resourceString(kWordUnits));
    spelled[0] = upper1252(spelled[0]);
    overlong = length > limit;
  }
  if (overlong) {
    std::memset(c.stringBuffer1, '*', limit);
    c.nullAccumulator |= 1;
    c.PushString(c.stringBuffer1, uint32_t(limit + 1));
  } else {
    c.PushString(spelled, uint32_t(length + 1));
  }
  return 0;
}

// ---- Selection functions ----

// IIF compiles to conditional jumps: only the chosen value is left.
int EvalIif(ExprEngine&) { return 0; }

// PREVIOUS compiles to a reference to the previous value: that is the result.
int EvalPrevious(ExprEngine&) { return 0; }

int EvalInrange(ExprEngine& c) {
  HeldValue high = popHeld(c, c.stringBuffer1, false, true);
  HeldValue low = popHeld(c, c.stringBuffer2, false, false);
  HeldValue x = popHeld(c, c.stringBuffer3, false, false);
  int belowLow = heldCompare(c, x, low), aboveHigh = heldCompare(c, x, high);
  bool inside = belowLow != kUnordered && aboveHigh != kUnordered && belowLow >= 0 && aboveHigh <= 0;
  c.PushNumber(inside ? 1.0 : 0.0);
  return 0;
}

int EvalInlist(ExprEngine& c) {
  int n = c.callArgCount - 1;
  c.RotateStack(n);
  c.nullAccumulator = 0;
  HeldValue x = popHeld(c, c.stringBuffer3, false, true);
  uint32_t xNull = c.nullAccumulator;
  int found = 0;
  for (int k = n; k >= 1 && !found; --k) {
    HeldValue e = popHeld(c, c.stringBuffer1, false, false);
    if (heldEqual(c, x, e)) found = k;
  }
  if (found) c.PopElements(found - 1);
  c.nullAccumulator = xNull;
  c.PushNumber(found);
  return 0;
}

int EvalCase(ExprEngine& c) {
  int count = c.callArgCount;
  int pairs = count / 2 - 1;
  c.RotateStack(count - 1);
  c.nullAccumulator = 0;
  HeldValue x = popHeld(c, c.stringBuffer3, false, true);
  uint32_t xNull = c.nullAccumulator;
  c.nullAccumulator = 0;
  HeldValue chosen = popHeld(c, c.stringBuffer2, true, true);
  uint32_t chosenNull = c.nullAccumulator;
  int k = pairs;
  for (; k >= 1; --k) {
    c.RotateStack(1);
    c.nullAccumulator = 0;
    pushHeld(c, x);
    c.RotateStack(1);
    int32_t logical = c.opLogical;
    bool equal = c.ValuesEqual();
    c.opLogical = logical;
    c.nullAccumulator = 0;
    if (equal) {
      chosen = popHeld(c, c.stringBuffer2, true, true);
      chosenNull = c.nullAccumulator;
      --k;
      break;
    }
    c.PopElements(1);
  }
  c.PopElements(2 * k);
  c.nullAccumulator = xNull | chosenNull;
  pushHeld(c, chosen);
  return 0;
}

int EvalError(ExprEngine& c) {
  c.nullAccumulator = 0;
  HeldValue v = popHeld(c, c.stringBuffer1, false, true);
  (void)v;
  bool error = c.nullAccumulator & 5;
  c.nullAccumulator = 0;
  c.PushNumber(error ? 1.0 : 0.0);
  return 0;
}

// The answer is true or false, never null: the field's own null flag,
// which popping it adds, is the question, not a state of the answer.
int EvalIsNull(ExprEngine& c) {
  const uint32_t before = c.nullAccumulator;
  bool reference = !c.stackOverflow && c.stackTop - c.stackBase >= 2 && c.stackTop[-1] == kTagFieldRef;
  bool isNull = false;
  if (reference) isNull = c.PopFieldRef()->flags & kFlagSourceNull;
  else c.PopElements(1);
  c.nullAccumulator = before;
  c.PushNumber(isNull ? 1.0 : 0.0);
  return 0;
}

// ---- Report functions ----

int EvalPageNo(ExprEngine& c) { return pushDocumentCounter<&ReportCounters::pageNo>(c); }
int EvalLastPage(ExprEngine& c) { return pushDocumentCounter<&ReportCounters::lastPage>(c); }
int EvalReportPage(ExprEngine& c) { return pushDocumentCounter<&ReportCounters::reportPage>(c); }
int EvalCopy(ExprEngine& c) { return pushDocumentCounter<&ReportCounters::copyNo>(c); }

// With a table, that table's current record number; without, the
// composite records read before the current one, plus one.
int EvalRecNo(ExprEngine& c) {
  if (c.callArgCount == 1) {
    // An omitted table arrives as the empty-argument marker.
    if (!c.TestNullMarker()) {
      c.PushNumber(double(c.context().tableRecordNumber(c.PopTableRef())));
      return 0;
    }
  } else {
    c.PopElements(c.callArgCount);
  }
  c.PushNumber(double(c.context().recordsRead()) + 1.0);
  return 0;
}

int EvalKesUnin(ExprEngine& c) {
  c.PopElements(c.callArgCount);
  c.PushNumber(0.0);
  return 0;
}

// ---- Accumulation of a field ----

uint8_t ExprEngine::AccumulationOfField(int index) const {
  const EvalContext& c = ctx();
  const FieldRecord* f = c.FieldByIndex(uint32_t(index));
  if (!f) return kLevelEveryRecord;
  if (f->isTotal()) return f->accumulation;
  constexpr uint32_t kOptNotCompiledHere = 0x2;
  if ((f->kind & kKindOnTotal) && !(f->options & kOptNotCompiledHere)) {
    // Along the links to the total; a broken or circular chain ends it.
    for (int steps = c.fieldCount(); steps > 0 && f; --steps) {
      f = c.FieldByIndex(uint32_t(f->linkedField));
      if (f && f->isTotal()) return f->accumulation;
    }
  }
  return kLevelEveryRecord;
}

}  // namespace kes
