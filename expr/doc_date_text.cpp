/*
** Dates as text by the document's date pictures (see doc_date_text.h).
*/
#include "expr/doc_date_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "expr/app_expr.h"
#include "platform/char_case.h"

namespace kes {

namespace {

constexpr int kNullMonth = 255;

// n stays at most kDateTextSize - 1, so the room left never goes below zero. Text that does not
// fit is cut, and out is terminated after each add.
struct TextOut {
  char* out;
  size_t n = 0;
  void add(std::string_view text) {
    size_t k = std::min(text.size(), KesDocDateText::kDateTextSize - 1 - n);
    std::memcpy(out + n, text.data(), k);
    n += k;
    out[n] = 0;
  }
  void addNumber(int value, bool twoDigits) {
    char digits[16];
    int k = std::snprintf(digits, sizeof digits, twoDigits ? "%02d" : "%d", value);
    add(std::string_view(digits, size_t(std::max(k, 0))));
  }
};

}  // namespace

int KesDocDateText::FormatDateByPicture(int month, int day, int year, bool longPicture, char* out,
                                        bool fourDigitYears) const {
  const LocaleSettings& locale = m_locale;
  std::string_view picture = longPicture ? locale.longDate : locale.shortDate;
  // The month alone marks a null date; day and year are then not looked at.
  bool null = month == kNullMonth;
  TextOut text{out};
  out[0] = 0;
  for (size_t i = 0; i < picture.size();) {
    char ch = picture[i];
    if (ch == '\'' || ch == '"') {
      size_t close = picture.find(ch, i + 1);
      // A quote that is never closed runs to the end of the picture.
      size_t end = close == std::string_view::npos ? picture.size() : close;
      text.add(picture.substr(i + 1, end - i - 1));
      i = end == picture.size() ? end : end + 1;
      continue;
    }
    char letter = upper1252(ch);
    if (letter != 'D' && letter != 'M' && letter != 'Y') {
      text.add(std::string_view(&picture[i], 1));
      ++i;
      continue;
    }
    // A run is one letter in one case, so "Mm" counts as two runs of one. For 5 March 2024 the
    // picture "d.mm.yy" gives "5.03.24".
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == ch) ++run;
    i += run;
    if (letter == 'Y') {
      bool four = fourDigitYears || run == 4;
      if (null) text.add(four ? "****" : "**");
      else text.addNumber(four ? year : year % 100, true);
      continue;
    }
    // A longer run of D or M has been stepped over and writes nothing.
    if (run > 4) continue;
    if (null) {
      text.add(std::string_view("****", run));
    } else if (run <= 2) {
      text.addNumber(letter == 'D' ? day : month, run == 2);
    } else {
      std::string_view name;
      if (letter == 'M') {
        name = KesAppExpr::MonthName(month);
      } else {
        DateRecord r;
        r.year = year;
        r.month = uint8_t(month);
        r.day = uint8_t(day);
        int32_t number;
        // The weekday is found by turning the date into a day number and back. A date that does
        // not exist leaves the name empty and adds no text.
        if (KesAppExpr::DateToDayNumber(r, &number) == 0) {
          KesAppExpr::DayNumberToDate(number, &r);
          name = KesAppExpr::DayName(r.weekday);
        }
      }
      // The short form is the first three characters of the full name; ShortMonthName is not used.
      text.add(run == 3 ? name.substr(0, 3) : name);
    }
  }
  return int(text.n);
}

int KesDocDateText::FormatDate(int month, int day, int year, bool longPicture, char* out) const {
  return FormatDateByPicture(month, day, year, longPicture, out, false);
}

}  // namespace kes
