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
struct NoAllocation : ExprFixture {};
}  // namespace

TEST_F(NoAllocation, StackAndComparisons) {
  FieldRecord* n = field("N", kKindNumeric);
  storeDouble(valueOf(n), 2.0);
  FieldRecord* m = memo("M", "Jackson and sons");
  std::string definition = kes::test::scratchDir("srt") + "/ksq.srt";
  kes::test::writeFile(definition, "SRTCHARS=ANSI\r\ne=\xe9\r\nae=\xe6\r\n");
  d->LoadSortDefinitionFile(definition);
  char buffer[8001];
  g_allocations = 0;
  kes::test::g_countAllocations = true;
  for (int i = 0; i < 100; ++i) {
    x->ResetValueStack();
    x->PushFieldRef(n);
    x->PushNumber(2.0);
    EXPECT_TRUE(x->ValuesEqual());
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
    EXPECT_EQ(wildcardMatch("c\xe6s*", "caesar"), 1);
  }
  kes::test::g_countAllocations = false;
  EXPECT_EQ(g_allocations, 0);
}

TEST_F(NoAllocation, CompileAndEvaluate) {
  ASSERT_EQ(c->StartExpressionEngine(), 0);
  doc.m_settings.locale.shortDate = "M/D/Y";
  FieldRecord* n = field("N", kKindNumeric);
  storeDouble(valueOf(n), 2.0);
  FieldRecord* s = field("S", 0);
  s->columnWidth = 10;
  std::strcpy(reinterpret_cast<char*>(valueOf(s)), "abc");
  FieldRecord* d = field("D", kKindDate);
  storeDay(valueOf(d), 100);
  FieldRecord* calc = field("CALC", kKindCalculated | kKindNotColumn);
  const char* text = "IIF(N > 1 .AND. 'b' $ S, (S - 'x') + 'y', 'z') + IIF(D + 30 > {12/25/2001}, 'a', 'b')";
  int at, length, kind, linked;
  uint8_t level;
  ASSERT_EQ(c->ParseExpression(text, &at, &length, &kind, &level, &linked, calc, nullptr, 1), 0);
  calc->code.assign(c->compileBuffer(), c->compileBuffer() + length);
  calc->kind |= uint32_t(kind);
  uint8_t out[64];
  uint32_t null;
  g_allocations = 0;
  kes::test::g_countAllocations = true;
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(c->ParseExpression(text, &at, &length, &kind, &level, &linked, calc, nullptr, 1), 0);
    c->CheckExpressionTypes(calc->code.data(), calc);
    EXPECT_EQ(c->RunCompiledExpression(calc->code.data(), out, 20, &null, nullptr), 0);
  }
  kes::test::g_countAllocations = false;
  EXPECT_EQ(g_allocations, 0);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "abcxyb");
}
