/*
** Evaluation routines of the date and time built-ins (see
** builtins_date.h). Dates are day numbers from 1 March 1600, times
** microseconds since midnight; the calendar itself is the application
** object's (app_expr.h).
**
** Day arithmetic runs on 64-bit counts; a day number that leaves the
** 32-bit range, or that would read as the blank date, is pushed as the
** invalid date. Calendar results from a year below 100 are invalid too:
** such a year would otherwise be read as a two-digit year of the current
** century.
*/
#include "expr/builtins_date.h"
#include "expr/builtins_string.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "expr/doc_date_text.h"
#include "expr/doc_time_text.h"
#include "expr/app_expr.h"
#include "expr/builtin_routines.h"
#include "expr/value_model.h"

namespace kes {

namespace {

constexpr double kMicrosecondsPerSecond = 1000000.0;

int weekdayOf(int32_t day) { return (day + 3) % 7; }

DateRecord calendarOf(int32_t day) {
  DateRecord r;
  KesAppExpr::DayNumberToDate(day, &r);
  return r;
}

bool makeDay(int64_t year, int month, int day, int32_t* out) {
  if (year < 100 || year > 2999) return false;
  DateRecord r;
  r.year = int32_t(year);
  r.month = uint8_t(month);
  r.day = uint8_t(day);
  return KesAppExpr::DateToDayNumber(r, out) == 0;
}

int32_t shiftedDay(int64_t day) {
  if (day < INT32_MIN || day > INT32_MAX || day == kBlankDate) return kMaxDateMarker;
  return int32_t(day);
}

// A calendar date with the day cut to the month's length.
int32_t cutToMonth(int64_t year, int month, int day) {
  if (year < 100 || year > 2999) return kMaxDateMarker;
  day = std::min(day, KesAppExpr::MonthLength(int32_t(year), month));
  int32_t out;
  return makeDay(year, month, day, &out) ? out : kMaxDateMarker;
}

int32_t addMonths(int32_t day, int64_t n) {
  DateRecord r = calendarOf(day);
  int64_t year = r.year, m0 = int64_t(r.month) - 1 + n;
  int month;
  if (m0 < 0) {
    year -= (11 - m0) / 12;
    month = int(12 - (11 - m0) % 12);
  } else if (m0 <= 11) {
    month = int(m0 + 1);
  } else {
    year += m0 / 12;
    month = int(m0 % 12 + 1);
  }
  return cutToMonth(year, month, r.day);
}

int32_t addYears(int32_t day, int64_t n) {
  DateRecord r = calendarOf(day);
  return cutToMonth(int64_t(r.year) + n, r.month, r.day);
}

bool today(int32_t* out) {
  DateRecord t;
  KesAppExpr::GetToday(&t);
  return KesAppExpr::DateToDayNumber(t, out) == 0;
}

// A datetime without a value: the blank datetime, or a day that is no
// valid day (the patterns and negative days the stack hands on).
bool isNullDateTime(const DateTimeValue& v) {
  return (v.day == kBlankDate && KesAppExpr::IsNullNumber(v.time)) || !isValidDay(v.day);
}

// The optional number argument (0 when omitted).
double popOptionalNumber(ExprEngine& c) { return c.TestNullMarker() ? 0.0 : c.PopNumber(); }

// The optional time-format word (HH:MM:SS when omitted).
int popTimeFormat(ExprEngine& c) {
  if (c.TestNullMarker()) return kTimeFormatHHMMSS;
  uint8_t tag;
  return c.PopConstant(&tag);
}

// A text popped with hard spaces made blanks, trimmed at both ends.
char* popTrimmedBothEnds(ExprEngine& c) {
  char* s = c.HardSpacesToBlanks(c.PopString(c.stringBuffer1));
  c.TrimRight(s);
  return KesAppExpr::SkipWhiteSpace(s);
}

// Appends a whole number as "%0*ld" does: zeros after the sign up to width.
void appendNumber(char*& p, int64_t value, int width) {
  char digits[24];
  int n = 0;
  uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) *p++ = '-';
  for (int k = n + (value < 0 ? 1 : 0); k < width; ++k) *p++ = '0';
  while (n) *p++ = digits[--n];
  *p = 0;
}

// ---- Parts of a date ----
// Each pops a date; the blank date gives 0 without the null flag.
using DatePart = int (*)(const DateRecord& r, int32_t day);

template <DatePart Part>
int pushDatePart(ExprEngine& c) {
  int32_t day = c.PopDate();
  if (day == kBlankDate) {
    c.PushNumber(0.0);
    return 0;
  }
  c.PushNumber(Part(calendarOf(day), day));
  return 0;
}

int dayPart(const DateRecord& r, int32_t) { return r.day; }
int monthPart(const DateRecord& r, int32_t) { return r.month; }
int yearPart(const DateRecord& r, int32_t) { return r.year; }
int weekdayPart(const DateRecord& r, int32_t) { return r.weekday + 1; }
int quarterPart(const DateRecord& r, int32_t) { return (r.month - 1) / 3 + 1; }
int halfPart(const DateRecord& r, int32_t) { return (r.month - 1) / 6 + 1; }
int monthLengthPart(const DateRecord& r, int32_t) { return KesAppExpr::MonthLength(r.year, r.month); }
// The week of the month, weeks starting on Sunday.
int weekPart(const DateRecord& r, int32_t day) {
  int firstWeekday = weekdayOf(day - (r.day - 1));
  return (r.day + firstWeekday - 1) / 7 + 1;
}

// ---- Date arithmetic ----
using DateShift = int32_t (*)(int32_t day, int64_t n);

int32_t shiftDays(int32_t day, int64_t n) { return shiftedDay(int64_t(day) + n); }
int32_t shiftWeeks(int32_t day, int64_t n) { return shiftedDay(int64_t(day) + 7 * n); }

template <DateShift Shift, int Sign>
int pushShiftedDate(ExprEngine& c) {
  int64_t n = Sign * TruncateCount(c.PopNumber());
  int32_t day = c.PopDate();
  c.PushDate(day == kBlankDate ? kMaxDateMarker : Shift(day, n));
  return 0;
}

// ---- Differences ----
// Whole months from the earlier to the later date: a month counts once
// the later date's day of the month reaches the earlier one's.
int64_t wholeMonths(int32_t earlier, int32_t later) {
  DateRecord e = calendarOf(earlier), l = calendarOf(later);
  return 12 * int64_t(l.year - e.year) + (l.month - e.month) - (l.day < e.day ? 1 : 0);
}

using DateDistance = double (*)(int32_t d1, int32_t d2);

double daysBetween(int32_t d1, int32_t d2) { return double(d1) - double(d2); }
double weeksBetween(int32_t d1, int32_t d2) { return double((d1 - d2) / 7); }
double monthsBetween(int32_t d1, int32_t d2) {
  return d1 < d2 ? -double(wholeMonths(d1, d2)) : double(wholeMonths(d2, d1));
}
double yearsBetween(int32_t d1, int32_t d2) {
  return d1 < d2 ? -double(wholeMonths(d1, d2) / 12) : double(wholeMonths(d2, d1) / 12);
}

template <DateDistance Distance>
int pushDateDistance(ExprEngine& c) {
  int32_t d2 = c.PopDate(), d1 = c.PopDate();
  if (d1 == kBlankDate || d2 == kBlankDate) {
    c.nullAccumulator |= 1;
    c.PushNumber(0.0);
    return 0;
  }
  c.PushNumber(Distance(d1, d2));
  return 0;
}

// ---- Tests against today ----
// False for the blank date; -1 (which stops the evaluation) when today is
// no day number.
template <class Test>
int pushAgainstToday(ExprEngine& c, int32_t day, Test test) {
  int32_t now;
  if (day == kBlankDate) {
    c.PushNumber(0.0);
    return 0;
  }
  if (!today(&now)) return -1;
  c.PushNumber(test(now) ? 1.0 : 0.0);
  return 0;
}

// ---- Weekday search ----
// n is a weekday from 1 (Sunday) to 7 (Saturday); the move from a day of
// weekday w to the first later (or the last earlier) day of weekday n.
using WeekdayMove = int64_t (*)(int w, int64_t n);

int64_t nextWeekday(int w, int64_t n) {
  int64_t k = n - w - 1;
  return k > 0 ? k : k + 7;
}
int64_t previousWeekday(int w, int64_t n) {
  int64_t back = w - n + 8;
  return -(back < 8 ? back : back - 7);
}

template <WeekdayMove Move>
int pushWeekdaySearch(ExprEngine& c) {
  int64_t n = TruncateCount(c.PopNumber());
  int32_t day = c.PopDate();
  if (day == kBlankDate || n < 1 || n > 7) c.PushDate(kMaxDateMarker);
  else c.PushDate(shiftedDay(int64_t(day) + Move(weekdayOf(day), n)));
  return 0;
}

// ---- Interval functions ----

// Working days: five of them make a week; a weekend date counts as the
// following Monday.
int64_t weekdayMove(int32_t day, int64_t n) {
  if (n == 0) return 0;
  int64_t r = n % 5, e = n + (n / 5) * 2;
  int w = weekdayOf(day);
  if (w == 0) return e > 0 || r == 0 ? e + 1 : e - 1;
  if ((w == 6 && r >= 0) || (w == 5 && r > 0) || (w == 4 && r > 1) || (w == 3 && r > 2) ||
      (w == 2 && r > 3))
    return e + 2;
  if ((w == 4 && r < -3) || (w == 3 && r < -2) || (w == 2 && r < -1) || (w == 1 && r < 0)) return e - 2;
  return e;
}

// Units of the time words: per day, and microseconds per unit.
struct TimeUnit {
  int64_t perDay;
  double microseconds;
};
constexpr TimeUnit timeUnitOf(int word) {
  return word == kIntervalHour     ? TimeUnit{24, 3600000000.0}
         : word == kIntervalMinute ? TimeUnit{1440, 60000000.0}
                                   : TimeUnit{86400, 1000000.0};
}

bool earlierThan(const DateTimeValue& a, const DateTimeValue& b) {
  return a.day != b.day ? a.day < b.day : a.time < b.time;
}

// Hours, minutes or seconds from E to L (E not later than L).
double timeUnitsBetween(int word, const DateTimeValue& e, const DateTimeValue& l) {
  int64_t days = int64_t(l.day) - e.day;
  double lTime = l.time;
  if (e.time > l.time) {
    --days;
    lTime += kMicrosecondsPerDay;
  }
  if (word == kIntervalSecond) return double(days) * 86400 + (lTime - e.time) / kMicrosecondsPerSecond;
  TimeRecord et, lt;
  KesAppExpr::SplitTimeValue(e.time, &et);
  KesAppExpr::SplitTimeValue(l.time, &lt);
  int64_t lHour = lt.hour + (e.time > l.time ? 24 : 0), lMinute = lt.minute;
  if (word == kIntervalHour) return double(days * 24 + lHour - et.hour);
  if (lMinute < et.minute) {
    --lHour;
    lMinute += 60;
  }
  return double(days * 1440 + (lHour - et.hour) * 60 + lMinute - et.minute);
}

// Working days and weeks from the earlier day e to the later day l.
double daysUnitsBetween(int word, int32_t e, int32_t l) {
  int64_t d = int64_t(l) - e, h = d % 7;
  int we = weekdayOf(e), wl = weekdayOf(l);
  if (word == kIntervalWeekday) {
    int64_t r = d - (d / 7) * 2;
    if (h != 0) r -= (we == 0 || wl == 0) ? 1 : (we > wl ? 2 : 0);
    return double(r);
  }
  bool crossed = (we == 0 && wl != 0) || (wl != 0 && we > wl) || h == 6;
  return double(d / 7 + (crossed ? 1 : 0));
}

// The date part of a datetime as the report's date picture writes it.
int formatDateOf(ExprEngine& c, int32_t day, char* out) {
  DateRecord r = calendarOf(day);
  out[0] = 0;
  const KesDocDateText* dates = c.context().dateText();
  return dates ? dates->FormatDate(r.month, r.day, r.year, false, out) : 0;
}

int formatTimeOf(ExprEngine& c, double time, char* out) {
  TimeRecord t;
  KesAppExpr::SplitTimeValue(time, &t);
  out[0] = 0;
  const KesDocTimeText* times = c.context().timeText();
  return times ? times->FormatTimeText(0, t.hour, t.minute, t.second, t.microsecond, out, 1) : 0;
}

}  // namespace

// ---- Clock ----

int EvalDate(ExprEngine& c) {
  c.PopElements(c.callArgCount);
  int32_t day;
  if (!today(&day)) return -1;
  c.PushDate(day);
  return 0;
}

int EvalTime(ExprEngine& c) {
  c.PopElements(c.callArgCount);
  uint8_t h, m, s;
  KesAppExpr::GetTimeNow(&h, &m, &s);
  char text[16];
  int n = std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  pushText(c, text, size_t(n));
  return 0;
}

int EvalNow(ExprEngine& c) {
  c.PopElements(c.callArgCount);
  int32_t day;
  if (!today(&day)) day = kMaxDateMarker;
  TimeRecord t;
  KesAppExpr::GetTimeNow(&t.hour, &t.minute, &t.second);
  c.PushDateTime(day, KesAppExpr::TimeToMicroseconds(t));
  return 0;
}

// ---- Parts of a date ----

int EvalDay(ExprEngine& c) { return pushDatePart<dayPart>(c); }
int EvalMonth(ExprEngine& c) { return pushDatePart<monthPart>(c); }
int EvalYear(ExprEngine& c) { return pushDatePart<yearPart>(c); }
int EvalDow(ExprEngine& c) { return pushDatePart<weekdayPart>(c); }
int EvalWeek(ExprEngine& c) { return pushDatePart<weekPart>(c); }
int EvalQtr(ExprEngine& c) { return pushDatePart<quarterPart>(c); }
int EvalHalf(ExprEngine& c) { return pushDatePart<halfPart>(c); }
int EvalMonLen(ExprEngine& c) { return pushDatePart<monthLengthPart>(c); }

int EvalCdow(ExprEngine& c) {
  int32_t day = c.PopDate();
  std::string_view name = day == kBlankDate ? std::string_view() : KesAppExpr::DayName(weekdayOf(day));
  pushText(c, name.data(), name.size());
  return 0;
}

int EvalCmonth(ExprEngine& c) {
  int32_t day = c.PopDate();
  std::string_view name = day == kBlankDate ? std::string_view() : KesAppExpr::MonthName(calendarOf(day).month);
  pushText(c, name.data(), name.size());
  return 0;
}

int EvalDqtr(ExprEngine& c) {
  int32_t day = c.PopDate();
  int32_t first = kMaxDateMarker;
  if (day != kBlankDate) {
    DateRecord r = calendarOf(day);
    if (!makeDay(r.year, (r.month - 1) / 3 * 3 + 1, 1, &first)) first = kMaxDateMarker;
  }
  c.PushDate(first);
  return 0;
}

// ---- Texts and dates ----

int EvalCtod(ExprEngine& c) {
  int32_t day = c.ParseDateText(c.PopString(c.stringBuffer1));
  if (day == kMaxDateMarker) c.nullAccumulator |= 1;
  c.PushDate(day);
  return 0;
}

int EvalDtoc(ExprEngine& c) {
  double mode = popOptionalNumber(c);
  int32_t day = c.PopDate();
  char text[KesDocDateText::kDateTextSize];
  int n;
  if (mode == 1) {
    if (day == kBlankDate) {
      n = std::snprintf(text, sizeof text, "        ");
    } else {
      DateRecord r = calendarOf(day);
      n = std::snprintf(text, sizeof text, "%04d%02d%02d", r.year, r.month, r.day);
    }
  } else {
    n = day == kBlankDate ? std::snprintf(text, sizeof text, "  /  /  ") : formatDateOf(c, day, text);
  }
  pushText(c, text, size_t(n));
  return 0;
}

// ---- Date arithmetic ----

int EvalAddDays(ExprEngine& c) { return pushShiftedDate<shiftDays, 1>(c); }
int EvalAddWks(ExprEngine& c) { return pushShiftedDate<shiftWeeks, 1>(c); }
int EvalAddMons(ExprEngine& c) { return pushShiftedDate<addMonths, 1>(c); }
int EvalAddYrs(ExprEngine& c) { return pushShiftedDate<addYears, 1>(c); }
int EvalSubDays(ExprEngine& c) { return pushShiftedDate<shiftDays, -1>(c); }
int EvalSubWks(ExprEngine& c) { return pushShiftedDate<shiftWeeks, -1>(c); }
int EvalSubMons(ExprEngine& c) { return pushShiftedDate<addMonths, -1>(c); }
int EvalSubYrs(ExprEngine& c) { return pushShiftedDate<addYears, -1>(c); }

// ---- Differences ----

int EvalDaysBtwn(ExprEngine& c) { return pushDateDistance<daysBetween>(c); }
int EvalWksBtwn(ExprEngine& c) { return pushDateDistance<weeksBetween>(c); }
int EvalMonsBtwn(ExprEngine& c) { return pushDateDistance<monthsBetween>(c); }
int EvalYrsBtwn(ExprEngine& c) { return pushDateDistance<yearsBetween>(c); }

// ---- Tests against today ----

int EvalPast(ExprEngine& c) {
  double flag = popOptionalNumber(c);
  int32_t day = c.PopDate();
  return pushAgainstToday(c, day, [&](int32_t now) { return day < now || (flag == 1 && day == now); });
}

int EvalFuture(ExprEngine& c) {
  double flag = popOptionalNumber(c);
  int32_t day = c.PopDate();
  return pushAgainstToday(c, day, [&](int32_t now) { return day > now || (flag == 1 && day == now); });
}

int EvalOver(ExprEngine& c) {
  int64_t n = TruncateCount(c.PopNumber());
  int32_t day = c.PopDate();
  return pushAgainstToday(c, day, [&](int32_t now) { return int64_t(now) - day > n; });
}

// An empty range (low above high) is false without asking the clock.
int EvalAged(ExprEngine& c) {
  double high = c.PopNumber(), low = c.PopNumber();
  int32_t day = c.PopDate();
  return pushAgainstToday(c, low > high ? kBlankDate : day, [&](int32_t now) {
    double age = double(now) - day;
    return low <= age && age <= high;
  });
}

// ---- Weekday search ----

int EvalNdow(ExprEngine& c) { return pushWeekdaySearch<nextWeekday>(c); }
int EvalPdow(ExprEngine& c) { return pushWeekdaySearch<previousWeekday>(c); }

// ---- Interval functions ----

// Slots 119, 123 and 124 share this routine; the slot only sets the kind
// the result is stored as. A time that reaches midnight exactly is
// 00:00:00 of the next day.
int EvalDteAdd(ExprEngine& c) {
  DateTimeValue v = c.PopDateTime();
  int64_t n = TruncateCount(c.PopNumber());
  uint8_t tag;
  int word = c.PopConstant(&tag);
  if (isNullDateTime(v)) {
    c.nullAccumulator |= 1;
    c.PushDateTime(kMaxDateMarker, KesAppExpr::PositiveInfinity());
    return 0;
  }
  int64_t day = v.day;
  double time = v.time;
  switch (word) {
    case kIntervalYear:
      if (int64_t(calendarOf(v.day).year) + n < 0) {
        c.PushDate(kMaxDateMarker);
        return 0;
      }
      day = addYears(v.day, n);
      break;
    case kIntervalQuarter: day = addMonths(v.day, 3 * n); break;
    case kIntervalMonth: day = addMonths(v.day, n); break;
    case kIntervalDayOfYear:
    case kIntervalDay: day += n; break;
    case kIntervalWeekday: day += weekdayMove(v.day, n); break;
    case kIntervalWeek: day += 7 * n; break;
    case kIntervalHour:
    case kIntervalMinute:
    case kIntervalSecond: {
      TimeUnit unit = timeUnitOf(word);
      day += n / unit.perDay;
      time += double(n % unit.perDay) * unit.microseconds;
      if (time >= kMicrosecondsPerDay) {
        ++day;
        time -= kMicrosecondsPerDay;
      }
      while (time < 0) {
        --day;
        time += kMicrosecondsPerDay;
      }
      break;
    }
    default: break;
  }
  c.PushDateTime(shiftedDay(day), time);
  return 0;
}

// Units from dt1 to dt2, positive when dt2 is the later value.
int EvalDteDiff(ExprEngine& c) {
  DateTimeValue b = c.PopDateTime(), a = c.PopDateTime();
  uint8_t tag;
  int word = c.PopConstant(&tag);
  if (isNullDateTime(a) || isNullDateTime(b)) {
    c.nullAccumulator |= 1;
    c.PushNumber(0.0);
    return 0;
  }
  DateRecord ra = calendarOf(a.day), rb = calendarOf(b.day);
  double result = 0;
  switch (word) {
    case kIntervalYear: result = rb.year - ra.year; break;
    case kIntervalQuarter:
      result = 4.0 * (rb.year - ra.year) + ((rb.month - 1) / 3 - (ra.month - 1) / 3);
      break;
    case kIntervalMonth: result = 12.0 * (rb.year - ra.year) + (rb.month - ra.month); break;
    case kIntervalDayOfYear:
    case kIntervalDay: result = double(b.day) - a.day; break;
    case kIntervalWeekday:
    case kIntervalWeek: {
      bool backwards = b.day < a.day;
      result = daysUnitsBetween(word, std::min(a.day, b.day), std::max(a.day, b.day));
      if (backwards) result = -result;
      break;
    }
    case kIntervalHour:
    case kIntervalMinute:
    case kIntervalSecond: {
      bool backwards = earlierThan(b, a);
      result = backwards ? -timeUnitsBetween(word, b, a) : timeUnitsBetween(word, a, b);
      break;
    }
    default: break;
  }
  c.PushNumber(result);
  return 0;
}

int EvalDtePart(ExprEngine& c) {
  DateTimeValue v = c.PopDateTime();
  uint8_t tag;
  int word = c.PopConstant(&tag);
  bool datePart = word >= kIntervalYear && word <= kIntervalWeek;
  bool timePart = word >= kIntervalHour && word <= kIntervalSecond;
  if ((tag == kTagDatePart && v.day == kBlankDate) || (tag == kTagTimePart && KesAppExpr::IsNullNumber(v.time))) {
    c.PushNumber(0.0);
    return 0;
  }
  if ((datePart && !isValidDay(v.day)) || (timePart && !(v.time >= 0)) || (!datePart && !timePart)) {
    c.nullAccumulator |= 1;
    c.PushNumber(0.0);
    return 0;
  }
  double result = 0;
  if (datePart) {
    DateRecord r = calendarOf(v.day);
    int32_t january1 = 0;
    if ((word == kIntervalDayOfYear || word == kIntervalWeek) && !makeDay(r.year, 1, 1, &january1)) return -1;
    switch (word) {
      case kIntervalYear: result = r.year; break;
      case kIntervalQuarter: result = (r.month - 1) / 3 + 1; break;
      case kIntervalMonth: result = r.month; break;
      case kIntervalDayOfYear: result = v.day - january1 + 1; break;
      case kIntervalDay: result = r.day; break;
      case kIntervalWeekday: result = r.weekday + 1; break;
      case kIntervalWeek: result = (v.day - january1) / 7 + 1; break;
    }
  } else {
    TimeRecord t;
    KesAppExpr::SplitTimeValue(v.time, &t);
    result = word == kIntervalHour ? t.hour : word == kIntervalMinute ? t.minute : t.second;
  }
  c.PushNumber(result);
  return 0;
}

// ---- Datetime and time conversions ----

int EvalToDate(ExprEngine& c) {
  c.PushDate(c.PopDateTime().day);
  return 0;
}

int EvalToTime(ExprEngine& c) {
  c.PushTime(c.PopDateTime().time);
  return 0;
}

int EvalDtToC(ExprEngine& c) {
  DateTimeValue v = c.PopDateTime();
  char text[KesDocDateText::kDateTextSize + KesDocTimeText::kTimeTextSize];
  size_t n;
  if (isNullDateTime(v)) {
    n = size_t(std::snprintf(text, sizeof text, "  /  /     :  :  "));
  } else {
    n = size_t(formatDateOf(c, v.day, text));
    text[n++] = ' ';
    n += size_t(formatTimeOf(c, v.time, text + n));
  }
  pushText(c, text, n);
  return 0;
}

int EvalTtoC(ExprEngine& c) {
  double time = c.PopTime();
  char text[KesDocTimeText::kTimeTextSize];
  int n = 0;
  text[0] = 0;
  if (KesAppExpr::IsNullNumber(time)) {
    if (const KesDocTimeText* times = c.context().timeText())
      n = times->FormatTimeText(1, 0, 0, 0, 0, text, 1);
    std::replace(text, text + n, '*', ' ');
  } else {
    n = formatTimeOf(c, time, text);
  }
  pushText(c, text, size_t(n));
  return 0;
}

int EvalTtoS(ExprEngine& c) {
  double time = c.PopTime();
  c.PushNumber(KesAppExpr::IsNullNumber(time) ? 0.0 : time / kMicrosecondsPerSecond);
  return 0;
}

int EvalCtDt(ExprEngine& c) {
  char* s = popTrimmedBothEnds(c);
  if (!*s) {
    c.PushDateTime(kBlankDate, kNullNumber);
    return 0;
  }
  double time;
  int32_t day;
  switch (c.ParseDateTimeText(s, &time, &day)) {
    case 1: c.PushDateTime(day, 0.0); break;
    case 2: c.PushDateTime(day, time); break;
    case 3: c.PushDateTime(0, time); break;
    default:
      c.nullAccumulator |= 1;
      c.PushDateTime(kMaxDateMarker, KesAppExpr::PositiveInfinity());
      break;
  }
  return 0;
}

int EvalCtoT(ExprEngine& c) {
  char* s = c.HardSpacesToBlanks(c.PopString(c.stringBuffer1));
  double time;
  int32_t day;
  switch (c.ParseDateTimeText(s, &time, &day)) {
    case 1: c.PushTime(kNullNumber); break;
    case 2:
    case 3: c.PushTime(time); break;
    default: c.PushTime(KesAppExpr::PositiveInfinity()); break;
  }
  return 0;
}

// A count of seconds from a duration text; the format word says which
// parts the text holds (MM and MM:SS lack the hours, SS the minutes too).
int EvalCtoS(ExprEngine& c) {
  int format = popTimeFormat(c);
  char* s = popTrimmedBothEnds(c);
  if (!*s) {
    c.PushNumber(kNullNumber);
    return 0;
  }
  const char* prefix = format == kTimeFormatMM || format == kTimeFormatMMSS ? "00:"
                       : format == kTimeFormatSS                            ? "00:00:"
                                                                            : "";
  char work[80];
  double seconds = KesAppExpr::PositiveInfinity();
  size_t np = std::strlen(prefix), ns = std::strlen(s);
  if (np + ns < sizeof work) {
    std::memcpy(work, prefix, np);
    std::memcpy(work + np, s, ns + 1);
    seconds = c.ParseTimeText(work, true);
  }
  if (KesAppExpr::IsPositiveInfinity(seconds)) {
    c.nullAccumulator |= 1;
    seconds = 0.0;
  }
  c.PushNumber(seconds);
  return 0;
}

// A duration text from a count of seconds; the sign goes with the leading
// number.
int EvalStoC(ExprEngine& c) {
  int format = popTimeFormat(c);
  double n = c.PopNumber();
  char text[64];
  char* p = text;
  if (!std::isfinite(n)) {
    static constexpr const char* kInvalid[] = {"*:**:**", "*", "*", "*", "*:**", "*:**:**", "*:**"};
    const char* invalid = kInvalid[format >= kTimeFormatHH && format <= kTimeFormatMMSS ? format : 0];
    pushText(c, invalid, std::strlen(invalid));
    return 0;
  }
  int64_t sign = n < 0 ? -1 : 1;
  bool totalMinutes = format == kTimeFormatMM || format == kTimeFormatMMSS;
  uint32_t hours = 0, minutes = 0, seconds = 0;
  KesAppExpr::SplitSeconds(std::fabs(n), &hours, &minutes, &seconds, totalMinutes ? 2 : 1);
  switch (format) {
    case kTimeFormatHH: appendNumber(p, sign * hours, 1); break;
    case kTimeFormatMM: appendNumber(p, sign * minutes, 1); break;
    case kTimeFormatSS: appendNumber(p, sign * seconds, 2); break;
    case kTimeFormatHHMM:
      appendNumber(p, sign * hours, 1);
      *p++ = ':';
      appendNumber(p, minutes, 2);
      break;
    case kTimeFormatMMSS:
      appendNumber(p, sign * minutes, 1);
      *p++ = ':';
      appendNumber(p, seconds, 2);
      break;
    default:
      appendNumber(p, sign * hours, 1);
      *p++ = ':';
      appendNumber(p, minutes, 2);
      *p++ = ':';
      appendNumber(p, seconds, 2);
      break;
  }
  pushText(c, text, size_t(p - text));
  return 0;
}

}  // namespace kes
