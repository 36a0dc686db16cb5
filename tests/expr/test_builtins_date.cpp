// Date and time built-ins, evaluated from expression text against a fixed
// clock (Friday 5 March 2004, 10:20:30).
#include <gtest/gtest.h>

#include "tests/expr/test_builtins_fixture.h"

using namespace kes;
using kes::test::BuiltinCase;
using kes::test::BuiltinsFixture;

namespace {

// Evaluates date and time functions from expression text and compares the shown result with an
// expected text. Each row given to check holds the expression, the text, and whether the result is
// null; the flag matters because a null date still shows as 1600-03-01. SetUp adds two fields that
// the expressions read by name: BD, a blank date, and DT, a datetime with half a second. Some
// tests change the locale values or the clock midway, so the order of their checks matters.
struct DateBuiltins : BuiltinsFixture {
  void SetUp() override {
    // Runs first because the base prepares the context to which the fields below are added.
    BuiltinsFixture::SetUp();
    storeDay(valueOf(field("BD", kKindDate)), kBlankDate);
    // 10:59:59.5 on 5 March 2004.
    uint8_t* v = valueOf(field("DT", kKindDateTime));
    // A datetime value is a day number in the first 4 bytes, followed by a double at offset 4.
    storeDay(v, kes::test::dayNumber(2004, 3, 5));
    // The time is in microseconds since midnight: 10 * 3600 + 59 * 60 + 59.5 = 39599.5 seconds.
    // The half second is what lets DTEDIFF show a fraction.
    storeDouble(v + 4, 39599500000.0);
  }
};

// Adds 997 years of 366 days, which is 364902 days or about 999 calendar years, so the clock ends
// up in 3003. The cast makes the product a time_t, as 31527532800 seconds do not fit in a 32-bit
// int.
time_t year3001() { return kes::test::fixedClock() + time_t(997) * 366 * 86400; }

}  // namespace

TEST_F(DateBuiltins, ClockAndPartsOfDates) {
  // DOW counts from Sunday as 1, so Friday is 6. MONLEN follows the Gregorian century rule: 1900
  // is no leap year, and its February has 28 days.
  check({
      {"DATE()", "2004-03-05", false},
      {"TIME()", "[10:20:30]", false},
      {"NOW()", "2004-03-05 10:20:30", false},
      {"DAY({03/05/2004})", "5", false},
      {"MONTH({03/05/2004})", "3", false},
      {"YEAR({03/05/2004})", "2004", false},
      {"DOW({03/05/2004})", "6", false},
      {"CDOW({03/05/2004})", "[Friday]", false},
      {"CMONTH({03/05/2004})", "[March]", false},
      // 1 March 2004 is a Monday: the 7th (a Sunday) starts week 2.
      {"WEEK({03/06/2004})", "1", false},
      {"WEEK({03/07/2004})", "2", false},
      {"QTR({05/20/2004})", "2", false},
      {"HALF({07/01/2004})", "2", false},
      {"MONLEN({02/10/2004})", "29", false},
      {"MONLEN({02/10/1900})", "28", false},
      {"DQTR({05/20/2004})", "2004-04-01", false},
      // The blank date: 0 or the empty text, not null.
      {"DAY(BD)", "0", false},
      {"MONTH(BD)", "0", false},
      {"YEAR(BD)", "0", false},
      {"DOW(BD)", "0", false},
      {"CDOW(BD)", "[]", false},
      {"CMONTH(BD)", "[]", false},
      {"DQTR(BD)", "1600-03-01", true},
  });
}

TEST_F(DateBuiltins, TextsAndDates) {
  // Slashed text is read month first here, so '13/01/2004' has no valid month and gives null. A
  // second argument of 1 makes DTOC write year, month and day as eight digits, and a blank date as
  // eight spaces.
  check({
      {"CTOD('3/5/2004')", "2004-03-05", false},
      {"CTOD('')", "blank", false},
      {"CTOD('13/01/2004')", "1600-03-01", true},
      {"CTOD('nonsense')", "1600-03-01", true},
      {"DTOC({03/05/2004})", "[3/5/04]", false},
      {"DTOC({03/05/2004}, 1)", "[20040305]", false},
      {"DTOC(BD)", "[  /  /  ]", false},
      {"DTOC(BD, 1)", "[        ]", false},
  });
  // The date order of literals follows the picture too: today instead.
  ctx.localeValues.shortDate = "dd-MMM-yyyy";
  // The changed picture takes effect at the next evaluation. MMM gives the short month name, and
  // dd pads the 5 to 05.
  check({{"DTOC(DATE())", "[05-Mar-2004]", false}});
  ctx.localeValues.shortDate = "dddd, d.M.yy";
  // dddd gives the full day name, single d and M leave out the leading zero, and the comma, space
  // and dots are copied as they stand.
  check({{"DTOC(DATE())", "[Friday, 5.3.04]", false}});
}

TEST_F(DateBuiltins, CalendarArithmetic) {
  // A day that the target month lacks becomes its last day: 31 January 2000 plus 13 months is 28
  // February 2001. Fractions are cut off, so 2.9 months count as 2. Going back 15 months from
  // March 2000 crosses two year ends and gives December 1998.
  check({
      {"ADDMONS({01/31/2000}, 1)", "2000-02-29", false},
      {"ADDMONS({01/31/2000}, 13)", "2001-02-28", false},
      {"ADDMONS({03/15/2000}, -3)", "1999-12-15", false},
      {"ADDMONS({03/15/2000}, -15)", "1998-12-15", false},
      {"ADDMONS({01/15/2000}, -12)", "1999-01-15", false},
      {"ADDMONS({01/15/2000}, 2.9)", "2000-03-15", false},
      {"ADDYRS({02/29/2000}, 1)", "2001-02-28", false},
      {"ADDDAYS({02/28/2004}, 2)", "2004-03-01", false},
      {"ADDWKS({02/28/2004}, 1)", "2004-03-06", false},
      {"SUBDAYS({03/01/2004}, 1)", "2004-02-29", false},
      {"SUBWKS({03/06/2004}, 1)", "2004-02-28", false},
      {"SUBMONS({03/31/2004}, 1)", "2004-02-29", false},
      {"SUBYRS({02/29/2004}, 4)", "2000-02-29", false},
      // Out of the calendar, or from the blank date: the invalid date.
      {"ADDMONS(BD, 1)", "1600-03-01", true},
      {"ADDYRS({03/05/2004}, 1000)", "1600-03-01", true},
      // A year below 100 is no two-digit year of this century.
      {"ADDYRS({03/05/2004}, -1950)", "1600-03-01", true},
      // A day sum is pushed as it is: before the calendar it is an error value.
      {"ADDDAYS({03/05/2004}, -200000)", "invalid", false},
  });
}

TEST_F(DateBuiltins, Differences) {
  // The result is the first date minus the second, the reverse of DTEDIFF. Only whole units count,
  // cut towards zero: -9 days are -1 week. From 31 January to 1 March the month numbers differ by
  // 2, but day 1 comes before day 31, so the answer is 1. For the same reason 31 January to 28
  // February gives 0, though both are month ends.
  check({
      {"DAYSBTWN({03/10/2004}, {03/01/2004})", "9", false},
      {"DAYSBTWN({03/01/2004}, {03/10/2004})", "-9", false},
      {"WKSBTWN({03/01/2004}, {03/10/2004})", "-1", false},
      {"WKSBTWN({03/15/2004}, {03/01/2004})", "2", false},
      {"MONSBTWN({03/01/2000}, {01/31/2000})", "1", false},
      {"MONSBTWN({01/31/2000}, {03/01/2000})", "-1", false},
      {"MONSBTWN({02/28/2001}, {01/31/2001})", "0", false},
      {"YRSBTWN({03/05/2004}, {03/06/2000})", "3", false},
      {"YRSBTWN({03/06/2000}, {03/06/2004})", "-4", false},
      {"DAYSBTWN(BD, {03/01/2004})", "0", true},
      {"MONSBTWN({03/01/2004}, BD)", "0", true},
  });
}

TEST_F(DateBuiltins, TestsAgainstToday) {
  // Today is 5 March 2004, 30 days after 4 February. OVER is strict: 30 days are over 29 but not
  // over 30. AGED includes its limits, does not swap them when they come in the wrong order, and
  // does not round them: 30 lies outside 10 to 29.5. A second argument of 1 lets PAST and FUTURE
  // accept today itself.
  check({
      {"PAST({03/05/2004})", ".F.", false},
      {"PAST({03/05/2004}, 1)", ".T.", false},
      {"PAST({03/05/2004}, 2)", ".F.", false},
      {"PAST({03/04/2004})", ".T.", false},
      {"PAST(BD, 1)", ".F.", false},
      {"FUTURE({03/06/2004})", ".T.", false},
      {"FUTURE({03/05/2004})", ".F.", false},
      {"FUTURE({03/05/2004}, 1)", ".T.", false},
      {"OVER({02/04/2004}, 29)", ".T.", false},
      {"OVER({02/04/2004}, 30)", ".F.", false},
      {"AGED({02/04/2004}, 30, 31)", ".T.", false},
      {"AGED({02/04/2004}, 31, 30)", ".F.", false},
      {"AGED({02/04/2004}, 10, 29.5)", ".F.", false},
  });
  // A today that is no day number stops the evaluation with -1.
  KesAppExpr::SetClockForTesting(year3001);
  // Here the evaluation itself fails, which differs from a null result. The loop comes last
  // because the replaced clock would spoil the rows above, which need the fixed day.
  for (const char* text : {"DATE()", "PAST({03/05/2004})", "FUTURE({03/05/2004})",
                           "OVER({03/05/2004}, 1)", "AGED({03/05/2004}, 1, 2)"})
    EXPECT_EQ(show(text).result, -1) << text;
}

TEST_F(DateBuiltins, WeekdaySearch) {
  // Weekdays are numbered as in DOW, with Sunday as 1, and 8 gives null. The start date itself
  // never counts as a match: from Monday 1 March a search for Monday moves a full 7 days, to 8
  // March or back to 23 February.
  check({
      {"NDOW({03/01/2004}, 2)", "2004-03-08", false},  // a Monday, to the next Monday
      {"PDOW({03/01/2004}, 2)", "2004-02-23", false},
      {"NDOW({03/01/2004}, 3)", "2004-03-02", false},
      {"PDOW({03/01/2004}, 1)", "2004-02-29", false},
      {"NDOW({03/01/2004}, 8)", "1600-03-01", true},
      {"PDOW(BD, 2)", "1600-03-01", true},
  });
}

TEST_F(DateBuiltins, IntervalAdd) {
  // W steps over weekends: from Wednesday 3 March, 7 working days are one week to the 10th plus
  // two days to Friday the 12th. From Saturday the 6th the count starts at Monday the 8th, so 5
  // days lead to Monday the 15th, but a count of 0 leaves the Saturday alone. A time without a
  // date wraps at midnight: 23:30 plus 2 hours is 01:30.
  check({
      // Working days: a weekend date counts as the following Monday.
      {"DTEADD(W, 1, {03/05/2004})", "2004-03-08", false},
      {"DTEADD(W, 1, {03/06/2004})", "2004-03-09", false},
      {"DTEADD(W, 1, {03/07/2004})", "2004-03-09", false},
      {"DTEADD(W, -1, {03/08/2004})", "2004-03-05", false},
      {"DTEADD(W, -1, {03/06/2004})", "2004-03-05", false},
      {"DTEADD(W, -1, {03/07/2004})", "2004-03-05", false},
      {"DTEADD(W, 5, {03/06/2004})", "2004-03-15", false},
      {"DTEADD(W, 7, {03/03/2004})", "2004-03-12", false},
      {"DTEADD(W, 0, {03/06/2004})", "2004-03-06", false},
      {"DTEADD(YYYY, 1, {02/29/2004})", "2005-02-28", false},
      {"DTEADD(Q, 1, {11/30/2004})", "2005-02-28", false},
      {"DTEADD(M, -1, {03/31/2004})", "2004-02-29", false},
      {"DTEADD(D, 3, {02/27/2004})", "2004-03-01", false},
      {"DTEADD(WW, 2, {02/27/2004})", "2004-03-12", false},
      {"DTEADD(H, -1, {03/05/2004 00:30})", "2004-03-04 23:30:00", false},
      {"DTEADD(N, 90, {03/05/2004 23:00})", "2004-03-06 00:30:00", false},
      {"DTEADD(S, -86401, {03/05/2004 00:00:00})", "2004-03-03 23:59:59", false},
      // Landing on midnight is 00:00:00 of the next day.
      {"DTEADD(S, 1, {03/05/2004 23:59:59})", "2004-03-06 00:00:00", false},
      {"DTEADD(H, 1, {03/05/2004 23:00})", "2004-03-06 00:00:00", false},
      {"DTEADD(H, 2, {23:30})", "01:30:00", false},
      {"DTEADD(D, 1, CTDT(''))", "1600-03-01 00:00:00", true},
  });
}

TEST_F(DateBuiltins, IntervalDifferenceAndParts) {
  // DTEDIFF counts the unit borders crossed from the first value to the second, so 10:59 to 11:00
  // is a full hour. Seconds keep their fraction: DT is 0.5 short of 11:00. For WW, Sunday belongs
  // with the Saturday before it. In DTEPART, Y is the day of the year, 366 at the end of a leap
  // year, and YYYY the year. A blank date gives null in DTEDIFF but a plain 0 in DTEPART.
  check({
      {"DTEDIFF(H, {03/05/2004 10:59}, {03/05/2004 11:00})", "1", false},
      {"DTEDIFF(H, {03/05/2004 11:00}, {03/05/2004 10:59})", "-1", false},
      {"DTEDIFF(H, {03/04/2004 23:30}, {03/05/2004 00:10})", "1", false},
      {"DTEDIFF(N, {03/05/2004 10:59:59}, {03/05/2004 11:00:00})", "1", false},
      {"DTEDIFF(S, {03/05/2004 10:59:59}, {03/05/2004 11:00:00})", "1", false},
      {"DTEDIFF(S, DT, {03/05/2004 11:00:00})", "0.5", false},
      {"DTEDIFF(S, {03/06/2004 00:00:01}, {03/05/2004 23:59:59})", "-2", false},
      {"DTEDIFF(YYYY, {12/31/2003}, {01/01/2004})", "1", false},
      {"DTEDIFF(Q, {03/31/2004}, {04/01/2004})", "1", false},
      {"DTEDIFF(M, {03/31/2004}, {01/01/2004})", "-2", false},
      {"DTEDIFF(D, {03/01/2004 23:00}, {03/02/2004 01:00})", "1", false},
      {"DTEDIFF(W, {03/05/2004}, {03/08/2004})", "1", false},
      {"DTEDIFF(W, {03/08/2004}, {03/05/2004})", "-1", false},
      {"DTEDIFF(W, {03/01/2004}, {03/15/2004})", "10", false},
      {"DTEDIFF(WW, {03/05/2004}, {03/08/2004})", "1", false},
      {"DTEDIFF(WW, {03/06/2004}, {03/07/2004})", "0", false},
      {"DTEDIFF(D, BD, {03/05/2004})", "0", true},
      {"DTEPART(Y, {01/01/2004})", "1", false},
      {"DTEPART(Y, {12/31/2004})", "366", false},
      {"DTEPART(YYYY, {03/05/2004})", "2004", false},
      {"DTEPART(Q, {03/05/2004})", "1", false},
      {"DTEPART(M, {03/05/2004})", "3", false},
      {"DTEPART(D, {03/05/2004})", "5", false},
      {"DTEPART(W, {03/05/2004})", "6", false},
      {"DTEPART(WW, {01/08/2004})", "2", false},
      {"DTEPART(H, {03/05/2004 13:05:09})", "13", false},
      {"DTEPART(N, {03/05/2004 13:05:09})", "5", false},
      {"DTEPART(S, {03/05/2004 13:05:09})", "9", false},
      {"DTEPART(YYYY, BD)", "0", false},
      {"DTEPART(H, CTOT('03/05/2004'))", "0", false},
  });
}

TEST_F(DateBuiltins, DatetimeAndTimeConversions) {
  // TTOS gives 10 * 3600 + 20 * 60 + 30 = 37230 for 10:20:30. CTDT accepts a time alone and shows
  // it with 1600-03-01, without being null, but an hour of 99 makes the whole result null and the
  // date is not kept. CTOT on a date alone gives a blank time, which TTOS turns into 0.
  check({
      {"TODATE({03/05/2004 13:05:09})", "2004-03-05", false},
      {"TOTIME({03/05/2004 13:05:09})", "13:05:09", false},
      {"DTTOC({03/05/2004 13:05:09})", "[3/5/04 01:05:09 pm]", false},
      {"DTTOC(CTDT(''))", "[  /  /     :  :  ]", false},
      {"TTOC({00:30:00})", "[12:30:00 am]", false},
      {"TTOC(CTOT('3/5/2004'))", "[  :  :   am]", false},
      {"TTOS({10:20:30})", "37230", false},
      {"TTOS(CTOT('3/5/2004'))", "0", false},
      {"CTDT('3/5/2004 10:20')", "2004-03-05 10:20:00", false},
      {"CTDT(' 3/5/2004 ')", "2004-03-05 00:00:00", false},
      {"CTDT('10:20')", "1600-03-01 10:20:00", false},
      {"CTDT('')", "blank blank", false},
      {"CTDT('3/5/2004 99:00')", "1600-03-01 00:00:00", true},
      {"CTOT('10:20:30')", "10:20:30", false},
      {"CTOT('3/5/2004 1:02')", "01:02:00", false},
      {"CTOT('3/5/2004')", "blank", false},
      {"CTOT('nonsense')", "00:00:00", true},
  });
  ctx.localeValues.timeFlags = 1 | 2;  // 24-hour clock without leading zero
  // With these flags the am or pm text goes away, and a one-digit hour gets a space in front, so
  // both texts have the same width.
  check({{"TTOC({09:05:00})", "[ 9:05:00]", false}, {"TTOC({21:05:00})", "[21:05:00]", false}});
}

TEST_F(DateBuiltins, DurationTexts) {
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds. MM alone shows all 62 minutes, but SS alone
  // shows only the 5 left over. The sign goes with the first part shown and is lost when that part
  // is 0: -125 is -2:05 as MM:SS but 0:02:05 with hours. CTOS sets no limit of 24 hours, so 100
  // hours give 360000.
  check({
      {"STOC(-125, MM:SS)", "[-2:05]", false},
      {"STOC(-125, HH:MM:SS)", "[0:02:05]", false},
      {"STOC(-125)", "[0:02:05]", false},
      {"STOC(3725.9)", "[1:02:05]", false},
      {"STOC(3725, HH)", "[1]", false},
      {"STOC(3725, MM)", "[62]", false},
      {"STOC(3725, SS)", "[05]", false},
      {"STOC(-5, SS)", "[-5]", false},
      {"STOC(-3725, HH:MM)", "[-1:02]", false},
      {"STOC(1 / 0)", "[]", true},
      {"CTOS('2:05', MM:SS)", "125", false},
      {"CTOS('1:00:00')", "3600", false},
      {"CTOS('90', SS)", "90", false},
      {"CTOS('2', MM)", "120", false},
      {"CTOS('1:30', HH:MM)", "5400", false},
      {"CTOS(' 100:00:00 ')", "360000", false},
      {"CTOS('')", "-1.79769313486232e+308", false},
      {"CTOS('x:y')", "0", true},
  });
  // An invalid number (an overflow to infinity) has its own texts.
  for (const auto& [format, text] : std::vector<std::pair<std::string, std::string>>{
           {"", "*:**:**"}, {", HH", "*"}, {", MM", "*"}, {", SS", "*"}, {", HH:MM", "*:**"},
           {", MM:SS", "*:**"}}) {
    // The suffix brings its own comma, so ", HH" makes the call STOC(10 ^ 400, HH). The power is
    // beyond the largest double, about 1.8e308, and each part of the format shows as stars, unlike
    // 1 / 0 above, which gives a null.
    EXPECT_EQ(show("STOC(10 ^ 400" + format + ")").text, "[" + text + "]") << format;
  }
}
