// The compile entry on its own: the result type of a calculation reading
// its own value, the search for code still missing, the work area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/expr/engine_fixture.h"

using namespace kes;
using kes::test::Assembler;
using kes::test::EngineFixture;

namespace {

struct CompileEntry : EngineFixture {};

}  // namespace

TEST_F(CompileEntry, ResultTypeOfSelfReferences) {
  FieldRecord* counter = field("COUNTER", kKindCalculated | kKindNotColumn);
  counter->width = 7;
  counter->decimals = 3;
  counter->format = kFormatNumeric3;
  int at = -1, length = 0, kind = 0, linked = 0;
  uint8_t level = 0;
  // Its own previous value plus one: character cannot reproduce itself.
  EXPECT_EQ(x->ParseExpression("PREVIOUS(COUNTER) + 1", &at, &length, &kind, &level, &linked, counter,
                               nullptr, 1),
            0);
  EXPECT_EQ(uint32_t(kind) & kKindTypeMask, uint32_t(kKindNumeric));
  EXPECT_TRUE(counter->kind & kKindDoubleBuffer);
  EXPECT_EQ(counter->kind & kKindTypeMask, 0u);
  EXPECT_EQ(counter->width, 7);
  EXPECT_EQ(counter->decimals, 3);
  EXPECT_EQ(counter->format, kFormatNumeric3);
  EXPECT_EQ(level, 254);
  // Parses under every candidate but never yields its own type.
  counter->kind = kKindCalculated | kKindNotColumn;
  EXPECT_EQ(x->ParseExpression("COUNTER $ 'abc'", &at, &length, &kind, &level, &linked, counter,
                               nullptr, 1),
            6);
  EXPECT_EQ(at, 15);
  // The first candidate's error when none parses.
  EXPECT_EQ(x->ParseExpression("COUNTER + ", &at, &length, &kind, &level, &linked, counter, nullptr, 1), 1);
  EXPECT_EQ(at, 10);
  EXPECT_EQ(counter->kind, kKindCalculated | kKindNotColumn);
  // A user function's body: its result code and kind word come back.
  UserFunctionRecord* u = userFunction("DOUBLE", {1, kArgNum}, kResultNumber, {});
  u->typeWord = 0x1004;
  EXPECT_EQ(x->ParseExpression("1 > 0", &at, &length, &kind, &level, &linked, nullptr, u, 1), 0);
  EXPECT_EQ(uint32_t(kind) & kKindTypeMask, uint32_t(kKindLogical));
  EXPECT_EQ(u->typeWord, 0x1004u);
  EXPECT_EQ(u->resultKind, kResultNumber);
}

TEST_F(CompileEntry, MissingCodeIsFound) {
  FieldRecord* f = calc("FIRST", "1 + 1");
  f->kind |= kKindNeeded;
  EXPECT_EQ(x->FindUncompiledField(), nullptr);
  f->code.clear();
  EXPECT_EQ(x->FindUncompiledField(), f);
  f->kind &= ~uint32_t(kKindNeeded);
  EXPECT_EQ(x->FindUncompiledField(), nullptr);
  FieldRecord* total = field("TOTAL", kKindNumeric | kKindNotColumn | kKindNeeded);
  total->flags = kFlagTotal;
  total->conditionText = "1 > 0";
  EXPECT_EQ(x->FindUncompiledField(), total);
  total->kind &= ~uint32_t(kKindNeeded);

  UserFunctionRecord* u = userFunction("LATER", {1, kArgNum}, kResultNumber, {});
  FieldRecord* g = calc("CALLS", "LATER(1)");
  EXPECT_EQ(x->FindUncompiledFunction(), nullptr);
  g->kind |= kKindNeeded;
  EXPECT_EQ(x->FindUncompiledFunction(), u);
  u->code = Assembler().word(kOpArgument, 0).op(kOpEnd).code;
  EXPECT_EQ(x->FindUncompiledFunction(), nullptr);
}

TEST_F(CompileEntry, WorkArea) {
  char* block = nullptr;
  int size = 0;
  x->GetWorkArea(&block, &size);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(size, int(kWorkAreaSize));
  EXPECT_EQ(x->maxStringLength, 8000);
  // Too small for its strings: refused, and nothing stays allocated.
  EXPECT_EQ(x->StartExpressionEngine(5000, 8000), 1);
  EXPECT_FALSE(x->engineStarted());
  EXPECT_EQ(x->stackBase, nullptr);
  ASSERT_EQ(x->StartExpressionEngine(), 0);
  // A 2,047-character text fits every buffer; one more does not.
  std::string longest = "'" + std::string(2045, 'x') + "'";
  std::vector<uint8_t> code;
  EXPECT_EQ(compile(longest, &code), 0);
  EXPECT_EQ(code.size(), 2045u + 6 + 1);
  EXPECT_EQ(compile(longest + " "), 25);
  std::string sum = "1";
  while (sum.size() + 2 < 2048) sum += "+1";
  EXPECT_EQ(compile(sum), 0);
}
