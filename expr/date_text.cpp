/*
** Date, time and datetime texts as users type them, read in the
** document's date order and time settings (see expr_engine.h).
**
** A date text becomes a day number, a date pattern, the blank date (an
** empty text) or kMaxDateMarker (no date). A time text becomes
** microseconds since midnight, or +infinity when it is no time. Every text
** is copied into a bounded buffer first; a text too long to be a date or
** a time is none.
*/
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "expr/doc_time_text.h"
#include "expr/locale_settings.h"
#include "platform/char_case.h"
#include "expr/doc_expr.h"

namespace kes {

namespace {

// Longest text copyBounded accepts; its buffers hold one byte more for the terminator.
constexpr size_t kTextLimit = 63;   // longer texts are neither dates nor times
constexpr uint32_t kPmAsTyped = 0x8000;

// These defaults stay in force when the context has no locale record; timeSettingsOf replaces them
// otherwise.
struct TimeSettings {
  char separator = ':';
  char am[8] = "am";
  char pm[8] = "pm";
  uint32_t word = 1;
};

// Keeps at most seven characters, so that the text and its terminator fit the eight-byte fields of
// TimeSettings. Longer designators are cut.
void copyDesignator(char* out, const std::string& in) {
  size_t n = std::min<size_t>(in.size(), 7);
  for (size_t i = 0; i < n; ++i) out[i] = lower1252(in[i]);
  out[n] = 0;
}

// Copies text into buffer (kTextLimit + 1 bytes); false when it is longer.
bool copyBounded(char* buffer, const char* text) {
  // strnlen looks at no more than 64 characters, so an overlong text is refused without being read
  // to its end. A text of exactly 63 still fits.
  size_t n = strnlen(text, kTextLimit + 1);
  if (n > kTextLimit) return false;
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return true;
}

}  // namespace

static TimeSettings timeSettingsOf(const EvalContext& c) {
  TimeSettings t;
  if (const LocaleSettings* l = c.locale()) {
    // A separator of zero becomes a blank, because strchr with zero would find the terminator of
    // any text.
    t.separator = l->timeSeparator ? l->timeSeparator : ' ';
    copyDesignator(t.am, l->am);
    copyDesignator(t.pm, l->pm);
    t.word = l->timeFlags;
  }
  // The document's own format word, when there is one, takes the place of the locale's flags.
  if (const KesDocTimeText* times = c.timeText()) t.word = times->TimeFormatWord();
  return t;
}

int32_t ExprEngine::ParseDateText(char* text) {
  TrimRight(text);
  EvalContext& c = ctx();
  if (!m_dateOrder[0]) LoadDateOrder();
  char sep = ' ';
  // The document's separator wins when the text contains it; otherwise '-', '/' and '.' are tried
  // in that order, and a blank is left as the last choice. One separator must serve both gaps:
  // "3-4/2020" splits at a single '-', finds no second one and is no date.
  if (m_dateSeparator && std::strchr(text, m_dateSeparator)) {
    sep = m_dateSeparator;
  } else {
    for (char s : {'-', '/', '.'})
      if (std::strchr(text, s)) {
        sep = s;
        break;
      }
  }
  const char* p = text;
  while (*p == ' ') ++p;
  // Must come before the separator search, which would report an empty text as no date.
  if (!*p) return kBlankDate;
  const char* sep1 = std::strchr(p, sep);
  if (!sep1) return kMaxDateMarker;
  // Blanks before the second part are skipped; with a blank as separator, "3  4 2020" would
  // otherwise get an empty second part.
  const char* part2 = sep1 + 1;
  while (*part2 == ' ') ++part2;
  const char* sep2 = std::strchr(part2, sep);
  if (!sep2) return kMaxDateMarker;
  std::string parts[3] = {std::string(p, sep1), std::string(part2, sep2), std::string(sep2 + 1)};
  for (char& ch : parts[2])
    if (uint8_t(ch) == c.collation().hardSpace) ch = ' ';
  // The picture MMDDYYYY, blank where a part is missing.
  char picture[9] = "        ";
  // With the order d, m, y the text "3/4/2020" gives the picture " 4 32020": a single digit goes
  // to the second place of its pair, the year starts at place 4. The length tests keep each copy
  // inside its own places.
  for (int i = 0; i < 3; ++i) {
    const std::string& part = parts[i];
    char order = m_dateOrder[i];
    if (order == 'y') {
      if (part.size() > 4) return kMaxDateMarker;
      std::memcpy(picture + 4, part.data(), part.size());
    } else {
      int at = order == 'd' ? 2 : 0;
      if (part.size() > 2) return kMaxDateMarker;
      if (part.size() == 1) picture[at + 1] = part[0];
      else std::memcpy(picture + at, part.data(), part.size());
    }
  }
  for (char& ch : picture)
    if (uint8_t(ch) == c.collation().hardSpace) ch = ' ';
  int32_t value;
  if (checkDatePicture(picture, &value) != kDateStored) return kMaxDateMarker;
  return value;
}

// The buffer needs six bytes: three letters, two slashes and the terminator. The order is loaded
// anew on each call, whereas ParseDateText loads it when it is still unset.
void ExprEngine::GetDateOrderText(char* buffer) {
  LoadDateOrder();
  const char* o = m_dateOrder;
  std::snprintf(buffer, 6, "%c/%c/%c", o[0], o[1], o[2]);
}

// A quick guess from the last character and the separators, not a check: "10." passes too.
// ParseDateTimeText uses it to pick the word that holds the time, and ParseTimeText then decides
// whether it is one.
bool ExprEngine::IsTimeText(const char* text) const {
  TimeSettings t = timeSettingsOf(ctx());
  size_t n = std::strlen(text);
  if (n) {
    char last = upper1252(text[n - 1]);
    if (last == '.' || last == 'M') return true;
    size_t na = std::strlen(t.am), np = std::strlen(t.pm);
    if (na && last == upper1252(t.am[na - 1])) return true;
    if (np && last == upper1252(t.pm[np - 1])) return true;
  }
  return std::strchr(text, ':') || (t.separator && std::strchr(text, t.separator));
}

// Returns 0 with *pm set to 0 or 1 when the designator is known, and 1 with *pm untouched when it
// is not.
int ExprEngine::ParseAmPm(const char* text, int* pm) const {
  TimeSettings t = timeSettingsOf(ctx());
  if (equalNoCase1252(text, "am") || equalNoCase1252(text, "a.m.") || (t.am[0] && equalNoCase1252(text, t.am))) {
    *pm = 0;
    return 0;
  }
  if (equalNoCase1252(text, "pm") || equalNoCase1252(text, "p.m.") ||
      ((t.word & kPmAsTyped) && t.pm[0] && equalNoCase1252(text, t.pm))) {
    *pm = 1;
    return 0;
  }
  return 1;
}

// Null gives false and an empty text gives true, so false for a non-null text means one or more
// digits and nothing else.
bool ExprEngine::HasNonDigit(const char* text) {
  if (!text) return false;
  if (!*text) return true;
  for (; *text; ++text)
    if (!isDigit(*text)) return true;
  return false;
}

double ExprEngine::ParseTimeText(const char* text, bool duration) const {
  const double kNoTime = KesAppExpr::PositiveInfinity();
  char copy[kTextLimit + 1];
  if (!copyBounded(copy, text)) return kNoTime;
  TimeSettings t = timeSettingsOf(ctx());
  int designator = -1;  // -1 none, 0 am, 1 pm
  // A duration takes no designator; a letter in it fails the digit test below.
  if (!duration) {
    char* start = nullptr;
    for (char letter : {'A', 'a', 'P', 'p'})
      if ((start = std::strchr(copy, letter))) break;
    if (!start && !(t.word & kPmAsTyped)) {
      for (const char* d : {t.am, t.pm}) {
        if (!d[0]) continue;
        if ((start = std::strchr(copy, upper1252(d[0]))) || (start = std::strchr(copy, lower1252(d[0]))))
          break;
      }
    }
    if (start) {
      // Everything from the letter on must be a designator. The copy is cut there afterwards, so
      // "5:30pm" leaves "5:30" for the number loop.
      if (ParseAmPm(start, &designator)) return kNoTime;
      *start = 0;
    }
  }
  long parts[3] = {0, 0, 0};
  const char* p = copy;
  for (int i = 0; i < 3; ++i) {
    const char* end = p;
    while (*end && *end != ':' && *end != t.separator) ++end;
    size_t n = size_t(end - p);
    // Nine digits at most keep the value below 1,000,000,000, which fits even a 32-bit long. An
    // empty part, as in "5:" or "5::30", is no time.
    if (n == 0 || n > 9) return kNoTime;
    long v = 0;
    for (const char* q = p; q < end; ++q) {
      if (!isDigit(*q)) return kNoTime;
      v = v * 10 + (*q - '0');
    }
    parts[i] = v;
    // Parts not given stay zero, so "5:30" has 0 seconds.
    if (!*end) break;
    p = end + 1;
    if (i == 2) return kNoTime;  // a fourth part
  }
  long hours = parts[0], minutes = parts[1], seconds = parts[2];
  // 12 pm stays 12 and 12 am becomes 0, while 3 pm becomes 15. 15 pm becomes 27 and fails the
  // range test that follows.
  if (designator == 1 && hours != 12) hours += 12;
  if (designator == 0 && hours == 12) hours = 0;
  if (!duration && (hours > 23 || minutes >= 60 || seconds >= 60)) return kNoTime;
  double total = (double(hours) * 60 + double(minutes)) * 60 + double(seconds);
  // The unit depends on the flag: "1:30" gives 5400 (seconds) as a duration and 5400000000
  // (microseconds) as a time of day.
  return duration ? total : total * 1000000.0;
}

// Returns 1 for a date alone (*time is kNullNumber), 2 for both, 3 for a time alone (*day is
// kBlankDate) and -1 when a part cannot be read. An empty text counts as a date alone, with the
// blank date.
int ExprEngine::ParseDateTimeText(const char* text, double* time, int32_t* day) {
  const double kNoTime = KesAppExpr::PositiveInfinity();
  char all[60];
  const char* start = KesAppExpr::SkipWhiteSpace(text);
  size_t n = strnlen(start, 59);
  std::memcpy(all, start, n);
  all[n] = 0;
  while (n > 0 && all[n - 1] == ' ') all[--n] = 0;

  std::string first, middle, last;
  int words = 1;
  const char* blank = std::strchr(all, ' ');
  if (!blank) {
    first = all;
  } else {
    first.assign(all, size_t(blank - all));
    const char* rest = blank;
    while (*rest == ' ') ++rest;
    // Splitting at the last blank leaves all words between the first and the last in middle.
    const char* lastBlank = std::strrchr(rest, ' ');
    if (lastBlank) {
      middle.assign(rest, size_t(lastBlank - rest));
      last = lastBlank + 1;
      words = 3;
    } else {
      middle = rest;
      words = 2;
    }
  }
  // Reads from a local copy, because ParseDateText trims the buffer it is given.
  auto readDate = [&](std::string s) {
    char buffer[kTextLimit + 1];
    if (!copyBounded(buffer, s.c_str())) return kMaxDateMarker;
    return ParseDateText(buffer);
  };
  // Two blanks before the last word leave one at the end of middle, and "pm " would not pass as a
  // designator.
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  if (words == 1) {
    if (IsTimeText(first.c_str())) {
      *day = kBlankDate;
      *time = ParseTimeText(first.c_str(), false);
      return *time == kNoTime ? -1 : 3;
    }
    *time = kNullNumber;
    *day = readDate(first);
    return *day == kMaxDateMarker ? -1 : 1;
  }
  std::string dateText, timeText;
  bool haveDate = false, haveTime = false;
  if (IsTimeText(first.c_str())) {
    haveTime = true;
    if (words == 3) {
      // The words are joined without a blank, since ParseTimeText would take one for a bad digit:
      // "5:00 pm 3/4/2020" gives the time "5:00pm".
      timeText = first + middle;
      dateText = last;
      haveDate = true;
    } else if (readDate(middle) != kMaxDateMarker) {
      dateText = middle;
      timeText = first;
      haveDate = true;
    } else {
      timeText = first + middle;
    }
  } else if (IsTimeText(middle.c_str())) {
    dateText = first;
    timeText = middle + last;
    haveDate = haveTime = true;
  } else {
    dateText = first;
    haveDate = true;
  }
  if (haveDate && haveTime) {
    *time = ParseTimeText(trimmed(timeText).c_str(), false);
    *day = readDate(trimmed(dateText));
    return *time == kNoTime || *day == kMaxDateMarker ? -1 : 2;
  }
  if (haveDate) {
    *time = kNullNumber;
    *day = readDate(dateText);
    // A date written with blanks, such as "3 4 2020", was split into words above and fails by its
    // first word, so the whole text is tried again.
    if (*day == kMaxDateMarker) *day = readDate(all);
    return *day == kMaxDateMarker ? -1 : 1;
  }
  *day = kBlankDate;
  *time = ParseTimeText(timeText.c_str(), false);
  return *time == kNoTime ? -1 : 3;
}

}  // namespace kes
