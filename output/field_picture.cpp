/*
** Field pictures (see field_picture.h).
*/
#include "output/field_picture.h"

#include <algorithm>

#include "platform/char_case.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Texts of the picture parts.
enum : uint32_t {
  kStrHours2 = 802, kStrMinutes = 803, kStrSeconds = 804, kStrHours1 = 805, kStrAm = 807,
  kStrMonth2 = 1391, kStrDay = 1392, kStrYear2 = 1393, kStrMonth3 = 1394, kStrYear4 = 1395,
  kStrMonthLong = 1396,
};

constexpr uint8_t kLineDrawBlank = 250;

// How a date code writes its month.
enum class MonthForm : uint8_t { Number, ShortName, LongName };

// The layout of each date format code: the parts in order (d day, m
// month, y year) and the texts between them.
struct DateLayout {
  // Kept in masked form: an entry with bits outside kDateCodeMask would never match in
  // findDateLayout.
  uint32_t code;
  MonthForm month;
  // Its length decides how many parts are shown; with two letters ComposeDateText never reaches
  // the second separator.
  const char* order;
  const char* first;   // between the first and the second part
  const char* second;  // between the second and the third
};

constexpr DateLayout kDateLayouts[] = {
    {1, MonthForm::ShortName, "dmy", "-", "-"},
    {4, MonthForm::ShortName, "dm", "-", ""},
    {5, MonthForm::ShortName, "my", "-", ""},
    {6, MonthForm::LongName, "mdy", " ", ", "},
    {7, MonthForm::LongName, "dmy", " ", " "},
    {8, MonthForm::LongName, "my", " ", ""},
    {9, MonthForm::LongName, "md", " ", ""},
    {10, MonthForm::LongName, "dm", " ", ""},
    {0x1000, MonthForm::Number, "mdy", "/", "/"},
    {0x2000, MonthForm::Number, "dmy", "/", "/"},
    {0x3000, MonthForm::Number, "dmy", ".", "."},
    {0x4000, MonthForm::Number, "ymd", "-", "-"},
    {0x5000, MonthForm::Number, "md", "/", ""},
    {0x6000, MonthForm::Number, "dm", "/", ""},
    {0x7000, MonthForm::Number, "dm", ".", ""},
    {0x8000, MonthForm::Number, "md", "-", ""},
};

const DateLayout* findDateLayout(uint32_t code) {
  // Drops the year and alignment bits, so 0x13F0 finds the 0x1000 layout.
  code &= kDateCodeMask;
  for (const DateLayout& d : kDateLayouts)
    if (d.code == code) return &d;
  return nullptr;
}

std::string text(uint32_t id) { return std::string(resourceString(id)); }

// The alignment mark of a date picture: 0x200 centred, 0x300 right.
char dateAlignMark(uint32_t format) {
  switch (format & kDateAlignMask) {
    case 0x200: return '^';
    case 0x300: return '>';
    default: return '<';
  }
}

}  // namespace

int ComposeDateText(std::string_view month, std::string_view day, std::string_view year,
                    std::string& out, uint32_t code) {
  const DateLayout* d = findDateLayout(code);
  if (!d) return 0;
  // Cleared only once a layout is found, and before the parts are read, so month, day and year
  // must not be views into out.
  out.clear();
  const char* between[] = {d->first, d->second};
  for (size_t i = 0; d->order[i]; ++i) {
    // Code 6 with March, 5 and 2024 has the order mdy: March, then a blank and 5, then a comma, a
    // blank and 2024, giving "March 5, 2024".
    if (i > 0) out += between[i - 1];
    char part = d->order[i];
    out += part == 'd' ? day : part == 'm' ? month : year;
  }
  return int(out.size());
}

void insertThousands(std::string& text, char decimal, char thousand) {
  size_t start = 0;
  while (start < text.size() && !isDigit(text[start])) ++start;
  // Without a decimal separator find gives npos, which min turns into the end of the text.
  size_t end = std::min(text.find(decimal), text.size());
  // Works from right to left so that the positions still to come stay valid. In -1234567.00 start
  // is 1 and end is 8: the first separator goes in at 5, the next at 2, giving -1,234,567.00, and
  // at 2 the loop stops. Asking for four characters after start keeps a separator from landing
  // before the first digit.
  for (size_t at = end; at >= start + 4; at -= 3) text.insert(at - 3, 1, thousand);
}

uint8_t KesDocPictures::GetTemplateFillChar(int fontIndex) const {
  // A negative index means no font: the null entry fails isLineDrawFace and the report's fill
  // character is used.
  const uint8_t* e = fontIndex >= 0 ? m_fonts.entry(size_t(fontIndex)) : nullptr;
  return isLineDrawFace(e) ? kLineDrawBlank : m_fill;
}

void KesDocPictures::AppendTemplateChar(std::string& text, char c, int fontIndex) const {
  text += c == ' ' ? char(GetTemplateFillChar(fontIndex)) : c;
}

std::string KesDocPictures::BuildNumericPicture(int width, int decimals) const {
  // The decimal separator comes on top of the width: width 5 with 2 decimals gives 999.99, six
  // characters. A width below the decimals gives no nines in front.
  std::string p(size_t(std::max(width - decimals, 0)), '9');
  if (decimals > 0) {
    p += m_locale.decimal;
    p.append(size_t(decimals), '9');
  }
  return p;
}

// Appends to the suffix, and leaves out as it is for a code not listed, so BuildFieldPicture
// clears both first.
void KesDocPictures::numericPicture(const FieldRecord& field, std::string& out, std::string* suffix) const {
  const uint32_t code = field.format & kNumCodeMask;
  const int width = field.width, decimals = field.decimals;
  // The trailing part of the number goes to the suffix when there is one.
  std::string& tail = suffix ? *suffix : out;
  switch (code) {
    case kNumExponential:
      out = "xE+xx";
      // Both inserts go in at position 1, the digits first, so the separator ends up ahead of
      // them: 2 decimals turn xE+xx into xxxE+xx and then x.xxE+xx. The field's width plays no
      // part.
      if (decimals > 0) {
        out.insert(1, size_t(decimals), 'x');
        out.insert(1, 1, m_locale.decimal);
      }
      return;
    case kNumGeneral:
      out.assign(size_t(std::max(width, 0)), '9');
      return;
    case kNumPercent:
      out = BuildNumericPicture(width, decimals);
      tail += '%';
      return;
    case kNumFixed:
      out = BuildNumericPicture(width, decimals);
      if (field.format & kNumLeadingZeros) out.assign(out.size(), '0');
      return;
    case kNumComma:
    case kNumCurrency:
      break;
    default:
      return;
  }
  // Comma and Currency: the thousands separators, then the negative style
  // of the locale as a negative value shows it.
  out = BuildNumericPicture(width, decimals);
  insertThousands(out, m_locale.decimal, m_locale.thousand);
  const int neg = m_locale.negCurrency;
  if (code == kNumComma) {
    // No currency shows here, so styles that differ only in its place fall together: 3, 6 and 7
    // give a trailing minus, and 1, 2 and 5 a leading one.
    if (neg == 0 || neg == 4) {
      out.insert(0, 1, '(');
      tail += ')';
    } else if (neg == 3 || neg == 6 || neg == 7) {
      tail += '-';
    } else {
      out.insert(0, 1, '-');
    }
    return;
  }
  // Styles 2 and 6 have the minus between number and currency, so it must be placed before the
  // currency is added: $-99 or 99-$. For 6 it stays in out even when there is a suffix.
  if (neg == 2) out.insert(0, 1, '-');
  if (neg == 6) out += '-';
  if (m_locale.currencyBefore)
    out.insert(0, m_locale.currency);
  else
    tail += m_locale.currency;
  if (neg == 2 || neg == 6) return;
  // Comes after the currency so that the parentheses enclose it: 99,999.99 with $ in front and
  // style 0 gives ($99,999.99). With a suffix, out keeps everything but the closing parenthesis.
  if (neg == 0 || neg == 4) {
    out.insert(0, 1, '(');
    tail += ')';
  } else if (neg == 3 || neg == 7) {
    tail += '-';
  } else {
    out.insert(0, 1, '-');
  }
}

void KesDocPictures::textPicture(const FieldRecord& field, std::string& out) const {
  const uint32_t t = field.type();
  const char fillWith = t & kKindMemo ? 'm' : t & kKindLogical ? '?' : 'x';
  const int width = std::max(field.width, 0);
  out.assign(size_t(width), fillWith);
  // An empty picture has no first character for a mark to replace.
  if (width == 0) return;
  const uint32_t align = field.format & 0x00F0;
  const char marks[] = {'<', '^', '>'};
  if (align >= 0x10 && align <= 0x30) {
    // The mark replaces the first fill character, so the length stays equal to the width; 0x20
    // gives index 1, the centre mark. At width 1 the mark would hide the only character that shows
    // the field's type.
    if (width != 1) out[0] = marks[align / 0x10 - 1];
    return;
  }
  // Word-wrapped: the justification mark.
  switch (field.format & 0x0F00) {
    case 0x100: out[0] = char(FieldLineDrawCode(m_fonts, field.typeface, true)); break;
    case 0x300: out[0] = char(FieldLineDrawCode(m_fonts, field.typeface, false)); break;
    default: out[0] = '='; break;
  }
}

int KesDocPictures::BuildTimePictureText(uint32_t flags, std::string& out, int fontIndex) const {
  out = text(flags & kTimeLeadingZero ? kStrHours2 : kStrHours1);
  out += ':';
  out += text(kStrMinutes);
  if (flags & kTimeSeconds) {
    out += ':';
    out += text(kStrSeconds);
  }
  if (!(flags & kTime24Hour)) {
    AppendTemplateChar(out, ' ', fontIndex);
    out += text(kStrAm);
  }
  return int(out.size());
}

int KesDocPictures::BuildIntlTimePictureText(std::string& out, int fontIndex) const {
  // The form comes from the document's time flags, not from the field's own.
  out = text(m_timeFlags & kTimeLeadingZero ? kStrHours2 : kStrHours1);
  AppendTemplateChar(out, m_locale.timeSeparator, fontIndex);
  out += text(kStrMinutes);
  if (m_timeFlags & kTimeSeconds) {
    AppendTemplateChar(out, m_locale.timeSeparator, fontIndex);
    out += text(kStrSeconds);
  }
  // The designator's place is shown with the 24-hour clock too.
  out += ' ';
  for (char c : m_locale.am) AppendTemplateChar(out, c, fontIndex);
  return int(out.size());
}

int KesDocPictures::BuildDatePictureText(uint32_t format, std::string& out, int fontIndex) const {
  out.clear();
  const uint32_t code = format & kDateCodeMask;
  if (code == kDateCodeLongPicture || code == kDateCodeShortPicture) {
    const std::string& picture = code == kDateCodeLongPicture ? m_locale.longDate : m_locale.shortDate;
    // Quote characters are dropped but the text between them stays, and capitals become small: dd
    // 'de' MMMM gives dd de mmmm, each blank shown as the fill character.
    for (char c : picture)
      if (c != '\'' && c != '"') AppendTemplateChar(out, lower1252(c), fontIndex);
    return int(out.size());
  }
  const DateLayout* d = findDateLayout(code);
  if (!d) return 0;
  if (d->month == MonthForm::LongName) {
    // Long-name layouts take the four-digit year text whether or not kDateFourDigitYear is set.
    ComposeDateText(text(kStrMonthLong), text(kStrDay), text(kStrYear4), out, code);
    // Overwrites the first character instead of inserting, so the length is unchanged. The other
    // layouts get no alignment mark.
    if (!out.empty()) out[0] = dateAlignMark(format);
    return int(out.size());
  }
  std::string month = text(d->month == MonthForm::Number ? kStrMonth2 : kStrMonth3);
  std::string year = text(format & kDateFourDigitYear ? kStrYear4 : kStrYear2);
  return ComposeDateText(month, text(kStrDay), year, out, code);
}

int KesDocPictures::BuildFieldPicture(FieldRecord& field, std::string& out, std::string* suffix) const {
  out.clear();
  if (suffix) suffix->clear();
  const uint32_t t = field.type();
  const int font = field.typeface;
  // The first kind that matches decides, in the order time, numeric, date or datetime, with text
  // for the rest.
  if (t & kKindTime) {
    if (field.format2 & kTimeByLocale)
      BuildIntlTimePictureText(out, font);
    else
      BuildTimePictureText(field.format2 & kTimeOwnFlags, out, font);
    field.width = int32_t(out.size());
  } else if (t & kKindNumeric) {
    numericPicture(field, out, suffix);
  } else if (t & (kKindDate | kKindDateTime)) {
    if ((t & kKindDateTime) && !(field.format2 & (kShowDatePart | kShowTimePart)))
      field.format2 |= kShowDatePart | kShowTimePart;
    // A plain date shows its date part whatever format2 says; a datetime goes by its two flags, at
    // least one of which is set by now.
    bool datePart = !(t & kKindDateTime) || (field.format2 & kShowDatePart);
    bool timePart = (t & kKindDateTime) && (field.format2 & kShowTimePart);
    if (datePart) BuildDatePictureText(field.format, out, font);
    if (timePart) {
      // Built in a string of its own because both time builders assign to their output and would
      // wipe out the date.
      std::string time;
      if (field.format2 & kTimeByLocale)
        BuildIntlTimePictureText(time, font);
      else
        BuildTimePictureText(field.format2 & kTimeOwnFlags, time, font);
      // A date part that shows nothing leaves the time alone.
      if (!out.empty()) out += ' ';
      out += time;
    }
    // A plain date keeps its width; only the picture of a datetime replaces it here.
    if (t & kKindDateTime) field.width = int32_t(out.size());
  } else {
    textPicture(field, out);
  }
  return int(out.size());
}

}  // namespace kes
