#include <gtest/gtest.h>

#include "expr/collation.h"
#include "platform/codepage.h"
#include "tests/expr/expr_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::ExprFixture;

namespace {

// A sort definition in ANSI: e-acute sorts as e, the ligature ae as the
// two letters, the section sign just after the full stop.
constexpr const char kDefinition[] =
    "; test sort order\r\n"
    "SRTCHARS = ANSI\r\n"
    "e=\xe9\r\n"
    "E=\xc9\r\n"
    "ae=\xe6\r\n"
    ".<\xa7\r\n";

struct Collation : ExprFixture {
  std::string load(std::string_view contents) {
    std::string path = kes::test::scratchDir("srt") + "/ksq.srt";
    kes::test::writeFile(path, contents);
    messages.clear();
    d->LoadSortDefinitionFile(path);
    return path;
  }
  int compare(std::string_view a, std::string_view b, int identical, int fold = 0) {
    return StringCompareHook(a, b, identical, fold);
  }
};

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TEST_F(Collation, DefaultHooksCompareByCode) {
  EXPECT_EQ(compare("abc", "ABC", 0, 1), 0);
  EXPECT_GT(compare("abc", "ABC", 0, 0), 0);
  EXPECT_EQ(compareNoCase("ab", "abc"), -3);
  EXPECT_EQ(compareNoCase("abd", "ABC"), 3);
  EXPECT_EQ(compareNoCase("\xe9t\xe9", "\xc9T\xc9"), 0);
  EXPECT_EQ(SortCompareHook("b", "A"), 1);
}

TEST_F(Collation, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* text;
    int match;
  } cases[] = {
      {"*", "", 1},         {"a?c", "abc", 1},      {"a?c", "ac", 0},
      {"a**c", "abbc", 1},  {"S*", "Smith", 1},     {"*son*", "Jackson's", 1},
      {"*son", "Jackson", 1}, {"*son", "sons", 0},  {"a%c_", "abbcd", 1},
      {"", "x", 0},         {"abc", "abc", 1},      {"*a*b*c*d*e", "aabbccddx", 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(wildcardMatch(k.pattern, k.text), k.match) << k.pattern << " / " << k.text;
  ctx.wildcards.escape = '\\';
  EXPECT_EQ(wildcardMatch("a\\*", "a*"), 1);
  EXPECT_EQ(wildcardMatch("a\\*", "ab"), 0);
}

TEST_F(Collation, SortDefinitionSwitchesToCollatedCompare) {
  load(kDefinition);
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_TRUE(collatedCompareActive());
  EXPECT_TRUE(d->m_collationLoaded);
  EXPECT_EQ(d->m_sortTables.single.size(), 2);
  EXPECT_EQ(d->m_sortTables.single.lowerCount, 2);  // one lower-case entry
  // Approximate: accents and expansions compare equal.
  EXPECT_EQ(compare("caf\xe9", "cafe", 0), 0);
  EXPECT_EQ(compare("c\xe6sar", "caesar", 0), 0);
  // Identical: the plain word first.
  EXPECT_GT(compare("caf\xe9", "cafe", 1), 0);
  EXPECT_LT(compare("cafe", "caf\xe9", 1), 0);
  EXPECT_GT(compare("c\xe6sar", "caesar", 1), 0);
  EXPECT_LT(compare("caf\xe9", "caff", 1), 0);  // sorts as e, before f
  // The weighted character sorts just after its weight character.
  EXPECT_GT(compare("\xa7", ".", 1), 0);
  EXPECT_LT(compare("\xa7", "/", 1), 0);
  // Folding finds the lower-case entry of the folded character first.
  EXPECT_EQ(compare("CAF\xc9", "cafe", 0, 1), 0);
  // The character hook takes an expansion over two characters.
  EXPECT_EQ(wildcardMatch("c\xe6s?r", "caesar"), 1);
  EXPECT_EQ(wildcardMatch("caf\xe9", "cafe"), 1);
  ctx.switches.comparisons = 1;
  EXPECT_EQ(wildcardMatch("caf\xe9", "cafe"), 0);
  EXPECT_EQ(sign(SortCompareHook("caf\xe9", "cafe")), 1);
}

// A letter kept as an escape is one character of every hook and folds by
// Unicode's simple case folding, with the default hooks and with the
// collated ones of a sort definition (whose tables name no kept letter):
// in comparisons, in sorting, and in a pattern a character at a time,
// exactly or through the character hook. An escape's digits are never
// taken for the 1252 characters a table names. Equal and unequal as
// Python's casefold makes them.
TEST_F(Collation, KeptLettersFoldInEveryHook) {
  auto cp = [](const char* utf8) { return utf8ToCp1252(utf8); };
  for (bool collated : {false, true}) {
    SCOPED_TRACE(collated ? "collated" : "default");
    // The pound and currency signs sort as a: they are digits of escapes too.
    if (collated) load(std::string(kDefinition) + "a=\xa3\r\na=\xa4\r\n");
    ASSERT_EQ(collatedCompareActive(), collated);
    ctx.switches = CollationSettings{};
    EXPECT_EQ(compare(cp("Жук жук"), cp("ЖУК ЖУК"), 0, 1), 0);
    EXPECT_EQ(compare(cp("Żory"), cp("żORY"), 1, 1), 0);
    EXPECT_EQ(compare(cp("\u212A"), "k", 0, 1), 0);  // the Kelvin sign folds to a 1252 letter
    EXPECT_NE(compare(cp("Жук"), cp("жук"), 0, 0), 0);
    EXPECT_LT(sign(compare(cp("Жук"), cp("ЖУП"), 0, 1)), 0);
    EXPECT_NE(compare(cp("Ж"), cp("Ш"), 0, 1), 0);
    // Two letters whose escapes differ in one digit, the pound sign and
    // the currency sign.
    EXPECT_NE(compare(cp("\u0402"), cp("\u0403"), 0, 0), 0);
    ctx.switches.sortCase = 1;
    EXPECT_EQ(SortCompareHook(cp("Ёлка"), cp("ёЛКА")), 0);
    ctx.switches.compareCase = 1;
    for (int identical : {0, 1}) {
      ctx.switches.comparisons = identical;
      EXPECT_EQ(wildcardMatch(cp("ж*"), cp("Жук")), 1) << identical;
      EXPECT_EQ(wildcardMatch(cp("?УК"), cp("жук")), 1) << identical;
      EXPECT_EQ(wildcardMatch(cp("ż?ry"), cp("ŻORY")), 1) << identical;
      EXPECT_EQ(wildcardMatch("k", cp("\u212A")), 1) << identical;
      EXPECT_EQ(wildcardMatch(cp("ш*"), cp("Жук")), 0) << identical;
    }
    ctx.switches.compareCase = 0;
    ctx.switches.comparisons = 0;
    EXPECT_EQ(wildcardMatch(cp("ж*"), cp("Жук")), 0);
  }
}

TEST_F(Collation, SettingsAndDefaults) {
  load("COMPARISONS=IDENTICAL\nCOMPARECASE=COMBINED\nSPACEDOT=33");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ctx.switches.comparisons, 1);
  EXPECT_EQ(ctx.switches.compareCase, 1);
  EXPECT_EQ(ctx.switches.sortCase, 0);
  EXPECT_EQ(ctx.switches.hardSpace, 33);  // the last line has no line end
  EXPECT_FALSE(collatedCompareActive());
  load("; only a comment\r\n");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ctx.switches.comparisons, 0);
  EXPECT_EQ(ctx.switches.hardSpace, 183);
  EXPECT_FALSE(collatedCompareActive());
  load("e=\xe9");  // no line end after the entry
  EXPECT_EQ(d->m_sortTables.single.size(), 1);
  EXPECT_TRUE(collatedCompareActive());
  // Characters written in the OEM code page are converted.
  load("e=\x82\n");
  EXPECT_EQ(d->m_sortTables.single.entries[1].ch, 0xE9);
  d->LoadSortDefinitionFile(kes::test::scratchDir("none") + "/missing.srt");
  EXPECT_FALSE(collatedCompareActive());
}

TEST_F(Collation, SortDefinitionMessages) {
  struct Case {
    const char* contents;
    const char* message;
  } cases[] = {
      {"ae=A\n", "Invalid 'expansion' on line 1 of KSQ.SRT"},
      {"\r\n\fa=\xe9\xe9\n", "Invalid 'equivalence' on line 3 of KSQ.SRT"},
      {"\n\nab<\xe9\n", "Invalid 'inequality' on line 1 of KSQ.SRT"},
      {"\r\r1=\xe9", "Invalid 'equivalence' on line 3 of KSQ.SRT"},
      {"CASE=COMBINED\r\nSORTCASE=DISTINCT\r\n", "Multiple SORTCASE settings in KSQ.SRT"},
      {"COMPARISONS=IDENTICAL\rCOMPARISONS=IDENTICAL\r", "Multiple COMPARISONS settings in KSQ.SRT"},
      {"SPACEDOT=32\n", "Invalid setting for SPACEDOT (32) in KSQ.SRT"},
      {"CASE=MIXED\n", "Invalid setting for CASE (MIXED) in KSQ.SRT"},
      {"FOO=BAR\n", "Invalid setting (FOO) on line 1 of KSQ.SRT"},
      {"INDEXSRT=USESRT\n", "Invalid setting (INDEXSRT) on line 1 of KSQ.SRT"},
      {"a==\xe9\n", "Invalid 'equivalence' on line 1 of KSQ.SRT"},
  };
  for (const Case& k : cases) {
    load(k.contents);
    ASSERT_EQ(messages.size(), 1u) << k.contents;
    EXPECT_EQ(messages[0], k.message);
  }
  // A bad line is skipped; what came before stays.
  load("e=\xe9\nae=1\nE=\xc9\n");
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(d->m_sortTables.single.size(), 2);
  // A full table.
  std::string many;
  for (int i = 0; i < 129; ++i) many += "e=\xe9\n";
  load(many);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Too many 'equivalences' in KSQ.SRT");
  EXPECT_EQ(d->m_sortTables.single.size(), 128);
}

TEST_F(Collation, XbaseKeysAndFileName) {
  setEdition(Edition::Xbase);
  // Lines are counted by CR (and form feed), not by LF.
  load("INDEXSRT=IGNORESRT\r\nDBCHARS=ANSI\r\nINDEXCOMP=WINDOWS\nINDEXCASE=COMBINED\r\nFOO=1\r\n");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Invalid setting (FOO) on line 4 of KXB.SRT");
  EXPECT_EQ(d->m_indexSort, 1);
  EXPECT_EQ(d->m_dbChars, 0);
  EXPECT_EQ(d->m_indexCompare, 1);
  EXPECT_EQ(d->m_indexCase, 1);
}

TEST(CollationHelpers, FixedKeysBytesAndShellSort) {
  EXPECT_EQ(compareFixedTexts("abcX", "abcY", 3, 0, 0), 0);
  EXPECT_LT(compareFixedTexts("ABC", "abd", 3, 1, 0), 0);
  EXPECT_LT(compareFixedTexts("ABC", "abc", 3, 0, 0), 0);
  EXPECT_LT(compareFixedTexts("abc", "ABC", 3, 0, 1), 0);  // lower case first
  std::string longKey(400, 'k');
  EXPECT_EQ(compareFixedTexts(longKey.c_str(), longKey.c_str(), 400, 0, 0), 0);
  EXPECT_EQ(compareBytes("ab\xff", "ab\x01", 3), 0xFE);
  EXPECT_EQ(IndexCacheBudget(500), 20);
  int values[] = {5, 3, 9, 1, 7, 3};
  void* nodes[6];
  for (int i = 0; i < 6; ++i) nodes[i] = &values[i];
  shellSortNodes(nodes, 6, [](const void* a, const void* b) {
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
  });
  for (int i = 1; i < 6; ++i)
    EXPECT_LE(*static_cast<int*>(nodes[i - 1]), *static_cast<int*>(nodes[i]));
}
