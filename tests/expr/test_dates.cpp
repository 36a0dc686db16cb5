/*
 * Converts between calendar dates, day numbers, time values and their texts, and checks the limits
 * of each conversion. Day 0 is 1 March 1600 and the last day is 31 December 2999; anything outside
 * is no date. The tests go through dayOf, which turns a refusal into -1, and compare it with the
 * reverse conversion or with known vectors. Tests that depend on the current century set the
 * shared clock first and put it back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "expr/app_expr.h"
#include "expr/value_model.h"
#include "tests/expr/expr_fixture.h"

using namespace kes;
using kes::test::clock2005;

namespace {


// A year below 100 passed here is taken as one of the current century, so dayOf(50, 6, 15) depends
// on the clock. Use StoredDateToDayNumber for years that must be taken as they stand.
int32_t dayOf(int year, int month, int day) {
  DateRecord r;
  r.year = year;
  r.month = uint8_t(month);
  r.day = uint8_t(day);
  int32_t n = -1;
  return KesAppExpr::DateToDayNumber(r, &n) == 0 ? n : -1;
}

// One known day, checked in both directions. Weekdays count from 0 for Sunday.
struct Calendar {
  int32_t day;
  int year, month, dayOfMonth, weekday;
};

}  // namespace

// The weekday follows from day 0 being a 3: for day 511,279 the remainder by 7 is 6, and (3 + 6) %
// 7 = 2.
TEST(Dates, DayNumberVectors) {
  const Calendar cases[] = {
      {0, 1600, 3, 1, 3},        // Wednesday
      {4, 1600, 3, 5, 0},        // Sunday
      {511279, 2999, 12, 31, 2}, // Tuesday
  };
  for (const Calendar& c : cases) {
    DateRecord r;
    KesAppExpr::DayNumberToDate(c.day, &r);
    EXPECT_EQ(r.year, c.year) << c.day;
    EXPECT_EQ(r.month, c.month) << c.day;
    EXPECT_EQ(r.day, c.dayOfMonth) << c.day;
    EXPECT_EQ(r.weekday, c.weekday) << c.day;
    EXPECT_EQ(dayOf(c.year, c.month, c.dayOfMonth), c.day);
  }
  EXPECT_EQ(dayOf(2000, 1, 1), dayOf(1999, 12, 31) + 1);
}

// Every valid day converts to a date and back, and consecutive days are
// consecutive dates with the right month lengths and weekdays.
TEST(Dates, EveryDayRoundTrips) {
  // Day 0 is the starting point, so the loop can compare each day with the one before it.
  DateRecord prev;
  KesAppExpr::DayNumberToDate(0, &prev);
  for (int32_t n = 1; n <= kLastDayNumber; ++n) {
    DateRecord r;
    KesAppExpr::DayNumberToDate(n, &r);
    bool nextDay = r.year == prev.year && r.month == prev.month && r.day == prev.day + 1;
    // A new month may begin only after the full length of the previous one, so a wrong leap year
    // shows up here as a failed step.
    bool nextMonth = r.day == 1 && prev.day == KesAppExpr::MonthLength(prev.year, prev.month) &&
                     ((r.month == prev.month + 1 && r.year == prev.year) ||
                      (r.month == 1 && prev.month == 12 && r.year == prev.year + 1));
    // Assertions rather than expectations, so the first bad day ends the test instead of reporting
    // up to half a million failures.
    ASSERT_TRUE(nextDay || nextMonth) << n;
    ASSERT_EQ(r.weekday, (prev.weekday + 1) % 7) << n;
    ASSERT_EQ(dayOf(r.year, r.month, r.day), n);
    prev = r;
  }
}

TEST(Dates, LeapDaysAndLimits) {
  // 1604 has the first leap day after day 0, and 2000 is a leap year because 400 divides it; 1900
  // and 2100 below are divisible by 100 alone.
  for (int year : {1604, 1996, 2000}) {
    int32_t n = dayOf(year, 2, 29);
    ASSERT_GE(n, 0) << year;
    DateRecord r;
    KesAppExpr::DayNumberToDate(n, &r);
    EXPECT_EQ(r.month, 2);
    EXPECT_EQ(r.day, 29);
    EXPECT_EQ(dayOf(year, 3, 1), n + 1);
  }
  EXPECT_EQ(dayOf(1900, 2, 29), -1);
  EXPECT_EQ(dayOf(2100, 2, 29), -1);
  EXPECT_EQ(dayOf(1600, 2, 29), -1);  // before day 0
  EXPECT_EQ(dayOf(1600, 2, 1), -1);
  EXPECT_EQ(dayOf(3000, 1, 1), -1);
  EXPECT_EQ(dayOf(2001, 4, 31), -1);
  EXPECT_EQ(dayOf(2001, 13, 1), -1);
}

TEST(Dates, TwoDigitYearsTakeTheCurrentCentury) {
  // The clock is static and outlives the test, hence the reset with nullptr at the end.
  KesAppExpr::SetClockForTesting(clock2005);
  DateRecord r;
  r.year = 99;
  r.month = 2;
  r.day = 1;
  EXPECT_EQ(KesAppExpr::ValidateDate(&r), 0);
  // The check rewrites the record: 99 becomes 2099 and is left as its offset from 1600, 499.
  EXPECT_EQ(r.year, 2099 - 1600);
  EXPECT_EQ(dayOf(99, 2, 1), dayOf(2099, 2, 1));
  // Wildcard parts pass the check but are no date.
  r = DateRecord{2001, 254, 255, 0};
  EXPECT_EQ(KesAppExpr::ValidateDate(&r), 0);
  EXPECT_EQ(dayOf(2001, 254, 1), -1);
  KesAppExpr::SetClockForTesting(nullptr);
}

// A year written with one or two digits is a year of the current
// century; written in full, as a table stores every year (0050), it is
// that year, and one that no day number holds is no date, never 2050.
TEST(Dates, YearsWrittenInFullAreThemselves) {
  KesAppExpr::SetClockForTesting(clock2005);
  // The year takes the last four of eight characters, and trailing blanks tell how many digits
  // were typed: "50  " is 2050, while "0050" and "050 " are refused.
  const struct {
    const char* mdy;
    int32_t day;  // -1: no date
  } texts[] = {
      {"06150050", -1}, {"0615050 ", -1},        {"06150099", -1},
      {"06150001", -1}, {"06151599", -1},        {"02291600", -1},
      {"01013000", -1}, {"061550  ", dayOf(2050, 6, 15)},
      {"06155   ", dayOf(2005, 6, 15)},          {"03011600", 0},
      {"12312999", kLastDayNumber},              {"06152050", dayOf(2050, 6, 15)},
  };
  for (const auto& t : texts) {
    int32_t day = -1;
    const int result = KesAppExpr::ParseMdyText(t.mdy, &day);
    EXPECT_EQ(result, t.day < 0 ? 1 : 0) << t.mdy;
    if (t.day >= 0) EXPECT_EQ(day, t.day) << t.mdy;
  }
  const struct {
    DateRecord stored;
    int32_t day;
  } stored[] = {
      {{50, 6, 15, 0}, -1},   {{99, 12, 31, 0}, -1},   {{1, 1, 1, 0}, -1},          {{1599, 12, 31, 0}, -1},
      {{3000, 1, 1, 0}, -1},  {{1600, 3, 1, 0}, 0},    {{2999, 12, 31, 0}, kLastDayNumber},
      {{2050, 6, 15, 0}, dayOf(2050, 6, 15)},
  };
  // Stored years get no century, so 50 and 99 are refused here although dayOf accepts them.
  for (const auto& s : stored) {
    int32_t day = -1;
    EXPECT_EQ(KesAppExpr::StoredDateToDayNumber(s.stored, &day), s.day < 0 ? 1 : 0) << s.stored.year;
    if (s.day >= 0) EXPECT_EQ(day, s.day) << s.stored.year;
  }
  // A typed two-digit year keeps its century.
  EXPECT_EQ(dayOf(50, 6, 15), dayOf(2050, 6, 15));
  KesAppExpr::SetClockForTesting(nullptr);
}

// Days are never negative: months are borrowed until they fit.
TEST(Dates, DateDifference) {
  // In the first case the months differ by 2 and the days by 1 - 15 = -14; borrowing February's 29
  // days gives 15 and leaves 1 month. In the second, 1 - 31 = -30 needs February's 28 and then
  // January's 31 to reach 29, which leaves no months.
  struct Case {
    int y1, m1, d1, y2, m2, d2, years, months, days;
  } cases[] = {
      {2000, 1, 15, 2000, 3, 1, 0, 1, 15},  // the borrowed month is a leap February
      {2001, 1, 31, 2001, 3, 1, 0, 0, 29},  // two months borrowed
      {2000, 1, 31, 2000, 3, 1, 0, 0, 30},
      {1999, 3, 15, 2000, 3, 14, 0, 11, 28},
      {2000, 1, 1, 2000, 12, 31, 0, 11, 30},
      {1999, 12, 31, 2001, 1, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    int32_t years;
    uint8_t months, days;
    KesAppExpr::DateDifference(dayOf(c.y1, c.m1, c.d1), dayOf(c.y2, c.m2, c.d2), &years, &months,
                               &days);
    EXPECT_EQ(years, c.years) << c.y1 << "-" << c.m1 << "-" << c.d1;
    EXPECT_EQ(months, c.months) << c.y1 << "-" << c.m1 << "-" << c.d1;
    EXPECT_EQ(days, c.days) << c.y1 << "-" << c.m1 << "-" << c.d1;
  }
}

TEST(Dates, TimeValues) {
  TimeRecord t;
  // The last microsecond of a day, where rounding up in any part would spill into the next hour or
  // day.
  KesAppExpr::SplitTimeValue(86399999999.0, &t);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.microsecond, 999999u);
  EXPECT_EQ(KesAppExpr::TimeToMicroseconds(t), 86399999999.0);
  KesAppExpr::SplitTimeValue(37815000000.0, &t);  // 10:30:15
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 30);
  EXPECT_EQ(t.second, 15);
  uint32_t h = 99, m = 0, s = 0;
  // The last argument picks the largest unit. With 1, 3725 seconds split into 1 hour, 2 minutes
  // and 5 seconds; with 2 the hours stay inside the minutes, 62 * 60 + 5.
  KesAppExpr::SplitSeconds(3725.0, &h, &m, &s, 1);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(m, 2u);
  EXPECT_EQ(s, 5u);
  h = 99;
  KesAppExpr::SplitSeconds(3725.0, &h, &m, &s, 2);
  EXPECT_EQ(h, 99u);  // left alone
  EXPECT_EQ(m, 62u);
  EXPECT_EQ(s, 5u);
}

TEST(Dates, DigitFieldsAndMdyTexts) {
  // Blanks may surround the digits but not split them, and reading stops at the width, so "1234"
  // in two places is 12. Where wildcards are allowed, a lone asterisk gives -2 and a lone at sign
  // -1; doubled or mixed with digits they are refused.
  struct Case {
    const char* text;
    int width;
    bool wildcards;
    int result;
    int32_t value;
  } cases[] = {
      {" 12", 3, false, 0, 12}, {"12 ", 3, false, 0, 12}, {"1 2", 3, false, 1, 0},
      {"   ", 3, false, 1, 0},  {"*", 2, true, 0, -2},   {"@ ", 2, true, 0, -1},
      {"*", 2, false, 1, 0},    {"**", 2, true, 1, 0},   {"1*", 2, true, 1, 0},
      {"1x", 2, false, 1, 0},   {"1234", 2, false, 0, 12},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(KesAppExpr::ParseDigitsField(c.text, c.width, &v, c.wildcards), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  KesAppExpr::SetClockForTesting(clock2005);
  int32_t day = 0;
  // A blank text succeeds and yields the blank date, so callers cannot take result 0 to mean that
  // a real day was given.
  EXPECT_EQ(KesAppExpr::ParseMdyText("        ", &day), 0);
  EXPECT_EQ(day, kBlankDate);
  EXPECT_EQ(KesAppExpr::ParseMdyText("", &day), 0);
  EXPECT_EQ(KesAppExpr::ParseMdyText("13012000", &day), 1);
  EXPECT_EQ(KesAppExpr::ParseMdyText("12253000", &day), 1);
  EXPECT_EQ(KesAppExpr::ParseMdyText("1225", &day), 1);  // short text: no year
  EXPECT_EQ(KesAppExpr::ParseMdyText("12252001", &day), 0);
  EXPECT_EQ(day, dayOf(2001, 12, 25));
  EXPECT_EQ(KesAppExpr::ParseMdyText("122599  ", &day), 0);
  EXPECT_EQ(day, dayOf(2099, 12, 25));
  KesAppExpr::SetClockForTesting(nullptr);
}

TEST(Dates, NamesAndMarkers) {
  EXPECT_EQ(KesAppExpr::DayName(3), "Wednesday");
  EXPECT_EQ(KesAppExpr::MonthName(12), "December");
  EXPECT_EQ(KesAppExpr::ShortMonthName(1), "Jan");
  // Weekdays run from 0 to 6; an index past the end gives an empty name.
  EXPECT_TRUE(KesAppExpr::DayName(7).empty());
  double null;
  KesAppExpr::GetNullNumber(&null);
  EXPECT_TRUE(KesAppExpr::IsNullNumber(null));
  // A huge negative number next to the end of the double range is still a number and must not be
  // taken for the null marker.
  EXPECT_FALSE(KesAppExpr::IsNullNumber(-1.7976931348623155e308));
  EXPECT_TRUE(KesAppExpr::IsPositiveInfinity(KesAppExpr::PositiveInfinity()));
  EXPECT_TRUE(KesAppExpr::isNegativeInfinity(-KesAppExpr::PositiveInfinity()));
  EXPECT_FALSE(KesAppExpr::IsPositiveInfinity(kLargestNumber));
}

TEST(Dates, TextHelpers) {
  char text[16] = "abc...";
  // The text is cut in place and its new length returned. Without the cut, PadRight would find six
  // characters already there and add no dashes.
  EXPECT_EQ(KesAppExpr::TrimRightChar(text, '.'), 3u);
  KesAppExpr::PadRight(text, '-', 6);
  EXPECT_STREQ(text, "abc---");
  // The dot in the directory name must not count, so a file without its own extension gives an
  // empty text.
  EXPECT_STREQ(fileExtensionOf("c:\\dir.x\\file.ksq"), ".ksq");
  EXPECT_STREQ(fileExtensionOf("c:\\dir.x\\file"), "");
  EXPECT_STREQ(KesAppExpr::SkipWhiteSpace(" \t\r\nX"), "X");
}
