// Field values as text: numbers by format, dates, times, texts, prefixes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expr/app_expr.h"
#include "expr/value_model.h"
#include "output/field_picture.h"
#include "output/value_format.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/output/run_parts.h"

using namespace kes;
using namespace kes::test;

namespace {

// Formats one value at a time with settings and locale a test can change. Records made by field()
// point at the shared value buffer, so storing a new value changes what earlier records print.
// Dates and times share a layout there: the day number in the first four bytes, then microseconds
// as a double at offset 4.
struct Formatter : FormatParts {
  uint8_t value[256] = {};
  uint8_t out[kItemTextSize] = {};
  std::string suffix;

  FieldRecord field(uint32_t kind, uint32_t word, int width, int decimals = 0) {
    FieldRecord f;
    f.kind = kind;
    f.format = word;
    f.width = width;
    f.decimals = uint8_t(decimals);
    f.value = value;
    return f;
  }
  // The text without a prefix (call type 2): the trailing part stays in.
  std::string text(FieldRecord& f, int callType = kFormatExport) {
    // The position -1 means no position, and the null at the end asks for no separate suffix. The
    // returned count gives the length of the text; no terminator is relied on.
    int n = format.FormatFieldValue(&f, out, nullptr, -1, callType, nullptr);
    return std::string(reinterpret_cast<char*>(out), size_t(n));
  }
  std::string number(uint32_t word, int width, int decimals, double x) {
    FieldRecord f = field(kKindNumeric, word, width, decimals);
    storeDouble(value, x);
    return text(f);
  }
  void setDate(int year, int month, int day, double seconds = 0) {
    DateRecord r;
    r.year = year;
    r.month = uint8_t(month);
    r.day = uint8_t(day);
    int32_t n = 0;
    // ASSERT_EQ leaves only setDate when it fails; the calling test goes on with the old value.
    ASSERT_EQ(KesAppExpr::DateToDayNumber(r, &n), 0);
    storeDay(value, n);
    storeDouble(value + 4, seconds * 1e6);
  }
};

}  // namespace

// Fixed widths count digits and not the point: 123.46 fits a width of 5 with two decimals, while
// 12345.6 needs seven digits and becomes stars that keep the decimals. General counts the point
// too, so 1234.568 fills its 8. Leading zeros pad the digits and the minus sign comes on top, as
// in -0012.3. Suppressing zeros goes by the rounded value: 0.001 at two decimals prints nothing,
// 0.01 stays.
TEST(FormatNumber, EveryFormatByItsVectors) {
  struct Case {
    uint32_t word;
    int width, decimals;
    double x;
    const char* text;
  } cases[] = {
      {kNumGeneral, 8, 0, 1234.5678, "1234.568"},
      {kNumGeneral, 8, 0, 123456789, "1.23E+08"},
      {kNumGeneral, 4, 0, 123456789, "****"},
      {kNumGeneral, 8, 0, -0.0000000001, "0"},
      {kNumGeneral, 8, 0, -12.5, "-12.5"},
      {kNumGeneral, 8, 0, 0.5, "0.5"},
      {kNumGeneral, 8, 0, 1e150, "********"},
      {kNumFixed, 5, 2, 123.456, "123.46"},
      {kNumFixed, 5, 2, 12345.6, "***.**"},
      {kNumFixed, 5, 2, -1.5, "-1.50"},
      {kNumFixed, 2, 2, 0.25, ".25"},
      {kNumFixed | kNumLeadingZeros, 6, 1, 12.3, "0012.3"},
      {kNumFixed | kNumLeadingZeros, 6, 1, -12.3, "-0012.3"},
      {kNumPercent, 6, 1, 0.125, "12.5%"},
      {kNumPercent | 0x1000, 6, 1, 0.125, "12.5%"},
      {kNumCurrency, 10, 2, -1234.5, "($1,234.50)"},
      {kNumCurrency, 10, 2, 1234567.5, "$1,234,567.50"},
      {kNumComma, 10, 0, 1234567, "1,234,567"},
      {kNumExponential, 8, 2, 12345, "1.23E+04"},
      {kNumExponential, 8, 2, -0.000123, "-1.23E-04"},
      {kNumExponential, 8, 2, 1e150, "********"},
      {kNumExponential, 8, 0, 1e-150, "*****"},
      // Exactly two exponent digits, the first one included.
      {kNumExponential, 8, 1, 1.5e-99, "1.5E-99"},
      {kNumExponential, 8, 1, 9.96e98, "1.0E+99"},
      {kNumFixed | kNumSuppressZero, 6, 2, 0.001, ""},
      {kNumFixed | kNumSuppressZero, 6, 2, 0.01, "0.01"},
      {3, 6, 2, 1.0, ""},
  };
  Formatter t;
  for (const Case& c : cases)
    EXPECT_EQ(t.number(c.word, c.width, c.decimals, c.x), c.text) << c.word << " " << c.x;
}

// A zero never prints negative: not a negative zero (what V*0 gives for a
// V below 0) and not a negative number too small for the decimals (what
// ROUND(-0.001,2) leaves), in any format or negative style.
TEST(FormatNumber, ZeroNeverPrintsNegative) {
  // The percent case uses a hundredth of the small number because percent multiplies by 100:
  // -0.00001 becomes -0.001, which rounds to 0.0 at one decimal.
  struct Case {
    uint32_t word;
    int width, decimals;
    const char* text;
  } cases[] = {
      {kNumFixed, 6, 2, "0.00"},      {kNumPercent, 6, 1, "0.0%"},
      {kNumCurrency, 8, 2, "$0.00"},  {kNumComma, 8, 2, "0.00"},
      {kNumGeneral, 8, 0, "0"},       {kNumFixed | kNumLeadingZeros, 6, 2, "000.00"},
      {kNumExponential, 8, 2, "0.00E+00"},
  };
  Formatter t;
  t.locale.currencyBefore = true;
  t.locale.currency = "$";
  // These styles cover parentheses, a minus before the symbol, one after it and one behind the
  // number, so a sign wrongly left on a zero would show in each form.
  for (int style : {0, 1, 2, 3, 6}) {
    t.locale.negCurrency = uint8_t(style);
    for (const Case& c : cases)
      for (double x : {-0.0, -0.001 / (c.word == kNumPercent ? 100 : 1), -5.0 * 0.0}) {
        if (c.word == kNumGeneral && x != 0) continue;  // General prints every figure it has
        // Exponential scales its figures, so -0.001 is a true -1.00E-03 there; only real zeros are
        // tested.
        if (c.word == kNumExponential && x != 0) continue;
        EXPECT_EQ(t.number(c.word, c.width, c.decimals, x), c.text) << c.word << " " << x << " style " << style;
      }
  }
}

TEST(FormatNumber, EachNegativeCurrencyStyleOfCommaAndCurrency) {
  // The index into each table is the style. Without a symbol, styles 1 and 2 look the same, and so
  // do 3, 6 and 7.
  const char* comma[] = {"(1,234.50)", "-1,234.50", "-1,234.50", "1,234.50-",
                         "(1,234.50)", "-1,234.50", "1,234.50-", "1,234.50-"};
  const char* before[] = {"($1,234.50)", "-$1,234.50", "$-1,234.50", "$1,234.50-",
                          "($1,234.50)", "-$1,234.50", "$1,234.50-", "$1,234.50-"};
  // With the symbol behind the number, styles 6 and 7 part: 6 puts the minus before the symbol, 7
  // after it.
  const char* after[] = {"(1,234.50 DM)", "-1,234.50 DM", "-1,234.50 DM", "1,234.50 DM-",
                         "(1,234.50 DM)", "-1,234.50 DM", "1,234.50- DM", "1,234.50 DM-"};
  Formatter t;
  for (int style = 0; style < 8; ++style) {
    t.locale.negCurrency = uint8_t(style);
    t.locale.currencyBefore = true;
    t.locale.currency = "$";
    EXPECT_EQ(t.number(kNumComma, 10, 2, -1234.5), comma[style]) << style;
    EXPECT_EQ(t.number(kNumCurrency, 10, 2, -1234.5), before[style]) << style;
    t.locale.currencyBefore = false;
    // The blank belongs to the currency text; the formatter adds none of its own.
    t.locale.currency = " DM";
    EXPECT_EQ(t.number(kNumCurrency, 10, 2, -1234.5), after[style]) << style;
  }
}

TEST(FormatNumber, SeparatorsNullsErrorsAndTheSuffixOfBandOutput) {
  Formatter t;
  t.locale.decimal = ',';
  t.locale.thousand = '.';
  EXPECT_EQ(t.number(kNumGeneral, 8, 0, 1234.5678), "1234,568");
  // A General number too wide for its field falls back to the exponential
  // form with the same separator as Exponential itself.
  EXPECT_EQ(t.number(kNumGeneral, 8, 0, 123456789), "1,23E+08");
  // The minus sign takes one of the 8 characters, so the mantissa loses a digit against the
  // positive number above.
  EXPECT_EQ(t.number(kNumGeneral, 8, 0, -123456789), "-1,2E+08");
  EXPECT_EQ(t.number(kNumExponential, 8, 2, 123456789), "1,23E+08");
  EXPECT_EQ(t.number(kNumComma, 10, 2, 1234.5), "1.234,50");
  EXPECT_EQ(t.number(kNumFixed, 5, 2, 12345.6), "***,**");
  // The rest of the test uses the same Formatter and expects the point again.
  t.locale.decimal = '.';
  t.locale.thousand = ',';
  EXPECT_EQ(t.number(kNumFixed, 6, 2, kNullNumber), "");
  // A null number prints nothing, but an infinite one prints stars in the shape of the format:
  // four, the separator and two for width 6 with two decimals.
  EXPECT_EQ(t.number(kNumFixed, 6, 2, KesAppExpr::PositiveInfinity()), "****.**");

  // A value with the null bit of its status prints nothing, whatever its
  // bytes, in every type; so does its previous value with the null bit of
  // the previous status.
  FieldRecord f = t.field(kKindNumeric, kNumFixed, 6, 2);
  storeDouble(t.value, 1.0);
  f.valueStatus = 1;
  EXPECT_EQ(t.text(f), "");
  uint8_t previous[8];
  storeDouble(previous, 2.0);
  f.previousValue = previous;
  f.previousStatus = 0;
  // The field's own value is still null here, yet the previous value prints its four characters
  // "2.00": each value goes by its own status. The lines below turn the two round.
  EXPECT_EQ(t.format.FormatFieldValue(&f, t.out, previous, -1, kFormatCounted, nullptr), 4);
  f.valueStatus = 0;
  f.previousStatus = 1;
  EXPECT_EQ(t.format.FormatFieldValue(&f, t.out, previous, 300, kFormatBand, &t.suffix), 0);
  EXPECT_EQ(t.text(f), "1.00");
  f.previousValue = nullptr;

  // Band output: the closing parenthesis goes to the suffix; the prefix
  // is exactly what is written (ESC 5 and the 16 bytes of font escapes).
  FieldRecord c = t.field(kKindNumeric, kNumCurrency, 10, 2);
  storeDouble(t.value, -1234.5);
  int n = t.format.FormatFieldValue(&c, t.out, nullptr, 300, kFormatBand, &t.suffix);
  // Two bytes open the right-aligned block and 16 hold the font escapes; the ten characters
  // "($1,234.50" follow.
  ASSERT_EQ(n, 18 + 10);
  EXPECT_EQ(t.out[0], kEsc);
  EXPECT_EQ(t.out[1], kEscRightBegin);
  EXPECT_EQ(t.out[2], kEsc);
  EXPECT_EQ(t.out[3], kEscFont);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t.out) + 18, 10), "($1,234.50");
  EXPECT_EQ(t.suffix, ")");
  // Without a position only the font escapes; a null value writes nothing.
  c.format = kNumPercent;
  c.decimals = 1;
  storeDouble(t.value, 0.125);
  // Only "12.5" is counted, since the percent sign goes to the suffix.
  EXPECT_EQ(t.format.FormatFieldValue(&c, t.out, nullptr, -1, kFormatBand, &t.suffix), 16 + 4);
  EXPECT_EQ(t.suffix, "%");
  storeDouble(t.value, kNullNumber);
  EXPECT_EQ(t.format.FormatFieldValue(&c, t.out, nullptr, 300, kFormatBand, &t.suffix), 0);
}

// The fourth of May shows a swapped day and month and, with both below ten, whether zeros are put
// in front. Adding 0x10 gives a year of four digits: 0x2000 prints 04/05/99 and 0x2010 prints
// 04/05/1999. Codes 0, 2 and 3 print nothing, and the extra bits of 0x1300 change nothing against
// 0x1000.
TEST(FormatDate, EveryCodeOnTheFourthOfMay1999) {
  struct Case {
    uint32_t word;
    const char* text;
  } cases[] = {
      {1, "04-May-99"},        {4, "04-May"},          {5, "May-99"},
      {6, "May 4, 99"},        {7, "4 May 99"},        {8, "May 99"},
      {9, "May 4"},            {10, "4 May"},          {0x1000, "05/04/99"},
      {0x2000, "04/05/99"},    {0x3000, "04.05.99"},   {0x4000, "99-05-04"},
      {0x5000, "05/04"},       {0x6000, "04/05"},      {0x7000, "04.05"},
      {0x8000, "05-04"},       {0x2010, "04/05/1999"}, {0x6 | 0x10, "May 4, 1999"},
      {0x9000, "May 4, 1999"}, {0xA000, "5/4/99"},     {0, ""},
      {2, ""},                 {3, ""},                {0x1300, "05/04/99"},
  };
  Formatter t;
  t.setDate(1999, 5, 4);
  for (const Case& c : cases) {
    FieldRecord f = t.field(kKindDate, c.word, 10);
    EXPECT_EQ(t.text(f), c.text) << std::hex << c.word;
  }
}

TEST(FormatDate, ErrorNullAndBlankDatesAndDatetimes) {
  Formatter t;
  FieldRecord f = t.field(kKindDate, 0x2010, 10);
  storeDay(t.value, kBlankDate);
  EXPECT_EQ(t.text(f), "");
  storeDay(t.value, kMaxDateMarker);
  // Stars replace the digits and the separators stay, so the year has four stars under 0x2010 and
  // two under 0x1000 below.
  EXPECT_EQ(t.text(f), "**/**/****");
  f.format = 0x1000;
  storeDay(t.value, int32_t(0x800001FEu));
  EXPECT_EQ(t.text(f), "**/**/**");
  t.setDate(1999, 5, 4);
  // The null bit wins over the valid date just stored.
  f.valueStatus = 1;
  EXPECT_EQ(t.text(f), "");

  FieldRecord d = t.field(kKindDateTime, 0x1000, 20);
  // The time is 47109 seconds after midnight, 13:05:09. The flags in format2 then choose which
  // parts print, from the same stored value.
  t.setDate(1999, 5, 4, 13 * 3600 + 5 * 60 + 9);
  d.format2 = kShowDatePart | kShowTimePart | kTimeSeconds | kTimeLeadingZero;
  EXPECT_EQ(t.text(d), "05/04/99 01:05:09 pm");
  d.format2 = kShowTimePart | kTime24Hour;
  EXPECT_EQ(t.text(d), "13:05");
  d.format2 = kShowDatePart;
  EXPECT_EQ(t.text(d), "05/04/99");
  // This overwrites just the day number; the time behind it stays. A blank date leaves out its
  // part and the blank between, so the time stands alone.
  storeDay(t.value, kBlankDate);
  d.format2 = kShowDatePart | kShowTimePart | kTime24Hour;
  EXPECT_EQ(t.text(d), "13:05");
}

// Half past midnight prints as 12:30 am and noon as 12:00 pm, since the twelve-hour clock has no
// hour 0. Without the leading zero flag a blank fills the place, as in " 9:00 am", which keeps the
// width.
TEST(FormatTime, OwnAndLocaleFormsAndNullForms) {
  struct Case {
    double seconds;
    uint32_t flags;
    const char* text;
  } cases[] = {
      {30 * 60, 0, "12:30 am"},
      {13 * 3600 + 5 * 60 + 9, kTimeSeconds | kTimeLeadingZero, "01:05:09 pm"},
      {13 * 3600 + 5 * 60 + 9, kTimeSeconds | kTimeLeadingZero | kTime24Hour, "13:05:09"},
      {9 * 3600, 0, " 9:00 am"},
      {12 * 3600, kTimeLeadingZero, "12:00 pm"},
      // The locale's form: [intl] defaults are seconds and a leading zero.
      {13 * 3600 + 5 * 60 + 9, kTimeByLocale, "01:05:09 pm"},
      {30 * 60, kTimeByLocale, "12:30:00 am"},
  };
  Formatter t;
  for (const Case& c : cases) {
    FieldRecord f = t.field(kKindTime, 0, 12);
    f.format2 = c.flags;
    // A time field reads the double behind the day number, in microseconds: 30 minutes are stored
    // as 1.8e9.
    storeDouble(t.value + 4, c.seconds * 1e6);
    EXPECT_EQ(t.text(f), c.text) << c.seconds << " " << c.flags;
  }
  FieldRecord f = t.field(kKindTime, 0, 12);
  storeDouble(t.value + 4, kNullNumber);
  EXPECT_EQ(t.text(f), "");
  f.format2 = kTimeLeadingZero | kTimeSeconds;
  // An infinite time prints stars in the form the flags ask for, here with seconds and "am".
  storeDouble(t.value + 4, KesAppExpr::PositiveInfinity());
  EXPECT_EQ(t.text(f), "**:**:** am");
  f.format2 = kTime24Hour;
  // Without the leading zero flag the hour gets a single star, and the 24-hour form has no "am".
  EXPECT_EQ(t.text(f), "*:**");
  f.format2 = kTimeByLocale;
  // The locale's form takes its separator from here and keeps its seconds and two-place hour, even
  // for stars.
  t.locale.timeSeparator = '.';
  EXPECT_EQ(t.text(f), "**.**.** am");
}

TEST(FormatText, CountedCutsEscapesLogicalsAndNulls) {
  Formatter t;
  FieldRecord f = t.field(0, 0x10, 5);
  std::strcpy(reinterpret_cast<char*>(t.value), "abcdefg");
  EXPECT_EQ(t.text(f), "abcde");
  // The line break becomes a blank and the blanks at the end are dropped.
  std::strcpy(reinterpret_cast<char*>(t.value), "a\nb  ");
  EXPECT_EQ(t.text(f), "a b");
  std::strcpy(reinterpret_cast<char*>(t.value), "a\x1b" "b");
  // The escape byte is doubled so that a reader of the run takes it as text and not as the start
  // of a sequence.
  EXPECT_EQ(t.text(f), "a\x1b\x1b" "b");
  t.settings.fill = '~';
  std::strcpy(reinterpret_cast<char*>(t.value), "a~b");
  // The fill character stands for a blank and is printed as one.
  EXPECT_EQ(t.text(f), "a b");
  f.valueStatus = 1;
  EXPECT_EQ(t.text(f), "");

  FieldRecord l = t.field(kKindLogical, 0, 3);
  // A logical's text is cut to the field's width too: three characters of "Yes!" remain. The text
  // for false was not changed and stays "F".
  t.settings.trueText = "Yes!";
  t.value[0] = 1;
  EXPECT_EQ(t.text(l), "Yes");
  t.value[0] = 0;
  EXPECT_EQ(t.text(l), "F");

  // Band output of a left-aligned text: ESC 1 x, then the font escapes.
  FieldRecord b = t.field(0, 0x10, 5);
  std::strcpy(reinterpret_cast<char*>(t.value), "xy");
  int n = t.format.FormatFieldValue(&b, t.out, nullptr, 300, kFormatBand, &t.suffix);
  // The move escape takes four bytes, two of them its position, and the font escapes 16; then come
  // the two characters.
  ASSERT_EQ(n, 20 + 2);
  EXPECT_EQ(t.out[1], kEscMoveTo);
  EXPECT_EQ(t.out[2] | t.out[3] << 8, 300);
  b.format = 0x20;
  // The escape that opens a centred block carries no position, so the prefix is two bytes shorter
  // than for left-aligned text.
  EXPECT_EQ(t.format.FormatFieldValue(&b, t.out, nullptr, 300, kFormatBand, &t.suffix), 18 + 2);
  EXPECT_EQ(t.out[1], kEscCentreBegin);
  // An empty text writes nothing at all, not even the prefix, just like a null value.
  t.value[0] = 0;
  EXPECT_EQ(t.format.FormatFieldValue(&b, t.out, nullptr, 300, kFormatBand, &t.suffix), 0);
}

TEST(FormatText, MeasuredWidthsCutByTheDriversCharacterWidths) {
  DriverModule rec("libkesrecord.so");
  Formatter t;
  t.output.m_hOutputDriver = rec.handle();
  resetRecording(rec);
  // A layout width of 100 hundredths of an inch, the recorder's device
  // units, though the width in characters is 30; every character is 20 wide.
  FieldRecord f = t.field(0, 0x10, 30);
  // 100 units at 20 a character leave room for five, so the text is cut to "abcde" although width
  // would allow 30.
  f.fixedWidth = 100;
  f.options = kOptSizedInches;
  f.typeface = 2;
  f.style = 0x0F;
  f.pointSize = 100;
  std::strcpy(reinterpret_cast<char*>(t.value), "abcdefgh");
  EXPECT_EQ(t.text(f), "abcde");
  std::string log = recordingLog(rec);
  // The log shows the width asked for, then typeface 2 with style 7, though the field holds 0x0F,
  // then the first character, 97 being "a".
  EXPECT_EQ(log.substr(0, 24), "4(100)\n1(2,7)\n3(97,2,7,1") << log;
  // Counted (call type 3) takes the width in characters.
  f.width = 3;
  EXPECT_EQ(t.text(f, kFormatCounted), "abc");
  // In tenths of a millimetre: 254 is an inch, 100 hundredths.
  f.options = kOptSizedMm;
  f.fixedWidth = 254;
  // Clears the log so the check below finds this call's entry at its start.
  resetRecording(rec);
  EXPECT_EQ(t.text(f), "abcde");
  EXPECT_EQ(recordingLog(rec).substr(0, 7), "4(100)\n");
  // With output type 1 also cut at the width in characters.
  forceAnswer(rec, kOrdCharWidth, 0);
  f.options = kOptSizedInches;
  f.width = 4;
  EXPECT_EQ(t.text(f), "abcdefgh");
  t.settings.outputType = 1;
  EXPECT_EQ(t.text(f), "abcd");
}

TEST(WidestDateText, TheLongestMonthDayAndTime) {
  Formatter t;
  FieldRecord f = t.field(kKindDate, 6 | 0x10, 20);
  // September is the longest English month name and 22 has two digits, which gives 18 characters
  // whatever the value buffer holds.
  EXPECT_EQ(t.format.WidestDateText(&f), int(std::strlen("September 22, 2000")));
  FieldRecord d = t.field(kKindDateTime, 0x1000, 20);
  d.format2 = kShowDatePart | kShowTimePart;
  // A null field would print nothing, but its widest text must still be found, and the call has to
  // leave the status as it was.
  d.valueStatus = 1;
  EXPECT_EQ(t.format.WidestDateText(&d), int(std::strlen("01/22/00 11:11 pm")));
  EXPECT_EQ(d.valueStatus, 1);
}
