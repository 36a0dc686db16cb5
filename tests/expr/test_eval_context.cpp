// The expression engine over a small evaluation context, without a
// document: fields, counters, the locale's date order and the collation
// switches reach the engine only through the context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/expr_engine.h"
#include "expr/value_model.h"
#include "platform/edition.h"
#include "tests/expr/fake_context.h"

using namespace kes;
using kes::test::FakeContext;

namespace {

// When compiling fails, error is set and the rest keeps its defaults. Otherwise number and text
// are two readings of the same result bytes, and the caller uses the one that fits the
// expression's type.
struct Evaluation {
  int error = 0;
  int32_t result = 0;
  double number = 0;
  std::string text;
};

// Compiles and runs text on a fresh engine over the context.
Evaluation evaluate(FakeContext& context, const std::string& text) {
  // The edition is set for the whole program and changes how text is compiled, so it is fixed
  // before the engine starts.
  setEdition(Edition::Sql);
  Evaluation e;
  ExprEngine engine(&context);
  EXPECT_EQ(engine.StartExpressionEngine(), 0);
  int at = -1, length = 0, kind = 0, linked = -1;
  uint8_t level = 0;
  e.error = engine.ParseExpression(text, &at, &length, &kind, &level, &linked, nullptr, nullptr, 1);
  if (e.error) return e;
  // The code lies in the engine's own buffer, and its first length bytes are the compiled
  // expression.
  std::vector<uint8_t> code(engine.compileBuffer(), engine.compileBuffer() + length);
  // Zero filling gives both readings defined bytes, whatever type the expression returns.
  std::vector<uint8_t> out(8016, 0);
  uint32_t null = 0;
  e.result = engine.RunCompiledExpression(code.data(), out.data(), 0, &null, nullptr);
  e.number = loadDouble(out.data());
  e.text = reinterpret_cast<const char*>(out.data());
  return e;
}

}  // namespace

TEST(EvalContext, ExpressionsReadTheContext) {
  struct Case {
    const char* text;
    double number;
  };
  FakeContext context;
  FieldRecord* n = context.addField("N", kKindNumeric);
  storeDouble(n->value, 12.5);
  context.reportCounters.pageNo = 7;
  context.reportCounters.copyNo = 2;
  // RECNO() answers one more than this count, 42. The page and copy case gives 7 + 2 * 100 = 207.
  context.records = 41;
  const Case cases[] = {
      {"1 + 2 * 3", 7},
      {"N * 2", 25},
      {"PAGENO() + COPY() * 100", 207},
      {"RECNO()", 42},
  };
  for (const Case& c : cases) {
    Evaluation e = evaluate(context, c.text);
    ASSERT_EQ(e.error, 0) << c.text;
    EXPECT_EQ(e.result, kRunOk) << c.text;
    EXPECT_DOUBLE_EQ(e.number, c.number) << c.text;
  }
  EXPECT_TRUE(context.shownMessages.empty());
}

TEST(EvalContext, UnknownFieldIsACompileError) {
  FakeContext context;
  context.addField("N", kKindNumeric);
  // Any nonzero code will do; the test does not fix which one.
  EXPECT_NE(evaluate(context, "M * 2").error, 0);
}

TEST(EvalContext, DateOrderComesFromTheLocale) {
  struct Case {
    const char* shortDate;
    double month;
  };
  const Case cases[] = {{"M/D/Y", 3}, {"D/M/Y", 5}, {"Y/M/D", 5}};
  for (const Case& c : cases) {
    FakeContext context;
    // The order must be in the context before evaluate starts its engine, since nothing reloads it
    // afterwards.
    context.localeValues.shortDate = c.shortDate;
    // The text has to suit the order: 3/5/2004 is March in month-first order and May in day-first
    // order, while the year-first case needs its own text.
    const char* text = std::string(c.shortDate) == "Y/M/D" ? "MONTH(CTOD('2004/5/3'))"
                                                           : "MONTH(CTOD('3/5/2004'))";
    Evaluation e = evaluate(context, text);
    ASSERT_EQ(e.error, 0) << c.shortDate;
    EXPECT_DOUBLE_EQ(e.number, c.month) << c.shortDate;
  }
}

TEST(EvalContext, TextComparisonFollowsTheCaseSwitch) {
  struct Case {
    int compareCase;
    double equal;
  };
  // The switch works against its name: 1 makes 'abc' equal 'ABC', and 0 keeps them apart.
  const Case cases[] = {{1, 1}, {0, 0}};
  for (const Case& c : cases) {
    FakeContext context;
    context.switches.compareCase = c.compareCase;
    Evaluation e = evaluate(context, "IIF('abc' = 'ABC', 1, 0)");
    ASSERT_EQ(e.error, 0);
    EXPECT_DOUBLE_EQ(e.number, c.equal) << "compareCase " << c.compareCase;
  }
}
