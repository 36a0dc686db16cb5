/*
 * Holds tables of cases for number texts, path cutting, temporary names, heap blocks and font
 * family names. The scaled-number calls are opposites: the integer is the value times ten to the
 * number of decimals, so 1234 with two decimals is 12.34. Where a call edits its argument, the row
 * gives the text afterwards as well as the result. Outputs start from marker values such as 7 or
 * -99, because a failed conversion must leave them alone.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/helpers.h"
#include "platform/tempfiles.h"

using namespace kes;

// The point is placed by counting digits from the right, with zeros filled in so that one digit
// stands before it: 5 with two decimals becomes 0.05. The return value is the length of the text,
// and no point is written for zero decimals.
TEST(ScaledNumbers, IntToStr) {
  struct Case {
    uint16_t value;
    int decimals;
    char dp;
    const char* text;
  } cases[] = {
      {1234, 2, '.', "12.34"}, {5, 2, '.', "0.05"},   {65535, 2, '.', "655.35"},
      {0, 2, '.', "0.00"},     {100, 2, '.', "1.00"}, {1234, 2, ',', "12,34"},
      {1234, 0, '.', "1234"},  {7, 1, '.', "0.7"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(intToStr(c.value, out, c.decimals, c.dp), int(std::strlen(c.text)));
    EXPECT_EQ(out, c.text);
  }
}

// A result of -2 means a nonzero digit beyond the allowed decimals; other failures, such as a
// stray character or a value that is too large, give -1. The limit applies to the scaled number:
// 327.69 gives 32769 and passes, 327.7 would be 32770 and fails. Success also trims trailing zeros
// from the caller's text, so 12.00 becomes "12." with its point kept.
TEST(ScaledNumbers, StrToInt) {
  struct Case {
    const char* text;
    int decimals;
    int result;
    const char* textAfter;
  } cases[] = {
      {"12.5", 2, 1250, "12.5"},  {"7", 2, 700, "7"},         {".05", 2, 5, ".05"},
      {"327.69", 2, 32769, nullptr}, {"327.7", 2, -1, nullptr}, {"1.234", 2, -2, nullptr},
      {"1.230", 2, 123, "1.23"},  {"1..2", 2, -1, nullptr},   {"-5", 2, -1, nullptr},
      {"", 2, 0, ""},             {"12.00", 2, 1200, "12."},  {"3276.9", 2, -1, nullptr},
      {"1.500", 2, 150, "1.5"},   {"32769", 0, 32769, nullptr}, {"1.5", 0, 15, nullptr},
      {"4 ", 2, -1, nullptr},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    int out = -99;
    EXPECT_EQ(strToInt(text, &out, c.decimals, '.'), c.result) << c.text;
    // On failure the output must still hold the -99 it started with.
    EXPECT_EQ(out, c.result < 0 ? -99 : c.result) << c.text;
    if (c.textAfter) {
      EXPECT_EQ(text, c.textAfter);
    }
  }
  std::string comma = "12,5";
  int out = 0;
  EXPECT_EQ(strToInt(comma, &out, 2, ','), 1250);
}

// Plain decimal texts read to the nearest double, as from_chars reads
// them, the short way or the long; other texts are no plain decimal.
TEST(Numbers, PlainDecimalsReadToTheNearestDouble) {
  // A plain decimal is an optional minus and digits, with at least one digit on each side of a
  // point if there is one. 9007199254740993 is 2^53 + 1, which no double holds, so that row tests
  // the rounding.
  struct Case {
    const char* text;
    bool plain;
  } cases[] = {
      {"0", true},     {"-0", true},   {"12.25", true},  {"-4433.10", true},
      {"0.1", true},   {"123456789012345.6", true},      {"9007199254740993", true},
      {"1234567890123456789012.5", true},                {"", false},
      {"-", false},    {".5", false},  {"1.", false},    {"+1", false},
      {" 1", false},   {"1e3", false}, {"1,5", false},   {"1.2.3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    double value = 7, expected = 0;
    ASSERT_EQ(kes::plainDecimal(text, value), c.plain);
    if (!c.plain) {
      EXPECT_EQ(value, 7);
      continue;
    }
    std::from_chars(text.data(), text.data() + text.size(), expected);
    EXPECT_EQ(value, expected);
    // Minus zero compares equal to zero, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(value), std::signbit(expected));
  }
  // Money amounts and long fractions, every one as from_chars reads it.
  uint64_t seed = 7;
  int differ = 0;
  for (int i = 0; i < 20000; ++i) {
    // Unsigned overflow wraps by definition, and the fixed seed gives the same texts on each run.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // This makes up to 11 whole digits and 2 to 7 fraction digits, 18 at most, so some texts have
    // more digits than a double can hold exactly.
    const std::string text = std::to_string(seed % 100000000000ull) + "." + std::to_string(seed >> 60) +
                             std::to_string((seed >> 20) % 100000);
    double value = 0, expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    if (!kes::plainDecimal(text, value) || value != expected) ++differ;
  }
  EXPECT_EQ(differ, 0);
}

// Bit 0 stands for drive A in either case, so C gives 1 << 2, or 4. Without a letter followed by a
// colon the mask is 0.
TEST(Paths, DriveMaskOfAPath) {
  struct Case {
    const char* path;
    uint32_t mask;
  } cases[] = {{"C:\\DATA\\A.DB", 1u << 2}, {"a:x", 1u}, {"z:", 1u << 25},
               {"/home/u/sample.db", 0}, {"1:x", 0}, {"C", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(driveMaskOfPath(c.path), c.mask) << c.path;
}

TEST(Paths, FileNamePartAndExtensions) {
  EXPECT_EQ(fileNamePart("C:REPORT.KSQ"), "REPORT.KSQ");
  EXPECT_EQ(fileNamePart("REPORT.KSQ"), "REPORT.KSQ");
  EXPECT_EQ(fileNamePart("C:\\REPORTS\\SALES.KSQ"), "SALES.KSQ");
  EXPECT_EQ(fileNamePart("/home/u/sales.ksq"), "sales.ksq");

  // The result is 1 where a new extension was put on, not wherever the path changed: SALES.OLD
  // with an empty extension loses .OLD and still gives 0. A dot in a folder name does not count as
  // an extension, and an empty path stays empty.
  struct Case {
    const char* path;
    const char* ext;
    bool replace;
    const char* after;
    int result;
  } cases[] = {
      {"C:\\REPORTS\\SALES", "KP6", false, "C:\\REPORTS\\SALES.KP6", 1},
      {"SALES.OLD", "KP6", false, "SALES.OLD", 0},
      {"SALES.OLD", "KP6", true, "SALES.KP6", 1},
      {"SALES.OLD", "", true, "SALES", 0},
      {"C:\\A.B\\REPORT", "KSQ", false, "C:\\A.B\\REPORT.KSQ", 1},
      {"/a.b/report", "ksq", false, "/a.b/report.ksq", 1},
      {"", "KSQ", true, "", 0},
      {"X", "", false, "X", 0},
  };
  for (const Case& c : cases) {
    std::string p = c.path;
    EXPECT_EQ(setFileExtension(p, c.ext, c.replace), c.result) << c.path;
    EXPECT_EQ(p, c.after);
  }
}

// One rule for '\', '/' and a drive colon: a row a path, cut four ways.
TEST(Paths, OneRuleForEverySeparator) {
  // In each row the folder, which keeps its closing separator, followed by the name gives back the
  // whole path. A colon separates only right after a leading drive letter, so "a:b.txt" within a
  // folder stays one name. The extension starts at the last dot of the name, and a final dot is
  // dropped from the stem although the extension is empty.
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
    const char* stem;
  } cases[] = {
      {"C:\\DATA\\ORDERS.DBF", "C:\\DATA\\", "ORDERS.DBF", "DBF", "C:\\DATA\\ORDERS"},
      {"/srv/data/orders.dbf", "/srv/data/", "orders.dbf", "dbf", "/srv/data/orders"},
      {"C:ORDERS.DBF", "C:", "ORDERS.DBF", "DBF", "C:ORDERS"},
      {"C:", "C:", "", "", "C:"},
      {"C:\\", "C:\\", "", "", "C:\\"},
      {"D:\\A.B\\REPORT", "D:\\A.B\\", "REPORT", "", "D:\\A.B\\REPORT"},
      {"/a.b/c\\d.e", "/a.b/c\\", "d.e", "e", "/a.b/c\\d"},
      {"dir\\a:b.txt", "dir\\", "a:b.txt", "txt", "dir\\a:b"},
      {"\\\\SRV\\SHARE\\X.DBF", "\\\\SRV\\SHARE\\", "X.DBF", "DBF", "\\\\SRV\\SHARE\\X"},
      {"NAME.", "", "NAME.", "", "NAME"},
      {"A.TAR.GZ", "", "A.TAR.GZ", "GZ", "A.TAR"},
      {"REPORT", "", "REPORT", "", "REPORT"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(folderPart(c.path), c.folder);
    EXPECT_EQ(fileNamePart(c.path), c.name);
    EXPECT_EQ(extensionPart(c.path), c.extension);
    EXPECT_EQ(withoutExtension(c.path), c.stem);
  }
}

TEST(TempNames, FixedPerExtensionInThePrivateFolder) {
  std::string a = makeTempFileName("wrk"), b = makeTempFileName("wrk"), c = makeTempFileName("srt");
  // The name is built from the process id and the extension, so two callers in one process that
  // use the same extension get the same file.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(a.rfind(privateTempFolder(), 0), 0u);
  char expect[32];
  std::snprintf(expect, sizeof expect, "KSQ%x.wrk", unsigned(getpid()));
  EXPECT_EQ(a.substr(privateTempFolder().size()), expect);
}

TEST(Heap, ZeroFilledAndGrownWithZeros) {
  auto* p = static_cast<unsigned char*>(processHeapAlloc(0x42, 10));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0);
  // Filling the old bytes with 0xFF tells kept content from the zeros that growing must add at 10
  // to 99.
  std::memset(p, 0xFF, 10);
  // Growing may move the block, so the old pointer is replaced by the result.
  p = static_cast<unsigned char*>(processHeapReAlloc(p, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(processHeapSize(p), 100u);
  EXPECT_EQ(p[9], 0xFF);
  for (int i = 10; i < 100; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(processHeapFree(p), 1);
}

// The foundry the font database adds to a family several foundries offer
// comes off; other names, brackets inside a name among them, stay.
TEST(Helpers, PlainFontFamilyDropsTheFoundry) {
  // The space before the bracket goes with it. A name that is nothing but a bracket stays, as no
  // family would be left.
  const std::pair<const char*, const char*> cases[] = {
      {"Nimbus Sans [urw]", "Nimbus Sans"}, {"C059 [UKWN]", "C059"},   {"D050000L [URW ]", "D050000L"},
      {"DejaVu Sans", "DejaVu Sans"},       {"[urw]", "[urw]"},         {"Odd [x] Face", "Odd [x] Face"},
      {"", ""},
  };
  for (const auto& [face, plain] : cases) EXPECT_EQ(plainFontFamily(face), plain) << face;
}
