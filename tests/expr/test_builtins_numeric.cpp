// Numeric, logical and report built-ins, the number texts they share with
// the string and picture built-ins, and the accumulation code of a field.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "expr/builtins_numeric.h"
#include "tests/expr/test_builtins_fixture.h"

using namespace kes;
using kes::test::BuiltinCase;
using kes::test::BuiltinsFixture;

namespace {

struct NumericBuiltins : BuiltinsFixture {
  FieldRecord *n = nullptr, *nn = nullptr, *fromSource = nullptr;
  void SetUp() override {
    BuiltinsFixture::SetUp();
    n = field("N", kKindNumeric);                  // 0: 12.5, previous value 2
    storeDouble(valueOf(n, true), 12.5);
    storeDouble(n->value + 8, 2.0);
    nn = field("NN", kKindNumeric);                // 1: null
    storeDouble(valueOf(nn), 7.0);
    nn->valueStatus = 1;
    fromSource = field("SRC", 0);                  // 2: null at the data source
    valueOf(fromSource)[0] = 0;
    fromSource->flags = kFlagSourceNull;
    fromSource->valueStatus = 1;                   // as the row converter leaves it
    FieldRecord* s = field("S", 0);                // 3
    s->columnWidth = 10;
    std::strcpy(reinterpret_cast<char*>(valueOf(s)), "abc  ");
  }
};

}  // namespace

TEST(NumberTexts, FixedPointRoundsHalvesAwayFromZero) {
  struct Case {
    double x;
    int width, decimals;
    const char* text;
  } cases[] = {
      {2.5, 0, 0, "3"},
      {-2.5, 0, 0, "-3"},
      {1.5, 10, 0, "         2"},
      {0.5, 0, 0, "1"},
      {0.125, 0, 2, "0.13"},
      {0.05, 0, 1, "0.1"},
      {1.005, 0, 2, "1.01"},       // 1.00499999999999989... reads 1.005
      {9.995, 6, 2, " 10.00"},     // 9.99499999999999922... reads 9.995
      {999.9996, 0, 3, "1000.000"},
      // A text without a non-zero digit is not negative.
      {-0.001, 0, 2, "0.00"},
      {-0.0, 6, 1, "   0.0"},
      {-0.004, 0, 0, "0"},
      {-0.005, 0, 2, "-0.01"},
      {1e-5, 0, 3, "0.000"},
      {0.0, 5, 2, " 0.00"},
      {3.14159, 6, 2, "  3.14"},
      {1234.5, 3, 0, "1235"},      // wider than width: not cut
      {1.5, 0, -1, "1.500000"},    // a negative precision is six
      // A half cent the double holds just below it: rounded as read.
      {2268.90 * 0.95, 0, 2, "2155.46"},
      {-2268.90 * 0.95, 0, 2, "-2155.46"},
      // Past the 15 significant digits of the reading, zeros.
      {0.1, 0, 20, "0.10000000000000000000"},
      {123456789012345678.0, 0, 0, "123456789012346000"},
      {1e20, 0, 0, "100000000000000000000"},
  };
  for (const Case& k : cases) {
    char out[64];
    int n = FormatFixedNumber(k.x, k.width, k.decimals, out, sizeof out);
    EXPECT_EQ(std::string(out), k.text) << k.x;
    EXPECT_EQ(n, int(std::strlen(k.text))) << k.x;
  }
  char out[8];
  EXPECT_EQ(FormatFixedNumber(std::numeric_limits<double>::infinity(), 0, 0, out, sizeof out), -1);
  EXPECT_EQ(FormatFixedNumber(std::nan(""), 0, 0, out, sizeof out), -1);
  // Too long for the buffer: the length, nothing written.
  out[0] = 'x';
  EXPECT_EQ(FormatFixedNumber(1e10, 0, 2, out, sizeof out), 14);
  EXPECT_EQ(out[0], 'x');
}

TEST_F(NumericBuiltins, NumericFunctions) {
  check({
      {"ROUND(2.5, 0)", "3", false},
      {"ROUND(-2.5, 0)", "-3", false},
      {"ROUND(1234, -2)", "1200", false},
      {"ROUND(0.49, 0)", "0", false},
      // Just below a half by the binary error: read at 15 significant
      // digits, a half, rounded up as the figure prints.
      {"ROUND(1.005, 2)", "1.01", false},
      {"ROUND(2.675, 2)", "2.68", false},
      {"ROUND(2268.90 * 0.95, 2)", "2155.46", false},
      {"ROUND(-2268.90 * 0.95, 2)", "-2155.46", false},
      {"ROUND(1234.5678, 2.9)", "1234.57", false},
      {"INT(-3.7)", "-3", false},
      {"INT(3.7)", "3", false},
      {"MOD(-7, 3)", "2", false},
      {"MOD(7, -3)", "-2", false},
      {"MOD(7, 0)", "0", true},
      {"MIN(5, 3)", "3", false},
      {"MIN(2, 2)", "2", false},
      {"MAX(5, 3)", "5", false},
      {"MIN(5, NN)", "0", true},
      {"MAX(5, NN)", "0", true},
      {"ABS(-2.5)", "2.5", false},
      {"EXP(0)", "1", false},
      {"LOG(EXP(2))", "2", false},
      {"LOG(0)", "0", true},
      {"LOG(-1)", "0", true},
      {"SQRT(6.25)", "2.5", false},
      {"SQRT(-1)", "0", true},
      {"VAL('  -12.5e1xyz')", "-125", false},
      {"VAL(' 42')", "42", false},
      {"VAL('+.5')", "0.5", false},
      {"VAL('1,5')", "1", false},
      {"VAL('7e')", "7", false},
      {"VAL('abc')", "0", false},
      {"VAL('0x1A')", "0", false},
      {"VAL('')", "0", false},
  });
  // Only the first 200 characters are read.
  EXPECT_EQ(show("VAL('" + std::string(199, '0') + "12')").text, "1");
}

TEST_F(NumericBuiltins, SpelledNumbers) {
  check({
      {"SPELLNUM(0)", "[Zero]", false},
      {"SPELLNUM(1000000)", "[One million]", false},
      {"SPELLNUM(115)", "[One hundred fifteen]", false},
      {"SPELLNUM(2.9)", "[Two]", false},
      {"SPELLNUM(-15)", "[Minus fifteen]", false},
      {"SPELLNUM(-0.5)", "[Zero]", false},
      {"SPELLNUM(1234567)", "[One million two hundred thirty-four thousand five hundred sixty-seven]", false},
      {"SPELLNUM(20)", "[Twenty]", false},
      {"SPELLNUM(100010)", "[One hundred thousand ten]", false},
      {"SPELLNUM(123456789012345678)",
       "[One hundred twenty-three quadrillion four hundred fifty-six trillion seven hundred eighty-nine "
       "billion twelve million three hundred forty-six thousand]",
       false},
      {"SPELLNUM(999999999999999999999)", "[]", true},
      {"SPELLNUM(10 ^ 400)", "[]", true},
  });
  // 10^21 and more: a row of "*" as long as a text may be, and null. So
  // is a text longer than that limit.
  auto spell = [&](double v) {
    x->ResetValueStack();
    x->PushNumber(v);
    x->callArgCount = 1;
    EXPECT_EQ(EvalSpellNum(*x), 0);
    bool null = x->stackTop[-2] != 0;
    x->stackTop[-2] = 0;
    std::string text = x->PopString(x->stringBuffer1);
    return std::make_pair(text, null);
  };
  EXPECT_EQ(spell(1e21), std::make_pair(std::string(8000, '*'), true));
  EXPECT_EQ(spell(-1e300), std::make_pair(std::string(8000, '*'), true));
  EXPECT_GT(spell(-7.77777777777777e20).first.size(), 150u);
  ASSERT_EQ(x->PlaceValueStack(area.data(), area.size(), 100), 0);
  EXPECT_EQ(spell(-7.77777777777777e20), std::make_pair(std::string(100, '*'), true));
  EXPECT_EQ(spell(12), std::make_pair(std::string("Twelve"), false));
}

TEST_F(NumericBuiltins, SelectionFunctions) {
  check({
      {"INRANGE(5, 1, 10)", ".T.", false},
      {"INRANGE(10, 1, 10)", ".T.", false},
      {"INRANGE(11, 1, 10)", ".F.", false},
      {"INRANGE('b  ', 'a', 'c')", ".T.", false},
      {"INRANGE('B', 'a', 'c')", ".F.", false},
      {"INRANGE({03/05/2004}, {03/01/2004}, {03/31/2004})", ".T.", false},
      {"INRANGE({03/05/2004 10:00}, {03/05/2004 10:30}, {03/06/2004 00:00})", ".F.", false},
      {"INLIST(2, 1, 2, 3)", "2", false},
      {"INLIST(5, 1, 2, 3)", "0", false},
      {"INLIST(1, 1, 1)", "2", false},
      {"INLIST(1, NN, 1)", "2", false},
      {"INLIST(NN, 1, 0)", "0", true},  // a null result is stored as 0,
      {"INLIST('abc', 'x', S)", "2", false},
      {"CASE(2, 1, 'a', 2, 'b', 'z')", "[b]", false},
      {"CASE(3, 1, 'a', 2, 'b', 'z')", "[z]", false},
      {"CASE(1, 1, 'a', 1, 'b', 'z')", "[b]", false},
      {"IIF(N > 10, 'big', 'small')", "[big]", false},
      {"ERROR(NN)", ".T.", false},
      {"ERROR(N)", ".F.", false},
      // True or false, never null: the test of nullness is not null itself.
      {"ISNULL(SRC)", ".T.", false},
      {"ISNULL(S)", ".F.", false},
      {"IIF(ISNULL(SRC), 1, 0)", "1", false},
      {"IIF(ISNULL(S), 1, 0)", "0", false},
      {"NN + IIF(ISNULL(SRC), 1, 0)", "0", true},  // a null operand beside it still counts (stored as 0)
      {"PREVIOUS(N) + 1", "3", false},
  });
  // The report's case rule decides for texts.
  ctx.switches.compareCase = 1;
  check({{"INRANGE('B', 'a', 'c')", ".T.", false}});
  // A number that is no number is in no range.
  x->ResetValueStack();
  for (double v : {std::nan(""), 1.0, 2.0}) x->PushNumber(v);
  x->callArgCount = 3;
  ASSERT_EQ(EvalInrange(*x), 0);
  EXPECT_EQ(x->PopNumber(), 0.0);
}

TEST_F(NumericBuiltins, ReportCounters) {
  ctx.reportCounters.pageNo = 7;
  ctx.reportCounters.lastPage = 12;
  ctx.reportCounters.reportPage = 9;
  ctx.reportCounters.copyNo = 2;
  ctx.records = 41;
  check({
      {"PAGENO()", "7", false},
      {"LASTPAGE()", "12", false},
      {"REPORTPAGE()", "9", false},
      {"COPY()", "2", false},
      {"RECNO()", "42", false},
      {"KESUNIN()", "0", false},
      {"PAGENO() + COPY() * 100", "207", false},
  });
}

TEST_F(NumericBuiltins, AccumulationOfField) {
  FieldRecord* total = field("T", kKindNumeric);       // 4
  total->flags = kFlagTotal;
  total->accumulation = kLevelPage;
  FieldRecord* onTotal = field("OT", kKindNumeric | kKindOnTotal);  // 5
  onTotal->linkedField = 4;
  FieldRecord* chain = field("CH", kKindNumeric | kKindOnTotal);    // 6
  chain->linkedField = 5;
  FieldRecord* skipped = field("SK", kKindNumeric | kKindOnTotal);  // 7
  skipped->linkedField = 4;
  skipped->options = 0x2;
  FieldRecord* loop = field("LP", kKindNumeric | kKindOnTotal);     // 8
  loop->linkedField = 8;
  FieldRecord* broken = field("BR", kKindNumeric | kKindOnTotal);   // 9
  broken->linkedField = 99;
  struct Case {
    int index;
    uint8_t code;
  } cases[] = {{4, kLevelPage}, {5, kLevelPage}, {6, kLevelPage}, {7, kLevelEveryRecord},
               {8, kLevelEveryRecord}, {9, kLevelEveryRecord}, {0, kLevelEveryRecord},
               {-1, kLevelEveryRecord}};
  for (const Case& k : cases) EXPECT_EQ(x->AccumulationOfField(k.index), k.code) << k.index;
}
