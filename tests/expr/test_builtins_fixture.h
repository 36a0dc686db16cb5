// The engine with a fixed clock (Friday 5 March 2004, 10:20:30 local
// time) and a runner that compiles an expression, evaluates it and shows
// its result as one text by the result's kind, so that tables of cases
// read as expression, expected text, null.
//   number   "%.15g"                 date      "2004-03-05", "blank", "invalid"
//   logical  ".T." / ".F."           datetime  "2004-03-05 10:20:30", microseconds
//   text     the text in brackets    time      "10:20:30" (".ffffff" when any)
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tests/expr/engine_fixture.h"

namespace kes::test {

inline time_t fixedClock() {
  struct tm t {};
  t.tm_year = 2004 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 10;
  t.tm_min = 20;
  t.tm_sec = 30;
  t.tm_isdst = -1;
  return mktime(&t);
}

inline int32_t dayNumber(int year, int month, int day) {
  DateRecord r;
  r.year = year;
  r.month = uint8_t(month);
  r.day = uint8_t(day);
  int32_t n = -1;
  KesAppExpr::DateToDayNumber(r, &n);
  return n;
}

inline std::string dayText(int32_t day) {
  if (day == kBlankDate) return "blank";
  if (!isValidDay(day)) return "invalid";
  DateRecord r;
  KesAppExpr::DayNumberToDate(day, &r);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", r.year, r.month, r.day);
  return text;
}

inline std::string timeText(double t) {
  if (KesAppExpr::IsNullNumber(t)) return "blank";
  if (!(t >= 0) || t >= 1e15) return "invalid";
  TimeRecord r;
  KesAppExpr::SplitTimeValue(t, &r);
  char text[32];
  int n = std::snprintf(text, sizeof text, "%02d:%02d:%02d", r.hour, r.minute, r.second);
  if (r.microsecond) std::snprintf(text + n, sizeof text - size_t(n), ".%06u", r.microsecond);
  return text;
}

struct BuiltinCase {
  std::string expression;
  std::string expected;
  bool null;
};

struct BuiltinsFixture : EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    KesAppExpr::SetClockForTesting(fixedClock);
    ctx.localeValues.shortDate = "M/D/Y";
    ctx.localeValues.longDate = "MMMM d, yyyy";
  }

  struct Shown {
    int32_t result = 0;
    bool null = false;
    std::string text;
  };

  // Compiles and evaluates text; the result shown by its kind.
  Shown show(const std::string& text) {
    Shown s;
    int at = -1, length = 0, kind = 0, linked = 0;
    uint8_t level = 0;
    int e = x->ParseExpression(text, &at, &length, &kind, &level, &linked, nullptr, nullptr, 1);
    if (e) {
      s.result = -1000 - e;
      s.text = "compile error " + std::to_string(e) + " at " + std::to_string(at);
      return s;
    }
    std::vector<uint8_t> code(x->compileBuffer(), x->compileBuffer() + length);
    Run r = run(code);
    s.result = r.result;
    s.null = r.null != 0;
    char number[64];
    switch (uint32_t(kind) & kKindTypeMask) {
      case kKindNumeric:
        std::snprintf(number, sizeof number, "%.15g", r.number());
        s.text = number;
        break;
      case kKindLogical: s.text = r.out[0] ? ".T." : ".F."; break;
      case kKindDate: s.text = dayText(r.day()); break;
      case kKindDateTime: s.text = dayText(r.day()) + " " + timeText(loadDouble(r.out.data() + 4)); break;
      case kKindTime: s.text = timeText(loadDouble(r.out.data() + 4)); break;
      default: s.text = "[" + r.text() + "]"; break;
    }
    return s;
  }

  void check(const std::vector<BuiltinCase>& cases) {
    for (const BuiltinCase& k : cases) {
      Shown s = show(k.expression);
      EXPECT_EQ(s.result, 0) << k.expression << ": " << s.text;
      EXPECT_EQ(s.text, k.expected) << k.expression;
      EXPECT_EQ(s.null, k.null) << k.expression;
    }
  }
};

}  // namespace kes::test
