// Sample pictures of fields: numbers by format code and the locale's
// separators, currency and negative style; dates by date format code;
// times by their own flags or the locale's form; text with its marks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "output/field_picture.h"

using namespace kes;

namespace {

// Decimal 183 is 0xB7, so the expected pictures spell this character \xB7. It stands where a
// locale's date or time text has a blank, and before "am" in the fixed time forms.
constexpr uint8_t kFill = 183;  // the report's fill character (a middle dot)

// One row of a table: the field's settings and the picture they must give. The rows are
// brace-initialised by position, so the order of the members matters. Tests that need more than
// the picture pass "" for it and compare the result themselves.
struct PictureCase {
  uint32_t kind;
  int width, decimals;
  uint32_t format, format2;
  const char* picture;
};

// Sets only what the row holds; a test that needs another typeface sets it on the returned record.
FieldRecord fieldOf(const PictureCase& c) {
  FieldRecord f;
  f.kind = c.kind;
  f.width = c.width;
  f.decimals = uint8_t(c.decimals);
  f.format = c.format;
  f.format2 = c.format2;
  return f;
}

void expectPictures(const KesDocPictures& p, std::initializer_list<PictureCase> cases) {
  for (const PictureCase& c : cases) {
    // Each row gets a fresh record, because building a picture can write to the field: times and
    // datetimes change the width, and some change format2.
    FieldRecord f = fieldOf(c);
    std::string out;
    int n = p.BuildFieldPictureText(f, out);
    EXPECT_EQ(out, c.picture) << std::hex << c.kind << " format " << c.format << " format2 " << c.format2;
    // The returned count must equal the length of the text, which is 0 for a code that has no
    // picture.
    EXPECT_EQ(n, int(out.size()));
  }
}

}  // namespace

// The width counts digits, decimals included but not the point: width 7 with 2 decimals gives
// 99999.99, and width 2 with 2 decimals gives .99 with no digit before the point. The low digit of
// the format selects the form, so 0x0005 is laid out like 0x3005. Signs, separators and the
// percent mark come on top of the width.
TEST(FieldPicture, NumbersByFormatCodeWithTheDefaultLocale) {
  LocaleSettings locale;
  FontTable fonts;
  KesDocPictures p(locale, locale.timeFlags, kFill, fonts);
  expectPictures(p, {
      {kKindNumeric, 10, 0, 0x3001, 0, "xE+xx"},
      {kKindNumeric, 10, 2, 0x3001, 0, "x.xxE+xx"},
      {kKindNumeric, 6, 2, 0x3002, 0, "999999"},
      {kKindNumeric, 5, 1, 0x3004, 0, "9999.9%"},
      {kKindNumeric, 7, 2, 0x3005, 0, "99999.99"},
      {kKindNumeric, 3, 0, 0x3005, 0, "999"},
      {kKindNumeric, 2, 2, 0x0005, 0, ".99"},
      {kKindNumeric, 7, 2, 0x3105, 0, "00000000"},       // leading zeros
      {kKindNumeric, 7, 2, 0x3104, 0, "99999.99%"},      // leading zeros only with Fixed
      {kKindNumeric, 7, 2, 0x3006, 0, "($99,999.99)"},
      {kKindNumeric, 3, 0, 0x3006, 0, "($999)"},
      {kKindNumeric, 9, 0, 0x3007, 0, "(999,999,999)"},
      {kKindNumeric, 10, 0, 0x3007, 0, "(9,999,999,999)"},
      {kKindNumeric, 4, 4, 0x3007, 0, "(.9999)"},         // no separator among the decimals
      {kKindNumeric, 7, 2, 0x3003, 0, ""},
      {kKindNumeric, 7, 2, 0x3008, 0, ""},
  });
}

// Codes 6 and 7 share the locale's negative style, but 7 leaves the currency out and keeps the
// sign on its side: style 2 gives $-99.999,99 and then -99.999,99, style 6 gives 99.999,99-F and
// then 99.999,99-. The fixed and scientific forms take the locale's decimal character but no sign
// or thousands separator.
TEST(FieldPicture, NumbersFollowTheLocalesSeparatorsCurrencyAndNegativeStyle) {
  LocaleSettings locale;
  locale.decimal = ',';
  locale.thousand = '.';
  FontTable fonts;
  KesDocPictures p(locale, locale.timeFlags, kFill, fonts);
  struct Case {
    int negCurrency;
    bool before;
    const char* currency;
    const char* currencyPicture;
    const char* commaPicture;
  } cases[] = {
      {0, true, "$", "($99.999,99)", "(99.999,99)"},
      {1, true, "$", "-$99.999,99", "-99.999,99"},
      {2, true, "$", "$-99.999,99", "-99.999,99"},
      {3, true, "$", "$99.999,99-", "99.999,99-"},
      {4, false, " DM", "(99.999,99 DM)", "(99.999,99)"},
      {5, false, " DM", "-99.999,99 DM", "-99.999,99"},
      {6, false, "F", "99.999,99-F", "99.999,99-"},
      {7, false, "F", "99.999,99F-", "99.999,99-"},
      {8, false, " DM", "-99.999,99 DM", "-99.999,99"},
  };
  for (const Case& c : cases) {
    // The pictures object was built before these changes, so the rows pass only if it reads the
    // locale at each call instead of keeping a copy.
    locale.negCurrency = uint8_t(c.negCurrency);
    locale.currencyBefore = c.before;
    locale.currency = c.currency;
    SCOPED_TRACE(c.negCurrency);
    expectPictures(p, {{kKindNumeric, 7, 2, 0x3006, 0, c.currencyPicture},
                       {kKindNumeric, 7, 2, 0x3007, 0, c.commaPicture},
                       {kKindNumeric, 7, 2, 0x3005, 0, "99999,99"},
                       {kKindNumeric, 7, 1, 0x3001, 0, "x,xE+xx"}});
  }
}

// With a suffix, what follows the digits goes there, so that the digits
// of an aligned picture line up with the values.
TEST(FieldPicture, TheTrailingPartGoesToTheSuffix) {
  LocaleSettings locale;
  FontTable fonts;
  KesDocPictures p(locale, locale.timeFlags, kFill, fonts);
  // What leads the digits stays in the picture, as in ($999.99 with the suffix ). In style 6 the
  // minus stands directly after the digits and stays with them, so only the currency moves; in
  // style 3 the minus moves too.
  struct Case {
    uint32_t format;
    int negCurrency;
    bool before;
    const char* picture;
    const char* suffix;
  } cases[] = {
      {0x3004, 0, true, "999.99", "%"},
      {0x3006, 0, true, "($999.99", ")"},
      {0x3006, 3, false, "999.99", "$-"},
      {0x3006, 6, false, "999.99-", "$"},
      {0x3007, 0, true, "(999.99", ")"},
      {0x3005, 0, true, "999.99", ""},
  };
  for (const Case& c : cases) {
    locale.negCurrency = uint8_t(c.negCurrency);
    locale.currencyBefore = c.before;
    FieldRecord f = fieldOf({kKindNumeric, 5, 2, c.format, 0, ""});
    // The old suffix text must be replaced even when nothing follows the digits, as in the 0x3005
    // row. The returned count covers the picture without the suffix.
    std::string out, suffix = "stale";
    EXPECT_EQ(p.BuildFieldPicture(f, out, &suffix), int(out.size()));
    EXPECT_EQ(out, c.picture) << std::hex << c.format;
    EXPECT_EQ(suffix, c.suffix) << std::hex << c.format;
  }
}

// The top digit selects a numeric layout, and 0x10 makes its year four digits: 0x2000 gives yy,
// 0x2010 yyyy. With a zero top digit the low digit selects a form with a month name; setting both,
// as in 0x1001, gives nothing. 0xA000 and 0x9000 take the locale's short and long date in lower
// case. The literal is split after \xB7 because the letters d and e would otherwise be read as
// part of the hex escape.
TEST(FieldPicture, DatesByDateFormatCode) {
  LocaleSettings locale;
  locale.shortDate = "M/D/Y";
  locale.longDate = "d 'de' MMMM yyyy";
  FontTable fonts;
  KesDocPictures p(locale, locale.timeFlags, kFill, fonts);
  expectPictures(p, {
      {kKindDate, 8, 0, 0x1000, 0, "mm/dd/yy"},
      {kKindDate, 8, 0, 0x2000, 0, "dd/mm/yy"},
      {kKindDate, 8, 0, 0x2010, 0, "dd/mm/yyyy"},
      {kKindDate, 8, 0, 0x3000, 0, "dd.mm.yy"},
      {kKindDate, 8, 0, 0x4010, 0, "yyyy-mm-dd"},
      {kKindDate, 8, 0, 0x5000, 0, "mm/dd"},
      {kKindDate, 8, 0, 0x6000, 0, "dd/mm"},
      {kKindDate, 8, 0, 0x7000, 0, "dd.mm"},
      {kKindDate, 8, 0, 0x8000, 0, "mm-dd"},
      {kKindDate, 8, 0, 0x2300, 0, "dd/mm/yy"},          // alignment bits do not change the code
      {kKindDate, 8, 0, 0x0001, 0, "dd-mmm-yy"},
      {kKindDate, 8, 0, 0x0014, 0, "dd-mmm"},
      {kKindDate, 8, 0, 0x0015, 0, "mmm-yyyy"},
      {kKindDate, 8, 0, 0x0006, 0, "<mmmmmmmm dd, yyyy"},
      {kKindDate, 8, 0, 0x0306, 0, ">mmmmmmmm dd, yyyy"},
      {kKindDate, 8, 0, 0x0207, 0, "^d mmmmmmmmm yyyy"},
      {kKindDate, 8, 0, 0x0008, 0, "<mmmmmmmm yyyy"},
      {kKindDate, 8, 0, 0x0009, 0, "<mmmmmmmm dd"},
      {kKindDate, 8, 0, 0x000A, 0, "<d mmmmmmmmm"},
      {kKindDate, 8, 0, 0xA000, 0, "m/d/y"},
      {kKindDate, 8, 0, 0x9000, 0, "d\xB7" "de\xB7mmmm\xB7yyyy"},  // quotes dropped, blanks filled
      {kKindDate, 8, 0, 0x0000, 0, ""},
      {kKindDate, 8, 0, 0x0002, 0, ""},
      {kKindDate, 8, 0, 0x0003, 0, ""},
      {kKindDate, 8, 0, 0x1001, 0, ""},
  });
}

TEST(FieldPicture, TimesAndDatetimesTakeThePictureAsTheirWidth) {
  LocaleSettings locale;
  locale.timeSeparator = '.';
  locale.am = "a m";
  FontTable fonts;
  // The document's time flags word: no seconds, 12-hour, leading zero.
  KesDocPictures p(locale, kTimeLeadingZero, kFill, fonts);
  // In format2, bit 1 adds seconds, 2 selects the 24-hour clock and drops am, and 4 writes hh. For
  // a datetime, 0x10 asks for the date and 0x20 for the time, so 0x12 shows the date alone. 0x8000
  // takes the locale's separator, designator and flags instead of the fixed colon and am.
  struct Case {
    uint32_t kind, format, format2;
    const char* picture;
    uint32_t format2After;
  } cases[] = {
      {kKindTime, 0, 0x0, "h:mm\xB7" "am", 0x0},
      {kKindTime, 0, 0x5, "hh:mm:ss\xB7" "am", 0x5},
      {kKindTime, 0, 0x6, "hh:mm", 0x6},
      {kKindTime, 0, 0x3, "h:mm:ss", 0x3},
      {kKindTime, 0, 0x8000, "hh.mm a\xB7m", 0x8000},
      {kKindDateTime, 0x2000, 0x32, "dd/mm/yy h:mm", 0x32},
      {kKindDateTime, 0x2000, 0x12, "dd/mm/yy", 0x12},
      {kKindDateTime, 0x2000, 0x22, "h:mm", 0x22},
      {kKindDateTime, 0x4010, 0x0, "yyyy-mm-dd h:mm\xB7" "am", 0x30},  // neither part: both
      {kKindDateTime, 0x0000, 0x34, "hh:mm\xB7" "am", 0x34},          // no date text: the time alone
      {kKindDateTime, 0xA000, 0x8030, "m/d/y hh.mm a\xB7m", 0x8030},
  };
  for (const Case& c : cases) {
    // The width starts at 3, which matches none of the pictures, so the check below shows that it
    // was really set.
    FieldRecord f = fieldOf({c.kind, 3, 0, c.format, c.format2, ""});
    std::string out;
    p.BuildFieldPictureText(f, out);
    EXPECT_EQ(out, c.picture) << std::hex << c.format << " " << c.format2;
    EXPECT_EQ(f.width, int(out.size())) << out;
    EXPECT_EQ(f.format2, c.format2After) << out;
  }
  // A date keeps its width.
  FieldRecord d = fieldOf({kKindDate, 3, 0, 0x2000, 0, ""});
  std::string out;
  p.BuildFieldPictureText(d, out);
  EXPECT_EQ(d.width, 3);

  // The locale's seconds bit adds the seconds; the designator's place
  // shows with the 24-hour clock too.
  KesDocPictures withSeconds(locale, kTimeSeconds | kTime24Hour, kFill, fonts);
  // The text still holds the date picture from above, so this also shows that the call replaces
  // the text and does not append to it.
  EXPECT_EQ(withSeconds.BuildIntlTimePictureText(out, 0), 11);
  EXPECT_EQ(out, "h.mm.ss a\xB7m");
}

// The alignment mark takes the first place of the width and the kind's letter fills the rest:
// width 6 gives a mark and five x. Formats with 0x40 use the word-wrap marks, which appear even at
// width 1.
TEST(FieldPicture, TextFieldsShowTheirWidthAndAlignmentMark) {
  LocaleSettings locale;
  FontTable fonts;
  fonts.append({"Arial"});
  // The index that append returns is what a field's typeface refers to; Arial before it holds
  // index 0.
  size_t lineDraw = fonts.append({"Courier-LD", 400, 700, 400, 2});
  KesDocPictures p(locale, locale.timeFlags, kFill, fonts);
  expectPictures(p, {
      {0, 6, 0, 0x10, 0, "<xxxxx"},
      {0, 6, 0, 0x20, 0, "^xxxxx"},
      {0, 6, 0, 0x30, 0, ">xxxxx"},
      {kKindMemo, 4, 0, 0x140, 0, "\xABmmm"},
      {kKindMemo, 4, 0, 0x340, 0, "\xBBmmm"},
      {kKindMemo, 4, 0, 0x240, 0, "=mmm"},
      {kKindLogical, 3, 0, 0x30, 0, ">??"},
      {0, 1, 0, 0x30, 0, "x"},          // one character: no alignment mark
      {0, 1, 0, 0x140, 0, "\xAB"},      // unless word-wrapped
      {0, 0, 0, 0x10, 0, ""},
  });
  // In the line-draw face the justification marks are its own, and a
  // blank of a picture is its mark 250.
  FieldRecord f = fieldOf({kKindMemo, 4, 0, 0x140, 0, ""});
  f.typeface = int32_t(lineDraw);
  std::string out;
  p.BuildFieldPictureText(f, out);
  EXPECT_EQ(out, "\xAEmmm");
  f = fieldOf({kKindTime, 0, 0, 0, 0, ""});
  // The assignment above replaced the whole record, so the typeface has to be set again.
  f.typeface = int32_t(lineDraw);
  p.BuildFieldPictureText(f, out);
  EXPECT_EQ(out, "h:mm\xFA" "am");
  EXPECT_EQ(p.GetTemplateFillChar(int(lineDraw)), 250);
  EXPECT_EQ(p.GetTemplateFillChar(0), kFill);
  // Index 7 lies past the two fonts in the table and must fall back to the report's fill
  // character.
  EXPECT_EQ(p.GetTemplateFillChar(7), kFill);
}

// The parts are passed as month, day, year whatever the layout, and are written as given. Bits
// between the top and low digit are ignored: 0x2FF0 lays out like 0x2000.
TEST(FieldPicture, ComposeDateTextLaysThePartsOutByCode) {
  struct Case {
    uint32_t code;
    const char* text;
  } cases[] = {
      {1, "04-May-99"},   {4, "04-May"},      {5, "May-99"},      {6, "May 04, 99"},
      {7, "04 May 99"},   {8, "May 99"},      {9, "May 04"},      {10, "04 May"},
      {0x1000, "May/04/99"}, {0x2FF0, "04/May/99"}, {0x3000, "04.May.99"}, {0x4000, "99-May-04"},
      {0x5000, "May/04"}, {0x6000, "04/May"}, {0x7000, "04.May"}, {0x8000, "May-04"},
  };
  for (const Case& c : cases) {
    std::string out = "old";
    EXPECT_EQ(ComposeDateText("May", "04", "99", out, c.code), int(std::strlen(c.text)));
    EXPECT_EQ(out, c.text) << std::hex << c.code;
  }
  // A code without a layout returns 0 and leaves the caller's text alone. That includes 0x9000 and
  // 0xA000, whose order comes from the locale and which the field pictures handle themselves.
  for (uint32_t code : {0u, 2u, 3u, 11u, 0x9000u, 0xA000u, 0x1001u}) {
    std::string out = "old";
    EXPECT_EQ(ComposeDateText("May", "04", "99", out, code), 0);
    EXPECT_EQ(out, "old") << std::hex << code;
  }
}

TEST(FieldPicture, ThousandsSeparatorsLeftOfTheDecimals) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"999", "999"},       {"9999", "9,999"},         {"999999.99", "999,999.99"},
      {"1234567", "1,234,567"}, {"(1234.5", "(1,234.5"}, {"", ""}, {".9999", ".9999"},
      {"$12345", "$12,345"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    insertThousands(s, '.', ',');
    EXPECT_EQ(s, c.out);
  }
}
