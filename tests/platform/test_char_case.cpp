#include <gtest/gtest.h>

#include <string>

#include "platform/char_case.h"
#include "platform/codepage.h"

using namespace kes;

// One row a character: its lower and upper case in each variant.
TEST(CharCase, CharacterMapsOfBothVariants) {
  struct Case {
    uint8_t c, lowerAscii, upperAscii, lower1252, upper1252;
  } cases[] = {
      {'A', 'a', 'A', 'a', 'A'},        {'z', 'z', 'Z', 'z', 'Z'},
      {'C', 'c', 'C', 'c', 'C'},        {':', ':', ':', ':', ':'},
      {'@', '@', '@', '@', '@'},        {'[', '[', '[', '[', '['},
      {0x8A, 0x8A, 0x8A, 0x9A, 0x8A},   {0x9A, 0x9A, 0x9A, 0x9A, 0x8A},
      {0x8C, 0x8C, 0x8C, 0x9C, 0x8C},   {0x9E, 0x9E, 0x9E, 0x9E, 0x8E},
      {0x9F, 0x9F, 0x9F, 0xFF, 0x9F},   {0xFF, 0xFF, 0xFF, 0xFF, 0x9F},
      {0xC0, 0xC0, 0xC0, 0xE0, 0xC0},   {0xDE, 0xDE, 0xDE, 0xFE, 0xDE},
      {0xD7, 0xD7, 0xD7, 0xD7, 0xD7},   {0xF7, 0xF7, 0xF7, 0xF7, 0xF7},
      {0xDF, 0xDF, 0xDF, 0xDF, 0xDF},   {0x83, 0x83, 0x83, 0x83, 0x83},
      {0, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.c));
    EXPECT_EQ(lowerAscii(k.c), k.lowerAscii);
    EXPECT_EQ(upperAscii(k.c), k.upperAscii);
    EXPECT_EQ(lower1252(k.c), k.lower1252);
    EXPECT_EQ(upper1252(k.c), k.upper1252);
    EXPECT_EQ(uint8_t(lower1252(char(k.c))), k.lower1252);
    EXPECT_EQ(uint8_t(upper1252(char(k.c))), k.upper1252);
  }
}

// One row a pair of texts: equality and order in each variant.
TEST(CharCase, TextComparisonsOfBothVariants) {
  struct Case {
    std::string a, b;
    bool equalAscii, equal1252;
    int compareAscii, compare1252;
  } cases[] = {
      {"C:\\Data", "c:\\DATA", true, true, 0, 0},
      {"d:report.ksq", "D:REPORT.KSQ", true, true, 0, 0},
      {"C:", "D:", false, false, -1, -1},
      {"ab", "abc", false, false, -3, -3},
      {"Name", "NAMe", true, true, 0, 0},
      {"\x8A" "ko", "\x9A" "KO", false, true, -1, 0},
      {"\xC9t\xC9", "\xE9T\xE9", false, true, -1, 0},
      {"\xD7", "\xF7", false, false, -1, -1},
      {"\xDF", "SS", false, false, 1, 1},
      {"Z", "\xE0", false, false, -1, -1},
      {std::string("ab\0x", 4), std::string("AB\0y", 4), false, false, 0, 0},
      {"", "", true, true, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.a + " / " + k.b);
    EXPECT_EQ(equalNoCaseAscii(k.a, k.b), k.equalAscii);
    EXPECT_EQ(equalNoCase1252(k.a, k.b), k.equal1252);
    EXPECT_EQ(compareNoCaseAscii(k.a, k.b), k.compareAscii);
    EXPECT_EQ(compareNoCase(k.a, k.b), k.compare1252);
    EXPECT_EQ(compareNoCaseAscii(k.b, k.a), -k.compareAscii);
    EXPECT_EQ(compareNoCase(k.b, k.a), -k.compare1252);
  }
}

TEST(CharCase, TextMapsOfBothVariants) {
  struct Case {
    std::string text, upperAscii, lowerAscii, upper1252, lower1252;
  } cases[] = {
      {"c:\\Reports\\Sales.ksq", "C:\\REPORTS\\SALES.KSQ", "c:\\reports\\sales.ksq",
       "C:\\REPORTS\\SALES.KSQ", "c:\\reports\\sales.ksq"},
      {"\x8A\x9A\xD7\xF7\xFF", "\x8A\x9A\xD7\xF7\xFF", "\x8A\x9A\xD7\xF7\xFF",
       "\x8A\x8A\xD7\xF7\x9F", "\x9A\x9A\xD7\xF7\xFF"},
      {"\xDF" "e", "\xDF" "E", "\xDF" "e", "\xDF" "E", "\xDF" "e"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(toUpperAscii(k.text), k.upperAscii);
    EXPECT_EQ(toLowerAscii(k.text), k.lowerAscii);
    EXPECT_EQ(toUpper1252(k.text), k.upper1252);
    EXPECT_EQ(toLower1252(k.text), k.lower1252);
  }
}

// Letters kept as escapes fold whole, by Unicode's simple case folding:
// two texts are equal without case where Python's casefold makes them
// equal (these texts fold simply), also where the folded letter is one of
// Windows-1252 (the Kelvin sign, capital sharp s) or the 1252 character
// folds to a kept one (the micro sign); the order counts characters to
// the first difference.
TEST(CharCase, KeptLettersFoldWhole) {
  struct Case {
    const char *a, *b;
    bool equal;
    int order;  // compareNoCase(a, b)
  } cases[] = {
      {"Жук жук", "ЖУК ЖУК", true, 0},
      {"Żory", "żORY", true, 0},
      {"Θεσσαλονίκη", "ΘΕΣΣΑΛΟΝΊΚΗ", true, 0},
      {"ΣΟΣ", "σος", true, 0},           // final sigma folds to sigma
      {"\u212A", "k", true, 0},          // Kelvin sign
      {"\u212Ab", "Kc", false, -2},
      {"\u00B5", "\u039C", true, 0},     // micro sign and capital mu
      {"\u1E9E", "\u00DF", true, 0},     // capital and small sharp s
      {"Жук", "Жуп", false, -3},
      {"Жук", "Жу", false, 3},
      {"İ", "i", false, 0},                // no simple fold
      {"Ж", "Ш", false, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.a) + " / " + k.b);
    const std::string a = utf8ToCp1252(k.a), b = utf8ToCp1252(k.b);
    EXPECT_EQ(equalNoCase1252(a, b), k.equal);
    EXPECT_EQ(equalNoCase1252(b, a), k.equal);
    EXPECT_EQ(compareNoCase(a, b) == 0, k.equal);
    EXPECT_EQ(compareNoCase(b, a) == 0, k.equal);
    if (k.order) EXPECT_EQ(compareNoCase(a, b), k.order);
    if (k.order) EXPECT_EQ(compareNoCase(b, a), -k.order);
  }
}
