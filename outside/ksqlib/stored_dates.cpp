// Stored dates and times read as SQLite's date functions read them (see
// stored_dates.h).
#include "outside/ksqlib/stored_dates.h"

#include <charconv>
#include <cmath>

#include "platform/civil_days.h"

namespace ksqlib {

namespace {

constexpr int64_t kMicrosPerDay = 86'400'000'000;
// The Julian day of 1 January 1970, 0:00, in milliseconds.
constexpr int64_t kUnixEpochJulianMs = 210'866'760'000'000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// SQLite's blanks: space, tab, line feed, vertical tab, form feed, return.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number of n digits at text's start; -1 when one is no digit.
int digitsAt(std::string_view text, size_t at, size_t n) {
  if (text.size() < at + n) return -1;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (!isDigit(text[i])) return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

void skipBlanks(std::string_view& text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
}

bool isLeap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int monthLength(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// A zone after a time: blanks, then "Z" or "z", or a sign and "hh:mm"
// (hours to 14; "hh" alone as PostgreSQL writes a whole hour), then
// blanks to the end. Its minutes east of UTC.
bool readZone(std::string_view text, int& minutes) {
  minutes = 0;
  skipBlanks(text);
  if (!text.empty() && (text.front() == 'Z' || text.front() == 'z')) {
    text.remove_prefix(1);
  } else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    const int sign = text.front() == '-' ? -1 : 1;
    const int h = digitsAt(text, 1, 2);
    if (h < 0 || h > 14) return false;
    text.remove_prefix(3);
    int m = 0;
    if (!text.empty() && text.front() == ':') {
      m = digitsAt(text, 1, 2);
      if (m < 0 || m > 59) return false;
      text.remove_prefix(3);
    }
    minutes = sign * (h * 60 + m);
  }
  skipBlanks(text);
  return text.empty();
}

// "hh:mm", "hh:mm:ss" or "hh:mm:ss.f..." and a zone, whole: the time of
// day in microseconds, less the zone's offset (it may leave the day).
bool readClock(std::string_view text, int64_t& micros) {
  const int h = digitsAt(text, 0, 2), m = digitsAt(text, 3, 2);
  if (h < 0 || m < 0 || h > 23 || text[2] != ':' || m > 59) return false;
  text.remove_prefix(5);
  int s = 0;
  int64_t fraction = 0;
  if (text.size() >= 3 && text[0] == ':') {
    s = digitsAt(text, 1, 2);
    if (s < 0 || s > 59) return false;
    text.remove_prefix(3);
    if (text.size() >= 2 && text[0] == '.' && isDigit(text[1])) {
      text.remove_prefix(1);
      int figures = 0;
      for (; !text.empty() && isDigit(text.front()); text.remove_prefix(1))
        if (figures < 6) fraction = fraction * 10 + (text.front() - '0'), ++figures;
      for (; figures < 6; ++figures) fraction *= 10;
    }
  }
  int zone = 0;
  if (!readZone(text, zone)) return false;
  micros = ((int64_t(h) * 60 + m - zone) * 60 + s) * 1'000'000 + fraction;
  return true;
}

// A number as SQLite reads a text as one: blanks around it, a sign,
// digits with a point and an exponent, nothing else.
bool readNumber(std::string_view text, double& value) {
  skipBlanks(text);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !(isDigit(text.front()) || text.front() == '.')) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (negative) value = -value;
  return true;
}

void normalize(StoredMoment& m) {
  const int64_t carry = m.micros >= 0 ? m.micros / kMicrosPerDay : -((kMicrosPerDay - 1 - m.micros) / kMicrosPerDay);
  m.days += carry;
  m.micros -= carry * kMicrosPerDay;
}

}  // namespace

bool JulianDayMoment(double julianDay, StoredMoment& out) {
  if (!(julianDay >= 0.0 && julianDay < 5373484.5)) return false;
  // Whole milliseconds, as SQLite keeps a Julian day.
  const int64_t ms = int64_t(julianDay * 86400000.0 + 0.5) - kUnixEpochJulianMs;
  out.dated = true;
  out.days = 0;
  out.micros = ms * 1000;
  normalize(out);
  return true;
}

bool ReadStoredMoment(std::string_view text, StoredMoment& out) {
  out = StoredMoment{};
  const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
  if (year >= 0 && month >= 0 && day >= 0 && text[4] == '-' && text[7] == '-') {
    if (month < 1 || month > 12 || day < 1 || day > monthLength(year, month)) return false;
    std::string_view rest = text.substr(10);
    while (!rest.empty() && (isBlank(rest.front()) || rest.front() == 'T')) rest.remove_prefix(1);
    if (!rest.empty() && !readClock(rest, out.micros)) return false;
    out.dated = true;
    out.days = kes::civilDaysOfDate(year, month, day);
    normalize(out);
    return true;
  }
  if (readClock(text, out.micros)) {
    normalize(out);
    out.days = 0;
    return true;
  }
  double julianDay = 0.0;
  return readNumber(text, julianDay) && JulianDayMoment(julianDay, out);
}

size_t WriteMomentText(const StoredMoment& moment, MomentForm form, char* out) {
  int64_t y = 0;
  int m = 0, d = 0;
  if (moment.dated) {
    kes::civilDateOfDays(moment.days, y, m, d);
    if (y < 1 || y > 9999) {
      out[0] = 0;
      return 0;
    }
    if (form == MomentForm::Time) y = m = d = 0;
  }
  auto put = [&out](size_t at, int64_t v, int n) {
    for (int i = n - 1; i >= 0; --i, v /= 10) out[at + size_t(i)] = char('0' + v % 10);
  };
  put(0, y, 4);
  out[4] = out[7] = '-';
  put(5, m, 2);
  put(8, d, 2);
  if (form == MomentForm::Date) {
    out[10] = 0;
    return 10;
  }
  const int64_t seconds = moment.micros / 1'000'000;
  out[10] = ' ';
  put(11, seconds / 3600, 2);
  out[13] = out[16] = ':';
  put(14, seconds / 60 % 60, 2);
  put(17, seconds % 60, 2);
  out[19] = '.';
  put(20, moment.micros % 1'000'000, 6);
  out[26] = 0;
  return 26;
}

}  // namespace ksqlib
