#include <gtest/gtest.h>

#include <QList>

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>

#include "platform/char_case.h"
#include "platform/codepage.h"
#include "tests/support/testsupport.h"

TEST(Codepage, Cp1252AndUtf8BothWays) {
  const std::string cp = "caf\xE9 \x80 \x93x\x94";
  const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D";
  EXPECT_EQ(kes::cp1252ToUtf8(cp), utf8);
  EXPECT_EQ(kes::utf8ToCp1252(utf8), cp);
  EXPECT_EQ(kes::fromQString(kes::toQString(cp)), cp);
}

// Broken UTF-8 reads as U+FFFD, one for each longest start of a sequence
// that could have been valid, never as another character: the expected
// texts are Python's bytes.decode('utf-8', 'replace') of each input. The
// overlong slash is no slash.
TEST(Codepage, BrokenUtf8ReadsAsTheReplacementMark) {
  const std::string mark = "\xEF\xBF\xBD";
  const std::pair<const char*, std::string> cases[] = {
      {"\xC0\xAF", mark + mark},                        // overlong "/"
      {"/\xC0\xAF", "/" + mark + mark},
      {"\xE0\x80\xAF", mark + mark + mark},             // overlong in three bytes
      {"\xF0\x8F\xBF\xBF", mark + mark + mark + mark},    // overlong in four
      {"\xED\xA0\x80", mark + mark + mark},             // a surrogate
      {"\xF4\x90\x80\x80", mark + mark + mark + mark},    // past U+10FFFF
      {"a\xC3", "a" + mark},                             // cut at the end
      {"\xE2\x82x", mark + "x"},                         // cut before a character
      {"\xFF" "b", mark + "b"},
      {"\x80\x80", mark + mark},                         // stray continuations
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},            // U+10FFFF itself
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},                    // U+D7FF, below the surrogates
  };
  for (const auto& [utf8, python] : cases) {
    SCOPED_TRACE(utf8);
    const std::string cp = kes::utf8ToCp1252(utf8);
    EXPECT_EQ(kes::cp1252ToUtf8(cp), python);
    EXPECT_EQ(kes::toQString(cp), QString::fromUtf8(python));
  }
  EXPECT_NE(kes::utf8ToCp1252("\xC0\xAF"), kes::utf8ToCp1252("/"));
  EXPECT_EQ(kes::cp1252CharCount(kes::utf8ToCp1252("\xC0\xAF")), 2u);
  // Names, one byte a character, keep '?'.
  char name[] = "a\xC0\xAF";
  EXPECT_EQ(std::string(name, kes::utf8ToCp1252InPlace(name, 3)), "a??");
}

// Characters of engine text counted, cut and cased: a kept letter is one
// character. Lengths, prefixes and cases are Python's len, s[:k],
// s.upper() and s.lower() of each text.
namespace {

// Each character of a text cased as the built-ins case it.
std::string cased(const std::string& s, bool upper) {
  std::string out;
  char one[kes::kLongestCp1252Char];
  for (size_t at = 0; at < s.size();) out.append(one, kes::caseCp1252Char(s, at, upper, one));
  return out;
}

}  // namespace

TEST(Codepage, KeptLettersCountCutAndCaseAsOneCharacter) {
  struct Case {
    const char* utf8;
    size_t length;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"Θεσσαλονίκη", 11, "ΘΕΣΣΑΛΟΝΊΚΗ", "θεσσαλονίκη"},
      {"Съешь же ещё", 12, "СЪЕШЬ ЖЕ ЕЩЁ", "съешь же ещё"},
      {"żory", 4, "ŻORY", "żory"},
      {"Żółć gęślą jaźń", 15, "ŻÓŁĆ GĘŚLĄ JAŹŃ", "żółć gęślą jaźń"},
      {"Ÿves ÿ œuvre", 12, "ŸVES Ÿ ŒUVRE", "ÿves ÿ œuvre"},  // 1252 letters by the system's table
      {"€ 𝔘nicode 😀 ı", 13, "€ 𝔘NICODE 😀 I", "€ 𝔘nicode 😀 ı"},  // six-byte escapes; dotless i to I
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    const std::string cp = kes::utf8ToCp1252(c.utf8);
    EXPECT_EQ(kes::cp1252CharCount(cp), c.length);
    EXPECT_EQ(kes::cp1252ToUtf8(cased(cp, true)), c.upper);
    EXPECT_EQ(kes::cp1252ToUtf8(cased(cp, false)), c.lower);
    // Each prefix is whole characters, as Python's s[:k]; each step one
    // character's bytes.
    const QString whole = QString::fromUtf8(c.utf8);
    size_t at = 0;
    for (size_t k = 0; k <= c.length; ++k) {
      const std::string prefix = cp.substr(0, kes::cp1252BytesOfChars(cp, k));
      EXPECT_EQ(kes::toQString(prefix).toUcs4(), whole.toUcs4().mid(0, qsizetype(k))) << k;
      EXPECT_EQ(prefix.size(), at) << k;
      at += kes::cp1252CharBytes(cp, at);
    }
    EXPECT_EQ(kes::cp1252CharBytes(cp, cp.size()), 0u);
  }
  // Letter classes of kept letters by Unicode's.
  EXPECT_TRUE(kes::isUpperCodePoint(0x017B));
  EXPECT_TRUE(kes::isLowerCodePoint(0x0451));
  EXPECT_TRUE(kes::isLetterCodePoint(0x03B1));
  EXPECT_FALSE(kes::isLetterCodePoint(0x1F600));
}

// Characters 1252 lacks are kept as escapes: each text comes back whole
// from UTF-8 and from Qt, distinct texts stay distinct (cases too), the
// escapes order as their code points, and no case mapping changes them.
TEST(Codepage, CharactersOutside1252KeptWhole) {
  const char* const texts[] = {
      "\xD0\x9E\xD0\xBC\xD1\x81\xD0\xBA",  // Omsk
      "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0",  // Yolka
      "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0",  // yolka
      "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2",  // Kyiv
      "\xC5\xBB" "ory", "\xC5\xBC" "ory",   // Zory, zory (dot above)
      "\xC5\xBD" "ory",                     // Zory (caron): in 1252
      "\xE4\xB8\xAD!", "\xF0\x9F\x98\x80",  // CJK, an emoji
      "\xC2\x81\xC2\x8F\xC2\x9D",           // the undefined bytes as characters
      "caf\xC3\xA9\xE2\x82\xAC",
  };
  std::set<std::string> seen;
  for (const char* utf8 : texts) {
    SCOPED_TRACE(utf8);
    const std::string cp = kes::utf8ToCp1252(utf8);
    EXPECT_TRUE(seen.insert(cp).second);
    EXPECT_EQ(kes::cp1252ToUtf8(cp), utf8);
    EXPECT_EQ(kes::toQString(cp), QString::fromUtf8(utf8));
    EXPECT_EQ(kes::fromQString(QString::fromUtf8(utf8)), cp);
    EXPECT_EQ(kes::toUpper1252(kes::toLower1252(cp)).size(), cp.size());
    for (unsigned char c : cp) EXPECT_NE(c, ' ');
  }
  EXPECT_EQ(kes::utf8ToCp1252("\xC5\xBD"), "\x8E");
  EXPECT_EQ(kes::utf8ToCp1252("\xC5\xBB" "a").size(), 5u);
  // By code point: Cyrillic after Latin Extended, CJK after both, an emoji
  // after all.
  const std::string ordered[] = {kes::utf8ToCp1252("\xC5\xBB"), kes::utf8ToCp1252("\xD0\x81"),
                                 kes::utf8ToCp1252("\xD1\x91"), kes::utf8ToCp1252("\xE4\xB8\xAD"),
                                 kes::utf8ToCp1252("\xEF\xBF\xBD"), kes::utf8ToCp1252("\xF0\x9F\x98\x80")};
  for (size_t i = 1; i < std::size(ordered); ++i) EXPECT_LT(ordered[i - 1], ordered[i]) << i;
  // Cut into a room before a character that does not fit.
  char out[7];
  bool cut = false;
  EXPECT_EQ(kes::utf8ToCp1252Into("a\xD0\x9E\xD0\xBC", out, sizeof out, &cut), 5u);
  EXPECT_TRUE(cut);
  EXPECT_EQ(kes::cp1252ToUtf8(out), "a\xD0\x9E");
  // A lone lead byte, or one without its digits, is itself.
  EXPECT_EQ(kes::toQString("\x81" "A"), QString(QChar(0x81)) + "A");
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

// Every code point's case fold, lower and upper case against Python's
// str.casefold, str.lower and str.upper where they give one character:
// Python folds fully, so a letter whose fold is several characters folds
// simply as its lower case (the status S of CaseFolding.txt) or keeps
// itself. Python prints only the code points that change; every other
// one maps to itself. Capital I with dot above and small alpha with
// ypogegrammeni, whose full mappings are two characters, take their
// simple ones from UnicodeData.txt.
TEST(Codepage, CaseFoldsAndCasesAreUnicodesSimpleMappings) {
  const std::string dir = kes::test::scratchDir("codepage_folds");
  kes::test::writeFile(dir + "/folds.py", R"(
for u in range(0x110000):
    if 0xD800 <= u < 0xE000:
        continue
    c = chr(u)
    fold = c.casefold()
    if len(fold) != 1:
        fold = c.lower()
    cells = [ord(m) if len(m) == 1 else None for m in (fold, c.lower(), c.upper())]
    if cells != [u, u, u]:
        print('%x %s' % (u, ' '.join('-' if m is None else '%x' % m for m in cells)))
)");
  const int rc = std::system(("/usr/bin/python3 '" + dir + "/folds.py' >'" + dir + "/folds.txt'").c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
  // Code point: fold, lower, upper (0: several characters in Python).
  std::unordered_map<char32_t, std::array<char32_t, 3>> changed;
  std::istringstream lines(kes::test::readFile(dir + "/folds.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::string u, m[3];
    cells >> u >> m[0] >> m[1] >> m[2];
    auto& row = changed[char32_t(std::stoul(u, nullptr, 16))];
    for (int i = 0; i < 3; ++i) row[size_t(i)] = m[i] == "-" ? 0 : char32_t(std::stoul(m[i], nullptr, 16));
  }
  ASSERT_GT(changed.size(), 2000u);
  size_t differ = 0;
  for (char32_t u = 0; u < 0x110000; ++u) {
    if (u >= 0xD800 && u < 0xE000) continue;
    const auto found = changed.find(u);
    const std::array<char32_t, 3> want = found == changed.end() ? std::array<char32_t, 3>{u, u, u} : found->second;
    const char32_t have[3] = {kes::foldCodePoint(u), kes::lowerCodePoint(u), kes::upperCodePoint(u)};
    for (size_t i = 0; i < 3; ++i)
      if (want[i] != 0 && want[i] != have[i] && ++differ < 20)
        ADD_FAILURE() << std::hex << "U+" << uint32_t(u) << " map " << i << ": " << uint32_t(have[i]) << ", Python "
                      << uint32_t(want[i]);
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(kes::lowerCodePoint(0x0130), U'i');
  EXPECT_EQ(kes::foldCodePoint(0x0130), 0x0130u);  // no simple fold
  EXPECT_EQ(kes::upperCodePoint(0x1FB3), 0x1FBCu);
  EXPECT_EQ(kes::upperCodePoint(0x00DF), 0x00DFu);  // sharp s has no simple capital
  // Each character of Windows-1252 folds in one byte as the system's
  // table lowers it, where Unicode folds it to a 1252 character: all but
  // the micro sign, which folds to Greek mu, a kept letter.
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, char(b));
    size_t at = 0;
    char folded[kes::kLongestCp1252Char];
    const std::string mine(folded, kes::foldCp1252Char(one, at, folded));
    char expected[kes::kLongestCp1252Char];
    const std::string unicode(expected, kes::encodeCp1252Char(kes::foldCodePoint(kes::cp1252ToUnicode(uint8_t(b))), expected));
    EXPECT_EQ(mine, unicode) << b;
    EXPECT_EQ(at, 1u);
  }
}
