/*
 * Compiles expression texts and holds the byte code, error number and error position against
 * tables of expected values. SetUp creates the tables, fields and user functions that the texts
 * name, and its order of creation fixes the numbers seen in the listings. listOf gives the
 * compiled code as readable words, while compile returns the error number, 0 for success, and on
 * request the code or the position. The test of the buffer limits switches the edition, and
 * therefore starts the engine again with the sizes it needs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/parser.h"
#include "tests/expr/engine_fixture.h"

using namespace kes;
using kes::test::EngineFixture;

namespace {

// A new field belongs after the last one, because f0 to f9 in the expected listings are creation
// numbers. NAME exists in slots 0 and 3, so it is ambiguous until a table name stands before it.
struct Parser : EngineFixture {
  UserFunctionRecord* uf = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    slot(0, "ORDERS");
    slot(3, "ITEMS");
    field("N", kKindNumeric);                  // 0
    field("S", 0)->columnWidth = 30;           // 1
    field("D", kKindDate);                     // 2
    field("L", kKindLogical);                  // 3
    field("M", kKindMemo);                     // 4
    field("T", kKindTime);                     // 5
    field("DT", kKindDateTime);                // 6
    field("Q", kKindNumeric, 3);               // 7
    field("NAME", 0, 0);                       // 8
    field("NAME", 0, 3);                       // 9
    // The first number of an argument list counts the kinds that follow it. NOARGS therefore
    // counts one kind, kArgNone, and its call is listed with one empty argument. BROKEN has no
    // list at all, and calling it gives error 21.
    uf = userFunction("UF", {2, kArgNum, kArgChar}, kResultNumber, {});
    userFunction("NOARGS", {1, kArgNone}, kResultCharacter, {});
    userFunction("BROKEN", {}, kResultNumber, {});
  }
};

}  // namespace

// The code is in postfix order, so the listings show how operators bind. The minus sign binds
// tighter than the power, so -2 ^ 2 squares -2, and powers group from the left: 2 ^ 3 ^ 2 is 8
// squared. NOT takes in a whole comparison but stops before .AND., which binds tighter than .OR.
TEST_F(Parser, GoldenByteCode) {
  struct Case {
    const char* text;
    // In a listing, n is a number, f a field, p a previous value and k a keyword; call56/3 is
    // built-in 56 with three arguments. The bracket after a number is its decimals plus one. A
    // jump distance includes the four bytes of the distance itself: jz+19 is those 4, the 10 bytes
    // of n1 and the 5 of jmp. A change in the size of any code therefore shifts these numbers.
    const char* code;
  } cases[] = {
      {"1 + 2 * 3", "n1 n2 n3 mul add end"},
      {"(1 + 2) * 3", "n1 n2 add n3 mul end"},
      {"-2 ^ 2", "n2 neg n2 pow end"},
      {"2 ^ 3 ^ 2", "n2 n3 pow n2 pow end"},
      {"2 ** 3 / 4 % 5", "n2 n3 pow n4 div n5 pct end"},
      {"+N - -N", "f0 pos f0 neg sub end"},
      {"123.45", "n123.45[3] end"},
      {"NOT N = 1", "f0 n1 eq not end"},
      {"NOT L .AND. L", "f3 not f3 and end"},
      {"L .OR. N < 1 .AND. N >= 2", "f3 f0 n1 lt f0 n2 ge and or end"},
      {"N <> 1 # 0", "f0 n1 ne n0 ne end"},
      {".T. .OR. .F.", "true false or end"},
      {"'ab' + 'cd'", "'ab' 'cd' cat end"},
      {"'ab' - S", "'ab' f1 catt end"},
      {"'a' $ S", "'a' f1 in end"},
      {"M = 'x'", "f4 'x' eq end"},
      {"M <> ''", "f4 '' ne end"},
      {"D - D", "f2 f2 dd end"},
      {"D + 1", "f2 n1 d+n end"},
      {"1 + D", "n1 f2 d+n end"},
      {"D - 1.5", "f2 n1.5[2] d-n end"},
      {"DT - D", "f6 f2 dd end"},
      {"DT - 1", "f6 n1 d-n end"},
      {"T < T", "f5 f5 lt end"},
      {"Q + N", "f7 f0 add end"},
      {"ORDERS.NAME + ITEMS.NAME", "f8 f9 cat end"},
      {"IIF(L, 1, 2)", "f3 jz+19 n1 jmp+14 n2 call56/3 end"},
      {"IIF(L, .T., N > 1)", "f3 jz+10 true jmp+20 f0 n1 gt call56/3L end"},
      {"IIF(L, M, '')", "f3 jz+14 f4 jmp+5 memo call56/3 end"},
      {"IIF(L, IIF(L, 1, 2), 3)",
       "f3 jz+50 f3 jz+19 n1 jmp+14 n2 call56/3 jmp+14 n3 call56/3 end"},
      {"INLIST(N, 1, 2)", "f0 fold n1 fold n2 fold call58/3 end"},
      {"CASE(N, 1, 'a', 'z')", "f0 fold n1 fold 'a' fold 'z' fold call62/4 end"},
      {"CASE(S, 'x', M, '')", "f1 fold 'x' fold f4 fold memo fold call62/4 end"},
      {"DATE()", "empty call18/1 end"},
      {"RECNO()", "empty call29/1 end"},
      {"SUBSTR(S, 2)", "f1 n2 empty call12/3 end"},
      {"SUBS(S, 2, 3)", "f1 n2 n3 call12/3 end"},
      {"LEFT(S, 3) + 'x'", "f1 n3 call35/2 'x' cat end"},
      {"ISALPHA(S)", "f1 call30/1L end"},
      {"PREVIOUS(N)", "p0 call68/1 end"},
      {"PREVIOUS((N))", "p0 call68/1 end"},
      {"DTEADD(DAY, 1, D)", "k24,5 n1 f2 call119/3 end"},
      {"DTEADD(HOURS, 1, D)", "k25,8 n1 f2 call123/3 end"},
      {"DTEADD(DAY, 1, DT)", "k24,5 n1 f6 call123/3 end"},
      {"DTEADD(DAY, 1, T)", "k24,5 n1 f5 call123/3 end"},
      {"DTEADD(MINUTES, 1, T)", "k25,9 n1 f5 call124/3 end"},
      {"STOC(N, HH:MM)", "f0 k27,4 call133/2 end"},
      {"DTEPART(YEAR, D)", "k24,1 f2 call122/2 end"},
      {"UF(1, 'a')", "n1 'a' ucall1/2 end"},
      {"NOARGS()", "empty ucall2/1 end"},
      {"QUERY()", "empty call70/1 end"},
  };
  for (const Case& k : cases) EXPECT_EQ(listOf(k.text), k.code) << k.text;
  // PREVIOUS makes its field keep the previous value.
  EXPECT_TRUE(ctx.FieldByIndex(0)->kind & kKindDoubleBuffer);
  // S stands in no PREVIOUS call above, so its flag must still be clear; this shows that the flag
  // is not set on every field that is read.
  EXPECT_FALSE(ctx.FieldByIndex(1)->kind & kKindDoubleBuffer);
}

TEST_F(Parser, Literals) {
  // Date literals are read in this order, so it must be set before the first one is compiled.
  ctx.localeValues.shortDate = "M/D/Y";
  DateRecord r{2001, 12, 25};
  int32_t day = 0;
  ASSERT_EQ(KesAppExpr::DateToDayNumber(r, &day), 0);
  EXPECT_EQ(listOf("{12/25/2001}"), "date" + std::to_string(day) + " end");
  EXPECT_EQ(listOf("{12/25/2001} + 1 > D"), "date" + std::to_string(day) + " n1 d+n f2 gt end");
  // Times are counted in microseconds: 10.5 hours times 3600e6 is 3.78e10.
  EXPECT_EQ(listOf("{10:30}"), "time3.78e+10 end");
  // A blank in a literal is carried as the hard space.
  std::vector<uint8_t> code;
  ASSERT_EQ(compile("'a b'", &code), 0);
  // Six bytes come before the blank: those that the string code puts ahead of its text, and then
  // the letter a.
  EXPECT_EQ(code[6], ctx.switches.hardSpace);
}

TEST_F(Parser, ErrorsAndPositions) {
  std::string deep;
  // The 101st nested call is one too many. Each opening piece has 7 characters, so that call
  // starts at 700, and the error is placed at 705, just after its L. With 100 levels the text
  // compiles.
  for (int i = 0; i < 101; ++i) deep += "IIF(L, ";
  deep += "1";
  for (int i = 0; i < 101; ++i) deep += ", 2)";
  std::string deepOk;
  for (int i = 0; i < 100; ++i) deepOk += "IIF(L, ";
  deepOk += "1";
  for (int i = 0; i < 100; ++i) deepOk += ", 2)";
  struct Case {
    std::string text;
    int error;
    // Positions count from 0 in the text as written. A wrong argument is reported where it starts,
    // as 7 in SUBSTR(1, 1), but an operator with unsuitable operands only after the right one, as
    // 7 in N * 'a', which is the end of the text.
    int position;
  } cases[] = {
      {"1 +", 1, 3},
      {"1 2", 1, 3},
      {"*2", 1, 2},
      {"(1 + 2", 11, 6},
      {"1 + 2)", 11, 6},
      {"LEN", 1, 3},
      {"LEN(S", 11, 5},
      {"N @ 1", 12, 2},
      {"'abc", 13, 4},
      {"NAME", 15, 0},
      {"{12/45/2001}", 12, 0},
      {"SUBSTR(S, 1, 2, 3)", 2, 16},
      {"DATE(1)", 2, 5},
      {"SUBSTR(1, 1)", 4, 7},
      {"INLIST(N, 1, 'a')", 4, 13},
      {"INLIST(N, M)", 4, 10},
      {"IIF(L, 1, 'a')", 4, 10},
      {"LIKE(S, N)", 4, 8},
      {"SUBSTR(S)", 5, 8},
      {"SUBSTR(S, , 2)", 5, 10},
      {"DATE(,)", 5, 5},
      {"INLIST(N, 1, )", 5, 13},
      {"CASE(N, 1, 'a')", 17, 11},
      {"CASE(N, 1, 'a', 2, 'b')", 17, 19},
      {"CASE(N, 'x', 'a', 'z')", 4, 8},
      {"CASE(N, 1, 'a', 2)", 4, 16},
      {"CASE(M, 1, 'a', 2)", 4, 5},
      {"N * 'a'", 6, 7},
      {"'a' * 'b'", 6, 9},
      {"1 - D", 6, 5},
      {"D + D", 6, 5},
      {"D * 2", 6, 5},
      {"N $ S", 6, 5},
      {"'x' = M", 6, 7},
      {"M = M", 6, 5},
      {"M < 'x'", 6, 7},
      {"(M)", 1, 3},
      {"PREVIOUS(N + 1)", 18, 13},
      {"ISNULL('a')", 18, 7},
      {deep, 20, 705},
      {"BROKEN(1)", 21, 8},
      {std::string(2100, ' ') + "1", 25, 0},
  };
  for (const Case& k : cases) {
    // No case expects -1, so a compile that fails without setting the position is noticed.
    int position = -1;
    EXPECT_EQ(compile(k.text, nullptr, &position), k.error) << k.text;
    EXPECT_EQ(position, k.position) << k.text;
  }
  EXPECT_EQ(compile(deepOk), 0);
}

TEST_F(Parser, FieldsThatCannotBeRead) {
  FieldRecord* query = field("USESQUERY", kKindCalculated);
  query->options |= kOptCallsQuery;
  FieldRecord* gone = field("GONE", 0);
  gone->options |= kOptDoubtfulRelation;
  int position = -1;
  // Both fields exist and their names resolve; the option bits alone cause the refusal, and the
  // position is the start of the name.
  EXPECT_EQ(compile("1 + USESQUERY", nullptr, &position), 58);
  EXPECT_EQ(position, 4);
  EXPECT_EQ(compile("GONE", nullptr, &position), 62);
  EXPECT_EQ(position, 0);
}

TEST_F(Parser, WorkBuffersAreBounded) {
  setEdition(Edition::Xbase);
  ASSERT_EQ(x->StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
  // 200 literals do not fit the small compile buffer.
  std::string sum = "1";
  // This makes 401 literals of ten bytes each, with 400 additions between them.
  for (int i = 0; i < 400; ++i) sum += "+1";
  EXPECT_EQ(compile(sum), 9);
  // Open calls pile up on the parse stack before anything closes.
  std::string open;
  // None of these calls is closed, yet the full stack is reported (10) and not the missing
  // parenthesis (11), because the stack runs out first.
  for (int i = 0; i < 511; ++i) open += "ABS(";
  EXPECT_EQ(compile(open + "1"), 10);
  // 255 arguments is the most a call can count.
  std::string list = "INLIST(1";
  for (int i = 0; i < 255; ++i) list += ",1";
  // The engine is started again with its default sizes, so that the number of arguments is the
  // limit reached here and not the small work area.
  setEdition(Edition::Sql);
  ASSERT_EQ(x->StartExpressionEngine(), 0);
  int position;
  EXPECT_EQ(compile(list + ")", nullptr, &position), 2);
  // Cutting the last two characters removes one ",1" and leaves 255 arguments, the longest list
  // accepted.
  EXPECT_EQ(compile(list.substr(0, list.size() - 2) + ")"), 0);
}

TEST_F(Parser, FunctionSignatures) {
  char out[80];
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"substr", "SUBSTR(char,num,opt num)"},
      {"DATE", "DATE()"},
      {"INLIST", "INLIST(value...)"},
      {"CASE", "CASE(value...)"},
      {"ISALPHA", "ISALPHA(char)"},
      {"PREVIOUS", "PREVIOUS(field)"},
      {"DTEADD", "DTEADD(interval,num,dt)"},
      {"UF", "UF(num,char)"},
      {"NOPE", ""},
  };
  // The name is found in either case and printed in capitals. An unknown name gives an empty
  // string, not a null pointer.
  for (const Case& k : cases) EXPECT_STREQ(x->FormatFunctionSignature(k.name, out), k.text) << k.name;
}
