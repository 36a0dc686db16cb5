// Key values as the indexes keep them: Julian day numbers, the NTX text
// keys of numbers and dates, number-text comparison and the entered
// numeric scope texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/xbase/composite_xbase.h"
#include "expr/app_expr.h"
#include "expr/value_model.h"
#include "model/field_record.h"
#include "tests/data/xbase/xbase_fixture.h"

using namespace kes;
using kes::test::dayOf;

namespace {

std::string textKey(int width, int decimals, double value, int* result) {
  // The buffer starts with a known word, so a refused value shows that nothing was written: those
  // rows expect "unchanged" back.
  char text[kIndexKeyBufferSize] = "unchanged";
  *result = KesCompositeXbase::FormatTextKey(width, decimals, value, text);
  return text;
}

}  // namespace

TEST(KeyForms, NumberTextKeys) {
  struct Case {
    int width, decimals;
    double value;
    int result;
    const char* key;
  };
  // Result 1 means the value does not fit: 123456.0 with two decimals needs nine places and the
  // width is eight. The sign takes the first place, ahead of the zeros. The zero before the point
  // is given up when room runs out, so -0.5 in four places is "-.50". A null number is keyed as
  // zero.
  const Case cases[] = {
      {8, 2, 12.5, 0, "00012.50"},
      {8, 2, -12.5, 0, "-0012.50"},
      {8, 2, 123456.0, 1, "unchanged"},
      {5, 2, 3.5, 0, "03.50"},
      {5, 2, -0.5, 0, "-0.50"},
      {4, 2, -0.5, 0, "-.50"},
      {5, 2, 123.456, 1, "unchanged"},
      {6, 0, kNullNumber, 0, "000000"},
      {3, 0, -12.0, 0, "-12"},
      {3, 0, -123.0, 1, "unchanged"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    int result = -1;
    EXPECT_EQ(textKey(k.width, k.decimals, k.value, &result), k.key);
    EXPECT_EQ(result, k.result);
  }
}

TEST(KeyForms, LookupKeysOfNumbersAndDates) {
  uint8_t value[12];
  char text[kIndexKeyBufferSize];
  storeDouble(value, 3.5);
  ASSERT_EQ(KesCompositeXbase::FormatLookupKey(5, 2, kKindNumeric, value, text), 0);
  EXPECT_STREQ(text, "03.50");
  // A blank date is a valid key of eight blanks, not a failure.
  storeDay(value, kBlankDate);
  ASSERT_EQ(KesCompositeXbase::FormatLookupKey(8, 0, kKindDate, value, text), 0);
  EXPECT_STREQ(text, "        ");
  // Day 0 is 1 March 1600, so a zero day must not be taken for a blank date.
  storeDay(value, 0);
  ASSERT_EQ(KesCompositeXbase::FormatLookupKey(8, 0, kKindDate, value, text), 0);
  EXPECT_STREQ(text, "16000301");
}

TEST(KeyForms, JulianDayNumbers) {
  double julian = 0;
  ASSERT_EQ(KesCompositeXbase::KeyTextToJulian("16000301", &julian), 0);
  EXPECT_EQ(julian, 2305508.0);
  ASSERT_EQ(KesCompositeXbase::KeyTextToJulian("20000229", &julian), 0);
  // The Julian day is the stored day number plus 2305508, the Julian day of day 0.
  EXPECT_EQ(julian, double(dayOf(2000, 2, 29)) + 2305508.0);
  EXPECT_EQ(KesCompositeXbase::KeyTextToJulian("20010229", &julian), 1);
  EXPECT_EQ(KesCompositeXbase::KeyTextToJulian("        ", &julian), 1);

  char text[9];
  // Here julian still holds 29 February 2000, as the two refused texts above must leave it alone.
  // The 0.75 is cut off, not rounded up to 1 March.
  KesCompositeXbase::JulianToKeyText(julian + 0.75, text);
  EXPECT_STREQ(text, "20000229");
  KesCompositeXbase::JulianToKeyText(2305508.0, text);
  EXPECT_STREQ(text, "16000301");

  // A datetime keeps its time of day as the fraction.
  const double sixHours = 6 * 3600e6;
  // The time of day is in microseconds: six hours are 2.16e10 of them, a quarter of a day, hence
  // the .25.
  double dt = KesCompositeXbase::DateTimeToJulian(dayOf(1999, 12, 31), sixHours);
  EXPECT_DOUBLE_EQ(dt, dayOf(1999, 12, 31) + 2305508.25);
  int32_t day = 0;
  double time = 0;
  KesCompositeXbase::JulianToDateTime(dt, &day, &time);
  EXPECT_EQ(day, dayOf(1999, 12, 31));
  EXPECT_NEAR(time, sixHours, 1.0);
}

TEST(KeyForms, NumberTextsCompareByValue) {
  struct Case {
    const char* a;
    const char* b;
    bool greater;
  };
  // Compared as plain text, "-0012.50" would come after "-0005.00"; by value it is the smaller.
  // Equal texts are not greater.
  const Case cases[] = {
      {"00012.50", "00005.00", true},  {"00005.00", "00012.50", false},
      {"-0005.00", "-0012.50", true},  {"-0012.50", "-0005.00", false},
      {"00000.00", "-0012.50", true},  {"-0012.50", "00000.00", false},
      {"00012.50", "00012.50", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.a) + " > " + k.b);
    EXPECT_EQ(KesCompositeXbase::CompareNumberTexts(k.a, k.b), k.greater);
  }
}

TEST(KeyForms, EnteredNumericScopeTexts) {
  struct Case {
    int width, decimals;
    const char* entered;
    int result;
    const char* text;
  };
  // Blanks around the number and a plus sign are dropped before padding. With two decimals "-123"
  // would need seven places, so it is refused in six, and a refused text stays as entered.
  const Case cases[] = {
      {6, 2, "-5", 0, "-05.00"},   {6, 2, "123456", 1, "123456"}, {6, 2, "  7.5 ", 0, "007.50"},
      {6, 2, "+12", 0, "012.00"},  {6, 2, "1.2.3", 1, "1.2.3"},   {6, 2, "12a", 1, "12a"},
      {4, 0, "0042", 0, "0042"},   {4, 0, "-123", 0, "-123"},      {6, 2, "-123", 1, "-123"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.entered);
    std::string text = k.entered;
    EXPECT_EQ(KesCompositeXbase::FormatNumericScopeText(k.width, k.decimals, text), k.result);
    EXPECT_EQ(text, k.text);
  }
}
