/*
** Evaluation routines of the numeric, logical and report built-ins.
** Each pops its callArgCount arguments (the last on top, an empty
** argument for each omitted optional one) and pushes one result.
**
** The selection functions compare by the kind of the value that decides:
** numbers as numbers, texts trimmed by the report's text comparison,
** dates, datetimes and times as datetimes, anything else as dates.
*/
#include <cstring>

#include "document/composite.h"
#include "expr/builtin_routines.h"
#include "expr/collation.h"
#include "expr/composite_expr.h"
#include "expr/value_model.h"

namespace kes {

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

HeldValue popHeld(CKesComposite& c, char* textBuffer, bool memoAsField, bool firstDate) {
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

void pushHeld(CKesComposite& c, const HeldValue& v) {
  switch (v.kind) {
    case HeldValue::kNumber: c.PushNumber(v.number); break;
    case HeldValue::kText: c.PushString(v.text, uint32_t(std::strlen(v.text) + 1)); break;
    case HeldValue::kDateTime: c.PushDateTime(v.dateTime.day, v.dateTime.time); break;
    case HeldValue::kDate: c.PushDate(v.day); break;
    case HeldValue::kField: c.PushFieldRef(v.field); break;
  }
}

bool heldEqual(CKesComposite& c, const HeldValue& x, const HeldValue& e) {
  if (x.kind != e.kind) return false;
  switch (x.kind) {
    case HeldValue::kNumber: return c.CompareNumbers(x.number, e.number) == 0;
    case HeldValue::kText:
      return StringCompareHook(x.text, e.text, c.m_comparisons, c.m_compareCase) == 0;
    case HeldValue::kDateTime: {
      uint8_t a[kDateValueSize], b[kDateValueSize];
      storeDay(a, x.dateTime.day);
      storeDouble(a + 4, x.dateTime.time);
      storeDay(b, e.dateTime.day);
      storeDouble(b + 4, e.dateTime.time);
      return c.CompareTypedValues(a, b, kKindDateTime) == 0;
    }
    case HeldValue::kDate: return x.day == e.day;
    case HeldValue::kField: return x.field == e.field;
  }
  return false;
}

}  // namespace

// IIF compiles to conditional jumps: only the chosen value is left.
int EvalIif(CKesComposite&) { return 0; }

// PREVIOUS compiles to a reference to the previous value: that is the result.
int EvalPrevious(CKesComposite&) { return 0; }

int EvalInlist(CKesComposite& c) {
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

int EvalCase(CKesComposite& c) {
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

int EvalError(CKesComposite& c) {
  c.nullAccumulator = 0;
  HeldValue v = popHeld(c, c.stringBuffer1, false, true);
  (void)v;
  bool error = c.nullAccumulator & 5;
  c.nullAccumulator = 0;
  c.PushNumber(error ? 1.0 : 0.0);
  return 0;
}

}  // namespace kes
