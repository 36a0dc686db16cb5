// Key values as the indexes keep them: Julian day numbers (dBASE and
// FoxPro keep dates as doubles of the Julian day), and the text keys of
// NTX indexes, which keep numbers as zero-filled texts of the key's width
// and dates as YYYYMMDD.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/xbase/composite_xbase.h"
#include "expr/app_expr.h"
#include "expr/value_model.h"
#include "model/field_record.h"

namespace kes {

namespace {
// A date as an index key's text "yyyymmdd" and its terminator: nine bytes.
// A year past 9999 keeps its last four digits; a negative one is 0.
void writeKeyDate(const DateRecord& d, char* text) {
  const int year = d.year < 0 ? 0 : int(d.year % 10000);
  std::snprintf(text, 9, "%04d%02u%02u", year, unsigned(d.month) % 100u, unsigned(d.day) % 100u);
}
}  // namespace

int KesCompositeXbase::KeyTextToJulian(const char* text, double* result) {
  // YYYYMMDD read as MMDDYYYY.
  char mdy[9] = {text[4], text[5], text[6], text[7], text[0], text[1], text[2], text[3], 0};
  int32_t day = 0;
  if (KesAppExpr::ParseMdyText(mdy, &day) != 0 || !isValidDay(day)) return 1;
  *result = double(day) + kJulianDayZero;
  return 0;
}

int KesCompositeXbase::JulianToKeyText(double julian, char* text) {
  DateRecord d;
  KesAppExpr::DayNumberToDate(int32_t(julian - kJulianDayZero), &d);
  writeKeyDate(d, text);
  return 0;
}

double KesCompositeXbase::DateTimeToJulian(int32_t day, double time) {
  return double(day) + kJulianDayZero + time / kMicrosecondsPerDay;
}

void KesCompositeXbase::JulianToDateTime(double julian, int32_t* day, double* time) {
  double whole = std::floor(julian - kJulianDayZero);
  *day = int32_t(whole);
  *time = (julian - std::floor(julian)) * kMicrosecondsPerDay;
}

int KesCompositeXbase::FormatTextKey(int width, int decimals, double value, char* text) {
  if (isNullNumber(value)) value = 0.0;
  if (width < 1 || width > kIndexMaxKeyLength || decimals < 0 || decimals >= width) return 1;
  // Room for any double printed in full.
  char out[kIndexMaxKeyLength + 400];
  int n = std::snprintf(out, sizeof out, "%0*.*f", width, decimals, value);
  if (n < 0 || n >= int(sizeof out)) return 1;
  if (char* minus = std::strchr(out + 1, '-')) {
    *minus = '0';
    out[0] = '-';
  }
  const char* from = out;
  if (n > width && out[0] == '-' && out[1] == '0') {
    // -0.50 in four places becomes -.50
    std::memmove(out + 1, out + 2, size_t(n) - 1);
    --n;
  }
  if (n > width) return 1;
  std::memcpy(text, from, size_t(n) + 1);
  return 0;
}

int KesCompositeXbase::FormatLookupKey(int width, int decimals, uint32_t kind, const uint8_t* value,
                                       char* text) {
  if (kind == kKindNumeric) return FormatTextKey(width, decimals, loadDouble(value), text);
  int32_t day = loadDay(value);
  if (day == kBlankDate) {
    std::memcpy(text, "        ", 9);
    return 0;
  }
  DateRecord d;
  KesAppExpr::DayNumberToDate(day, &d);
  writeKeyDate(d, text);
  return 0;
}

bool KesCompositeXbase::CompareNumberTexts(const char* a, const char* b) {
  const bool aNegative = a[0] == '-', bNegative = b[0] == '-';
  if (aNegative != bNegative) return bNegative;
  // Same signs: the sign characters compare equal, so the digits decide.
  return aNegative ? std::strcmp(b, a) > 0 : std::strcmp(a, b) > 0;
}

int KesCompositeXbase::FormatNumericScopeText(int width, int decimals, std::string& text) {
  const int integerDigits = decimals ? width - decimals - 1 : width;
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  std::string t = text.substr(at);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t[0] = '0';
  }
  size_t zeros = 0;
  while (zeros < t.size() && t[zeros] == '0') ++zeros;
  t.erase(0, zeros);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  size_t point = std::string::npos;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') continue;
    if (t[i] != '.' || point != std::string::npos) return 1;
    point = i;
  }
  int digits = int(point == std::string::npos ? t.size() : point);
  if (digits > integerDigits || integerDigits < 0) return 1;
  t.insert(0, size_t(integerDigits - digits), '0');
  if (decimals) {
    if (point == std::string::npos) t += '.';
    if (int(t.size()) < width) t.append(size_t(width) - t.size(), '0');
  }
  if (negative) {
    if (t.empty() || t[0] != '0') return 1;
    t[0] = '-';
  }
  text = t;
  return 0;
}

}  // namespace kes

namespace kes {

uint32_t KesCompositeXbase::AdmittedKeyTypes(uint32_t kind, int keyLength, char letter) {
  const uint32_t character = kKeyTypeCharacter, numeric = kKeyTypeNumeric, date = kKeyTypeDate;
  switch (kind) {
    case IndexKindNtx:
      // Text keys: numbers and dates are written as text of the key's width.
      return character | numeric | (keyLength == 8 ? date : 0);
    case IndexKindIdx:
    case IndexKindCompactIdx:
    case IndexKindCdx:
      // Binary keys: a 4-byte integer, or an 8-byte double of any kind.
      return character | (keyLength == 4 || keyLength == 8 ? numeric : 0) |
             (keyLength == 8 ? date | kKeyTypeDateTime : 0);
    case IndexKindMdx:
    case IndexKindKesx:
      return letter == 'C' ? character : letter == 'N' || letter == 'F' ? numeric : letter == 'D' ? date : 0;
    case IndexKindNsx:
      return letter == 'C' ? character : letter == 'N' || letter == 'L' ? numeric : letter == 'D' ? date : 0;
    default:
      return letter == 'C' ? character : numeric | date;
  }
}

}  // namespace kes
