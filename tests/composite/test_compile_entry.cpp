/*
 * Follows compiled calculations into a run: compiling sets type, width, decimals and table,
 * UpdateCalculationPasses spreads need and kept previous values to the fields that are read, and
 * the record is then evaluated in dependency order. Values can be stored only after
 * PrepareFieldsForRun, and the buffers are freed at the end. The work mark on a field means that
 * its value is ready, and the evaluation loop relies on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using kes::test::Assembler;
using kes::test::EngineFixture;

namespace {

struct CompileEntry : EngineFixture {
  // Evaluates the needed calculations in an order in which every field a
  // calculation reads is already evaluated, as the data pass does; the
  // names in the order of evaluation.
  std::string evaluateRecord() {
    std::string order;
    // Data fields hold their values from the start, so they are marked as ready before any
    // calculation is tried.
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (!f->isCalculated()) f->kind |= kKindWorkMark;
    // Goes over the list until a pass evaluates nothing more. With LABEL listed before AMOUNT and
    // DUE, the first pass does AMOUNT and DUE and the second does LABEL. Calculations that read
    // each other would never become ready, and the loop would still end.
    for (bool progress = true; progress;) {
      progress = false;
      for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
        if (!f->isCalculated() || (f->kind & kKindWorkMark) || !f->isNeeded()) continue;
        if (!c->expr().ReferencesResolved(f)) continue;
        uint32_t null = 0;
        EXPECT_EQ(c->expr().RunCompiledExpression(f->code.data(), f->value, f->resultLength(), &null, nullptr), 0)
            << f->name;
        // Only the low three bits carry the null state of the result; the other bits of the status
        // are kept.
        f->valueStatus = uint8_t((f->valueStatus & ~7u) | (null & 7));
        f->kind |= kKindWorkMark;
        order += (order.empty() ? "" : " ") + f->name;
        progress = true;
      }
    }
    // The marks must be gone before the next record, or every calculation would pass as already
    // evaluated.
    c->ClearFieldMarksOnly();
    return order;
  }
};

}  // namespace

TEST_F(CompileEntry, CalculationReadsCalculationsAndDataFields) {
  doc.m_settings.locale.shortDate = "M/D/Y";
  slot(0, "ORDERS");
  auto column = [&](const char* name, uint32_t kind, int width, int decimals = 0) {
    FieldRecord* f = field(name, kind);
    f->width = f->columnWidth = width;
    f->decimals = uint8_t(decimals);
    return f;
  };
  FieldRecord* price = column("PRICE", kKindNumeric, 8, 2);
  FieldRecord* qty = column("QTY", kKindNumeric, 4);
  FieldRecord* name = column("NAME", 0, 12);
  FieldRecord* ordered = column("ORDERED", kKindDate, 8);
  FieldRecord* shipped = column("SHIPPED", kKindDate, 8);
  column("UNUSED", kKindNumeric, 4);
  // LABEL comes first in the list but reads AMOUNT, which reads the data.
  FieldRecord* label = field("LABEL", kKindCalculated | kKindNotColumn);
  label->expressionText = "IIF(AMOUNT > 100 .AND. SHIPPED - ORDERED > 5, NAME - ' late', NAME - ' ok')";
  FieldRecord* amount = calc("AMOUNT", "PRICE * QTY");
  FieldRecord* due = calc("DUE", "ORDERED + 30");
  // Compiled only now, because the text names AMOUNT, which did not exist when LABEL was created.
  ASSERT_EQ(compileField(label), 0);
  label->kind |= kKindNeeded;
  due->kind |= kKindNeeded;
  EXPECT_EQ(label->type(), 0u);
  // The longer branch decides: 12 characters of NAME and 5 of ' late' make 17.
  EXPECT_EQ(label->width, 17);
  EXPECT_EQ(label->tableSlot, 0);
  EXPECT_EQ(amount->type(), uint32_t(kKindNumeric));
  // The widths of the factors add up, 8 + 4 = 12, and so do their decimals, 2 + 0 = 2.
  EXPECT_EQ(amount->width, 12);
  EXPECT_EQ(amount->decimals, 2);
  EXPECT_EQ(due->type(), uint32_t(kKindDate));

  // What the needed calculations read becomes needed too.
  int changed = 0;
  c->expr().UpdateCalculationPasses(&changed, 0);
  EXPECT_EQ(changed, 1);
  for (FieldRecord* f : {amount, price, qty, name, ordered, shipped}) EXPECT_TRUE(f->isNeeded()) << f->name;
  // Index 5 is UNUSED, which no calculation reads.
  EXPECT_FALSE(c->FieldByIndex(5)->isNeeded());
  // A second call must find nothing left to spread, so the flag is cleared to show that.
  changed = 0;
  c->expr().UpdateCalculationPasses(&changed, 0);
  EXPECT_EQ(changed, 0);

  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  int32_t day = 0;
  KesAppExpr::DateToDayNumber(DateRecord{2001, 12, 1}, &day);
  auto record = [&](double p, double q, const char* n, int shippedAfter) {
    storeDouble(price->value, p);
    storeDouble(qty->value, q);
    std::strcpy(reinterpret_cast<char*>(name->value), n);
    storeDay(ordered->value, day);
    storeDay(shipped->value, day + shippedAfter);
  };
  // 12.5 * 10 is 125, above 100, and 10 days exceed 5, so the ' late' branch is taken. The minus
  // sign between texts drops the blanks at the end of NAME before joining.
  record(12.5, 10, "Smith   ", 10);
  EXPECT_EQ(evaluateRecord(), "AMOUNT DUE LABEL");
  EXPECT_DOUBLE_EQ(loadDouble(amount->value), 125);
  EXPECT_EQ(loadDay(due->value), day + 30);
  // Blanks of literals travel as the hard space until the value is shown.
  std::string hard(1, char(c->m_hardSpace));
  EXPECT_EQ(reinterpret_cast<char*>(label->value), "Smith" + hard + "late");
  record(2, 3, "Jones", 10);
  evaluateRecord();
  EXPECT_EQ(reinterpret_cast<char*>(label->value), "Jones" + hard + "ok");
  // A null price makes the amount null; the label takes the false branch.
  price->valueStatus = 1;
  // Storing a record does not touch valueStatus, so the null set above stays. By its stored values
  // the amount would be 1,500.
  record(500, 3, "Brown", 10);
  evaluateRecord();
  EXPECT_EQ(amount->valueStatus & 1, 1);
  EXPECT_EQ(label->valueStatus & 1, 1);
  c->FreeValueBuffers();
}

TEST_F(CompileEntry, PreviousValuesKeptForPagesAndLevels) {
  FieldRecord* data = field("DATA", kKindNumeric);
  FieldRecord* other = field("OTHER", kKindNumeric);
  // PAGED reads the page number and LEVEL sits in a level list. Each has to keep its previous
  // value, and so do the fields they read, DATA and OTHER.
  FieldRecord* paged = calc("PAGED", "PAGENO() + DATA");
  paged->kind |= kKindNeeded;
  FieldRecord* level = calc("LEVEL", "OTHER * 2");
  level->kind |= kKindNeeded;
  c->m_levelLists[3] = level;
  int changed = 0;
  c->expr().UpdateCalculationPasses(&changed, 0);
  EXPECT_EQ(paged->keepPrevious, 1);
  EXPECT_EQ(data->keepPrevious, 1);
  EXPECT_EQ(level->keepPrevious, 1);
  EXPECT_EQ(other->keepPrevious, 1);
  EXPECT_EQ(c->CountMarkedFields(), 0);
  c->m_levelLists[3] = nullptr;
  // A needed memo makes every field that keeps its previous value needed.
  FieldRecord* memoField = field("NOTES", kKindMemo | kKindNeeded);
  FieldRecord* keeper = field("KEEPER", kKindNumeric | kKindDoubleBuffer);
  c->expr().UpdateCalculationPasses(&changed, 0);
  EXPECT_TRUE(keeper->isNeeded());
  EXPECT_FALSE(c->expr().memoPrevious);
  // A needed memo alone does not set memoPrevious; the memo must itself be double buffered.
  memoField->kind |= kKindDoubleBuffer;
  c->expr().UpdateCalculationPasses(&changed, 0);
  EXPECT_TRUE(c->expr().memoPrevious);
}
