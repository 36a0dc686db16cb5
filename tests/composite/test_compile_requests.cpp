#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/xbase/file_slot.h"
#include "dialogs/calc/compile_errors.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using kes::test::EngineFixture;

namespace {

using CompileRequests = EngineFixture;

TEST_F(CompileRequests, CalculationNames) {
  slot(0, "ORDERS");
  field("PRICE", kKindNumeric);
  FieldRecord* amount = field("AMOUNT", kKindCalculated | kKindNotColumn);
  // A duplicate's name is its original's: it takes no name of its own.
  field("Spare", kKindDuplicate);
  const std::vector<std::pair<const char*, int>> cases = {
      {"TRUE", 44}, {"yes", 44}, {"Not", 44}, {"off", 44}, {"NO", 44}, {"And", 44}, {"1ST", 44}, {"", 44},
      {"_X", 44}, {"NET-PRICE", 44}, {"NET PRICE", 44}, {"price", 45}, {"PRICE", 45},
      {"amount", 0}, {"AMOUNT2", 0}, {"SPARE", 0}, {"Total_1", 0}, {"\xC9T\xC9", 0},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(c->ValidateCalculationName(name, amount), expected) << name;
  // A new calculation has no name of its own.
  EXPECT_EQ(c->ValidateCalculationName("AMOUNT", nullptr), 45);
}

// A calculation used as the key that joins a table may not read that
// table's columns, and no join key may be a memo or depend on the page or
// record number.
TEST_F(CompileRequests, JoinKeys) {
  slot(0, "ORDERS");
  TableSlot* items = slot(1, "ITEMS");
  field("ORDERNO", kKindNumeric, 0);   // 0
  field("ITEMNO", kKindNumeric, 1);    // 1
  FieldRecord* key = field("LINKKEY", kKindCalculated | kKindNotColumn | kKindNumeric);  // 2
  FieldRecord* other = field("OTHER", kKindCalculated | kKindNotColumn | kKindNumeric);  // 3
  auto reads = [](FieldRecord* f, uint8_t op, uint32_t operand) {
    f->code = {op, uint8_t(operand), uint8_t(operand >> 8), uint8_t(operand >> 16), uint8_t(operand >> 24), kOpEnd};
  };
  items->joinPairs[0] = {2, 1};

  reads(key, kOpField, 0);
  EXPECT_EQ(c->CreatesCircularJoin(key, 2), 0);
  reads(key, kOpField, 1);
  EXPECT_EQ(c->CreatesCircularJoin(key, 2), 1);
  reads(key, kOpPreviousField, 1);
  EXPECT_EQ(c->CreatesCircularJoin(key, 2), 1);
  reads(key, kOpTable, 1);
  EXPECT_EQ(c->CreatesCircularJoin(key, 2), 1);
  // A calculation (not a column) placed with the table does not count,
  // nor a field that is no key.
  other->tableSlot = 1;
  reads(key, kOpField, 3);
  EXPECT_EQ(c->CreatesCircularJoin(key, 2), 0);
  reads(other, kOpField, 1);
  EXPECT_EQ(c->CreatesCircularJoin(other, 3), 0);

  EXPECT_EQ(c->JoinKeysUsable(), 1);
  // The table's own column a key is matched with is no join key of it:
  // a memo there, or a calculation there reading the table, is allowed.
  FieldRecord* itemNo = c->FieldByIndex(1);
  itemNo->kind |= kKindMemo;
  EXPECT_EQ(c->JoinKeysUsable(), 1);
  itemNo->kind &= ~kKindMemo;
  items->joinPairs[1] = {0, 3};
  reads(other, kOpField, 1);
  EXPECT_EQ(c->CreatesCircularJoin(other, 3), 0);
  items->joinPairs[1] = {};
  for (uint32_t bit : {uint32_t(kKindMemo), 0x800u, 0x400u}) {
    key->kind |= bit;
    EXPECT_EQ(c->JoinKeysUsable(), 0) << bit;
    key->kind &= ~bit;
  }
  // The Xbase edition's relation key (the link field of the relation the
  // engine keeps); a logical key is refused there.
  ASSERT_EQ(c->xbase().AllocateFileSlot(1), 1);
  XbaseFileSlot* relation = c->xbase().fileSlot(1);
  setEdition(Edition::Xbase);
  relation->linkField = 2;
  key->kind |= kKindLogical;
  EXPECT_EQ(c->JoinKeysUsable(), 0);
  setEdition(Edition::Sql);
  EXPECT_EQ(c->JoinKeysUsable(), 1);
  setEdition(Edition::Xbase);
  key->kind &= ~kKindLogical;
  EXPECT_EQ(c->JoinKeysUsable(), 1);
  reads(key, kOpField, 1);
  EXPECT_EQ(c->CreatesCircularJoin(key, 2), 1);
  relation->linkField = 0;
  EXPECT_EQ(c->CreatesCircularJoin(key, 2), 0);
  setEdition(Edition::Sql);
  c->xbase().FreeFileSlot(1);
}

TEST_F(CompileRequests, NamesMarksAndStatementColumns) {
  const std::vector<std::pair<const char*, int>> names = {
      {"A", 0}, {"a_1", 0}, {"Net_Price2", 0}, {"", 1}, {"1A", 1}, {"_A", 1}, {"A B", 1}, {"A-B", 1}, {"\xC9T\xC9", 1},
  };
  for (auto [text, expected] : names) EXPECT_EQ(CKesComposite::IsInvalidName(text), expected) << text;

  FieldRecord* price = field("PRICE", kKindNumeric | kKindWorkMark | kKindDeleteMark | kKindPrevious);
  UserFunctionRecord* u = x->NewUserFunction();
  u->typeWord = 0x1000 | 0x10 | 0x20 | 0x4;
  c->ClearDependencyMarks();
  EXPECT_EQ(price->kind, kKindNumeric | kKindPrevious);
  EXPECT_EQ(u->typeWord, 0x1004u);

  FieldRecord* calc = field("TOTAL", kKindCalculated | kKindNotColumn, kSlotResultTable);
  FieldRecord* dup = field("Total", kKindDuplicate, kSlotResultTable);
  FieldRecord* column = field("total", kKindNumeric, kSlotResultTable);
  FieldRecord* elsewhere = field("AMOUNT", kKindNumeric, 0);
  (void)dup;
  EXPECT_EQ(c->FindNamedStatementField(calc), column);
  EXPECT_EQ(c->FindNamedStatementField(elsewhere), nullptr);
}

TEST_F(CompileRequests, CompileErrorMessagesOfBothEditions) {
  struct Case {
    int code;
    const char* sql;
    const char* xbase;
  };
  const std::vector<Case> cases = {
      {1, "Syntax error", "Syntax error"},
      {0, "Syntax error", "Syntax error"},
      {3, "Syntax error", "Syntax error"},
      {69, "Syntax error", "Syntax error"},
      {-1, "Syntax error", "Syntax error"},
      {25, "Calculation buffer overflow", "Calculation buffer overflow"},
      {26, "Type cannot be changed. Field used in filter", "Type cannot be changed. Field used in query"},
      {33, "Cannot filter on page number field", "Cannot query on page number field"},
      {44, "Not a valid report field name", "Not a valid report field name"},
      {45, "Field name already used", "Field name already used"},
      {61, "Change would cause invalid running total filter", "Change would cause invalid running total query"},
      {62, "From-field is no longer in table", "Field is no longer in database"},
      {63, "Change would make calculated join field untranslatable", "Syntax error"},
      {67, "The SQLEXP() function is not supported in User Defined Functions.", "Syntax error"},
      {68, "Default value must be a constant", "Default value must be a constant"},
  };
  for (const Case& k : cases) {
    setEdition(Edition::Sql);
    EXPECT_EQ(CompileErrorMessage(k.code), k.sql) << k.code;
    setEdition(Edition::Xbase);
    EXPECT_EQ(CompileErrorMessage(k.code), k.xbase) << k.code;
  }
  setEdition(Edition::Sql);
  messages.clear();
  ShowCompileError(doc, nullptr, 43, 0, "TOTAL");
  ShowCompileError(doc, nullptr, 54, 0, "KEY1");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Circular calculations. Cannot evaluate TOTAL");
  EXPECT_EQ(messages[1], "User function used in linking field 'KEY1'");
}

}  // namespace
