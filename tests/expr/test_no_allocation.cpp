// The value stack and the comparisons are on every record's path: none of
// them may allocate. Global allocation is counted while a test asks.
#include <gtest/gtest.h>

#include "tests/support/count_allocations.h"
#include "expr/collation.h"
#include "tests/expr/expr_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::g_allocations;
using kes::test::ExprFixture;

namespace {
// Deriving from ExprFixture gives each test its own field, memo and valueOf helpers, and all of
// these are called before counting starts.
struct NoAllocation : ExprFixture {};
}  // namespace

TEST_F(NoAllocation, StackAndComparisons) {
  FieldRecord* n = field("N", kKindNumeric);
  storeDouble(valueOf(n), 2.0);
  FieldRecord* m = memo("M", "Jackson and sons");
  std::string definition = kes::test::scratchDir("srt") + "/ksq.srt";
  // Two rules are loaded: byte e9 sorts as e, and byte e6 as the two letters ae. The equality and
  // wildcard checks in the loop depend on them.
  kes::test::writeFile(definition, "SRTCHARS=ANSI\r\ne=\xe9\r\nae=\xe6\r\n");
  d->LoadSortDefinitionFile(definition);
  char buffer[8001];
  // The counter is cleared and the flag raised only after the fields, memo and sort file exist, so
  // their allocations stay out of the count. A failing EXPECT inside the loop builds a message,
  // which can raise the count too.
  g_allocations = 0;
  kes::test::g_countAllocations = true;
  for (int i = 0; i < 100; ++i) {
    // Each pass starts from an empty stack, so values left by one pass cannot pile up over the
    // hundred.
    x->ResetValueStack();
    x->PushFieldRef(n);
    x->PushNumber(2.0);
    EXPECT_TRUE(x->ValuesEqual());
    // The length counts the closing zero: four letters, one blank and the zero make 6. The values
    // are equal although one has an accent and a trailing blank.
    x->PushString("caf\xe9 ", 6);
    x->PushString("cafe", 5);
    EXPECT_TRUE(x->ValuesEqual());
    x->PushDate(100);
    x->PushDateTime(100, 5.0);
    x->CompareTopValues();
    x->PushString("abc", 4);
    x->PopString(buffer);
    x->PushFieldRef(m);
    EXPECT_FALSE(x->IsTopEmpty());
    EXPECT_TRUE(x->MatchWildcard("*son*", m, true));
    // The single byte e6 in the pattern has to match the two letters ae of the text, after which
    // the star takes "ar".
    EXPECT_EQ(wildcardMatch("c\xe6s*", "caesar"), 1);
  }
  kes::test::g_countAllocations = false;
  EXPECT_EQ(g_allocations, 0);
}

TEST_F(NoAllocation, CompileAndEvaluate) {
  ASSERT_EQ(x->StartExpressionEngine(), 0);
  ctx.localeValues.shortDate = "M/D/Y";
  FieldRecord* n = field("N", kKindNumeric);
  storeDouble(valueOf(n), 2.0);
  FieldRecord* s = field("S", 0);
  s->columnWidth = 10;
  std::strcpy(reinterpret_cast<char*>(valueOf(s)), "abc");
  // This local hides the fixture's d, through which the test above loads its sort file.
  FieldRecord* d = field("D", kKindDate);
  storeDay(valueOf(d), 100);
  FieldRecord* calc = field("CALC", kKindCalculated | kKindNotColumn);
  // With N = 2 and S = "abc" the first IIF takes its middle branch, and "abc" joined with x and y
  // gives "abcxy". D + 30 is day 130, long before the date literal, so the second IIF adds "b" and
  // the result is "abcxyb".
  const char* text = "IIF(N > 1 .AND. 'b' $ S, (S - 'x') + 'y', 'z') + IIF(D + 30 > {12/25/2001}, 'a', 'b')";
  int at, length, kind, linked;
  uint8_t level;
  ASSERT_EQ(x->ParseExpression(text, &at, &length, &kind, &level, &linked, calc, nullptr, 1), 0);
  // The code is copied out because the loop compiles into the work buffer again, and
  // CheckExpressionTypes and RunCompiledExpression read it from the field.
  calc->code.assign(x->compileBuffer(), x->compileBuffer() + length);
  calc->kind |= uint32_t(kind);
  uint8_t out[64];
  uint32_t null;
  g_allocations = 0;
  kes::test::g_countAllocations = true;
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(x->ParseExpression(text, &at, &length, &kind, &level, &linked, calc, nullptr, 1), 0);
    x->CheckExpressionTypes(calc->code.data(), calc);
    EXPECT_EQ(x->RunCompiledExpression(calc->code.data(), out, 20, &null, nullptr), 0);
  }
  kes::test::g_countAllocations = false;
  EXPECT_EQ(g_allocations, 0);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "abcxyb");
}

// The built-ins run on every record too (CDLL, which loads a library at
// every call, aside).
TEST_F(NoAllocation, BuiltinEvaluation) {
  ASSERT_EQ(x->StartExpressionEngine(), 0);
  ctx.localeValues.shortDate = "M/D/Y";
  FieldRecord* n = field("AMT", kKindNumeric);
  storeDouble(valueOf(n), 12.5);
  // Text results are wrapped in LEN, so that all the calls add up to one number and a single
  // expression covers them.
  const char* text =
      "ROUND(AMT * 1.005, 2) + MOD(-7, 3) + VAL(STR(AMT, 8, 2)) + LEN(TRANSFORM(-AMT, '@( 9,999.99'))"
      " + AT('B', UPPER('abc')) + LEN(SPELLNUM(AMT * 1000)) + LEN(CAPFIRST('mcdonald smith'))"
      " + DAYSBTWN(ADDMONS({01/31/2004}, 1), {01/01/2004}) + WEEK(DATE()) + DTEPART(Y, NOW())"
      " + DTEDIFF(H, {03/05/2004 10:59}, DTEADD(N, 3, {03/05/2004 10:59})) + LEN(DTOC({03/05/2004}))"
      " + LEN(DTTOC({03/05/2004 10:00})) + LEN(TTOC({10:00})) + LEN(STRREP('aaaa', 'a', 'bb'))"
      " + LEN(FLIP('Smith, John', ',')) + WDCOUNT('a b c') + LEN(SOUNDEX('Robert')) + INLIST(2, 1, 2)"
      " + CTOS('1:00:00') + LEN(STOC(125, MM:SS)) + LEN(REPNAME()) + LEN(UDFNAME()) + LEN(TIME())"
      " + IIF(INRANGE('b', 'a', 'c'), 1, 0) + CASE(2, 1, 10, 2, 20, 0) + LEN(STUFF('abc', 2, 1, 'xy'))";
  int at, length, kind, linked;
  uint8_t level;
  // On failure the message shows the text from the position where the parser stopped.
  ASSERT_EQ(x->ParseExpression(text, &at, &length, &kind, &level, &linked, nullptr, nullptr, 1), 0)
      << text + at;
  std::vector<uint8_t> code(x->compileBuffer(), x->compileBuffer() + length);
  uint8_t out[16];
  uint32_t null;
  // The first run makes what lives for the process (the program folder,
  // the "C" locale of VAL).
  ASSERT_EQ(x->RunCompiledExpression(code.data(), out, 0, &null, nullptr), 0);
  // The sum contains the current year and week, so no constant can be expected; the last run is
  // compared with this first one instead.
  double first = loadDouble(out);
  g_allocations = 0;
  kes::test::g_countAllocations = true;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(x->RunCompiledExpression(code.data(), out, 0, &null, nullptr), 0);
  kes::test::g_countAllocations = false;
  EXPECT_EQ(g_allocations, 0);
  EXPECT_EQ(loadDouble(out), first);
  EXPECT_EQ(null, 0u);
}
