/*
 * Compiles expressions, runs them on the value stack and checks result code, null flag and output
 * bytes separately. Null is an outcome and not an error: dividing by zero sets the flag but still
 * returns 0. Other tests shrink the stack, nest user functions to their limit or feed hand-built
 * code, and check that the running flag and frame depth return to rest.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/expr/engine_fixture.h"

using namespace kes;
using kes::test::Assembler;
using kes::test::EngineFixture;

namespace {

// The fields are created in a fixed order, and the recursion test relies on positions 0 and 1
// being N and NN.
struct Interpreter : EngineFixture {
  int32_t today = 0;
  void SetUp() override {
    // The base setup goes first because the lines after it use the context and fields it provides.
    EngineFixture::SetUp();
    ctx.localeValues.shortDate = "M/D/Y";
    DateRecord r{2001, 12, 25};
    KesAppExpr::DateToDayNumber(r, &today);
    FieldRecord* n = field("N", kKindNumeric);                // 0
    storeDouble(valueOf(n, true), 12.5);
    // PREVIOUS(N) reads the double eight bytes behind the current value, so PREVIOUS(N) + 1 is 3.
    storeDouble(n->value + 8, 2.0);                           // its previous value
    FieldRecord* nn = field("NN", kKindNumeric);              // 1
    storeDouble(valueOf(nn), 7.0);
    // The status makes the field null although 7 is stored, so a result that used the 7 would
    // show.
    nn->valueStatus = 1;
    FieldRecord* s = field("S", 0);                           // 2
    s->columnWidth = 10;
    // The trailing blanks are part of the value: S + 'x' keeps them, S - 'x' drops them, and S =
    // 'abc' ignores them.
    std::strcpy(reinterpret_cast<char*>(valueOf(s)), "abc  ");
    FieldRecord* d = field("D", kKindDate);                   // 3
    storeDay(valueOf(d), today);
    FieldRecord* bd = field("BD", kKindDate);                 // 4
    storeDay(valueOf(bd), kBlankDate);
    FieldRecord* l = field("L", kKindLogical);                // 5
    valueOf(l)[0] = 1;
    FieldRecord* nl = field("NL", kKindLogical);              // 6
    valueOf(nl)[0] = 1;
    nl->valueStatus = 1;
  }
};

}  // namespace

TEST_F(Interpreter, ResultsWithNulls) {
  enum Kind { kNum, kLog, kDay, kText };
  // For a date, number is an offset from today, so -today means day 0. Some results are easy to
  // misjudge: the sign binds before the power, so -2 ^ 2 is 4; powers group from the left, (2 ^ 3)
  // ^ 2 = 64; 7 % 50 is 50 percent of 7. INLIST and CASE take the last match, so INLIST(1, 1, 1)
  // is 2 and not 1.
  struct Case {
    const char* text;
    Kind kind;
    double number;
    const char* string;
    bool null;
  } cases[] = {
      {"1 / 0", kNum, 0, nullptr, true},
      {"0 ^ 0", kNum, 0, nullptr, true},
      {"(-8) ^ (1 / 3)", kNum, 0, nullptr, true},
      {"(-2) ^ 3", kNum, -8, nullptr, false},
      {"-2 ^ 2", kNum, 4, nullptr, false},
      {"2 ^ 3 ^ 2", kNum, 64, nullptr, false},
      {"7 % 50", kNum, 3.5, nullptr, false},
      {"N * 2 - 5 / 2", kNum, 22.5, nullptr, false},
      {"N", kNum, 12.5, nullptr, false},
      {"NN + 1", kNum, 0, nullptr, true},
      {"PREVIOUS(N) + 1", kNum, 3, nullptr, false},
      {"D - D", kNum, 0, nullptr, false},
      {"BD - D", kNum, 0, nullptr, true},
      {"{12/25/2001} - {12/24/2001}", kNum, 1, nullptr, false},
      {"D + 2.7", kDay, 2, nullptr, false},
      {"2.7 + D", kDay, 2, nullptr, false},
      {"D - 2.7", kDay, -2, nullptr, false},
      {"BD + 1", kDay, -double(today), nullptr, true},
      {"N > 12", kLog, 1, nullptr, false},
      {".T.", kLog, 1, nullptr, false},
      {"L .AND. N < 12", kLog, 0, nullptr, false},
      {"NOT NL", kLog, 0, nullptr, true},
      {"'' $ 'abc'", kLog, 0, nullptr, false},
      {"'' $ ''", kLog, 0, nullptr, false},
      {"'bc' $ 'abc'", kLog, 1, nullptr, false},
      {"'B' $ 'abc'", kLog, 0, nullptr, false},
      {"'c' $ S", kLog, 1, nullptr, false},
      {"S = 'abc'", kLog, 1, nullptr, false},
      {"S + 'x'", kText, 0, "abc  x", false},
      {"S - 'x'", kText, 0, "abcx", false},
      {"IIF(L, 1, 2)", kNum, 1, nullptr, false},
      {"IIF(NL, 1, 2)", kNum, 0, nullptr, true},
      {"IIF(N > 100, 'big', 'small')", kText, 0, "small", false},
      {"IIF(N > 10, IIF(N > 12, 'x', 'y'), 'z')", kText, 0, "x", false},
      {"IIF(L, .F., .T.)", kLog, 0, nullptr, false},
      {"INLIST(2, 1, 2, 3)", kNum, 2, nullptr, false},
      {"INLIST(5, 1, 2, 3)", kNum, 0, nullptr, false},
      {"INLIST(1, 1, 1)", kNum, 2, nullptr, false},
      {"INLIST(1, NN, 1)", kNum, 2, nullptr, false},
      {"INLIST('abc', 'x', S)", kNum, 2, nullptr, false},
      {"CASE(2, 1, 'a', 2, 'b', 'z')", kText, 0, "b", false},
      {"CASE(3, 1, 'a', 2, 'b', 'z')", kText, 0, "z", false},
      {"CASE(1, 1, 'a', 1, 'b', 'z')", kText, 0, "b", false},
      {"ERROR(NN)", kLog, 1, nullptr, false},
      {"ERROR(N)", kLog, 0, nullptr, false},
  };
  for (const Case& k : cases) {
    Run r = eval(k.text);
    EXPECT_EQ(r.result, 0) << k.text;
    // The value is compared for null results too: apart from the flag, their number or logical
    // byte must be 0.
    EXPECT_EQ(r.null != 0, k.null) << k.text;
    switch (k.kind) {
      case kNum: EXPECT_DOUBLE_EQ(r.number(), k.number) << k.text; break;
      case kDay: EXPECT_EQ(r.day(), today + int32_t(k.number)) << k.text; break;
      case kText: EXPECT_EQ(r.text(), k.string) << k.text; break;
      case kLog:
        // A logical result is one byte.
        EXPECT_EQ(r.out[0], uint8_t(k.number)) << k.text;
        // The output is filled with 0xAA before the run, so an unchanged second byte shows that
        // nothing was written past the first.
        EXPECT_EQ(r.out[1], 0xAA) << k.text;
        break;
    }
  }
}

TEST_F(Interpreter, TextLimit) {
  Run exact = eval("'abc' + 'de'", 5);
  EXPECT_EQ(exact.result, 0);
  EXPECT_EQ(exact.text(), "abcde");
  // One place short gives result 16, yet the part that fits is still delivered with its NUL.
  Run cut = eval("'abc' + 'de'", 4);
  EXPECT_EQ(cut.result, 16);
  EXPECT_EQ(cut.text(), "abcd");
  // The text and its NUL are written, nothing after them: a value is
  // read to its NUL, and its buffer's room is never cleared.
  Run padded = eval("'ab'", 6);
  EXPECT_EQ(std::vector<uint8_t>(padded.out.begin(), padded.out.begin() + 8),
            (std::vector<uint8_t>{'a', 'b', 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
  // Concatenation stops at the longest string.
  std::vector<uint8_t> code;
  ASSERT_EQ(compile("'" + std::string(1500, 'x') + "' + '" + std::string(500, 'y') + "'", &code), 0);
  // The two literals make 2000 characters, and a longest string of 1800 cuts them. Unlike the
  // output limit above, this cut reports no error.
  ASSERT_EQ(x->PlaceValueStack(area.data(), area.size(), 1800), 0);
  Run capped = run(code);
  EXPECT_EQ(capped.result, 0);
  EXPECT_EQ(capped.text().size(), 1800u);
}

TEST_F(Interpreter, StackOverflowRunsToTheEnd) {
  std::vector<uint8_t> code;
  std::string text = "1";
  // Each turn leaves one more N waiting on the stack while the brackets are worked out, so
  // thirteen values are needed at the deepest point.
  for (int i = 0; i < 12; ++i) text = "N + (" + text + ")";
  ASSERT_EQ(compile(text, &code), 0);
  // Room for two entries of 50-character strings and a little more, far too little for the
  // thirteen values.
  std::vector<uint8_t> small(2 * (textBytesOf(50) + 1) + 98);
  ASSERT_EQ(x->PlaceValueStack(small.data(), small.size(), 50), 0);
  Run r = run(code);
  EXPECT_EQ(r.result, 8);
  EXPECT_EQ(x->interpreterRunning, 0);
  // The same code runs on a stack of the ordinary size.
  ASSERT_EQ(x->StartExpressionEngine(), 0);
  EXPECT_DOUBLE_EQ(run(code).number(), 12 * 12.5 + 1);
}

TEST_F(Interpreter, UserFunctionCalls) {
  // TWICE(N_X) = X * 2
  userFunction("TWICE", {1, kArgNum}, kResultNumber,
               Assembler().word(kOpArgument, 0).number(2).op(kOpMultiply).op(kOpEnd).code);
  userFunction("UNCOMPILED", {1, kArgNum}, kResultNumber, {});
  // 12.5 doubled is 25, and 1 doubled twice is 4. The inner call must finish and hand over its
  // value before the outer one opens its argument.
  Run r = eval("TWICE(N) + TWICE(TWICE(1))");
  EXPECT_EQ(r.result, 0);
  EXPECT_DOUBLE_EQ(r.number(), 29);
  EXPECT_EQ(r.null, 0u);
  // A depth of -1 means that no call is open.
  EXPECT_EQ(x->frames->frameDepth, -1);
  // A function kept without compiled code does not run, nor does an
  // unknown one.
  EXPECT_EQ(eval("UNCOMPILED(1)").result, 3);
  EXPECT_EQ(run(Assembler().number(1).call(kOpUserCall, 99, 1).op(kOpEnd).code).result, 3);
}

TEST_F(Interpreter, NullConditionTakesTheFalseBranch) {
  Run r = eval("IIF(NL, 1, 2)");
  EXPECT_NE(r.null, 0u);
  // The value under the null flag is left where the last pop took it.
  EXPECT_DOUBLE_EQ(loadDouble(x->stackBase), 2);
}

TEST_F(Interpreter, RecursionDepth) {
  // UP(N_X) = IIF(X > 128, X, UP(X + 1)) and UP2(N_X, N_Y) = IIF(X > 64,
  // X, UP2(X + 1, Y)), compiled with fields 0 and 1 standing for X and Y.
  auto body = [&](const char* text) {
    // A field push and an argument push share one layout, the opcode and a number, so changing the
    // opcode alone turns field 0 into argument 0. Walking by instruction keeps data bytes that
    // happen to equal the opcode untouched.
    std::vector<uint8_t> code;
    EXPECT_EQ(compile(text, &code), 0) << text;
    forEachInstruction(code, [&](const uint8_t* p) {
      if (*p == kOpField) code[size_t(p - code.data())] = kOpArgument;
      return false;
    });
    return code;
  };
  // The function is registered without code first, because its body calls it by name and would not
  // compile otherwise.
  UserFunctionRecord* up = userFunction("UP", {1, kArgNum}, kResultNumber, {});
  up->code = body("IIF(N > 128, N, UP(N + 1))");
  UserFunctionRecord* up2 = userFunction("UP2", {2, kArgNum, kArgNum}, kResultNumber, {});
  up2->code = body("IIF(N > 64, N, UP2(N + 1, NN))");
  // UP(2) opens calls for 2 through 129, exactly 128, and the last returns 129; UP(1) needs one
  // more. UP2(2, 0) opens 64 calls, for 2 through 65, and so fills 64 * 2 = 128 slots.
  struct Case {
    const char* text;
    double value;
    bool null;
  } cases[] = {
      // 128 open calls; the 129th yields a null zero and the open ones complete.
      {"UP(2)", 129, false},
      {"UP(1)", 0, true},
      // Two arguments a call: the 128 argument slots hold 64 calls.
      {"UP2(2, 0)", 65, false},
      {"UP2(1, 0)", 0, true},
  };
  for (const Case& k : cases) {
    Run r = eval(k.text);
    EXPECT_EQ(r.result, 0) << k.text;
    EXPECT_EQ(r.null != 0, k.null) << k.text;
    EXPECT_DOUBLE_EQ(r.number(), k.value) << k.text;
    // The frames must be released after a refused call as well, or the next case would start with
    // less depth.
    EXPECT_EQ(x->frames->frameDepth, -1) << k.text;
  }
}

TEST_F(Interpreter, BadCodeStops) {
  EXPECT_EQ(run(Assembler().op(38).code).result, 1);
  // A bad opcode stops the run with 1 even after a good instruction, while a call that finds
  // nothing to run gives 3.
  EXPECT_EQ(run(Assembler().number(1).op(45).op(kOpEnd).code).result, 1);
  EXPECT_EQ(x->interpreterRunning, 0);
  // A built-in without an evaluator (an empty slot), and a slot above the
  // highest.
  EXPECT_EQ(run(Assembler().op(kOpEmptyArg).call(kOpBuiltin, 74, 1).op(kOpEnd).code).result, 3);
  EXPECT_EQ(run(Assembler().op(kOpEmptyArg).call(kOpBuiltin, 138, 1).op(kOpEnd).code).result, 3);
  // Missing code is refused before the output or null pointers are needed, so they may be null
  // here too.
  EXPECT_EQ(x->RunCompiledExpression(nullptr, nullptr, 0, nullptr, nullptr), 1);
}
