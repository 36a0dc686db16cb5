#include <gtest/gtest.h>

#include "platform/codepage.h"

TEST(Codepage, Cp1252AndUtf8BothWays) {
  const std::string cp = "caf\xE9 \x80 \x93x\x94";
  const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D";
  EXPECT_EQ(kes::cp1252ToUtf8(cp), utf8);
  EXPECT_EQ(kes::utf8ToCp1252(utf8), cp);
  EXPECT_EQ(kes::fromQString(kes::toQString(cp)), cp);
  // Outside 1252 and broken sequences become '?'.
  EXPECT_EQ(kes::utf8ToCp1252("\xE4\xB8\xAD!"), "?!");
  EXPECT_EQ(kes::utf8ToCp1252("a\xC3"), "a?");
  EXPECT_EQ(kes::fromQString(QString::fromUtf8("\xF0\x9F\x98\x80")), "?");
}

TEST(Codepage, OemAndAnsi) {
  struct Case {
    unsigned char oem, ansi;
  } cases[] = {
      {0x82, 0xE9},  // e acute
      {0x81, 0xFC},  // u umlaut
      {0xE1, 0xDF},  // sharp s
      {0x9C, 0xA3},  // pound
      {0xF8, 0xB0},  // degree
      {0xC4, '-'},   // box horizontal: best fit
      {0xB3, '|'},
      {0xDA, '+'},
      {'A', 'A'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kes::oemToAnsiChar(c.oem), c.ansi) << int(c.oem);
  }
  std::string s = "\x82t\x82";
  kes::oemToAnsi(s);
  EXPECT_EQ(s, "\xE9t\xE9");
  kes::ansiToOem(s);
  EXPECT_EQ(s, "\x82t\x82");
  EXPECT_EQ(kes::ansiToOemChar(0x80), '?');  // euro has no OEM character
}
