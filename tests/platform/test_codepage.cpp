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

// The character set a table header marks: code-page marks (byte 29) and
// dBASE 7 language driver names.
TEST(Codepage, TableTextMarks) {
  using kes::TableTextMark;
  const std::pair<unsigned char, TableTextMark> marks[] = {
      {0x00, TableTextMark::None},    {0x01, TableTextMark::Oem},     {0x02, TableTextMark::Oem},
      {0x03, TableTextMark::Windows}, {0x57, TableTextMark::Windows}, {0x58, TableTextMark::Windows},
      {0x59, TableTextMark::Windows}, {0x64, TableTextMark::Oem},     {0xC8, TableTextMark::Windows},
      {0xCC, TableTextMark::Windows}, {0x26, TableTextMark::Oem},
  };
  for (const auto& [mark, text] : marks) EXPECT_EQ(kes::tableTextOfMark(mark), text) << int(mark);
  const std::pair<std::string_view, TableTextMark> names[] = {
      {std::string_view("DBWINWE0\0\0\0", 11), TableTextMark::Windows},
      {"DBWINUS0", TableTextMark::Windows},
      {"dbwinus0", TableTextMark::Windows},
      {"DB437US0", TableTextMark::Oem},
      {"DB850WE0", TableTextMark::Oem},
      {std::string_view("\0DBWIN", 6), TableTextMark::None},
      {"", TableTextMark::None},
      {"DBW", TableTextMark::None},
      {"ANSIINTL", TableTextMark::None},
  };
  for (const auto& [name, text] : names) EXPECT_EQ(kes::tableTextOfDriverName(name), text) << name;
}
