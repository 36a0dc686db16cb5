/*
 * Checks the display that the expression type checker derives for a calculated field: width,
 * decimals, format and length limit. The fixture creates columns of known sizes, and typeOf
 * compiles a text into a new calculated field and flattens that field's display into one string to
 * compare. Later tests run the checker again on existing or hand-assembled code after changing the
 * stored display. The order matters there, because the values set beforehand show what the checker
 * overwrites and what it keeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/helpers.h"
#include "platform/paths.h"
#include "tests/expr/engine_fixture.h"

using namespace kes;
using kes::test::Assembler;
using kes::test::EngineFixture;

namespace {

struct TypeChecker : EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    ctx.localeValues.shortDate = "M/D/Y";
    auto column = [&](const char* name, uint32_t kind, int width, int decimals = 0) {
      FieldRecord* f = field(name, kind);
      f->width = width;
      f->decimals = uint8_t(decimals);
      f->columnWidth = width;
      // The first matching kind bit wins, numeric before date; a kind with neither bit gets the
      // character format.
      f->format = kind & kKindNumeric ? kFormatNumeric : kind & kKindDate ? kFormatDate : kFormatCharacter;
      return f;
    };
    column("N", kKindNumeric, 8, 2);
    column("ONE", kKindNumeric, 1);
    column("S10", 0, 10);
    column("S20", 0, 20);
    column("S30", 0, 30);
    column("S150", 0, 150);
    column("D", kKindDate, 8);
    column("L", kKindLogical, 5);
    column("FREE", kKindNotColumn, 10);
    // Replaces the format the helper has just set, so that N6 + 1 expects f3006 where plain N
    // expects f3005.
    column("N6", kKindNumeric, 4, 1)->format = kFormatNumeric2;
  }
  std::string display(const FieldRecord* f) {
    char text[96];
    std::snprintf(text, sizeof text, "w%d d%d f%x l%d", f->width, f->decimals, f->format,
                  f->resultLength());
    return text;
  }
  // The static counter outlives a single test, so every call in the process compiles into a field
  // name of its own: C1, C2 and so on.
  std::string typeOf(const std::string& text) {
    static int n = 0;
    int error = 0;
    FieldRecord* f = calc(("C" + std::to_string(++n)).c_str(), text, &error);
    // Returning the error code as text makes a case that does not compile fail its comparison with
    // the code visible in the message.
    if (error) return "error " + std::to_string(error);
    return display(f);
  }
};

}  // namespace

// Expected sizes follow from the operands. 123.45 * 2 keeps the six characters and two decimals of
// 123.45, while 1 + 2 gets one digit more than either operand. Joined texts add up, so S10 - 'ab'
// is 10 + 2 = 12 for both width and limit; FREE + 'ab' is also 12 wide but has no limit. A
// 25-digit literal stops at width 19.
TEST_F(TypeChecker, OperatorsAndLiterals) {
  struct Case {
    const char* text;
    const char* type;
  } cases[] = {
      {"1 + 2", "w2 d0 f3005 l0"},
      {"5 - 3", "w1 d0 f3005 l0"},
      {"123.45 * 2", "w6 d2 f3005 l0"},
      {"1.5 * 2.25", "w4 d2 f3005 l0"},
      {"1.5 % 2.125", "w5 d3 f3005 l0"},
      {"1234567890123456789012345", "w19 d0 f3005 l0"},
      {"1234567890123456789.123", "w19 d2 f3005 l0"},
      {"-5", "w2 d0 f3005 l0"},
      {"-N", "w8 d2 f3005 l0"},
      {".T. + 1", "w2 d0 f3005 l0"},
      {"N / 3", "w8 d2 f3005 l0"},
      {"N6 + 1", "w5 d1 f3006 l0"},
      {"N6 / N6", "w4 d1 f3007 l0"},
      {"'ab' + 'cd'", "w4 d0 f11 l4"},
      {"S10 - 'ab'", "w12 d0 f11 l12"},
      {"FREE + 'ab'", "w12 d0 f11 l0"},
      {"1 = 1", "w5 d0 f11 l0"},
      {"NOT L .OR. 'a' $ S10", "w5 d0 f11 l0"},
      {"D - D", "w3 d0 f3005 l0"},
      {"D + 1", "w8 d0 fa100 l0"},
      {"{12/25/2001}", "w8 d0 fa100 l0"},
      {"N", "w8 d2 f3005 l0"},
      {"S30", "w30 d0 f11 l30"},
  };
  for (const Case& k : cases) EXPECT_EQ(typeOf(k.text), k.type) << k.text;
}

// Constant arguments give exact sizes and columns give upper bounds. SUBSTR(S30, 5) leaves 30 - 5
// + 1 = 26 characters, but SUBSTR(S30, ONE) keeps all 30 and no limit. SPACE(ONE) expects 9, the
// largest number a one-character column can show. SPACE(300) has its width cut to 254 while the
// limit stays 300. Fractions differ by function: LEFT turns 2.5 into 3, ROUND turns 2.9 into 2.
TEST_F(TypeChecker, BuiltinTypeRoutines) {
  std::string nine = "INLIST(1", ten, hundred;
  for (int i = 0; i < 9; ++i) nine += ",1";
  ten = nine + ",1)";
  hundred = nine;
  // Starts from the nine list items already present and adds 91 to reach 100. The copies are taken
  // before nine gets its closing parenthesis, and the expected widths 1, 2 and 3 are the digits of
  // 9, 10 and 100.
  for (int i = 9; i < 100; ++i) hundred += ",1";
  nine += ")";
  hundred += ")";
  ctx.path = "SALES.KSQ";
  std::string udf = programFolder();
  // The empty test has to come first, because back() on an empty string is undefined.
  if (udf.empty() || udf.back() != '/') udf += '/';
  // The program folder depends on where the test runs, so this expected width is computed instead
  // of written into the table.
  std::string udfType = "w" + std::to_string(udf.size() + 7) + " d0 f11 l260";
  struct Case {
    std::string text;
    std::string type;
  } cases[] = {
      {"SPACE(300)", "w254 d0 f11 l300"},
      {"SPACE(-3)", "w1 d0 f11 l0"},
      {"SPACE(ONE)", "w9 d0 f11 l0"},
      {"SPACE(N)", "w20 d0 f11 l0"},
      {"SUBSTR(S30, 5)", "w26 d0 f11 l26"},
      {"SUBSTR(S30, ONE)", "w30 d0 f11 l0"},
      {"SUBSTR(S30, 2, 3)", "w3 d0 f11 l3"},
      {"LEFT(S30, 2.5)", "w3 d0 f11 l3"},
      {"LEFT(S30, 0)", "w1 d0 f11 l1"},
      {"RIGHT(S30, ONE)", "w30 d0 f11 l0"},
      {"REPLICATE('ab', 3)", "w6 d0 f11 l6"},
      {"REPLICATE(S10, ONE)", "w20 d0 f11 l0"},
      {"ROUND(N, -1)", "w6 d0 f3005 l0"},
      {"ROUND(N, 2.9)", "w8 d2 f3005 l0"},
      {"ROUND(N, 4)", "w10 d4 f3005 l0"},
      {"VAL('12.5')", "w3 d1 f3005 l0"},
      {"VAL('123.45')", "w5 d2 f3005 l0"},
      {"VAL(S10)", "w7 d2 f3005 l0"},
      {nine, "w1 d0 f3005 l0"},
      {ten, "w2 d0 f3005 l0"},
      {hundred, "w3 d0 f3005 l0"},
      {"AT('a', S150)", "w3 d0 f3005 l0"},
      {"LEN(S30)", "w2 d0 f3005 l0"},
      {"WDCOUNT(S30)", "w2 d0 f3005 l0"},
      {"IIF(L, S10, S20)", "w20 d0 f11 l20"},
      {"IIF(L, S20, S10)", "w20 d0 f11 l20"},
      {"IIF(L, 1.5, 100)", "w4 d1 f3005 l0"},
      {"CASE(ONE, 1, 'abc', 'z')", "w3 d0 f11 l3"},
      {"CASE(ONE, 1, 12.5, 3)", "w3 d1 f3005 l0"},
      {"DTEADD(HOURS, 1, D)", "w24 d0 fa100 l0"},
      {"DTEADD(DAY, 1, D)", "w8 d0 fa100 l0"},
      {"STOC(N)", "w8 d0 f11 l16"},
      {"STOC(N, HH)", "w2 d0 f11 l16"},
      {"STOC(N, MM:SS)", "w5 d0 f11 l16"},
      {"CDOW(D)", "w9 d0 f11 l9"},
      {"CMONTH(D)", "w9 d0 f11 l9"},
      {"INT(N)", "w6 d0 f3005 l0"},
      {"ABS(-5)", "w2 d0 f3005 l0"},
      {"ABS(L)", "w1 d0 f3005 l0"},
      {"MOD(N, ONE)", "w1 d0 f3005 l0"},
      {"MIN(N, 123.456)", "w9 d3 f3005 l0"},
      {"EXP(ONE)", "w2 d0 f3005 l0"},
      {"TRANSFORM(N, '999')", "w16 d0 f11 l16"},
      {"TRANSFORM(S10, 'XXXXXXXXXXXXXXXXXXXX')", "w20 d0 f11 l20"},
      {"TRANSFORM(D, 'XX')", "w2 d0 f11 l2"},
      {"STR(N, 10, 2)", "w10 d0 f11 l10"},
      {"STR(N)", "w10 d0 f11 l0"},
      {"DTEPART(YEAR, D)", "w4 d0 f3005 l0"},
      {"DTEPART(DAYOFYEAR, D)", "w3 d0 f3005 l0"},
      {"UPPER(S10)", "w10 d0 f11 l10"},
      {"CAPFIRST(S20)", "w20 d0 f11 l20"},
      {"WORD(S20, 2)", "w20 d0 f11 l20"},
      {"STUFF('abc', 1, 1, 'xy')", "w5 d0 f11 l5"},
      {"STRREP(S10, 'a', 'b')", "w11 d0 f11 l0"},
      {"PREVIOUS(N)", "w8 d2 f3005 l0"},
      {"ADDDAYS(D, 3)", "w8 d0 fa100 l0"},
      {"QUERY()", "w50 d0 f140 l0"},
      {"DATE()", "w8 d0 fa100 l0"},
      {"NOW()", "w24 d0 fa100 l0"},
      {"TOTIME(D)", "w13 d0 f100 l0"},
      {"ISALPHA(S10)", "w5 d0 f11 l0"},
      {"SPELLNUM(N)", "w45 d0 f11 l0"},
      {"REPNAME()", "w5 d0 f11 l260"},
      {"REPNAME(1)", "w9 d0 f11 l260"},
      {"LIBNAME()", "w30 d0 f11 l260"},
      {"UDFNAME()", udfType},
      {"TIME()", "w8 d0 f11 l8"},
  };
  for (const Case& k : cases) EXPECT_EQ(typeOf(k.text), k.type) << k.text;
  // With SALES.KSQ set, REPNAME() expected 5 characters, the name without its extension; without a
  // path it expects 8, and the limit of 260 stays.
  ctx.path.clear();
  EXPECT_EQ(typeOf("REPNAME()"), "w8 d0 f11 l260");
}

// The operator matters as much as the operands: two 0x3006 operands give 0x3006 under operator 0,
// 0x3007 under 2 and 0x3005 under 3.
TEST_F(TypeChecker, ArithmeticFormats) {
  struct Case {
    int op;
    uint32_t a, b, result;
  } cases[] = {
      {0, 0x3005, 0x3005, 0x3005}, {0, 0x3006, 0x3006, 0x3006}, {1, 0x3005, 0x3006, 0x3006},
      {0, 0x3005, 0x3007, 0x3005}, {2, 0x3006, 0x3006, 0x3007}, {2, 0x3005, 0x3005, 0x3005},
      {4, 0x3007, 0x3005, 0x3007}, {3, 0x3007, 0x3007, 0x3007}, {3, 0x3006, 0x3006, 0x3005},
      {3, 0x3005, 0x3006, 0x3006}, {3, 0x3005, 0x3007, 0x3007}, {9, 0x3006, 0x3006, 0x3005},
  };
  // std::hex stays in effect for both formats but comes after the operator, which is therefore
  // printed in decimal.
  for (const Case& k : cases)
    EXPECT_EQ(ExprEngine::ArithmeticResultFormat(k.op, k.a, k.b), k.result)
        << k.op << " " << std::hex << k.a << " " << k.b;
}

// A function with an empty body gets its size from the declared result kind: 6 for a number, 10
// for a text, 5 for a logical. TWICE(123.45) instead expects w6 d2, the same as 123.45 * 2 written
// out.
TEST_F(TypeChecker, UserFunctionCalls) {
  userFunction("NUMBER", {1, kArgNum}, kResultNumber, {});
  userFunction("TEXT", {1, kArgNum}, kResultCharacter, {});
  userFunction("FLAG", {1, kArgNum}, kResultLogical, {});
  // TWICE(N_X) = X * 2: the body is followed with the call's arguments.
  userFunction("TWICE", {1, kArgNum}, kResultNumber,
               Assembler().word(kOpArgument, 0).number(2).op(kOpMultiply).op(kOpEnd).code);
  // SELF(N_X) = SELF(X): followed until no frame is left, then declared.
  UserFunctionRecord* self = userFunction("SELF", {1, kArgNum}, kResultNumber, {});
  // The body calls the function by its own id, which is known only once the record exists, so the
  // code is filled in afterwards.
  self->code = Assembler().word(kOpArgument, 0).call(kOpUserCall, uint32_t(self->id), 1).op(kOpEnd).code;
  struct Case {
    const char* text;
    const char* type;
  } cases[] = {
      {"NUMBER(1)", "w6 d0 f3005 l0"},
      {"TEXT(1)", "w10 d0 f11 l0"},
      {"FLAG(1)", "w5 d0 f11 l0"},
      {"TWICE(123.45)", "w6 d2 f3005 l0"},
      {"TWICE(TWICE(1.5))", "w4 d1 f3005 l0"},
      {"SELF(123.45)", "w1 d0 f3005 l0"},
      {"SELF(1) + TWICE(1.25)", "w2 d0 f3005 l0"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(typeOf(k.text), k.type) << k.text;
    // A depth of -1 means no frame is in use. Checking it after each case ties a frame left behind
    // to the call that left it.
    EXPECT_EQ(x->frames->frameDepth, -1) << k.text;
  }
}

TEST_F(TypeChecker, StoringTheResult) {
  // The time part's format follows a datetime field, not a time field.
  FieldRecord* f = calc("F1", "N + 1");
  f->format2 = kFormat2DateTime;
  x->CheckExpressionTypes(f->code.data(), f);
  EXPECT_EQ(f->format2, 0u);
  f->format2 = kFormat2Time;
  x->CheckExpressionTypes(f->code.data(), f);
  EXPECT_EQ(f->format2, kFormat2Time);
  // The user's own display survives a re-check; the length limit follows.
  FieldRecord* g = calc("F2", "S10 + 'ab'");
  g->width = 12;
  g->format = kFormatNumeric2;
  // Cleared so that the 12 read back below must come from the re-check: ten characters of S10 plus
  // two of the literal.
  g->lengthLow = 0;
  x->CheckTypesKeepFormat(g->code.data(), g);
  EXPECT_EQ(g->width, 12);
  EXPECT_EQ(g->format, kFormatNumeric2);
  EXPECT_EQ(g->resultLength(), 12);
  // A length change drops the value buffers for the next run's size.
  g->value = static_cast<uint8_t*>(processHeapAlloc(0x42, 16));
  // The expression still yields 12, so a stored 1 guarantees that the check sees a change of
  // length.
  g->lengthLow = 1;
  x->CheckExpressionTypes(g->code.data(), g);
  EXPECT_EQ(g->value, nullptr);
}

TEST_F(TypeChecker, ProblemsGiveTheDefaultDisplay) {
  // The nesting puts all six numbers on the stack before the first addition, twice what the small
  // stack below can hold.
  FieldRecord* f = calc("F", "1 + (2 + (3 + (4 + (5 + 6))))");
  f->width = 7;
  f->lengthLow = 3;
  // Room for three descriptors only.
  std::vector<uint8_t> small(2 * (textBytesOf(50) + 1) + 98);
  ASSERT_EQ(x->PlaceValueStack(small.data(), small.size(), 50), 0);
  x->CheckExpressionTypes(f->code.data(), f);
  // The width of 7 and the length of 3 set above must both be gone, which shows that the default
  // replaced the old display.
  EXPECT_EQ(display(f), "w1 d0 f3005 l0");
  EXPECT_EQ(x->typeCheckOverflow, 1);
  // Ends the use of the small buffer before the next field is compiled; the buffer is local and
  // must not be needed after this test.
  ASSERT_EQ(x->StartExpressionEngine(), 0);
  // An unknown opcode and a slot without a type routine.
  FieldRecord* t = calc("T", "'abc'");
  // Assembled by hand to place an arbitrary opcode directly in the code given to the checker.
  std::vector<uint8_t> bad = Assembler().number(1).op(38).op(kOpEnd).code;
  x->CheckExpressionTypes(bad.data(), t);
  EXPECT_EQ(display(t), "w254 d0 f11 l0");
  bad = Assembler().op(kOpEmptyArg).call(kOpBuiltin, 74, 1).op(kOpEnd).code;
  // The previous check left 254 here, so without this reset the next one could pass without
  // storing anything.
  t->width = 3;
  x->CheckExpressionTypes(bad.data(), t);
  EXPECT_EQ(t->width, 254);
  // Nothing to check: nothing changes.
  t->width = 3;
  // Width 3 must survive: null code returns 0 and does not even store the default of 254.
  EXPECT_EQ(x->CheckExpressionTypes(nullptr, t), 0);
  EXPECT_EQ(t->width, 3);
}
