/*
** Field values as text (see value_format.h).
*/
#include "output/value_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "expr/app_expr.h"
#include "expr/builtins_numeric.h"
#include "expr/value_model.h"
#include "model/band_line.h"
#include "model/value_header.h"
#include "output/escapes.h"
#include "output/field_picture.h"
#include "output/measured_width.h"
#include "platform/codepage.h"

namespace kes {

namespace {

// Turns a field's stored value into the bytes that go to the output. FormatFieldValue picks a
// formatter by the field's type; the formatter leaves the bare text in m_text and, for a number,
// its trailing part in m_back. The escape prefix is written only after that, and the text is then
// copied behind it with byte 27 doubled. The work strings are members, so a call overwrites the
// last result and one object cannot format two values at once. In a datetime the date part has to
// be formatted before the time part, which joins the two.
constexpr double kRangeHigh = 1e100, kRangeLow = 1e-100, kFixedLimit = 1e40;
constexpr uint8_t kValueNull = 0x01;
constexpr uint32_t kFormatWordEight = 8;
constexpr uint32_t kFixedLeadingZeros = kNumFixed | kNumLeadingZeros;

// Judges the written digits, not the number, so a value rounded to 0.00 counts as zero. An empty
// text and one of asterisks give false too.
bool hasNonZeroDigit(std::string_view t) {
  return std::any_of(t.begin(), t.end(), [](char c) { return c >= '1' && c <= '9'; });
}

// Appends a number text of the built-ins; false when there is none.
bool appendFixed(std::string& out, double x, int decimals) {
  char buffer[320];  // 41 integer digits (below 1e40 or the General range), 254 decimals
  int n = FormatFixedNumber(x, 0, decimals, buffer, sizeof buffer);
  // A failed or cut-off number leaves out untouched, so the caller gets the whole text or nothing.
  if (n < 0 || size_t(n) >= sizeof buffer) return false;
  out.append(buffer, size_t(n));
  return true;
}

bool appendExponent(std::string& out, double x, int decimals) {
  char buffer[320];
  int n = FormatExponentNumber(x, decimals, buffer, sizeof buffer);
  if (n < 0 || size_t(n) >= sizeof buffer) return false;
  out.append(buffer, size_t(n));
  return true;
}

// The General form's clean-up: no leading zeros after the sign (one digit
// kept), "0" before a leading point, no trailing zeros or point, "-0" is 0.
void tidyGeneral(std::string& t) {
  size_t start = !t.empty() && t[0] == '-' ? 1 : 0;
  // A zero goes only while a character other than the point follows it: "-007.500" becomes
  // "-7.500", while "0.5" and "0" keep theirs.
  size_t zeros = 0;
  while (start + zeros + 1 < t.size() && t[start + zeros] == '0' && t[start + zeros + 1] != '.') ++zeros;
  t.erase(start, zeros);
  if (start < t.size() && t[start] == '.') t.insert(start, 1, '0');
  // Without a point the last zeros belong to the integer, and 100 must stay 100.
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  if (t == "-0") t = "0";
}

// Codes from 0x1000 give two digits, codes up to 5 the short name, the rest the full name. The
// digits live in the caller's buffer (at least 8 bytes), which must outlast the returned view.
std::string_view monthText(int code, int month, char* digits) {
  if (code >= 0x1000) {
    std::snprintf(digits, 8, "%02d", month);
    return digits;
  }
  return code <= 5 ? KesAppExpr::ShortMonthName(month) : KesAppExpr::MonthName(month);
}

}  // namespace

int FormatTimeOfDay(bool null, int hour, int minute, int second, uint32_t flags, char* out) {
  const bool clock24 = flags & kTime24Hour, zero = flags & kTimeLeadingZero, seconds = flags & kTimeSeconds;
  int n;
  if (null) {
    // Without the leading-zero flag the hour is one asterisk and is not padded, so "*:**" is a
    // character shorter than " 9:05".
    n = std::snprintf(out, 32, "%s:**%s%s", zero ? "**" : "*", seconds ? ":**" : "", clock24 ? "" : " am");
    return n;
  }
  // On the 12-hour clock 0 shows as 12 am, 12 stays 12 pm and 13 becomes 1 pm.
  int shown = clock24 ? hour : hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
  n = std::snprintf(out, 32, zero ? "%02d:%02d" : "%2d:%02d", shown % 100, minute % 100);
  if (seconds) n += std::snprintf(out + n, size_t(32 - n), ":%02d", second % 100);
  if (!clock24) n += std::snprintf(out + n, size_t(32 - n), hour < 12 ? " am" : " pm");
  return n;
}

KesValueFormat::KesValueFormat(const LocaleSettings& locale, const KesDocDateText& dates,
                               const KesDocTimeText& times, KesDocOutput& output,
                               const ValueFormatSettings& settings)
    : m_locale(locale), m_dates(dates), m_times(times), m_output(output), m_settings(settings) {
  // Reserved up front so that ordinary values do not make the strings grow. The settings are held
  // by reference: they must outlive this object, and a change to them shows in the next call.
  m_text.reserve(kItemTextSize);
  m_front.reserve(64);
  m_back.reserve(64);
  m_date.reserve(KesDocDateText::kDateTextSize);
}

ValueAlign KesValueFormat::FieldValueAlign(const FieldRecord* field) {
  switch (field->type()) {
    case kKindNumeric: {
      // Bits 12 to 15 hold a number's alignment: 0x2000 gives 2, centred. Any value but 1 and 2
      // means right, whereas dates and texts fall back to left.
      uint32_t a = (field->format >> 12) & 0xF;
      return a == 1 ? ValueAlign::Left : a == 2 ? ValueAlign::Centre : ValueAlign::Right;
    }
    case kKindDate:
    case kKindDateTime:
    case kKindTime: {
      uint32_t a = field->format & kDateAlignMask;
      return a == 0x200 ? ValueAlign::Centre : a == 0x300 ? ValueAlign::Right : ValueAlign::Left;
    }
    default: {
      uint32_t a = field->format & kTextAlignMask;
      return a == 0x20 ? ValueAlign::Centre : a == 0x30 ? ValueAlign::Right : ValueAlign::Left;
    }
  }
}

int KesValueFormat::WriteValuePrefix(const FieldRecord* field, uint8_t* out, int x, ValueAlign align) {
  uint8_t* p = out;
  if (x != -1) {
    // Only a left-aligned value carries x here. The other two just open a group, and x merely
    // decides whether they do.
    if (align == ValueAlign::Left)
      p = EscapeSequence(p, kEscMoveTo, x, -1, -1);
    else {
      *p++ = kEsc;
      *p++ = align == ValueAlign::Right ? kEscRightBegin : kEscCentreBegin;
    }
  }
  ItemFont font{field->typeface, field->style, field->pointSize, field->colour};
  p += m_output.FontAndColourEscapes(font, p);
  return int(p - out);
}

// Builds the digits first, then checks them against the width, then adds sign, currency and
// percent. False means that nothing prints: a null number, a suppressed zero or an unknown format.
// Infinity is no null; it goes on as overflow and ends up as asterisks.
bool KesValueFormat::formatNumber(const FieldRecord* field, const uint8_t* value) {
  const double raw = loadDouble(value);
  bool overflow = KesAppExpr::IsPositiveInfinity(raw);
  if (!overflow && KesAppExpr::IsNullNumber(raw)) return false;
  bool negative = !overflow && raw < 0;
  // Drops the suppress-zero bit and the two lower alignment bits, which would otherwise spoil the
  // comparisons with bare format codes below.
  const uint32_t word = field->format & ~uint32_t(0x3200);
  const uint32_t code = word & kNumCodeMask;
  // A damaged report's width is capped; decimals never exceed it.
  const int width = std::clamp(field->width, 0, kMaxValueChars);
  const int decimals = std::min<int>(field->decimals, width);
  const char decimal = m_locale.decimal;
  double v = overflow ? 0.0 : raw;
  if (word == kNumPercent) v *= 100;
  // Zero is exempt, since it would otherwise fall under the lower limit and be marked as out of
  // range.
  const bool outOfRange = v != 0 && (std::fabs(v) >= kRangeHigh || std::fabs(v) <= kRangeLow);
  std::string& t = m_text;
  t.clear();
  bool rangeError = false, generalOverflow = false;

  if (code == kNumExponential) {
    // The asterisks match the length of an unsigned number: 2 decimals give 3 + 5 = 8, for one
    // digit, the point, two decimals and a four-character exponent.
    if (overflow || outOfRange || !appendExponent(t, v, decimals))
      t.assign(size_t((decimals > 0 ? decimals + 1 : 0) + 5), '*');
  } else if (code == kNumGeneral) {
    rangeError = overflow || outOfRange;
    if (!rangeError) {
      // This first text serves only to count integer digits; the places then bring integer digits
      // and decimals to 15 together. Take 123.456 at width 5: 12 places tidy to "123.456", which
      // is too long, so the second attempt uses 5 - 3 - 1 = 1 place and gives "123.5".
      appendFixed(t, std::fabs(v), 15);
      int integerDigits = int(std::min(t.find('.'), t.size()));
      int places = std::max(15 - integerDigits, 0);
      for (int attempt = 0; attempt < 2; ++attempt) {
        t.clear();
        appendFixed(t, v, places);
        tidyGeneral(t);
        if (int(t.size()) <= width) break;
        int before = int(std::min(t.find('.'), t.size()));
        // Dropping decimals cannot help when the integer part alone is too wide, so the exponent
        // form is tried further down.
        if (before > width) {
          generalOverflow = true;
          break;
        }
        places = std::max(width - before - 1, 0);
      }
    }
  } else {
    // The digits are written unsigned because the format decides later where the sign goes.
    // General and Exponential keep the sign in the text itself.
    if (negative) v = -v;
    if (v > kFixedLimit)
      overflow = true;
    else
      appendFixed(t, v, decimals);
    // Keeps -0.004 with two decimals from printing as "-0.00".
    if (!hasNonZeroDigit(t)) negative = false;
    // Here the width has no place for an integer digit. At width 2 with 2 decimals "0.50" would
    // exceed the limit of 3 below, while ".50" fits. A non-zero integer digit stays and so leads
    // to asterisks.
    if (decimals == width) {
      size_t z = 0;
      while (z < t.size() && t[z] == '0') ++z;
      t.erase(0, z);
    }
  }
  // The code above searches for '.', the code from here on for the locale's character, so this
  // step cannot move.
  std::replace(t.begin(), t.end(), '.', decimal);

  if (code != kNumExponential) {
    // The decimal separator and a minus sign do not count against the width: 123.4 has 5
    // characters and still fits width 4. Thousands separators and currency are added later and are
    // not checked at all.
    size_t limit = size_t(std::max(width, 0)) + (t.find(decimal) != std::string::npos ? 1 : 0) +
                   (t.find('-') != std::string::npos ? 1 : 0);
    if (overflow || rangeError || generalOverflow || t.size() > limit) {
      // The shortest exponent form is one digit and a four-character exponent, plus a minus sign
      // if negative. At width 10 a positive number gets 10 - 5 - 1 = 4 decimals and fills the
      // width exactly.
      const int need = negative ? 6 : 5;
      if (word == kFormatWordEight && t.size() == 10) {
        t.erase(0, 3);
      } else if (code == kNumGeneral && !rangeError && width >= need) {
        t.clear();
        if (!appendExponent(t, v, std::max(width - need - 1, 0))) t.assign(size_t(width), '*');
        std::replace(t.begin(), t.end(), '.', decimal);
      } else if (code == kNumGeneral) {
        t.assign(size_t(std::max(width, 0)), '*');
      } else {
        // Width 6 with 2 decimals gives "****.**", the shape the number would have had.
        t.assign(size_t(std::max(width - decimals, 0)), '*');
        if (decimals > 0) {
          t += decimal;
          t.append(size_t(decimals), '*');
        }
      }
    }
  }
  // Overflow marks hold no digit either, so without the asterisk test they would vanish as a
  // suppressed zero.
  if ((field->format & kNumSuppressZero) && t.find('*') == std::string::npos && !hasNonZeroDigit(t)) return false;

  // The sign, parentheses, percent and currency texts by the format.
  const uint32_t finish = word == kFixedLeadingZeros ? word : word & ~kNumLeadingZeros;
  const int negStyle = m_locale.negCurrency;
  m_front.clear();
  m_back.clear();
  // Inserts at the start, so the piece added last stands outermost.
  auto front = [&](std::string_view s) { m_front.insert(0, s); };
  switch (finish) {
    case kNumComma:
      insertThousands(t, decimal, m_locale.thousand);
      if (negative) {
        if (negStyle == 0 || negStyle == 4) {
          front("(");
          m_back += ')';
        } else if (negStyle == 3 || negStyle == 6 || negStyle == 7) {
          m_back += '-';
        } else {
          front("-");
        }
      }
      break;
    case kFixedLeadingZeros:
      // The separator counts in this padding and the sign does not: -3.14 at width 6 becomes
      // "003.14" and then "-003.14".
      if (int(t.size()) < width) t.insert(0, size_t(width) - t.size(), '0');
      if (negative) front("-");
      break;
    case kNumCurrency:
      insertThousands(t, decimal, m_locale.thousand);
      // Styles 2 and 6 put the minus between number and currency, so it has to be added before the
      // currency: "$-5.00" for style 2. The other styles wait until after it, as in "($5.00)" or
      // "-$5.00".
      if (negative && negStyle == 2) front("-");
      if (negative && negStyle == 6) m_back += '-';
      if (m_locale.currencyBefore)
        front(m_locale.currency);
      else
        m_back += m_locale.currency;
      if (negative && negStyle != 2 && negStyle != 6) {
        if (negStyle == 0 || negStyle == 4) {
          front("(");
          m_back += ')';
        } else if (negStyle == 3 || negStyle == 7) {
          m_back += '-';
        } else {
          front("-");
        }
      }
      break;
    case kNumGeneral:
    case kNumExponential:
      break;
    case kNumPercent:
    case kNumFixed:
      if (negative) front("-");
      if (finish == kNumPercent) m_back += '%';
      break;
    default:
      return false;
  }
  // Only the front part joins the text. m_back stays apart so that the caller can send it to a
  // suffix.
  t.insert(0, m_front);
  return true;
}

void KesValueFormat::formatDatePart(const FieldRecord* field, const uint8_t* value) {
  const uint32_t code = field->format & kDateCodeMask;
  const bool four = field->format & kDateFourDigitYear;
  const bool picture = code == kDateCodeLongPicture || code == kDateCodeShortPicture;
  m_date.clear();
  const int32_t day = loadDay(value);
  char buffer[KesDocDateText::kDateTextSize];
  if (day == kMaxDateMarker || uint32_t(day) >= kPatternThreshold) {
    if (picture) {
      int n = m_dates.FormatDate(255, 255, 255, code == kDateCodeLongPicture, buffer);
      // A negative length would turn into a huge size; clamped, it gives an empty text.
      m_date.assign(buffer, size_t(std::max(n, 0)));
    } else {
      ComposeDateText("**", "**", four ? "****" : "**", m_date, code);
    }
    return;
  }
  // A blank date leaves m_date empty: a date field then prints nothing, and a datetime shows its
  // time alone.
  if (day == kBlankDate) return;
  DateRecord r;
  KesAppExpr::DayNumberToDate(day, &r);
  if (picture) {
    int n = m_dates.FormatDate(r.month, r.day, r.year, code == kDateCodeLongPicture, buffer);
    m_date.assign(buffer, size_t(std::max(n, 0)));
    return;
  }
  char dayText[8], monthDigits[8], yearText[8];
  // Codes 6 to 10 write the 5th as "5", the others as "05".
  const bool longForm = code >= 6 && code <= 10;
  std::snprintf(dayText, sizeof dayText, longForm ? "%d" : "%02d", r.day % 100);
  // The remainder keeps the year to the digits asked for: 1999 gives "99" or "1999".
  std::snprintf(yearText, sizeof yearText, four ? "%04d" : "%02d", four ? r.year % 10000 : r.year % 100);
  ComposeDateText(monthText(int(code), r.month, monthDigits), dayText, yearText, m_date, code);
}

void KesValueFormat::formatTimePart(const FieldRecord* field, const uint8_t* value) {
  // The time lies behind the four bytes of the day, in a pure time field as well.
  const double t = loadDouble(value + 4);
  char buffer[KesDocTimeText::kTimeTextSize];
  int n = 0;
  const bool byLocale = field->format2 & kTimeByLocale;
  // A null number adds no time text, while infinity prints the asterisk form.
  if (KesAppExpr::IsNullNumber(t)) {
    n = 0;
  } else {
    const bool null = KesAppExpr::IsPositiveInfinity(t);
    TimeRecord tr;
    if (!null) KesAppExpr::SplitTimeValue(t, &tr);
    if (byLocale)
      n = m_times.FormatTimeText(null, tr.hour, tr.minute, tr.second, 0, buffer, 1);
    else
      n = FormatTimeOfDay(null, tr.hour, tr.minute, tr.second, field->format2 & kTimeOwnFlags, buffer);
  }
  m_text.clear();
  if (field->type() == kKindDateTime && (field->format2 & kShowDatePart) && !m_date.empty()) {
    m_text = m_date;
    // The blank is added only when a time follows, so a date on its own has no trailing blank.
    if (n > 0) m_text += ' ';
  }
  m_text.append(buffer, size_t(std::max(n, 0)));
}

int KesValueFormat::measuredLength(const FieldRecord* field, const uint8_t* text, int length) {
  // Without all three driver entries nothing can be measured, and the text stays uncut.
  if (!m_output.DriverEntry(kOrdSelectFont) || !m_output.DriverEntry(kOrdCharWidth) ||
      !m_output.DriverEntry(kOrdMeasureWidth))
    return length;
  // The layout width, not the width in characters.
  const int available = MeasuredWidthHundredths(field, m_settings.landscape);
  const int32_t maximum = m_output.CallDriver<kOrdMeasureWidth>(available).result;
  int32_t style = field->style & 0x07;
  // The style is passed by address, and the width calls below use whatever the driver leaves in
  // it.
  m_output.CallDriver<kOrdSelectFont>(field->typeface, &style);
  // A whole character at a time: a kept letter is measured as its glyph.
  const std::string_view s(reinterpret_cast<const char*>(text), size_t(length));
  int32_t sum = 0;
  size_t cut = 0;
  for (int chars = 0; cut < s.size(); ++chars) {
    if (m_settings.outputType == 1 && chars >= field->width) break;
    size_t next = cut;
    int32_t ch = DriverCharAt(s, next);
    // The fill character is printed as a blank, so it is measured as one.
    if (ch == m_settings.fill) ch = ' ';
    sum += m_output.CallDriver<kOrdCharWidth>(ch, field->typeface, style, field->pointSize).result;
    // cut moves on only after a character has fitted, so one that crosses the limit is left out
    // whole.
    if (sum > maximum) break;
    cut = next;
  }
  return int(cut);
}

bool KesValueFormat::formatText(FieldRecord* field, const uint8_t* value, int callType) {
  // Fields sized in inches or millimetres are cut by the driver's widths, except in counted calls,
  // which go by characters.
  const bool measured = callType != kFormatCounted && (field->options & (kOptSizedInches | kOptSizedMm));
  const uint8_t* source = value;
  int available;
  if (field->type() == kKindLogical) {
    const std::string& s = value[0] ? m_settings.trueText : m_settings.falseText;
    source = reinterpret_cast<const uint8_t*>(s.data());
    available = int(s.size());
  } else {
    // The search for the end is bounded, so a value without a NUL is not read beyond the longest
    // printable text.
    available = int(strnlen(reinterpret_cast<const char*>(value), size_t(kMaxValueChars) * kLongestCp1252Char));
  }
  // The item's width counts characters.
  const int chars = measured ? kMaxValueChars : std::min(std::max(field->width, 0), kMaxValueChars);
  int length = int(cp1252BytesOfChars(std::string_view(reinterpret_cast<const char*>(source), size_t(available)),
                                      size_t(std::max(chars, 0))));
  std::string& t = m_text;
  t.clear();
  t.assign(reinterpret_cast<const char*>(source), size_t(length));
  // Runs before the trimming, so that line breaks at the end of the text are removed as well.
  std::replace(t.begin(), t.end(), '\n', ' ');
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (measured)
    t.resize(size_t(measuredLength(field, reinterpret_cast<const uint8_t*>(t.data()), int(t.size()))));
  return true;
}

uint8_t ShownValueState(const FieldRecord& field, const uint8_t* shown) {
  // The text behind the window, not the window's own address, has to be compared with the previous
  // value.
  if (shown && shown == field.textWindow) shown = field.isMemo() ? headerOf(shown)->shows : headerOf(shown)->text;
  return shown && shown == field.previousValue ? field.previousStatus : field.valueStatus;
}

int KesValueFormat::FormatFieldValue(FieldRecord* field, uint8_t* out, const uint8_t* value, int x, int callType,
                                     std::string* suffix) {
  // Cleared before the early returns, so an empty result never leaves the last number's suffix
  // behind.
  if (suffix) suffix->clear();
  if (!value) value = field->value;
  if (!value) return 0;
  if (ShownValueState(*field, value) & kValueNull) return 0;
  bool numeric = false;
  m_back.clear();
  switch (field->type()) {
    case kKindNumeric:
      numeric = true;
      if (!formatNumber(field, value)) return 0;
      break;
    case kKindDate:
      formatDatePart(field, value);
      m_text = m_date;
      break;
    case kKindTime:
      m_date.clear();
      formatTimePart(field, value);
      break;
    case kKindDateTime:
      // When neither part is shown, m_text takes m_date as it is, which must not still hold an
      // earlier date.
      m_date.clear();
      if (field->format2 & kShowDatePart) formatDatePart(field, value);
      if (field->format2 & kShowTimePart) {
        formatTimePart(field, value);
      } else {
        m_text = m_date;
      }
      break;
    default:
      formatText(field, value, callType);
      break;
  }
  // The trailing part of a number stays in the text without a suffix.
  const bool toSuffix = numeric && suffix && callType == kFormatBand;
  if (numeric && !toSuffix) m_text += m_back;
  // Tested before the prefix is written, so an empty text produces no escapes and reports length
  // 0.
  if (m_text.empty()) return 0;
  if (toSuffix) *suffix = m_back;

  int at = 0;
  if (callType == kFormatBand) at = WriteValuePrefix(field, out, x, FieldValueAlign(field));
  const uint8_t fill = m_settings.fill;
  const bool textValue = !numeric && (field->type() & (kKindDate | kKindDateTime | kKindTime)) == 0;
  for (char c : m_text) {
    uint8_t b = uint8_t(c);
    // Two bytes must be free for each step, since byte 27 takes two and its pair must not be
    // split.
    if (at + 2 > int(kItemTextSize)) break;
    // Only text values swap the fill character. With '*' as fill, the overflow marks of numbers
    // and dates must survive.
    if (textValue && b == fill) b = ' ';
    out[at++] = b;
    if (b == kEsc) out[at++] = kEsc;
  }
  return at;
}

int KesValueFormat::WidestDateText(FieldRecord* field, std::string* text) {
  // Seven consecutive days cover every weekday name; two times of day the
  // one- and two-digit hours.
  constexpr int kYear = 2000, kFirstDay = 22, kDaysTried = 7;
  // Times are in microseconds: 11:11:11 is 40271 seconds, stored as 40271000000.
  const double times[2] = {(11 * 3600 + 11 * 60 + 11) * 1e6, (23 * 3600 + 11 * 60 + 11) * 1e6};
  const uint8_t savedStatus = field->valueStatus;
  // A set null bit would make every trial come out empty. The field's own status is put back at
  // the end.
  field->valueStatus = 0;
  uint8_t value[kDateValueSize] = {};
  uint8_t out[kItemTextSize];
  int widest = 0, lastDay = kFirstDay + kDaysTried - 1, timeCount = 2, widestTime = 0;
  for (int month = 1; month <= 12; ++month) {
    int widestDay = kFirstDay, bestTime = widestTime;
    int monthBest = -1;
    for (int d = kFirstDay; d <= lastDay; ++d) {
      int32_t dayNumber = 0;
      DateRecord r;
      r.year = kYear;
      r.month = uint8_t(month);
      r.day = uint8_t(d);
      if (KesAppExpr::DateToDayNumber(r, &dayNumber) != 0) continue;
      for (int k = 0; k < timeCount; ++k) {
        int ti = timeCount == 1 ? widestTime : k;
        storeDay(value, dayNumber);
        storeDouble(value + 4, times[ti]);
        // A counted call writes no prefix, so n is the length of the text alone.
        int n = FormatFieldValue(field, out, value, -1, kFormatCounted, nullptr);
        if (n > monthBest) {
          monthBest = n;
          widestDay = d;
          bestTime = ti;
          // widest still holds the best of the earlier months here, so the text is replaced only
          // by a longer one; among equals the first stays.
          if (text && n > widest) text->assign(reinterpret_cast<const char*>(out), size_t(n));
        }
      }
    }
    widest = std::max(widest, monthBest);
    lastDay = widestDay;
    widestTime = bestTime;
    timeCount = 1;
  }
  field->valueStatus = savedStatus;
  return widest;
}

}  // namespace kes
