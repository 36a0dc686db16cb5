/*
 * Tests the order in which calculations and totals are evaluated, and the search for whatever
 * depends on a field. OrderByDependency() sorts the fields into chains linked by nextInOrder, two
 * for the passes before output and one per group level, or returns the head of a cycle. The
 * marking calls start from fields carrying kKindWorkMark and leave kKindDeleteMark on all that
 * would go with them, which the dependents dialog then lists. Formulas are compiled when a field
 * is set up, so the fields they name must exist by then.
 */
#include <gtest/gtest.h>

#include "dialogs/calc/dependents_dialog.h"
#include "document/kes_doc.h"
#include "expr/user_function.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;
using kes::test::Criteria;

namespace {

struct Order : kes::test::DataflowFixture {
  // The limit of 100 ends the walk if a faulty chain loops back on itself, so the test fails
  // instead of hanging.
  static std::vector<std::string> names(FieldRecord* first) {
    std::vector<std::string> out;
    for (FieldRecord* f = first; f && out.size() < 100; f = f->nextInOrder) out.push_back(f->name);
    return out;
  }
  // The total refers to its target by index, not by pointer. flags is assigned as a whole here, so
  // a test adds further flags afterwards with |=.
  FieldRecord* total(const char* name, FieldRecord* target, uint8_t reset = kLevelGrand) {
    FieldRecord* t = field(name, kKindNumeric | kKindNotColumn);
    t->flags = kFlagTotal;
    t->linkedField = c->IndexOfField(target);
    t->resetLevel = reset;
    return t;
  }
};

}  // namespace

TEST_F(Order, TwoCalculationsInACycleAreReported) {
  column("X", kKindNumeric);
  FieldRecord* a = field("A", kKindCalculated | kKindNotColumn);
  FieldRecord* b = field("B", kKindCalculated | kKindNotColumn);
  // A's formula is compiled while B has no code yet, so B is made numeric by hand first.
  b->kind |= kKindNumeric;
  a->expressionText = "B + 1";
  ASSERT_EQ(compileField(a), 0);
  b->expressionText = "A + X";
  ASSERT_EQ(compileField(b), 0);
  FieldRecord* cycle = c->OrderByDependency();
  // The cycle comes back as a chain in nextInOrder, here A and then B, and the message names its
  // head.
  ASSERT_EQ(cycle, a);
  EXPECT_EQ(cycle->nextInOrder, b);
  // No mark is left behind.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) EXPECT_FALSE(f->kind & kKindWorkMark);
  c->ReportEvalOrderError(cycle);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Calculation 'A' must be edited.  Unable to determine evaluation order");
}

TEST_F(Order, ListsFollowDependenciesAndLevels) {
  column("X", kKindNumeric);
  // LATER is created before FIRST but compiled after it, so the expected order can come only from
  // the dependency and not from the order of creation.
  FieldRecord* later = field("LATER", kKindCalculated | kKindNotColumn);
  calc("FIRST", "X + 1");
  later->expressionText = "FIRST * 2";
  ASSERT_EQ(compileField(later), 0);
  calc("CONSTANT", "6 * 7");
  field("NOCODE", kKindCalculated | kKindNotColumn);  // never a cycle
  EXPECT_EQ(c->OrderByDependency(), nullptr);
  // A calculation of no table is a report-level one: the first list.
  EXPECT_EQ(names(c->m_prePass1), (std::vector<std::string>{"CONSTANT"}));
  // NOCODE is in neither list, as a calculation without code has nothing to evaluate.
  EXPECT_EQ(names(c->m_prePass2), (std::vector<std::string>{"FIRST", "LATER"}));
  EXPECT_EQ(c->FieldByIndex(3)->tableSlot, kSlotReportLevel);
}

TEST_F(Order, FieldsOfTheSelectionComeFirst) {
  FieldRecord* x = column("X", kKindNumeric);
  calc("C1", "X + 1");
  FieldRecord* c2 = calc("C2", "X + 2");
  // C1 and C2 do not depend on each other and C1 is older, so it is the clause on C2 that moves C2
  // to the front.
  c->m_criteria = Criteria()
                      .clause(c->IndexOfField(c2), kCritGreater, [](Criteria& k) { k.number(3); })
                      .end()
                      .bytes;
  EXPECT_EQ(c->OrderByDependency(), nullptr);
  EXPECT_EQ(names(c->m_prePass2), (std::vector<std::string>{"C2", "C1"}));
  EXPECT_TRUE(c2->options & kOptUsedByCriteria);
  // The flag goes to the field named in the clause, not to the column that its formula reads.
  EXPECT_FALSE(x->options & kOptUsedByCriteria);
}

TEST_F(Order, TotalsAndTheirDependents) {
  FieldRecord* x = column("X", kKindNumeric);
  FieldRecord* sum = total("SUM", x, 2);
  FieldRecord* share = calc("SHARE", "X / SUM");
  FieldRecord* ofTotal = total("OFSUM", sum, kLevelGrand);
  // This accumulation level, not the reset level, decides which of the level lists OFSUM joins.
  ofTotal->accumulation = 2;
  EXPECT_EQ(c->OrderByDependency(), nullptr);
  // The running total and its dependent are evaluated with every record;
  // a total of that total accumulates at its group level.
  EXPECT_EQ(names(c->m_prePass2), (std::vector<std::string>{"SUM", "SHARE"}));
  EXPECT_EQ(names(c->m_levelLists[2]), (std::vector<std::string>{"OFSUM"}));
  EXPECT_TRUE(ofTotal->kind & kKindOnTotal);
  EXPECT_EQ(sum->tableSlot, 0);
  // SHARE reads SUM, which resets at level 2, so it passes for level 2 and fails for 3. X involves
  // no total and passes even for 7.
  EXPECT_TRUE(c->IsAtOrBelowLevel(2, share));
  EXPECT_FALSE(c->IsAtOrBelowLevel(3, share));
  EXPECT_TRUE(c->IsAtOrBelowLevel(7, x));
  // Totals count here once they carry kFlagPreprocessed: none gives -1, SUM alone its reset level
  // 2, and OFSUM, which resets at kLevelGrand, raises the answer to 255.
  EXPECT_EQ(c->LowestTotalLevel(), -1);
  sum->flags |= kFlagPreprocessed;
  EXPECT_EQ(c->LowestTotalLevel(), 2);
  ofTotal->flags |= kFlagPreprocessed;
  EXPECT_EQ(c->LowestTotalLevel(), 255);
}

TEST_F(Order, ChangeLogRecordsLevelCodes) {
  column("X", kKindNumeric);
  FieldRecord* k = calc("K", "X + 1");
  // A wrong code is planted so that the ordering has something to correct: K reads a column of
  // slot 0, so 7 becomes 0 and the log keeps the 7.
  k->tableSlot = 7;
  std::vector<LevelCodeChange> log;
  c->m_levelChangeLog = &log;
  c->OrderByDependency();
  // The log is a local vector, so the engine must not keep its address.
  c->m_levelChangeLog = nullptr;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].field, k);
  EXPECT_EQ(log[0].oldCode, 7);
  EXPECT_EQ(k->tableSlot, 0);
}

TEST_F(Order, MarkingSpreadsToDependents) {
  FieldRecord* x = column("X", kKindNumeric);
  FieldRecord* y = column("Y", kKindNumeric);
  FieldRecord* uses = calc("USES", "X * 3");
  FieldRecord* further = calc("FURTHER", "USES + 1");
  FieldRecord* other = calc("OTHER", "Y + 1");
  FieldRecord* dup = c->CreateDuplicateField(x);
  FieldRecord* sum = total("SUM", x);
  // The work mark is the seed. From X it reaches USES, through USES also FURTHER, and besides
  // these the duplicate and the total of X.
  x->kind |= kKindWorkMark;
  EXPECT_EQ(c->MarkDependentsQuiet(), 0);
  for (FieldRecord* f : {x, uses, further, dup, sum}) EXPECT_TRUE(f->kind & kKindDeleteMark) << f->name;
  for (FieldRecord* f : {y, other}) EXPECT_FALSE(f->kind & (kKindDeleteMark | kKindWorkMark)) << f->name;

  // The dependents dialog lists them by name, duplicates left out.
  DependentsDialog dialog;
  c->m_dependents = DependentsDialog::Sink();
  // One marked field that feeds a chart is enough to add the second sentence to the message.
  uses->options |= kOptFeedsChart;
  EXPECT_EQ(c->WarnRemoval("'X' is deleted."), 1);
  EXPECT_EQ(dialog.message(),
            "WARNING: The following will be removed when 'X' is deleted."
            "  The indicated charts will require corrections.");
  // The entries are sorted by name, not by creation. X is marked as well but is not listed among
  // its own dependents.
  EXPECT_EQ(dialog.fields(), (std::vector<std::string>{"FURTHER() / Calculation", "SUM() / Total",
                                                       "USES() / Calculation"}));
  c->ClearFieldMarksOnly();
}

TEST_F(Order, JoinKeysAreRefusedOrCascaded) {
  FieldRecord* key = column("CUSTNO", kKindNumeric);
  FieldRecord* calcOnKey = calc("KEYCALC", "CUSTNO + 1");
  int related = c->NewTableSlot();
  ASSERT_EQ(related, 1);
  std::strcpy(c->m_slots[1]->alias, "ORDERS");
  FieldRecord* orderNo = column("ORDERNO", kKindNumeric, 8, related);
  FieldRecord* orderKey = column("ORDCUST", kKindNumeric, 8, related);
  FieldRecord* orderCalc = calc("ORDCALC", "ORDERNO * 2");
  // The list holds pairs of field indexes, one from each table, and ends with -1.
  int32_t pairs[] = {c->IndexOfField(key), c->IndexOfField(orderKey), -1};
  ASSERT_EQ(c->SetRelationLinks(related, 0, 0, pairs), 0);

  key->kind |= kKindWorkMark;
  // The refusal must leave no mark behind, neither the seed nor any set on the way, or a later
  // deletion would take those fields too.
  EXPECT_EQ(c->MarkDependentsChecked(), 3126);
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    EXPECT_FALSE(f->kind & (kKindWorkMark | kKindDeleteMark)) << f->name;
  EXPECT_STREQ(c->GetEngineErrorText(3126), "Cannot delete join field 'CUSTNO'");

  // The refused call cleared the seed, so it is set again. This time the join field is allowed,
  // and the whole related table goes with it, including ORDCALC, which reads only ORDERNO.
  key->kind |= kKindWorkMark;
  EXPECT_EQ(c->MarkDependentsFrom(true), 0);
  for (FieldRecord* f : {key, calcOnKey, orderNo, orderKey, orderCalc})
    EXPECT_TRUE(f->kind & kKindDeleteMark) << f->name;
  c->ClearFieldMarksOnly();
}

TEST_F(Order, CodeSearchesAndReplacement) {
  FieldRecord* x = column("X", kKindNumeric);
  FieldRecord* y = column("Y", kKindNumeric);
  // The formula refers to X in two ways, by its current and by its previous value. The listing
  // shows them as f and p with the field index, and a replacement has to change both.
  FieldRecord* k = calc("K", "X + PREVIOUS(X)");
  int ix = c->IndexOfField(x), iy = c->IndexOfField(y);
  EXPECT_EQ(c->FindCalcUsingField(ix), k);
  EXPECT_EQ(c->FindCalcUsingField(iy), nullptr);
  EXPECT_EQ(c->FindCalcUsingTable(0), k);
  EXPECT_EQ(c->FindCalcUsingTable(1), nullptr);
  c->ReplaceFieldRefInCode(ix, iy);
  EXPECT_EQ(c->FindCalcUsingField(ix), nullptr);
  EXPECT_EQ(c->FindCalcUsingField(iy), k);
  std::string code = kes::test::listing(k->code.data(), k->code.size());
  EXPECT_NE(code.find("f1"), std::string::npos) << code;
  EXPECT_NE(code.find("p1"), std::string::npos) << code;
  EXPECT_EQ(code.find("f0"), std::string::npos) << code;
  EXPECT_EQ(code.find("p0"), std::string::npos) << code;
}

TEST_F(Order, UserFunctionsThatMustBeEdited) {
  UserFunctionRecord* edited = c->expr().NewUserFunction();
  edited->name = "TAX";
  UserFunctionRecord* caller = c->expr().NewUserFunction();
  caller->name = "NET";
  // The marks are set by hand here, since WarnMustEdit() just collects what is already marked.
  edited->typeWord |= kKindDeleteMark;
  caller->typeWord |= kKindDeleteMark;
  DependentsDialog dialog;
  c->m_dependents = DependentsDialog::Sink();
  // The edited function is passed along so that it is left out of its own list, although it is
  // marked too.
  EXPECT_EQ(c->WarnMustEdit("TAX", nullptr, edited), 1);
  EXPECT_EQ(dialog.message(), "The following use 'TAX' and will have to be edited");
  EXPECT_EQ(dialog.fields(), (std::vector<std::string>{"NET() / User Function"}));
  EXPECT_TRUE(dialog.charts().empty());
}
