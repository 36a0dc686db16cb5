/*
 * Reads typed dates, clock times and mixtures of the two, and compares the results with day
 * numbers and microsecond counts built by day() and at(). Before each test the fixture sets
 * month-day-year order and a fixed clock, so a two-digit year falls in the 2000s. A refused date
 * comes back as kMaxDateMarker and a refused time as positive infinity. A test that changes the
 * short date calls LoadDateOrder again before parsing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/expr/expr_fixture.h"

using namespace kes;
using kes::test::clock2005;
using kes::test::ExprFixture;

namespace {

struct DateText : ExprFixture {
  void SetUp() override {
    ExprFixture::SetUp();
    // The engine keeps its own copy of the order, so the locale text has to be set before
    // LoadDateOrder reads it.
    ctx.localeValues.shortDate = "M/D/Y";
    x->LoadDateOrder();
    KesAppExpr::SetClockForTesting(clock2005);
  }
  int32_t date(const char* text) {
    char buffer[64];
    // The parser takes a writable buffer, so the literal is copied first; with its NUL it must fit
    // in 64 bytes.
    std::strcpy(buffer, text);
    return x->ParseDateText(buffer);
  }
  int32_t day(int y, int m, int d) {
    DateRecord r{y, uint8_t(m), uint8_t(d), 0};
    int32_t n = -1;
    KesAppExpr::DateToDayNumber(r, &n);
    return n;
  }
  // Microseconds since midnight: at(22, 30) is (22 * 60 + 30) * 60 = 81,000 seconds, times 1e6.
  static double at(int h, int m, int s = 0) { return ((h * 60.0 + m) * 60 + s) * 1e6; }
};

}  // namespace

TEST_F(DateText, DatesInTheDateOrder) {
  int32_t christmas = day(2001, 12, 25);
  EXPECT_EQ(date("12/25/2001"), christmas);
  EXPECT_EQ(date("12-25-2001"), christmas);
  EXPECT_EQ(date("12.25.2001"), christmas);
  EXPECT_EQ(date(" 12/25/2001  "), christmas);
  EXPECT_EQ(date("12/25/01"), day(2001, 12, 25));
  // A date without a year is refused, while an empty text is a valid blank date.
  EXPECT_EQ(date("12/25"), kMaxDateMarker);
  EXPECT_EQ(date(""), kBlankDate);
  EXPECT_EQ(date("13/25/2001"), kMaxDateMarker);
  EXPECT_EQ(date("123/1/2001"), kMaxDateMarker);
  EXPECT_EQ(date("2/30/2001"), kMaxDateMarker);
  EXPECT_EQ(uint32_t(date("12/25/*")), uint32_t(ExprEngine::PackDatePattern({-2, 12, 25})));
  char order[8];
  x->GetDateOrderText(order);
  EXPECT_STREQ(order, "m/d/y");
  ctx.localeValues.shortDate = "dd.MM.yyyy";
  x->LoadDateOrder();
  EXPECT_EQ(date("5.3.2001"), day(2001, 3, 5));
  x->GetDateOrderText(order);
  EXPECT_STREQ(order, "d/m/y");
}

// CTOD's text and a pattern: a year typed with four digits is that year
// (0050 is no date), with two the current century's.
TEST_F(DateText, AYearTypedInFullIsThatYear) {
  EXPECT_EQ(date("6/15/0050"), kMaxDateMarker);
  // Three digits do not get the current century either.
  EXPECT_EQ(date("6/15/050"), kMaxDateMarker);
  EXPECT_EQ(date("6/15/1599"), kMaxDateMarker);
  EXPECT_EQ(date("6/15/50"), day(2050, 6, 15));
  EXPECT_EQ(date("6/15/2050"), day(2050, 6, 15));
  EXPECT_EQ(date("*/15/0050"), kMaxDateMarker);
  // A pattern holds its year as an offset from 1600, here 450, and 254 in the month stands for the
  // asterisk.
  EXPECT_EQ(uint32_t(date("*/15/50")), uint32_t(ExprEngine::PackDatePattern({2050 - 1600, 254, 15})));
}

TEST_F(DateText, Times) {
  // An expected -1 means the text is refused. The duration case is in seconds, not microseconds:
  // 30 * 3600 + 15 * 60 = 108,900, and its hours may pass 23.
  struct Case {
    const char* text;
    bool duration;
    double expected;
  } cases[] = {
      {"10:30pm", false, at(22, 30)},  {"10:30 pm", false, -1},
      {"12:15am", false, at(0, 15)},   {"12:15pm", false, at(12, 15)},
      {"10:30:15", false, at(10, 30, 15)}, {"10:30a.m.", false, at(10, 30)},
      {"24:00", false, -1},            {"7", false, at(7, 0)},
      {"10:60", false, -1},            {"13pm", false, -1},
      {"10:30xyz", false, -1},         {"", false, -1},
      {"1:2:3:4", false, -1},          {"30:15", true, 108900},
  };
  for (const Case& k : cases) {
    double t = x->ParseTimeText(k.text, k.duration);
    if (k.expected < 0) {
      EXPECT_TRUE(KesAppExpr::IsPositiveInfinity(t)) << k.text;
    } else {
      EXPECT_EQ(t, k.expected) << k.text;
    }
  }
  int pm = -1;
  EXPECT_EQ(x->ParseAmPm("P.M.", &pm), 0);
  EXPECT_EQ(pm, 1);
  EXPECT_EQ(x->ParseAmPm("noon", &pm), 1);
  EXPECT_TRUE(x->IsTimeText("10:30"));
  EXPECT_TRUE(x->IsTimeText("10pm"));
  // A bare number is not recognised as a time, although ParseTimeText reads the same text as seven
  // o'clock.
  EXPECT_FALSE(x->IsTimeText("7"));
  EXPECT_TRUE(ExprEngine::HasNonDigit(""));
  EXPECT_TRUE(ExprEngine::HasNonDigit("12a"));
  EXPECT_FALSE(ExprEngine::HasNonDigit("123"));
  EXPECT_FALSE(ExprEngine::HasNonDigit(nullptr));
}

TEST_F(DateText, LocaleDesignators) {
  ctx.localeValues.am = "VORM";
  ctx.localeValues.pm = "Post";
  EXPECT_EQ(x->ParseTimeText("10:30vorm", false), at(10, 30));
  // The PM designator counts as typed only with bit 0x8000 of the
  // time-format word, which also stops the search for designators
  // without an a or p.
  EXPECT_TRUE(KesAppExpr::IsPositiveInfinity(x->ParseTimeText("10:30post", false)));
  d->m_timeFormatHigh = 0x8000;
  EXPECT_EQ(x->ParseTimeText("10:30POST", false), at(22, 30));
  EXPECT_TRUE(KesAppExpr::IsPositiveInfinity(x->ParseTimeText("10:30vorm", false)));
  // The separator takes effect at the next parse, with no reload as the date order needs.
  ctx.localeValues.timeSeparator = '.';
  EXPECT_EQ(x->ParseTimeText("10.30", false), at(10, 30));
}

TEST_F(DateText, DatesTimesAndBoth) {
  // Result 1 is a date alone, 2 both, 3 a time alone and -1 neither. The missing half comes back
  // as kNullNumber or kBlankDate; a day of 0 in the table stands for christmas.
  struct Case {
    const char* text;
    int result;
    int32_t day;
    double time;
  } cases[] = {
      {"10:30 pm", 3, kBlankDate, at(22, 30)},
      {"12/25/2001 10:30 pm", 2, 0, at(22, 30)},
      {"10:30 pm 12/25/2001", 2, 0, at(22, 30)},
      {"10:30 12/25/2001", 2, 0, at(10, 30)},
      {"  12/25/2001", 1, 0, kNullNumber},
      {"10:30 xyz", -1, 0, 0},
      {"7", -1, 0, 0},
      {"12/25/2001 xyz", 1, 0, kNullNumber},
  };
  int32_t christmas = day(2001, 12, 25);
  for (const Case& k : cases) {
    double t = 0;
    int32_t d = 0;
    ASSERT_EQ(x->ParseDateTimeText(k.text, &t, &d), k.result) << k.text;
    if (k.result < 0) continue;
    EXPECT_EQ(d, k.day == 0 ? christmas : k.day) << k.text;
    EXPECT_EQ(t, k.time) << k.text;
  }
  std::string longText(500, '1');
  double t;
  int32_t d;
  EXPECT_EQ(x->ParseDateTimeText(longText.c_str(), &t, &d), -1);
}
