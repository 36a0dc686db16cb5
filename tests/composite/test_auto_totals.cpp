/*
 * Checks how a total is built over an existing field and how expressions keep their meaning when
 * field names clash. Each test fills the fixture's document with fields, then calls the engine
 * through c. The totals are judged by the record returned, the refusal by the message and an
 * unchanged field list, the qualifying by the calculation's rewritten text.
 */
#include <gtest/gtest.h>

#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using kes::test::EngineFixture;

namespace {
struct AutoTotals : EngineFixture {};
}  // namespace

TEST_F(AutoTotals, SuffixTypeWidthAndDecimals) {
  slot(0, "ORD");
  FieldRecord* amount = field("AMOUNT", kKindNumeric);
  amount->width = 10;
  amount->decimals = 2;
  FieldRecord* paid = field("PAID", kKindLogical);
  paid->width = 1;
  FieldRecord* when = field("WHEN", kKindDate);
  when->width = 8;
  // Minimum and maximum take the target's type and width; the others are numeric whatever the
  // target is, so a deviation over the one-wide logical is 10 wide. A sum gets one place more than
  // its target: 10 becomes 11.
  struct Case {
    int type;
    FieldRecord* target;
    const char* name;
    uint32_t typeBits;
    int width, decimals;
  } cases[] = {
      {kTotalCount, amount, "AMOUNTxCT", kKindNumeric, 10, 0},
      {kTotalSum, amount, "AMOUNTxSM", kKindNumeric, 11, 2},
      {kTotalAverage, amount, "AMOUNTxAV", kKindNumeric, 10, 2},
      {kTotalMinimum, when, "WHENxMN", kKindDate, 8, 0},
      {kTotalMaximum, paid, "PAIDxMX", kKindLogical, 1, 0},
      {kTotalStdDev, paid, "PAIDxSD", kKindNumeric, 10, 0},
      {kTotalVariance, amount, "AMOUNTxVR", kKindNumeric, 10, 2},
  };
  for (const Case& k : cases) {
    FieldRecord* t = c->CreateAutoTotal(k.type, 3, k.target);
    ASSERT_NE(t, nullptr) << k.name;
    EXPECT_EQ(t->name, k.name);
    EXPECT_EQ(t->type(), k.typeBits) << k.name;
    EXPECT_TRUE(t->kind & kKindNotColumn);
    EXPECT_EQ(t->width, k.width) << k.name;
    EXPECT_EQ(t->decimals, k.decimals) << k.name;
    EXPECT_EQ(t->flags, kFlagTotal | kFlagNewField);
    EXPECT_EQ(t->itemFlags, kItemField | kItemUntrimmed);
    EXPECT_EQ(t->accumulation, kLevelEveryRecord);
    EXPECT_EQ(t->resetLevel, 3);
    EXPECT_EQ(t->totalType, k.type);
    // The link is the target's position in the field list, not a pointer.
    EXPECT_EQ(t->linkedField, c->IndexOfField(k.target));
  }
  // A sum of a wide target keeps its width.
  amount->width = 18;
  EXPECT_EQ(c->CreateAutoTotal(kTotalSum, 0, amount)->width, 18);
}

TEST_F(AutoTotals, UniqueNamesAndGivingUp) {
  FieldRecord* amount = field("AMOUNT", kKindNumeric);
  amount->width = 5;
  // Lower case on purpose: names clash regardless of case, so AMOUNTxSM is taken. A digit then
  // replaces the last letter, and with 0 and 1 taken too the total gets 2.
  field("amountxsm");
  field("AMOUNTxS0");
  field("AMOUNTxS1");
  FieldRecord* t = c->CreateAutoTotal(kTotalSum, 0, amount);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name, "AMOUNTxS2");

  // Every variant up to 8 taken: no total, and no nameless field left.
  for (char d = '2'; d <= '8'; ++d) field((std::string("AMOUNTxS") + d).c_str());
  // The loop added its own AMOUNTxS2, so deleting the total frees no name.
  c->DeleteField(t);
  int before = c->fieldCount();
  messages.clear();
  EXPECT_EQ(c->CreateAutoTotal(kTotalSum, 0, amount), nullptr);
  EXPECT_EQ(messages[0], "Can't create a unique name");
  EXPECT_EQ(c->fieldCount(), before);
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) EXPECT_FALSE(f->name.empty());

  // A long name: the suffix takes the end so that the name has 129 characters.
  FieldRecord* longField = field(std::string(128, 'L').c_str(), kKindNumeric);
  // 128 letters plus the three of the suffix would make 131, so two letters give way.
  FieldRecord* longTotal = c->CreateAutoTotal(kTotalCount, 0, longField);
  ASSERT_NE(longTotal, nullptr);
  EXPECT_EQ(longTotal->name, std::string(126, 'L') + "xCT");
}

TEST_F(AutoTotals, ClashingNamesAreQualified) {
  slot(0, "ORD");
  slot(1, "CUS");
  field("AMOUNT", kKindNumeric, 0)->width = 8;
  FieldRecord* calc = c->CreateCalcFromText("DOUBLED", "AMOUNT * 2", false, nullptr);
  ASSERT_NE(calc, nullptr);
  // Added only after the calculation, whose AMOUNT could then mean only the field of slot 0.
  field("AMOUNT", kKindNumeric, 1);
  c->QualifyClashingNames(1);
  // rfind from position 0 tests the start of the text only.
  EXPECT_EQ(calc->expressionText.rfind("ORD.AMOUNT * 2", 0), 0u) << calc->expressionText;
}
