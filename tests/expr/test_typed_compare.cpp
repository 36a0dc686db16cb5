/*
 * Checks how two stored values are ordered and how memo text is matched against a pattern. The
 * fixture's helpers write numbers, days and times into raw byte buffers, since the comparison
 * takes bytes plus a kind, and it answers negative, zero or positive. Date patterns travel in the
 * day slot of the second operand. The memo tests go through the wildcard matcher instead, first
 * over windows filled in advance and then through an installed filler.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "expr/value_model.h"
#include "tests/expr/expr_fixture.h"

using namespace kes;
using kes::test::ExprFixture;

namespace {

time_t clockDecember2001() { return 1008676800; }  // 18 December 2001, noon UTC

struct Compare : ExprFixture {
  int numbers(double a, double b) {
    uint8_t x8[8], y8[8];
    storeDouble(x8, a);
    storeDouble(y8, b);
    return x->CompareTypedValues(x8, y8, kKindNumeric);
  }
  // Each value is 12 bytes, the day in the first four and the time as a double after it. The kind
  // decides whether the time counts: equal days with times 1.0 and 2.0 compare as 0 for a date and
  // -1 for a datetime.
  int dates(int32_t a, int32_t b, uint32_t type = kKindDate, double ta = 0, double tb = 0) {
    uint8_t x12[12], y12[12];
    storeDay(x12, a);
    storeDouble(x12 + 4, ta);
    storeDay(y12, b);
    storeDouble(y12 + 4, tb);
    return x->CompareTypedValues(x12, y12, type);
  }
  int32_t day(int y, int m, int d) {
    DateRecord r;
    r.year = y;
    r.month = uint8_t(m);
    r.day = uint8_t(d);
    int32_t n = 0;
    KesAppExpr::DateToDayNumber(r, &n);
    return n;
  }
  // In the calls below, year code -2 is any year and -1 the current one, while other years count
  // from 1600, so 2001 is passed as 401. For month and day, 254 means any and 255 the current one.
  static int32_t pattern(int yearCode, int month, int dayOfMonth) {
    return ExprEngine::PackDatePattern(DatePattern{yearCode, uint8_t(month), uint8_t(dayOfMonth)});
  }
};

double unitsAbove(double v, int n) {
  // The target 2 * v + 1 lies above v for any v greater than -1, so each step moves up by exactly
  // one representable double.
  for (int i = 0; i < n; ++i) v = std::nextafter(v, 2 * v + 1);
  return v;
}

}  // namespace

TEST_F(Compare, NumericTolerance) {
  // The tolerance is exclusive: with 3, values one or two steps apart are equal and three steps
  // apart are not.
  x->SetFloatCompTolerance(3);
  EXPECT_EQ(numbers(1.0, unitsAbove(1.0, 1)), 0);
  EXPECT_EQ(numbers(1.0, unitsAbove(1.0, 2)), 0);
  EXPECT_EQ(numbers(1.0, unitsAbove(1.0, 3)), -1);
  EXPECT_EQ(numbers(unitsAbove(1.0, 3), 1.0), 1);
  EXPECT_EQ(numbers(kNullNumber, 0.0), 0);  // a null number counts as 0
  EXPECT_EQ(numbers(-0.0, 0.0), 0);
  // A negative setting is not a count of steps: the accepted gap of 1e-11 is about 45,000 steps at
  // 1.0.
  x->SetFloatCompTolerance(-10);
  EXPECT_EQ(x->m_floatCompTolerance, -10);
  EXPECT_EQ(numbers(1.0, 1.00000000001), 0);
  EXPECT_EQ(numbers(1.0, 1.0000001), -1);
  x->SetFloatCompTolerance(0);
  EXPECT_EQ(x->m_floatCompTolerance, 1);
  EXPECT_EQ(numbers(1.0, unitsAbove(1.0, 1)), -1);
}

TEST_F(Compare, LogicalsTextsAndBlanks) {
  uint8_t t[1] = {1}, f[1] = {0};
  EXPECT_GT(x->CompareTypedValues(t, f, kKindLogical), 0);
  const char* a = "abc   ";
  const char* b = "abc\xb7";
  EXPECT_EQ(x->CompareTypedValues(reinterpret_cast<const uint8_t*>(a),
                                  reinterpret_cast<const uint8_t*>(b), 0), 0);
  // Blank dates, datetimes and times order low.
  EXPECT_EQ(dates(kBlankDate, kBlankDate), 0);
  EXPECT_EQ(dates(kBlankDate, 0), -1);
  EXPECT_EQ(dates(0, kBlankDate), 1);
  EXPECT_EQ(dates(5, 5, kKindDateTime, 1.0, 2.0), -1);
  EXPECT_EQ(dates(5, 5, kKindDate, 1.0, 2.0), 0);
  EXPECT_EQ(dates(0, 9, kKindTime, kNullNumber, 1.0), -1);
  EXPECT_EQ(dates(kBlankDate, 9, kKindDateTime, kNullNumber, 1.0), -1);
}

TEST_F(Compare, DatePatterns) {
  KesAppExpr::SetClockForTesting(clockDecember2001);
  int32_t christmas = pattern(-2, 12, 25);  // any year, 25 December
  EXPECT_EQ(dates(day(2001, 12, 25), christmas), 0);
  EXPECT_EQ(dates(day(1850, 12, 25), christmas), 0);
  EXPECT_EQ(dates(day(2001, 12, 24), christmas), -1);
  // Month is weighed before day: the 30th is past the 25th, yet November still sorts before
  // December.
  EXPECT_EQ(dates(day(2001, 11, 30), christmas), -1);
  int32_t thisMonth = pattern(-2, 255, 254);  // any year and day, the current month
  EXPECT_EQ(dates(day(1999, 12, 3), thisMonth), 0);
  EXPECT_EQ(dates(day(1999, 1, 3), thisMonth), -1);
  EXPECT_EQ(dates(day(2001, 12, 18), pattern(-1, 255, 255)), 0);  // today
  EXPECT_EQ(dates(day(2002, 1, 1), pattern(2001 - 1600, 254, 254)), 1);
  // The day matches the pattern, so the times decide, and 5.0 is below 6.0.
  EXPECT_EQ(dates(day(2001, 12, 25), christmas, kKindDateTime, 5.0, 6.0), -1);
}

TEST_F(Compare, MemoMatches) {
  struct Case {
    const char* memo;
    const char* pattern;
    bool like;
    bool match;
  } cases[] = {
      {"Smith and sons", "S*", true, true},
      {"Jones", "S*", true, false},
      {"a person", "*son*", true, true},
      {"a song", "*son*", true, true},
      {"a so n", "*son*", true, false},
      {"Jackson", "*son", true, true},
      {"Jackson's", "*son", true, false},
      {"abc", "a?c", true, true},
      {"abc", "a?c", false, false},
      {"abc", "abc", false, true},
      {"abcd", "abc", false, false},
      {"", "", true, true},
      {"x", "", true, false},
      {"", "*", true, true},
  };
  for (const Case& k : cases) {
    FieldRecord* m = memo("M", k.memo[0] ? k.memo : nullptr);
    // Empty rows pass null to get a window without text; the zero byte makes its cells read as an
    // empty string.
    if (!k.memo[0]) m->value[0] = 0;
    EXPECT_EQ(x->MatchWildcard(k.pattern, m, k.like), k.match) << k.memo << " / " << k.pattern;
  }
  // The document's one-character wildcard and an escaped trailing star.
  ctx.wildcards.escape = '\\';
  EXPECT_TRUE(x->MatchWildcard("a_c", memo("M", "abc"), true));
  EXPECT_TRUE(x->MatchWildcard("ab\\*", memo("M", "ab*"), true));
  EXPECT_FALSE(x->MatchWildcard("ab\\*", memo("M", "abc"), true));
}

// The memo window filler installed by the memo code is used to read on,
// and a read failure counts as no match.
TEST_F(Compare, MemoFillerIsUsed) {
  static int calls;
  // The lambda captures nothing, so its counter must be static, and a repeated run in the same
  // process would otherwise start from the old count.
  calls = 0;
  x->m_pfnFillMemoWindow = [](EvalContext&, FieldRecord*, uint8_t* value, int32_t consumed) {
    ++calls;
    // A negative count asks for the start of the text; otherwise the window slides forward by the
    // bytes consumed. Source and target overlap, hence memmove.
    if (consumed < 0) std::strcpy(reinterpret_cast<char*>(value), "from the filler");
    else std::memmove(value, value + consumed, size_t(kMemoCells - consumed));
    return 0;
  };
  // The window holds "old", so a match on "*filler" can only come from text the filler supplied.
  EXPECT_TRUE(x->MatchWildcard("*filler", memo("M", "old"), true));
  EXPECT_GT(calls, 1);
  x->m_pfnFillMemoWindow = [](EvalContext&, FieldRecord*, uint8_t*, int32_t) { return 1; };
  // Pattern and window text are identical here, so only the filler's nonzero return can make the
  // match fail.
  EXPECT_FALSE(x->MatchWildcard("old", memo("M", "old"), false));
}
