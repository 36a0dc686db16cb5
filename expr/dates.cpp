/*
** Day numbers, calendar dates, time values and the fixed-width date
** texts of the application object (see app_expr.h).
*/
#include <array>
#include <cmath>
#include <cstring>

#include "expr/app_expr.h"
#include "expr/value_model.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Month lengths from March (month index 0) to February (index 11).
constexpr int kMarchMonthDays[12] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 28};
// The days before each month of a year that starts in March.
constexpr std::array<int, 12> kMarchDaysBefore = [] {
  // A running sum: March 0, April 31, May 61, and so on to January 306 and February 337.
  std::array<int, 12> before{};
  for (int i = 1; i < 12; ++i) before[size_t(i)] = before[size_t(i - 1)] + kMarchMonthDays[i - 1];
  return before;
}();
// Calendar month lengths, January first, of a common year.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Null means the system clock; SetClockForTesting(nullptr) goes back to it.
time_t (*g_clock)() = nullptr;

time_t clockNow() { return g_clock ? g_clock() : time(nullptr); }

struct tm localNow() {
  time_t t = clockNow();
  struct tm parts{};
  localtime_r(&t, &parts);
  return parts;
}

// A March-based year y (years since March 1600) has a 29-day February.
bool marchYearIsLeap(int32_t y) {
  // The February of March year y falls in calendar year 1601 + y, hence the remainders one below
  // the usual ones: y = 3 holds February 1604 (29 days), y = 99 February 1700 (28), y = 399
  // February 2000 (29).
  return y % 4 == 3 && !(y % 100 == 99 && y % 400 != 399);
}

}  // namespace

void KesAppExpr::SetClockForTesting(time_t (*clock)()) { g_clock = clock; }

int KesAppExpr::CurrentYear() { return localNow().tm_year + 1900; }

// The weekday counts from 0 for Sunday, the same numbering that DayNumberToDate gives and DayName
// expects.
void KesAppExpr::GetToday(DateRecord* out) {
  struct tm t = localNow();
  out->year = t.tm_year + 1900;
  out->month = uint8_t(t.tm_mon + 1);
  out->day = uint8_t(t.tm_mday);
  out->weekday = uint8_t(t.tm_wday);
}

void KesAppExpr::GetTimeNow(uint8_t* hour, uint8_t* minute, uint8_t* second) {
  struct tm t = localNow();
  *hour = uint8_t(t.tm_hour);
  *minute = uint8_t(t.tm_min);
  *second = uint8_t(t.tm_sec);
}

bool KesAppExpr::IsLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A month outside 1 to 12 has length 0.
int KesAppExpr::MonthLength(int32_t year, int month) {
  if (month < 1 || month > 12) return 0;
  return kMonthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Day 0 is 1 March 1600. Starting years in March puts the leap day last, so whole cycles of 400,
// 100 and 4 years (146097, 36524 and 1461 days) can be divided off before the month is sought.
void KesAppExpr::DayNumberToDate(int32_t n, DateRecord* out) {
  int32_t q400 = n / 146097, r = n % 146097;
  int32_t q100 = r / 36524;
  r = r % 36524;
  int32_t q4 = r / 1461, r4 = r % 1461;
  int32_t y = 400 * q400 + 100 * q100 + 4 * q4 + r4 / 365;
  int32_t d = r4 % 365 + 1;
  int m = 0;
  // The leap day ends a cycle, and the divisions count it as the start of a further year. Day 1460
  // gives y = 4 and is put back to 29 February 1604; day 146096 gives q100 = 4 with nothing left
  // over and is 29 February 2000.
  if (r4 == 1460 || (r4 == 0 && q100 == 4)) {
    m = 11;
    d = 29;
    y -= 1;
  } else {
    while (m < 11 && d > kMarchMonthDays[m]) {
      d -= kMarchMonthDays[m];
      ++m;
    }
  }
  // January and February (m 10 and 11) belong to the next calendar year.
  out->year = y + 1600 + (m >= 10 ? 1 : 0);
  int month = (m + 3) % 12;
  out->month = uint8_t(month == 0 ? 12 : month);
  out->day = uint8_t(d);
  // Day 0 was a Wednesday, hence the 3. The remainder of a negative number is negative in C++, so
  // 7 is added back.
  int32_t w = (n + 3) % 7;
  out->weekday = uint8_t(w < 0 ? w + 7 : w);
}

// Returns 0 for a usable record and changes its year to years since 1600. Years 0 to 99 go into
// the current century: in the 2000s, 24 becomes 2024 and is stored as 424. A record must not pass
// through twice, as 424 would then be refused. Day and month values 254 and 255 are let through,
// and so are negative years.
[[gnu::hot]] int KesAppExpr::ValidateDate(DateRecord* rec) {
  unsigned day = rec->day, month = rec->month;
  if (day == 0 || (day >= 32 && day <= 253)) return 1;
  if (month == 0 || (month >= 13 && month <= 253)) return 1;
  int32_t year = rec->year;
  if ((year >= 100 && year <= 1599) || year > 2999) return 1;
  // These two months lie before day 0.
  if (year == 1600 && (month == 1 || month == 2)) return 1;
  if (year > 99)
    rec->year = year - 1600;
  else if (year >= 0)
    rec->year = year + 100 * (CurrentYear() / 100) - 1600;
  return 0;
}

[[gnu::hot]] int KesAppExpr::DateToDayNumber(const DateRecord& in, int32_t* day) {
  // Works on a copy, because ValidateDate rewrites the year.
  DateRecord rec = in;
  if (ValidateDate(&rec)) return 1;
  // Wildcard parts and negative years pass the check but are no date.
  if (rec.year < 0 || rec.month > 12 || rec.day > 31) return 1;
  int m = (rec.month + 9) % 12;
  int32_t y = rec.year - (rec.month <= 2 ? 1 : 0);
  if (y < 0) return 1;
  // The table gives February 28 days, so the 29th needs its own test. For 29 February 2000, m is
  // 11 and y is 399, and the sum below is 28 + 0 + 99 - 3 + 145635 + 337 = 146096, the number
  // DayNumberToDate turns back into that date.
  if (rec.day > kMarchMonthDays[m] && !(m == 11 && rec.day == 29 && marchYearIsLeap(y)))
    return 1;
  *day = rec.day - 1 + 97 * (y / 400) + (y % 400) / 4 - (y % 400) / 100 + 365 * y +
         kMarchDaysBefore[size_t(m)];
  return 0;
}

// DateToDayNumber would move a year such as 24 into the current century, so it is refused here
// first.
int KesAppExpr::StoredDateToDayNumber(const DateRecord& in, int32_t* day) {
  // A stored year below 100 is that year, before the first day number.
  if (in.year < 100) return 1;
  return DateToDayNumber(in, day);
}

// Borrows a month at a time, walking back from the month before the end
// date's month, until the day count is no longer negative: 31 January to
// 1 March gives 29 (or 30) days, never a negative day.
void KesAppExpr::DateDifference(int32_t from, int32_t to, int32_t* years, uint8_t* months,
                                uint8_t* days) {
  DateRecord a, b;
  DayNumberToDate(from, &a);
  DayNumberToDate(to, &b);
  int32_t y = b.year - a.year;
  int m = int(b.month) - int(a.month);
  int d = int(b.day) - int(a.day);
  int borrowYear = b.year, borrowMonth = b.month;
  // From 31 January to 1 March 2023 the count starts at -30; February adds 28 and January 31,
  // which leaves 29 days and uses up both months.
  while (d < 0) {
    if (--borrowMonth == 0) {
      borrowMonth = 12;
      --borrowYear;
    }
    d += MonthLength(borrowYear, borrowMonth);
    --m;
  }
  // An end date before the start comes out with a negative year count, while months and days stay
  // at zero or above.
  while (m < 0) {
    m += 12;
    --y;
  }
  *years = y;
  *months = uint8_t(m);
  *days = uint8_t(d);
}

double KesAppExpr::TimeToMicroseconds(const TimeRecord& t) {
  return ((double(t.hour) * 60 + t.minute) * 60 + t.second) * 1000000.0 + t.microsecond;
}

namespace {
// Truncates a double into an unsigned range without the undefined
// conversion of out-of-range values.
uint32_t truncateUnsigned(double v) {
  // Written as a negated test so that NaN gives 0 as well.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return uint32_t(v);
}
}  // namespace

void KesAppExpr::SplitTimeValue(double t, TimeRecord* out) {
  double rest = std::fmod(t, 1000000.0);
  out->microsecond = truncateUnsigned(rest);
  // The factor lies slightly above one millionth, so that rounding in the product cannot drop a
  // whole second when it is truncated.
  uint32_t s = truncateUnsigned((t - rest) * 1.00000001e-6);
  out->second = uint8_t(s % 60);
  out->minute = uint8_t((s / 60) % 60);
  // Hours are not reduced by 24.
  out->hour = uint8_t(s / 3600);
}

// Mode 1 splits into hours and minutes; mode 2 puts all minutes into *minutes and leaves *hours
// unset. 5400 seconds give 1 and 30 in mode 1, 90 in mode 2. Other modes set the seconds alone.
void KesAppExpr::SplitSeconds(double x, uint32_t* hours, uint32_t* minutes, uint32_t* seconds,
                              int mode) {
  uint32_t sec = truncateUnsigned(std::fmod(x, 60.0));
  uint32_t totalMinutes = truncateUnsigned(x * 1.00000001 / 60.0);
  *seconds = sec;
  if (mode == 2) {
    *minutes = totalMinutes;
  } else if (mode == 1) {
    *hours = totalMinutes / 60;
    *minutes = totalMinutes % 60;
  }
}

// Accepts blanks before and after the field but not inside it: " 4" is 4, "1 2" fails. A wildcard
// must stand alone and gives -2 for '*' or -1 for '@'. On failure, which includes a blank field,
// *value is left as it was.
int KesAppExpr::ParseDigitsField(const char* text, int width, int32_t* value, bool wildcards) {
  enum { kBefore, kIn, kAfter } state = kBefore;
  bool digits = false, wildcard = false;
  int32_t v = 0;
  for (int i = 0; i < width && text[i]; ++i) {
    char c = text[i];
    if (c == ' ') {
      if (state == kIn) state = kAfter;
      continue;
    }
    if (state == kAfter) return 1;
    if (c >= '0' && c <= '9') {
      if (wildcard) return 1;
      digits = true;
      // Digits after the ninth significant one are ignored, which keeps v within 32 bits.
      if (v < 100000000) v = v * 10 + (c - '0');
    } else if (wildcards && (c == '*' || c == '@')) {
      if (wildcard || digits) return 1;
      wildcard = true;
      v = c == '*' ? -2 : -1;
    } else {
      return 1;
    }
    state = kIn;
  }
  if (!digits && !wildcard) return 1;
  *value = v;
  return 0;
}

int KesAppExpr::ParseYearField(const char* text, int width, int32_t* value, bool wildcards) {
  if (ParseDigitsField(text, width, value, wildcards)) return 1;
  int digits = 0;
  for (int i = 0; i < width && text[i]; ++i) digits += text[i] >= '0' && text[i] <= '9';
  // "24" may stand for a year of the current century, but "0024" is refused, because its value
  // alone would later be read the same way.
  return digits > 2 && *value >= 0 && *value < 100 ? 1 : 0;
}

// Reads the fixed layout MMDDYYYY. A text of blanks succeeds with the blank date; one that ends
// before the year, such as "0304", fails.
int KesAppExpr::ParseMdyText(const char* text, int32_t* day) {
  size_t length = strnlen(text, 8);
  bool blank = true;
  for (size_t i = 0; i < length; ++i)
    if (text[i] != ' ') blank = false;
  if (blank) {
    *day = kBlankDate;
    return 0;
  }
  // Each field is read only as far as the text goes.
  auto field = [&](size_t offset, int width, int32_t* out) {
    if (offset >= length) return 1;
    int w = int(length - offset) < width ? int(length - offset) : width;
    return offset == 4 ? ParseYearField(text + offset, w, out, false) : ParseDigitsField(text + offset, w, out, false);
  };
  int32_t month = 0, dayOfMonth = 0, year = 0;
  if (field(0, 2, &month) || field(2, 2, &dayOfMonth) || field(4, 4, &year)) return 1;
  if (month > 255 || dayOfMonth > 255) return 1;
  DateRecord rec;
  rec.year = year;
  rec.month = uint8_t(month);
  rec.day = uint8_t(dayOfMonth);
  return DateToDayNumber(rec, day);
}

// *criteriaDate keeps its old value when the text is invalid.
CheckDateResult KesAppExpr::CheckDateText(const char* text, int32_t* criteriaDate) {
  int32_t day = 0;
  if (ParseMdyText(text, &day)) return kDateInvalid;
  *criteriaDate = day;
  return kDateStored;
}

// Names come from consecutive resource strings, Sunday at 1200 and January at 1208. A number out
// of range gives an empty view.
std::string_view KesAppExpr::DayName(int weekday) {
  return weekday >= 0 && weekday <= 6 ? resourceString(uint32_t(1200 + weekday))
                                      : std::string_view();
}

std::string_view KesAppExpr::MonthName(int month) {
  return month >= 1 && month <= 12 ? resourceString(uint32_t(1207 + month)) : std::string_view();
}

std::string_view KesAppExpr::ShortMonthName(int month) {
  return month >= 1 && month <= 12 ? resourceString(uint32_t(1220 + month)) : std::string_view();
}

}  // namespace kes
