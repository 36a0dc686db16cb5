// String and system built-ins, the sound code, and CDLL with a user
// library of the tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/edition.h"
#include "expr/builtins_string.h"
#include "expr/user_function.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/expr/test_builtins_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::BuiltinCase;
using kes::test::BuiltinsFixture;

namespace {

struct StringBuiltins : BuiltinsFixture {
  void SetUp() override {
    BuiltinsFixture::SetUp();
    FieldRecord* s = field("S", 0);
    s->columnWidth = 20;
    std::strcpy(reinterpret_cast<char*>(valueOf(s)), "Jackson");
    memo("M", "Jackson and sons");
  }
};

}  // namespace

TEST_F(StringBuiltins, LengthCaseAndBlanks) {
  check({
      {"LEN('abc')", "3", false},
      {"LEN('')", "0", false},
      {"LEN('a b')", "3", false},
      {"LOWER('AbC\xC9')", "[abc\xE9]", false},
      {"UPPER('\xE9t\xE9 x')", "[\xC9T\xC9\xB7X]", false},  // hard spaces stay
      {"TRIM('ab  ')", "[ab]", false},
      {"RTRIM('ab  ')", "[ab]", false},
      {"LTRIM('  ab ')", "[ab ]", false},
      {"SPACE(3)", "[\xB7\xB7\xB7]", false},
      {"SPACE(-1)", "[]", false},
      {"LEN(SPACE(9000))", "8000", false},
      {"ASC('A')", "65", false},
      {"ASC(' ')", "32", false},
      {"ASC('')", "0", false},
      {"ASC('\xE9')", "233", false},
      {"CHR(65)", "[A]", false},
      {"CHR(0)", "[]", false},
      {"CHR(300)", "[]", false},
      {"ISALPHA('a1')", ".T.", false},
      {"ISALPHA('\xE9')", ".T.", false},
      {"ISALPHA('1a')", ".F.", false},
      {"ISALPHA('')", ".F.", false},
      {"ISLOWER('a')", ".T.", false},
      {"ISLOWER('\xDF')", ".T.", false},
      {"ISLOWER('A')", ".F.", false},
      {"ISUPPER('\xC9')", ".T.", false},
      {"ISUPPER('a')", ".F.", false},
  });
  // A code outside 1-255 is a one-character text of code 0.
  for (double code : {0.0, 300.0, -5.0}) {
    x->ResetValueStack();
    x->PushNumber(code);
    x->callArgCount = 1;
    ASSERT_EQ(EvalChr(*x), 0);
    EXPECT_EQ(loadWord(x->stackTop - 6), 2u) << code;
    EXPECT_EQ(x->stackTop[-8], 0) << code;
  }
}

TEST_F(StringBuiltins, PartsOfTexts) {
  check({
      {"LEFT('hello', 2)", "[he]", false},
      {"LEFT('hello', -1)", "[]", false},
      {"LEFT('hello', 9)", "[hello]", false},
      {"RIGHT('hello', 3)", "[llo]", false},
      {"RIGHT('hello', 9)", "[hello]", false},
      {"SUBSTR('hello', 2)", "[ello]", false},
      {"SUBSTR('hello', 6)", "[]", false},
      {"SUBSTR('hello', 0, 2)", "[]", false},
      {"SUBSTR('hello', 2, 100)", "[ello]", false},
      {"SUBSTR('hello', 2, 2)", "[el]", false},
      {"SUBSTR('hello', 2, -1)", "[]", false},
      {"LEN(SUBSTR(REPLICATE('x', 3000), 1))", "1000", false},
      {"STUFF('abcdef', 2, 3, 'XY')", "[aXYef]", false},
      {"STUFF('abc', 4, 0, 'd')", "[]", false},
      {"STUFF('abc', 2, 9, 'Z')", "[aZ]", false},
      {"STUFF('abc', 1, -1, 'Z')", "[]", false},
      {"STUFF('abc', 2, 0, 'x y')", "[ax ybc]", false},
      // Past the longest text: null, never an overrun.
      {"STUFF(REPLICATE('a', 8000), 1, 0, 'x')", "[]", true},
      {"LEN(STUFF(REPLICATE('a', 8000), 1, 1, 'x'))", "8000", false},
      {"REPLICATE('ab', 3)", "[ababab]", false},
      {"LEN(REPLICATE('ab', 5000))", "8000", false},
      {"RIGHT(REPLICATE('abc', 5000), 3)", "[cab]", false},
      {"REPLICATE('ab', 0)", "[]", false},
      {"REPLICATE('', 5)", "[]", false},
      {"REPLICATE('ab', 1 / 0)", "[]", true},
  });
}

TEST_F(StringBuiltins, Searching) {
  check({
      {"AT('b', 'abcb')", "2", false},
      {"AT('', 'abc')", "0", false},
      {"AT('abcd', 'abc')", "0", false},
      {"AT('B', 'abc', 0)", "2", false},
      {"AT('B', 'abc', 1)", "0", false},
      {"AT('B', 'abc')", "0", false},
      {"AT('c d', 'abc de')", "3", false},
      {"STRSEARCH('a', 'banana', 2)", "4", false},
      {"STRSEARCH('a', 'banana', -1)", "6", false},
      {"STRSEARCH('a', 'banana', -3)", "2", false},
      {"STRSEARCH('a', 'banana', -4)", "0", false},
      {"STRSEARCH('a', 'banana', 4)", "0", false},
      {"STRSEARCH('a', 'banana', 0)", "0", false},
      {"STRSEARCH('ana', 'banana', 2)", "4", false},
      {"STRSEARCH('A', 'banana', 1, 0)", "2", false},
      {"STRCOUNT('aa', 'aaaa')", "3", false},
      {"STRCOUNT('', 'aaaa')", "0", false},
      {"STRCOUNT('A', 'aAa', 1)", "1", false},
      {"STRREP('aaaa', 'aa', 'b')", "[bb]", false},
      {"STRREP('abc', '', 'x')", "[abc]", false},
      {"STRREP('ab', 'abc', 'x')", "[ab]", false},
      {"STRREP('a.b.c', '.', ' - ')", "[a - b - c]", false},
      {"STRREP('Hello', 'L', 'x', 0)", "[Hexxo]", false},
      {"STRREP('Hello', 'L', 'x', 1)", "[Hello]", false},
      {"STRREP('aaa', 'a', '')", "[]", false},
      {"LEN(STRREP(REPLICATE('a', 8000), 'a', 'bc'))", "8000", false},
      {"LIKE('a*', 'abc')", ".T.", false},
      {"LIKE('a?c', 'ac')", ".F.", false},
      {"LIKE('J?ck*', S)", ".T.", false},
      {"LIKE('*sons', M)", ".T.", false},
      {"LIKE('*daughters', M)", ".F.", false},
  });
}

TEST_F(StringBuiltins, WordsAndSoundCodes) {
  check({
      {"WORD('one two three', -1)", "[three]", false},
      {"WORD('one two three', 2)", "[two]", false},
      {"WORD('one two', 3)", "[]", false},
      {"WORD('one two', 0)", "[]", false},
      {"WORD('one two', -3)", "[]", false},
      {"WORD('a,b,,c', 3, ',')", "[c]", false},
      {"WDCOUNT('  a--b  c ')", "3", false},
      {"WDCOUNT('')", "0", false},
      {"WDCOUNT('a,b,,c', ',')", "3", false},
      {"CAPFIRST('mcDONALD-smith jr')", "[Mcdonald-Smith Jr]", false},
      {"CAPFIRST('o.neil', '.')", "[O.Neil]", false},
      {"SOUNDEX('Robert')", "[R163]", false},
      {"SOUNDEX('Rupert')", "[R163]", false},
      {"SOUNDEX('Tymczak')", "[T522]", false},
      {"SOUNDEX('Lee')", "[L000]", false},
      {"SOUNDEX('Pfister')", "[P236]", false},
      {"SOUNDEX('robert  ')", "[R163]", false},
      {"SOUNDEX('Smith-Jones')", "[S530]", false},
      {"SOUNDEX('Smith-Jones', '.')", "[S532]", false},
      {"SOUNDEX('')", "[]", false},
  });
  char code[ExprEngine::kSoundexCodeSize];
  ExprEngine::MakeSoundexCode("Ashcraft", code, " -");
  EXPECT_STREQ(code, "A226");  // H clears the memory like a vowel
  EXPECT_EQ(ExprEngine::CountWords("a  b-c", " -"), 3);
}

// Letters Windows-1252 lacks are kept as escapes: each counts as one
// character in every length, position and cut, is never split, and takes
// Unicode's case. Expressions and results are written in UTF-8 here and
// given to the engine in its own code page; the expected values are
// Python's str functions of the same texts (len, slices, find, count,
// upper, lower, title, split, replace; fnmatch for LIKE).
TEST_F(StringBuiltins, KeptLettersAreOneCharacter) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"LEN('Θεσσαλονίκη')", "11"},
      {"LEFT('Θεσσαλονίκη', 3)", "[Θεσ]"},
      {"RIGHT('Θεσσαλονίκη', 3)", "[ίκη]"},
      {"SUBSTR('Θεσσαλονίκη', 2, 3)", "[εσσ]"},
      {"SUBSTR('Θεσσαλονίκη', 10)", "[κη]"},
      {"SUBSTR('Θεσσαλονίκη', 12)", "[]"},
      {"AT('σ', 'Θεσσαλονίκη')", "3"},
      {"STRCOUNT('σ', 'Θεσσαλονίκη')", "2"},
      {"STRSEARCH('σ', 'Θεσσαλονίκη', -1)", "4"},
      {"STUFF('Θεσσαλονίκη', 1, 1, 'Ο')", "[Οεσσαλονίκη]"},
      {"STUFF('Θεσσαλονίκη', 5, 2, 'ΣΣ')", "[ΘεσσΣΣονίκη]"},
      {"UPPER('Θεσσαλονίκη')", "[ΘΕΣΣΑΛΟΝΊΚΗ]"},
      {"UPPER('żory')", "[ŻORY]"},
      {"LOWER('ŻÓŁĆ')", "[żółć]"},
      {"TRANSFORM('żory', '@!')", "[ŻORY]"},
      {"CAPFIRST('съешь же ещё')", "[Съешь Же Ещё]"},
      {"WORD('съешь же ещё', 2)", "[же]"},
      {"WDCOUNT('съешь же ещё')", "3"},
      {"STRREP('съешь же ещё', 'е', 'Е')", "[съЕшь жЕ Ещё]"},
      {"REPLICATE('Жё', 3)", "[ЖёЖёЖё]"},
      {"LEN(REPLICATE('Ж', 300))", "300"},
      {"TRIM('Омск  ') + '!'", "[Омск!]"},
      {"LEFT('😀x', 1)", "[😀]"},
      {"LEN('😀x')", "2"},
      {"ISUPPER('Ж')", ".T."},
      {"ISLOWER('ж')", ".T."},
      {"ISALPHA('Ж')", ".T."},
      {"ISALPHA('😀')", ".F."},
      {"LIKE('Ом?к', 'Омск')", ".T."},
      {"LIKE('Ом??к', 'Омск')", ".F."},
      {"LIKE('*ск', 'Омск')", ".T."},
      // The digits of a kept letter's code are no characters of the text.
      {"AT('¡', 'Жж')", "0"},
      {"'¡' $ 'Жж'", ".F."},
      {"'ж' $ 'Жж'", ".T."},
  };
  std::vector<BuiltinCase> engine;
  for (const auto& [expression, expected] : cases) engine.push_back({utf8ToCp1252(expression), utf8ToCp1252(expected), false});
  check(engine);
}

// Searches without case fold a kept letter as Python's casefold does
// (these texts fold simply): the expected positions and counts are
// Python's find + 1 and count over the casefolded texts, the replacement
// its re.sub with IGNORECASE; the report's own case setting applies where
// the case argument is omitted, in $ and in LIKE. LOWER of capital I with
// dot above and UPPER of small alpha with ypogegrammeni are Unicode's
// simple mappings (UnicodeData.txt; Python maps both to two characters);
// so is UPPER of the two 1252 letters whose capitals 1252 lacks (micro
// sign and f with hook: Python's upper). ASC of any character is its code
// point (Python's ord), the 1252 letters of 0x80-0x9F too.
TEST_F(StringBuiltins, CaseBlindSearchesFoldKeptLetters) {
  const std::vector<std::pair<const char*, const char*>> folded = {
      {"AT('жу', 'Жук жук', 0)", "1"},
      {"AT('żo', 'Żory', 0)", "1"},
      {"AT('ЖУ', 'жук', 1)", "0"},
      {"AT('k', '\u212A', 0)", "1"},           // Kelvin sign: other bytes, one character
      {"AT('x', 'A\u212Ax', 0)", "3"},
      {"AT('μ', 'x\u00B5', 0)", "2"},          // micro sign
      {"STRCOUNT('ЖУ', 'Жук жук', 0)", "2"},
      {"STRSEARCH('σ', 'ΣΟΣ', -1, 0)", "3"},
      {"STRREP('Жук жук', 'ЖУК', 'x', 0)", "[x x]"},
      {"STRREP('\u212A\u212A', 'k', 'x', 0)", "[xx]"},
      {"AT('жу', 'Жук жук')", "1"},
      {"'żo' $ 'ŻORY'", ".T."},
      {"LIKE('ż*', 'ŻORY')", ".T."},
      {"LIKE('?ук', 'ЖУК')", ".T."},
      {"LOWER('İ')", "[i]"},
      {"UPPER('ᾳ')", "[ᾼ]"},
      {"UPPER('µ')", "[Μ]"},
      {"UPPER('ƒ')", "[Ƒ]"},
      {"LOWER('µ')", "[µ]"},
      {"ASC('Ж')", "1046"},
      {"ASC('😀')", "128512"},
      {"ASC('€')", "8364"},
      {"ASC('Š')", "352"},
      {"ASC('ƒ')", "402"},
      {"ASC('Œ')", "338"},
  };
  ctx.switches.compareCase = 1;
  std::vector<BuiltinCase> engine;
  for (const auto& [expression, expected] : folded) engine.push_back({utf8ToCp1252(expression), utf8ToCp1252(expected), false});
  check(engine);
}

TEST_F(StringBuiltins, NumbersAsText) {
  check({
      {"STR(3.14159, 6, 2)", "[  3.14]", false},
      {"STR(123456, 3)", "[]", true},
      {"STR(1.5)", "[         2]", false},
      {"STR(2.5)", "[         3]", false},
      {"STR(-2.5, 3)", "[ -3]", false},
      {"STR(123.456, 5, 2)", "[123.5]", false},
      {"STR(123.456, 4, 2)", "[ 123]", false},
      {"STR(-12, 2)", "[]", true},
      {"STR(1, 60, 41)", "[]", true},
      {"STR(1, -5)", "[]", true},
      {"STR(0.125, 5, 2)", "[ 0.13]", false},
      {"STR(10 ^ 400)", "[]", true},
  });
}

TEST_F(StringBuiltins, ReportAndSystemFunctions) {
  check({
      {"QUERY()", "[Include all records]", false},
      {"RIPARAM(' name ')", "[]", true},
      {"SQLEXP('SUM(x)')", "6", false},
      {"KES(5) + 1", "6", false},
      {"PERCOMP('x') + 'y'", "[xy]", false},
      {"LIBNAME()", "[]", false},
      {"REPNAME()", "[Untitled]", false},
  });
  ctx.path = "/reports/Sales.ksq";
  check({{"REPNAME()", "[Sales]", false}, {"REPNAME(1)", "[/reports/Sales.ksq]", false}});
  ctx.path = "/reports/Sales.2004";
  check({{"REPNAME()", "[Sales.2004]", false}});
  ctx.inLibrary = true;
  ctx.libraryPath = "/reports/all.kp6";
  ctx.path = "Monthly.KSQ";
  check({{"LIBNAME()", "[/reports/all.kp6]", false}, {"REPNAME()", "[Monthly]", false}});
  // QUERY called otherwise than with its empty argument stops with 2.
  x->ResetValueStack();
  x->PushNumber(1);
  x->callArgCount = 1;
  EXPECT_EQ(EvalQuery(*x), 2);
}

// UDFNAME names the file the library routines use: the user's library in
// the settings folder, in the case the file on disk has.
TEST_F(StringBuiltins, UdfNameIsTheUserLibrarysPath) {
  const std::string folder = withSlash(settingsFolder());
  for (Edition edition : {Edition::Sql, Edition::Xbase}) {
    setEdition(edition);
    const std::string lower = edition == Edition::Sql ? "ksq.udf" : "kes.udf";
    const std::string upper = edition == Edition::Sql ? "KSQ.UDF" : "KES.UDF";
    EXPECT_EQ(UserFunctionLibraryPath(false), folder + lower);
    check({{"UDFNAME()", "[" + folder + lower + "]", false}});
    ASSERT_TRUE(writeWholeFile(folder + upper, "x"));
    EXPECT_EQ(UserFunctionLibraryPath(false), folder + upper);
    check({{"UDFNAME()", "[" + folder + upper + "]", false}});
    EXPECT_EQ(UserFunctionLibraryPath(true), withSlash(programFolder()) + "sys" + lower);
    std::filesystem::remove(folder + upper);
    UserFunctionLibraryPath(false);
  }
  setEdition(Edition::Sql);
}

TEST_F(StringBuiltins, UserLibraries) {
  namespace fs = std::filesystem;
  std::string built = std::string(KES_BINARY_DIR) + "/bin/libkes_udf_sample.so";
  ASSERT_TRUE(fs::exists(built));
  std::string folder = UserLibraryFolder();
  EXPECT_EQ(folder, settingsFolder() + "udf/");
  fs::create_directories(folder);
  fs::copy_file(built, folder + "libsampleudf.so", fs::copy_options::overwrite_existing);
  check({
      {"CDLL('SAMPLEUDF.DLL', 'UPPERIT', 'abc')", "[ABC]", false},
      {"CDLL('SampleUdf', 'UPPERIT', 'x y ')", "[X\xB7Y]", false},
      {"CDLL('sampleudf.dll', 'DESCRIBE', '')", "[48001 doc]", false},
      {"LEN(CDLL('sampleudf.dll', 'FILLIT', ''))", "8000", false},
      {"CDLL('sampleudf.dll', 'FAILIT', 'abc')", "[]", true},
      {"CDLL('sampleudf.dll', 'MISSING', 'abc')", "[]", true},
      {"CDLL('nosuchlib.dll', 'UPPERIT', 'abc')", "[]", true},
      // Only the file name counts: folders in the name lead nowhere else.
      {"CDLL('C:\\WINDOWS\\SAMPLEUDF.DLL', 'UPPERIT', 'abc')", "[ABC]", false},
      {"CDLL('../../udf/sampleudf.dll', 'UPPERIT', 'abc')", "[ABC]", false},
      {"CDLL('..', 'UPPERIT', 'abc')", "[]", true},
      // The evaluation goes on after a failed call.
      {"ERROR(CDLL('nosuchlib.dll', 'UPPERIT', 'abc'))", ".T.", false},
      // An entry the library does not declare as a user function.
      {"CDLL('sampleudf.dll', 'HIDDEN', 'abc')", "[]", true},
      {"CDLL('sampleudf.dll', 'kes_user_functions', 'abc')", "[]", true},
  });
  // The program's own folder holds its drivers, no user libraries.
  const std::string beside = programFolder() + "libbesideudf.so";
  fs::copy_file(built, beside, fs::copy_options::overwrite_existing);
  check({{"CDLL('besideudf.dll', 'UPPERIT', 'abc')", "[]", true}});
  fs::remove(beside);
  // A library outside the two folders is never loaded, whatever the path.
  std::string elsewhere = kes::test::scratchDir("elsewhere");
  fs::copy_file(built, elsewhere + "/libotherudf.so");
  fs::remove(folder + "libsampleudf.so");
  check({
      {"CDLL('" + elsewhere + "/libotherudf.so', 'UPPERIT', 'abc')", "[]", true},
      {"CDLL('SAMPLEUDF.DLL', 'UPPERIT', 'abc')", "[]", true},
  });
  // The folder named in the settings.
  ASSERT_TRUE(writePrivateProfileString("Defaults", "UdfFolder", "mine", editionNames().mainIni));
  fs::create_directories(settingsFolder() + "mine");
  fs::copy_file(built, settingsFolder() + "mine/libsampleudf.so", fs::copy_options::overwrite_existing);
  check({{"CDLL('SAMPLEUDF.DLL', 'UPPERIT', 'abc')", "[ABC]", false}});
  EXPECT_EQ(FindUserLibrary("sampleudf"), settingsFolder() + "mine/libsampleudf.so");
  writePrivateProfileString("Defaults", "UdfFolder", nullptr, editionNames().mainIni);
  fs::remove_all(settingsFolder() + "mine");
}
