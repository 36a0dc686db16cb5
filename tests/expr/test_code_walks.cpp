/*
 * Compiles small expressions, or assembles code by hand, and checks what the engine's passes over
 * compiled code report and change. The shared fixture builds a fixed field list, and its helper
 * compiles a text and runs the result walk on it. The other tests call the passes directly:
 * renumbering field references, refusing misplaced calls, and following calls between user
 * functions. Many passes leave their findings as bits on field and function records, so within a
 * test the order of steps matters and bits or code are cleared between checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/expr/engine_fixture.h"

using namespace kes;
using kes::test::Assembler;
using kes::test::EngineFixture;
using kes::test::listing;

namespace {

// The order of the calls in SetUp fixes the field indexes that later tests rely on: A is 0,
// GROUPSUM 4, GRANDSUM 5, and the first field a test adds is 6. A new field placed in between
// would shift the expected listings and lead values.
struct CodeWalks : EngineFixture {
  FieldRecord* groupTotal = nullptr;
  FieldRecord* grandTotal = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    slot(0, "ORDERS");
    slot(3, "ITEMS");
    field("A", kKindNumeric, 0);                 // 0
    field("B", kKindNumeric, 0);                 // 1
    field("C", kKindNumeric, 3);                 // 2
    field("L", kKindLogical, 0);                 // 3
    groupTotal = field("GROUPSUM", kKindNumeric | kKindNotColumn, 0);  // 4
    groupTotal->flags = kFlagTotal;
    groupTotal->resetLevel = 1;
    grandTotal = field("GRANDSUM", kKindNumeric | kKindNotColumn, 0);  // 5
    // The grand total is pre-processed and the group total is not, so the tests can tell the two
    // kinds of dependency apart.
    grandTotal->flags = kFlagTotal | kFlagPreprocessed;
    grandTotal->resetLevel = kLevelGrand;
  }
  // The lead starts at -2 because -1 is a real answer, meaning that the code reads no total. A
  // walk that never stores a lead therefore cannot pass for one that found none.
  struct Walk {
    int error = 0, length = 0, lead = -2;
    uint32_t type = 0;
    uint8_t level = 0;
  };
  Walk walk(const std::string& text, FieldRecord* f = nullptr) {
    Walk w;
    std::vector<uint8_t> code;
    EXPECT_EQ(compile(text, &code), 0) << text;
    w.error = x->ResultWalk(code, &w.length, &w.type, &w.level, &w.lead, f, nullptr, 1);
    // The walk has to end exactly behind the last instruction. A wrong operand size for one opcode
    // would show up here even if type and level happened to be right.
    EXPECT_EQ(size_t(w.length), code.size()) << text;
    return w;
  }
};

}  // namespace

// A constant gives level 255 and yields to everything else, so C * 2 takes level 3 from ITEMS.
// Between tables the lower slot wins: A + C is 0. Page and record numbers give 254, which
// overrides a table, as in RECNO() + C. The condition of an IIF counts too: IIF(L, C, 2) is 0
// through L.
TEST_F(CodeWalks, ResultTypesLevelsAndDependencies) {
  struct Case {
    const char* text;
    uint32_t type;
    uint8_t level;
  } cases[] = {
      {"1 + 2", kKindNumeric, 255},
      {"'a' + 'b'", 0, 255},
      {"{12/25/2001} + 1", kKindDate, 255},
      {"A > 1", kKindLogical, 0},
      {"A + C", kKindNumeric, 0},
      {"C * 2", kKindNumeric, 3},
      {"IIF(L, C, 2)", kKindNumeric, 0},
      {"IIF(L, 'x', 'y')", 0, 0},
      {"IIF(A > 1, .T., .F.)", kKindLogical, 0},
      {"PREVIOUS(A)", kKindNumeric | kKindPrevious, 0},
      {"L", kKindLogical, 0},
      {"PAGENO()", kKindNumeric | kKindPageNo, 254},
      {"RECNO() + C", kKindNumeric | kKindRecno, 254},
      {"DATE()", kKindDate, 255},
      {"QUERY()", 0, 255},
  };
  for (const Case& k : cases) {
    Walk w = walk(k.text);
    EXPECT_EQ(w.error, 0) << k.text;
    EXPECT_EQ(w.type, k.type) << k.text;
    EXPECT_EQ(w.level, k.level) << k.text;
    EXPECT_EQ(w.lead, -1) << k.text;
  }
  // A table argument is no RECNO of the current record (Xbase edition).
  setEdition(Edition::Xbase);
  // The level is now the slot of the named table, 3, and the type carries no kKindRecno bit,
  // unlike plain RECNO() above.
  Walk w = walk("RECNO(ITEMS)");
  EXPECT_EQ(w.type, uint32_t(kKindNumeric));
  EXPECT_EQ(w.level, 3);
}

// One field is walked again and again, so these checks also show that a walk rewrites its marks:
// bit 0x20 of the options, set by the sum with GROUPSUM, is gone after the walk over GRANDSUM
// alone.
TEST_F(CodeWalks, TotalsAndFieldMarks) {
  FieldRecord* f = field("CALC", kKindCalculated | kKindNotColumn | kKindNumeric);
  Walk w = walk("GROUPSUM + GRANDSUM", f);
  EXPECT_EQ(w.error, 0);
  EXPECT_EQ(w.type, uint32_t(kKindNumeric | kKindOnTotal));
  // The lead is a field index, here that of GROUPSUM; the next walk gives 5 for GRANDSUM.
  EXPECT_EQ(w.lead, 4);
  EXPECT_TRUE(f->options & 0x20);
  EXPECT_FALSE(f->flags & kFlagPreprocessed);
  // Only pre-processed totals: the field depends on pre-processed values.
  w = walk("GRANDSUM * 2", f);
  EXPECT_EQ(w.lead, 5);
  EXPECT_FALSE(f->options & 0x20);
  EXPECT_TRUE(f->flags & kFlagPreprocessed);
  // A table column read by a calculation; a reference to itself.
  w = walk("A + 1", f);
  EXPECT_TRUE(f->options & 0x2);
  EXPECT_FALSE(f->flags & 0x40);
  // Reading its own previous value puts the field at level 254, whereas PREVIOUS(A) keeps the
  // level of A's table.
  w = walk("PREVIOUS(CALC) + 1", f);
  EXPECT_TRUE(f->flags & 0x40);
  EXPECT_EQ(w.level, 254);
  w = walk("LASTPAGE()", f);
  EXPECT_TRUE(f->options2 & kOpt2CallsLastPage);
  // A total's own table counts before its condition.
  groupTotal->tableSlot = 3;
  // The condition alone is constant and would give 255; the 3 comes from the table slot of the
  // total passed in.
  w = walk("1 = 1", groupTotal);
  EXPECT_EQ(w.level, 3);
  EXPECT_EQ(w.type, uint32_t(kKindLogical));
  // A user function brings its dependency bits.
  UserFunctionRecord* u = userFunction("PAGED", {1, kArgNone}, kResultNumber, {});
  u->typeWord = kKindPageNo;
  w = walk("PAGED()");
  EXPECT_EQ(w.type, uint32_t(kKindNumeric | kKindPageNo));
  EXPECT_EQ(w.level, 254);
}

// Index 5, GRANDSUM, is treated as deleted. References above it drop by one, so F6 becomes f5 and
// F8 becomes f7, while 0 to 4 stay. Ordinary, validation and condition code must all be rewritten,
// or they would read the neighbouring field.
TEST_F(CodeWalks, RelocationAfterADeletion) {
  for (int i = 6; i < 9; ++i) field(("F" + std::to_string(i)).c_str(), kKindNumeric);
  FieldRecord* keeps = field("KEEPS", kKindCalculated | kKindNotColumn);    // 9
  FieldRecord* loses = field("LOSES", kKindCalculated | kKindNotColumn);    // 10
  FieldRecord* total = field("COUNTED", kKindNumeric | kKindNotColumn);     // 11
  total->flags = kFlagTotal;
  ASSERT_EQ(compile("F6 + F7 + A + B + C + L + GROUPSUM", &keeps->code), 0);
  ASSERT_EQ(compile("PREVIOUS(GRANDSUM) + F7", &loses->code), 0);
  ASSERT_EQ(compile("F7 > 0", &keeps->validationCode), 0);
  ASSERT_EQ(compile("F8 > A", &total->conditionCode), 0);
  x->RelocateFieldIndexes(5);
  EXPECT_EQ(listing(keeps->code.data(), keeps->code.size()),
            "f5 f6 add f0 add f1 add f2 add f3 add f4 add end");
  EXPECT_EQ(listing(keeps->validationCode.data(), keeps->validationCode.size()), "f6 n0 gt end");
  EXPECT_EQ(listing(total->conditionCode.data(), total->conditionCode.size()), "f7 f0 gt end");
  // The code that read the deleted field must be compiled again.
  EXPECT_TRUE(loses->code.empty());
}

TEST_F(CodeWalks, QueryUse) {
  int error = 0;
  FieldRecord* alone = calc("ALONE", "QUERY()", &error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(alone->options & kOptCallsQuery);
  FieldRecord* inside = field("INSIDE", kKindCalculated | kKindNotColumn);
  inside->expressionText = "IIF(L, QUERY(), QUERY())";
  int at = -1, length;
  // The error points at the second QUERY call, whose Q is at offset 16 counted from zero.
  EXPECT_EQ(x->ParseExpression(inside->expressionText, &at, &length, nullptr, nullptr, nullptr,
                               inside, nullptr, 1),
            56);
  EXPECT_EQ(at, 16);
  // Another calculation already reads the field, or the selection does.
  FieldRecord* reader = field("READER", kKindCalculated | kKindNotColumn);
  FieldRecord* target = field("TARGET", kKindCalculated | kKindNotColumn);
  int targetIndex = ctx.IndexOfField(target);
  // The code is assembled by hand so that READER refers to TARGET by index, without compiling a
  // text.
  reader->code = Assembler().word(kOpField, uint32_t(targetIndex)).op(kOpEnd).code;
  EXPECT_EQ(x->ParseExpression("QUERY()", &at, &length, nullptr, nullptr, nullptr, target, nullptr, 1), 59);
  // READER must stop reading the field first, so that the next error can come only from the
  // selection.
  reader->code.clear();
  ctx.criteria = {' ', 0, 0, 0, 0, 1, '%', 1, '*', 0};
  // The index overwrites the zero bytes after the first one, which makes the selection refer to
  // TARGET.
  storeWord(&ctx.criteria[1], uint32_t(targetIndex));
  EXPECT_EQ(x->ParseExpression("QUERY()", &at, &length, nullptr, nullptr, nullptr, target, nullptr, 1), 60);
  ctx.criteria.clear();
  // With both readers gone the same text is accepted, so the refusals came from the readers and
  // not from the field.
  EXPECT_EQ(x->ParseExpression("QUERY()", &at, &length, nullptr, nullptr, nullptr, target, nullptr, 1), 0);
  // In a user function's body.
  UserFunctionRecord* u = userFunction("ASKS", {1, kArgNone}, kResultCharacter, {});
  EXPECT_EQ(x->ParseExpression("QUERY()", &at, &length, nullptr, nullptr, nullptr, nullptr, u, 1), 57);
}

TEST_F(CodeWalks, SqlExpressions) {
  struct Described {
    std::string text;
    int mode = -1;
  };
  // The hook is a plain function pointer, so its lambda cannot capture. A static local can be used
  // without a capture.
  static Described described;
  x->m_pfnDescribeSqlExpression = [](EvalContext&, FieldRecord* f, const char* text, int mode) {
    described.text = text;
    described.mode = mode;
    f->kind = kKindNumeric;
    f->width = 9;
    f->decimals = 2;
    return 0;
  };
  FieldRecord* f = field("SQLCALC", kKindCalculated | kKindNotColumn);
  f->width = 3;
  int at = -1, length = 0, kind = 0;
  EXPECT_EQ(x->ParseExpression("SQLEXP('a b')", &at, &length, &kind, nullptr, nullptr, f, nullptr, 1), 0);
  EXPECT_EQ(described.text, "a b");
  EXPECT_EQ(described.mode, 4);
  EXPECT_TRUE(f->options & kOptCallsSqlExp);
  EXPECT_EQ(uint32_t(kind) & kKindTypeMask, uint32_t(kKindNumeric));
  // A new definition takes the width the data layer found.
  EXPECT_EQ(f->width, 9);
  EXPECT_EQ(f->decimals, 2);
  // SQLEXP has to be the whole expression; any operation on its result is refused.
  EXPECT_EQ(x->ParseExpression("SQLEXP('x') + 1", &at, &length, nullptr, nullptr, nullptr, f, nullptr, 1), 1);
  EXPECT_EQ(at, 1);
  UserFunctionRecord* u = userFunction("SQLFN", {1, kArgNone}, kResultNumber, {});
  EXPECT_EQ(x->ParseExpression("SQLEXP('x')", &at, &length, nullptr, nullptr, nullptr, nullptr, u, 1), 67);
  ctx.userSql = true;
  EXPECT_EQ(x->ParseExpression("SQLEXP('x')", &at, &length, nullptr, nullptr, nullptr, f, nullptr, 1), 64);
  ctx.userSql = false;
  // Without the hook nothing can set the width to 9 again, so the check at the end tests the type
  // checker alone.
  x->m_pfnDescribeSqlExpression = nullptr;
  // The data source computes it: the type checker leaves it alone.
  f->width = 4;
  f->options |= kOptCallsSqlExp;
  std::vector<uint8_t> code;
  ASSERT_EQ(compile("SQLEXP('x')", &code), 0);
  x->CheckExpressionTypes(code.data(), f);
  EXPECT_EQ(f->width, 4);
}

TEST_F(CodeWalks, FunctionCallSearches) {
  // A literal whose bytes spell a call of COPY is no call.
  std::vector<uint8_t> literal = {kOpString, 7, 0, 0, 0, kOpBuiltin, 69, 0, 0, 0, 1, 0, kOpEnd};
  EXPECT_FALSE(ExprEngine::FindBuiltinCall(literal, 69, true));
  // The call word carries a flag beside the function number, so the search has to mask it before
  // comparing with 69. The last argument decides whether this call counts.
  std::vector<uint8_t> copy = Assembler().op(kOpEmptyArg).call(kOpBuiltin, 69 | kCallLogical, 1).op(kOpEnd).code;
  EXPECT_TRUE(ExprEngine::FindBuiltinCall(copy, 69, true));
  EXPECT_FALSE(ExprEngine::FindBuiltinCall(copy, 69, false));

  // TOP calls MID and itself; MID calls LOW; OTHER calls nothing.
  UserFunctionRecord* low = userFunction("LOW", {1, kArgNum}, kResultNumber,
                                         Assembler().word(kOpArgument, 0).op(kOpEnd).code);
  UserFunctionRecord* mid = userFunction("MID", {1, kArgNum}, kResultNumber, {});
  mid->code = Assembler().word(kOpArgument, 0).call(kOpUserCall, uint32_t(low->id), 1).op(kOpEnd).code;
  UserFunctionRecord* top = userFunction("TOP", {1, kArgNum}, kResultNumber, {});
  // TOP's code is filled in after its record exists, because the call to itself needs its id. A
  // search that follows calls must still come to an end on this loop.
  top->code = Assembler().word(kOpArgument, 0).call(kOpUserCall, uint32_t(mid->id), 1)
                  .call(kOpUserCall, uint32_t(top->id), 1).op(kOpEnd).code;
  UserFunctionRecord* other = userFunction("OTHER", {1, kArgNum}, kResultNumber,
                                           Assembler().word(kOpArgument, 0).op(kOpEnd).code);
  FieldRecord* usesTop = calc("USESTOP", "TOP(A)");
  FieldRecord* usesMid = calc("USESMID", "MID(A)");
  FieldRecord* total = field("FILTERED", kKindNumeric | kKindNotColumn);
  total->flags = kFlagTotal;
  ASSERT_EQ(compile("MID(A) > 0", &total->conditionCode), 0);

  // Marks MID and the functions that call it, but not LOW, which it calls. Among fields only
  // direct users are marked: USESMID by its code and FILTERED by its condition, while USESTOP
  // reaches MID only through TOP and stays unmarked.
  EXPECT_TRUE(x->MarkFunctionCallers(mid->id));
  EXPECT_EQ(top->typeWord & 0x30, 0x30u);
  EXPECT_EQ(mid->typeWord & 0x30, 0x30u);
  EXPECT_EQ(low->typeWord & 0x30, 0u);
  EXPECT_EQ(usesMid->kind & 0x30, 0x30u);
  EXPECT_EQ(total->kind & 0x30, 0x30u);
  EXPECT_EQ(usesTop->kind & 0x30, 0u);

  // Clears the marks on the functions only, so the next search starts afresh there; the fields
  // keep theirs.
  for (UserFunctionRecord* u = x->userFunctions(); u; u = u->next) u->typeWord &= ~0x30u;
  // This search goes all the way up: LOW marks MID, MID marks TOP, and fields calling either get
  // bit 0x10, so USESTOP is now included.
  EXPECT_TRUE(x->MarkFunctionDependents(low->id));
  EXPECT_TRUE(low->typeWord & 0x20);
  EXPECT_TRUE(mid->typeWord & 0x20);
  EXPECT_TRUE(top->typeWord & 0x20);
  EXPECT_FALSE(other->typeWord & 0x30);
  EXPECT_TRUE(usesTop->kind & 0x10);
  EXPECT_TRUE(usesMid->kind & 0x10);
  for (UserFunctionRecord* u = x->userFunctions(); u; u = u->next) u->typeWord &= ~0x30u;
  // No function or field calls OTHER, so there is nothing to report.
  EXPECT_FALSE(x->MarkFunctionDependents(other->id));
}

// A COPY call counts only if a calculation marked as needed reaches it, directly or through a user
// function.
TEST_F(CodeWalks, CopyUse) {
  FieldRecord* unused = calc("UNUSED", "COPY() + 1");
  EXPECT_FALSE(x->UsesCopyFunction());
  unused->kind |= kKindNeeded;
  EXPECT_TRUE(x->UsesCopyFunction());
  unused->kind &= ~uint32_t(kKindNeeded);
  // Without this code, a later positive answer can come only through COPIES.
  unused->code.clear();
  // Through a user function that a needed calculation calls.
  UserFunctionRecord* copies = userFunction("COPIES", {1, kArgNone}, kResultNumber,
                                            Assembler().op(kOpEmptyArg).call(kOpBuiltin, 69, 1).op(kOpEnd).code);
  FieldRecord* user = calc("USER", "COPIES() * 2");
  EXPECT_FALSE(x->UsesCopyFunction());
  user->kind |= kKindNeeded;
  EXPECT_TRUE(x->UsesCopyFunction());
  // The query has a side effect: it passes the needed mark on to the function that was called.
  EXPECT_TRUE(copies->typeWord & kKindNeeded);
}
