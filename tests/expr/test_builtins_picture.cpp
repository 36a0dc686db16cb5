// TRANSFORM and FLIP.
#include <gtest/gtest.h>

#include "expr/builtins_picture.h"
#include "tests/expr/test_builtins_fixture.h"

using namespace kes;
using kes::test::BuiltinCase;
using kes::test::BuiltinsFixture;

namespace {
struct PictureBuiltins : BuiltinsFixture {};
}  // namespace

// The picture is flags after "@", a blank, then a template. When both "(" and "X" are given, the
// later one decides how a negative number shows. A minus sign takes a digit position even when
// brackets replace it: -123 fits "9,999" but -1234 does not. A number that does not fit turns the
// digit positions into "*" and keeps the separators. "@Z" blanks a zero and drops the " CR" of
// "@C" too.
TEST_F(PictureBuiltins, NumbersByPicture) {
  check({
      {"TRANSFORM(1234.5, '9,999.99')", "[1,234.50]", false},
      {"TRANSFORM(12.5, '9,999.99')", "[   12.50]", false},
      {"TRANSFORM(-12.5, '@( 999.99')", "[( 12.50)]", false},
      {"TRANSFORM(12.5, '@( 999.99')", "[  12.50]", false},
      {"TRANSFORM(-5, '@X 999')", "[  5 DB]", false},
      {"TRANSFORM(5, '@C 999')", "[  5 CR]", false},
      {"TRANSFORM(0, '@C 999')", "[  0 CR]", false},
      {"TRANSFORM(-5, '@C 999')", "[ -5]", false},
      {"TRANSFORM(-5, '@X( 999')", "[(  5)]", false},
      {"TRANSFORM(-5, '@(X 999')", "[  5 DB]", false},
      {"TRANSFORM(0, '@Z 999')", "[   ]", false},
      {"TRANSFORM(0, '@Z $$$')", "[$$$]", false},
      {"TRANSFORM(0, '@CZ 99')", "[  ]", false},
      {"TRANSFORM(0, '999.99')", "[  0.00]", false},
      {"TRANSFORM(12345, '999')", "[***]", false},
      {"TRANSFORM(12345, '9,999.99')", "[*,***.**]", false},
      {"TRANSFORM(-1234, '@( 9,999')", "[(*,***)]", false},
      {"TRANSFORM(-123, '@( 9,999')", "[(  123)]", false},
      {"TRANSFORM(12.5, '$$$$.99')", "[$$12.50]", false},
      {"TRANSFORM(12.5, '***.99')", "[*12.50]", false},
      {"TRANSFORM(-12, '999')", "[-12]", false},
      {"TRANSFORM(12, '@B 9999')", "[12  ]", false},
      {"TRANSFORM(1.25, '@B 99.9 kg')", "[1.3 kg ]", false},
      {"TRANSFORM(12.5, '9999')", "[  13]", false},
      {"TRANSFORM(0.125, '9.99')", "[0.13]", false},
      {"TRANSFORM(12345, '99,999')", "[12,345]", false},
      // The first "." is the point, even in a literal.
      {"TRANSFORM(5, 'No. 99')", "[No. **]", false},
      // Without a template: ten digits and two decimals, or the plain text
      // of a number too wide for them.
      {"TRANSFORM(1234.5, '')", "[      1234.50]", false},
      {"TRANSFORM(-1234.5, '@C')", "[     -1234.50]", false},
      {"TRANSFORM(12345678901.5, '')", "[12345678901.50]", false},
      {"TRANSFORM(10 ^ 400, '999')", "[***]", false},
  });
}

// Without "R" a literal in the template uses up a character of the text, so "-" replaces the "c"
// of "abcdef"; with "R" it is inserted and "c" follows it. The result ends where the text does,
// and a date gives back the picture itself.
TEST_F(PictureBuiltins, TextsAndOtherValuesByPicture) {
  check({
      {"TRANSFORM('abcdef', '@! XX-XX')", "[AB-DE]", false},
      {"TRANSFORM('abcdef', '@!R XX-XX')", "[AB-CD]", false},
      {"TRANSFORM('ab', 'XXXX')", "[ab]", false},
      {"TRANSFORM('abc', '')", "[abc]", false},
      {"TRANSFORM('abc', '@!')", "[ABC]", false},
      {"TRANSFORM('abc', 'x!x')", "[aBc]", false},
      {"TRANSFORM('5551234', '@R (999) XXX-XXXX')", "[(999) 555-1234]", false},
      {"TRANSFORM({03/05/2004}, 'XX-XX')", "[XX-XX]", false},
  });
}

// The limit is 8000 characters, and signs added around the template count: 7997 nines and " CR"
// reach it exactly, while the two brackets make 7999.
TEST_F(PictureBuiltins, ResultsStayWithinTheLongestText) {
  check({
      {"LEN(TRANSFORM(5, '@C ' + REPLICATE('9', 7990)))", "7993", false},
      {"LEN(TRANSFORM(5, '@C ' + REPLICATE('9', 7997)))", "8000", false},
      {"RIGHT(TRANSFORM(5, '@C ' + REPLICATE('9', 7997)), 3)", "[ CR]", false},
      {"LEN(TRANSFORM(5, '.' + REPLICATE('9', 7999)))", "8000", false},
      {"LEN(TRANSFORM(-5, '@( ' + REPLICATE('9', 7997)))", "7999", false},
      {"LEN(TRANSFORM('abc', REPLICATE('X', 8000)))", "3", false},
      {"LEN(FLIP(REPLICATE('a', 7000) + ',' + REPLICATE('b', 999), ','))", "8000", false},
  });
}

// The separator alone swaps the two parts and joins them with one blank. A "*" beside it keeps one
// part: before the separator for "*,", after it for ",*". A lone "*" is itself the separator.
TEST_F(PictureBuiltins, Flip) {
  check({
      {"FLIP('Smith, John', ',')", "[John Smith]", false},
      {"FLIP('Smith, John', '*,')", "[Smith]", false},
      {"FLIP('Smith, John', ',*')", "[John]", false},
      {"FLIP('Smith, John', '/')", "[Smith, John]", false},
      {"FLIP('Smith, John', '')", "[Smith, John]", false},
      {"FLIP('Smith ,  John ', ',')", "[John Smith ]", false},
      {"FLIP('Smith  , John', '*,')", "[Smith]", false},
      {"FLIP('a*b', '*')", "[b a]", false},
  });
}

TEST_F(PictureBuiltins, TwoArgumentsOrCodeTwo) {
  for (auto evaluate : {EvalTransform, EvalFlip}) {
    // Each routine starts from an empty stack, so what the first leaves cannot affect the second.
    x->ResetValueStack();
    // The size counts the closing zero byte.
    x->PushString("abc", 4);
    x->callArgCount = 1;
    EXPECT_EQ(evaluate(*x), 2);
    EXPECT_TRUE(x->IsTopString());  // nothing popped
  }
}
