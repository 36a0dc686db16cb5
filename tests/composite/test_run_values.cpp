/*
 * Checks what happens to field values while a report runs: storing, keeping the previous value,
 * emptying for a pass, judging a total's condition, evaluating calculations and handing values to
 * charts. Tests build a small model with the fixture's helpers and, where values are needed, have
 * it prepared so that the fields get buffers. They then write raw values into those buffers, call
 * one step of the composite and read back buffers, flags and status. Settings that affect buffer
 * size, such as keepPrevious, therefore have to be made before the preparation.
 */
#include <gtest/gtest.h>

#include "document/kes_doc.h"
#include "model/value_header.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;

namespace {
struct RunValues : kes::test::DataflowFixture {};
}  // namespace

TEST_F(RunValues, PreviousValuesInDoubledAndSeparateBuffers) {
  FieldRecord* n = column("N", kKindNumeric | kKindDoubleBuffer);
  FieldRecord* kept = column("K", kKindNumeric);
  kept->keepPrevious = 1;
  prepare();
  // A double takes 8 bytes, so the doubled buffer has 16: the current value at offset 0 and the
  // copy made by StoreFieldValue at offset 8.
  ASSERT_EQ(c->GetValueBufferSize(n), 16);
  storeDouble(n->value, 4.5);
  n->valueStatus = 1;
  c->StoreFieldValue(n);
  EXPECT_EQ(loadDouble(n->value + 8), 4.5);
  // Bits 4 to 6 now hold 1 (0x10), the same number that was put in the low bits before the store.
  EXPECT_EQ(n->valueStatus & 0x70, 0x10);

  ASSERT_NE(kept->previousValue, nullptr);
  storeDouble(kept->value, 7.0);
  kept->valueStatus = 0;
  c->SavePreviousValues();
  EXPECT_EQ(loadDouble(kept->previousValue), 7.0);
  // Replayed pre-processed totals keep the previous value the totals file gave.
  kept->flags = kFlagTotal | kFlagPreprocessed;
  // With this mode, sorted totals and both flags set, SavePreviousValues passes the field over, so
  // 7.0 stays although the value is now 8.0. Only the explicit refresh copies it.
  c->m_runMode = 3;
  c->m_sortedTotals = true;
  storeDouble(kept->value, 8.0);
  c->SavePreviousValues();
  EXPECT_EQ(loadDouble(kept->previousValue), 7.0);
  c->RefreshPreprocessedPrevious();
  EXPECT_EQ(loadDouble(kept->previousValue), 8.0);
  c->m_sortedTotals = false;
}

TEST_F(RunValues, EmptyValuesOfAPass) {
  FieldRecord* memo = column("M", kKindMemo, 10);
  FieldRecord* when = column("D", kKindDate);
  FieldRecord* text = column("T", 0, 10);
  prepare();
  ValueHeader* h = headerOf(memo->value);
  // Of 0x18 the bit 0x10 survives the reset, 0x8 goes and 0x1 is added, which gives 0x11. Both
  // positions become -1, so the old place 40 cannot be used again.
  h->flags = 0x10 | 0x8;
  h->position = h->start = 40;
  memo->value[0] = 'x';
  c->ResetFieldForPass(memo);
  EXPECT_EQ(h->flags, 0x11);
  EXPECT_EQ(h->position, -1);
  EXPECT_EQ(h->start, -1);
  EXPECT_EQ(memo->value[0], 0);
  storeDay(when->value, 1000);
  c->ResetFieldForPass(when);
  EXPECT_EQ(loadDay(when->value), kBlankDate);
  std::strcpy(reinterpret_cast<char*>(text->value), "abc");
  text->kind &= ~uint32_t(kKindNeeded);  // not in the pass
  c->ResetFieldForPass(text);
  EXPECT_STREQ(reinterpret_cast<char*>(text->value), "abc");
}

TEST_F(RunValues, TotalConditions) {
  column("NAME", 0, 10);
  FieldRecord* amount = column("AMOUNT", kKindNumeric);
  FieldRecord* total = field("T", kKindNumeric | kKindNotColumn);
  total->flags = kFlagTotal;
  total->linkedField = c->IndexOfField(amount);
  prepare();
  EXPECT_TRUE(c->EvaluateFieldForLevel(total));  // no condition: always
  // AMOUNT is 2 when the cases run: 2 > 1 holds, 2 - 2 gives 0 and counts as false, and a plain 2
  // counts as true. A text holds when it is not empty.
  struct Case {
    const char* condition;
    uint32_t type;
    bool holds;
  } cases[] = {
      {"NAME", 0, false},                // an empty text
      {"'x'", 0, true},
      {"AMOUNT > 1", kKindLogical, true},
      {"AMOUNT - 2", kKindNumeric, false},
      {"AMOUNT", kKindNumeric, true},
  };
  storeDouble(amount->value, 2.0);
  for (const Case& k : cases) {
    std::vector<uint8_t> code;
    ASSERT_EQ(compile(k.condition, &code), 0) << k.condition;
    total->conditionCode = code;
    total->conditionKind = k.type;
    EXPECT_EQ(c->EvaluateFieldForLevel(total), k.holds) << k.condition;
  }
  EXPECT_EQ(c->m_nStatus, 0);
}

TEST_F(RunValues, EvaluationFailureSetsTheStatusOnce) {
  FieldRecord* k = calc("K", "1 + 2");
  prepare();
  // The formula compiled well, so breaking its first byte makes the failure happen only when the
  // code is run.
  k->code.writableData()[0] = 38;  // an opcode that is not used
  EXPECT_NE(c->EvaluateCalcField(k), 0);
  EXPECT_EQ(c->m_nStatus, 3081);
  EXPECT_EQ(c->m_failingField, k);
  int first = c->m_firstEvalError;
  EXPECT_NE(first, 0);
  // A field the data source computes is not run at all.
  k->options |= kOptCallsSqlExp;
  // The broken code is still in place, so a result of 0 shows that it was not executed.
  EXPECT_EQ(c->EvaluateCalcField(k), 0);
  EXPECT_EQ(c->m_firstEvalError, first);
}

TEST_F(RunValues, LastPageOnlyWhenNeeded) {
  FieldRecord* k = calc("K", "1");
  // The option alone is not enough: the field must also be needed before it counts.
  k->options2 |= kOpt2CallsLastPage;
  EXPECT_FALSE(c->HasFlaggedField());
  k->kind |= kKindNeeded;
  EXPECT_TRUE(c->HasFlaggedField());
}

TEST_F(RunValues, PageDependentFieldsSeeBothRecords) {
  FieldRecord* x = column("X", kKindNumeric);
  FieldRecord* page = calc("P", "X + 1");
  x->keepPrevious = page->keepPrevious = 1;
  prepare();
  c->m_recordsSelected = 3;
  // Without a page-dependent field nothing is evaluated.
  storeDouble(page->value, -1);
  // The -1 is a marker that would be overwritten if the formula ran.
  c->EvaluateWithSwappedValues();
  EXPECT_EQ(loadDouble(page->value), -1.0);
  page->kind |= kKindPageNo;
  // The formula runs once for each record: 10 + 1 = 11 goes to the current value and 5 + 1 = 6 to
  // the previous one. The selected count of 3 must come out unchanged.
  storeDouble(x->value, 10);
  storeDouble(x->previousValue, 5);
  c->EvaluateWithSwappedValues();
  EXPECT_EQ(loadDouble(page->value), 11.0);
  EXPECT_EQ(loadDouble(page->previousValue), 6.0);
  EXPECT_EQ(c->m_recordsSelected, 3);
}

TEST_F(RunValues, ClearingTheModelLeavesNothing) {
  column("X", kKindNumeric);
  calc("K", "X + 1");
  // The fixture already holds slot 0, so the next free one is 1.
  ASSERT_EQ(c->NewTableSlot(), 1);
  prepare();
  c->ClearDataModel();
  EXPECT_EQ(c->fieldCount(), 0);
  EXPECT_EQ(c->firstField(), nullptr);
  EXPECT_EQ(c->m_tableCount, 0);
  for (TableSlot* t : c->m_slots) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(c->m_prePass2, nullptr);
  EXPECT_TRUE(c->m_criteriaByEngine);
}

TEST_F(RunValues, OneFieldEvaluatedForAnInsert) {
  FieldRecord* x = column("X", kKindNumeric);
  FieldRecord* k = calc("K", "X + 1");
  // Only X is marked as needed, so the preparation gives K no buffer. EvaluateFieldForInsert has
  // to supply one itself, compute 4 + 1 = 5 and leave X and its needed mark as they were.
  x->kind |= kKindNeeded;
  ASSERT_EQ(c->OrderByDependency(), nullptr);
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  ASSERT_EQ(k->value, nullptr);
  storeDouble(x->value, 4);
  EXPECT_EQ(c->EvaluateFieldForInsert(k), 0);
  ASSERT_NE(k->value, nullptr);
  EXPECT_EQ(loadDouble(k->value), 5.0);
  EXPECT_EQ(loadDouble(x->value), 4.0);
  EXPECT_TRUE(x->isNeeded());
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) EXPECT_FALSE(f->kind & kKindWorkMark);
}

// The charted record-level fields go to the charts when the pass (the
// chart pass or the report run) hands over a record, once each; a total
// feeds its charts at the end of its level, and storing or clearing a
// value hands nothing.
TEST_F(RunValues, ChartedRecordFieldsAreFedWhenARecordIsHandedOver) {
  FieldRecord* x = column("X", kKindNumeric);
  FieldRecord* sum = field("SUM", kKindNumeric | kKindNotColumn);
  sum->flags = kFlagTotal;
  sum->linkedField = 0;
  prepare();
  doc.m_charts.push_back(std::make_unique<ChartEntry>());
  // Static, because the lambda given to the hook captures nothing and could not reach a local
  // list.
  static std::vector<int> fed;
  c->m_pfnChartAccumulate = [](CKesComposite&, ChartEntry&, int field) { fed.push_back(field); };
  x->options |= kOptFeedsChart;
  sum->options |= kOptFeedsChart;
  // Mode 0 feeds nothing. Modes 2 and 3 feed index 0, which is X, while the total at index 1 is
  // left out although it has the same option.
  for (int mode : {0, 2, 3}) {
    SCOPED_TRACE(mode);
    fed.clear();
    c->m_runMode = mode;
    c->StoreFieldValue(x);
    c->StoreFieldValue(sum);
    c->ClearFieldValue(x);
    EXPECT_TRUE(fed.empty());
    c->FeedChartsAllFields();
    EXPECT_EQ(fed, mode ? std::vector<int>{0} : std::vector<int>{});
  }
  c->m_runMode = 0;
  c->m_pfnChartAccumulate = nullptr;
}
