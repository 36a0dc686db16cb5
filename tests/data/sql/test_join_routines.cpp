// The join routines over the private SQLite source: the alias checks, a
// join of seven key pairs stored five and two and read back, a to-field
// the table lacks, an eleventh pair, and the test run after a change.
#include <gtest/gtest.h>

#include "data/sql/join_routines.h"
#include "tests/data/sql/sql_report.h"

using namespace kes;

namespace {

struct JoinRoutines : test::SqlReport, ::testing::Test {
  int master = -1;
  JoinRoutines() {
    exec("drop table if exists jr_orders");
    exec("drop table if exists jr_customer");
    exec("create table jr_orders (ordno integer, custno integer, k2 integer, k3 integer, k4 integer,"
         " k5 integer, k6 integer, k7 integer)");
    exec("create table jr_customer (custno integer, city text, k2 integer, k3 integer, k4 integer,"
         " k5 integer, k6 integer, k7 integer)");
    EXPECT_EQ(attach("jr_orders", &master), 0);
  }
  void exec(const char* text) {
    char error[256] = {0};
    ASSERT_EQ(sql.ExecuteStatement(text, error, sizeof error), 0) << text << ": " << error;
    sql.EndStatement();
  }
  FieldRecord* masterField(const char* name) { return named(master, name); }
  // A join of the master's key columns to the customers' of the same names.
  JoinDefinition joinOn(std::initializer_list<const char*> keys, const char* alias = "CUST") {
    JoinDefinition j;
    j.path = "jr_customer";
    j.alias = alias;
    for (const char* k : keys) j.pairs.push_back({masterField(k), k, false});
    return j;
  }
  int occupiedSlots() {
    int n = 0;
    for (TableSlot* t : c->m_slots) n += t != nullptr;
    return n;
  }
};

TEST_F(JoinRoutines, AliasesThatAreNoNameOrTakenAreRefused) {
  ASSERT_NE(masterField("custno"), nullptr);
  const std::string masterAlias = c->m_slots[size_t(master)]->alias;
  struct Case {
    std::string alias;
    int status;
  };
  const Case cases[] = {{"9CUST", 3124}, {"", 3124}, {"CU ST", 3124}, {masterAlias, 3113}, {toLower1252(masterAlias), 3113}};
  for (const Case& k : cases) {
    JoinDefinition j = joinOn({"custno"}, "");
    j.alias = k.alias;
    EXPECT_EQ(AddJoin(sql, j), k.status) << k.alias;
    EXPECT_EQ(j.errorControl, kJoinErrorAlias) << k.alias;
    EXPECT_EQ(occupiedSlots(), 1) << k.alias;
  }
  JoinDefinition j = joinOn({"custno"});
  ASSERT_EQ(AddJoin(sql, j), 0);
  JoinDefinition again = joinOn({"custno"}, "cust");
  EXPECT_EQ(CheckJoinAlias(*c, again), 3113);
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(JoinRoutines, SevenPairsAreStoredFiveAndTwoAndReadBackInOrder) {
  JoinDefinition j = joinOn({"custno", "k2", "k3", "k4", "k5", "k6", "k7"});
  j.unmatchedKind = 1;
  j.approximateKind = 1;
  ASSERT_EQ(AddJoin(sql, j), 0);
  TableSlot* t = c->m_slots[size_t(j.slot)];
  ASSERT_NE(t->morePairs, nullptr);
  EXPECT_EQ(t->morePairs->pairs[2].parentKey, -1);  // two in the second block
  EXPECT_EQ(t->relationFlags & (kRelationSet | kRelationUnmatchedMask | kRelationHigher),
            kRelationSet | kRelationInner | kRelationHigher);
  EXPECT_EQ(CountJoinPairs(*c, 1), 7);

  JoinDefinition back;
  ASSERT_EQ(GetJoinDefinition(*c, back, 1), 0);
  ASSERT_EQ(back.pairs.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(back.pairs[i].fromField, j.pairs[i].fromField) << i;
    EXPECT_EQ(back.pairs[i].toField, j.pairs[i].toField) << i;
  }
  EXPECT_EQ(back.unmatchedKind, 1);
  EXPECT_EQ(back.approximateKind, 1);
  EXPECT_EQ(back.alias, "CUST");
  EXPECT_EQ(GetJoinDefinition(*c, back, 2), 1);

  // The comparison: the case of a to-field is no change; the unmatched
  // kind, a to-field, a pair more or the table are.
  EXPECT_EQ(JoinDefinitionChanged(*c, back, 1), 0);
  JoinDefinition edit = back;
  edit.pairs[3].toField = "K4";
  EXPECT_EQ(JoinDefinitionChanged(*c, edit, 1), 0);
  edit.unmatchedKind = 0;
  EXPECT_EQ(JoinDefinitionChanged(*c, edit, 1), 1);
  edit = back;
  edit.pairs[0].toField = "city";
  EXPECT_EQ(JoinDefinitionChanged(*c, edit, 1), 1);
  edit = back;
  edit.pairs.push_back({masterField("ordno"), "custno", false});
  EXPECT_EQ(JoinDefinitionChanged(*c, edit, 1), 1);
  edit = back;
  edit.path = "JR_CUSTOMER";
  EXPECT_EQ(JoinDefinitionChanged(*c, edit, 1), 0);
  EXPECT_EQ(JoinDefinitionChanged(*c, edit, 2), 0);  // no such relation
}

// A to-field the table lacks, no pair and an eleventh pair: a status and
// nothing left behind.
TEST_F(JoinRoutines, BadPairsLeaveNothingBehind) {
  const int fields = c->fieldCount();
  JoinDefinition missing = joinOn({"custno"});
  missing.pairs[0].toField = "nope";
  JoinDefinition none = joinOn({});
  JoinDefinition eleven = joinOn({"custno", "k2", "k3", "k4", "k5", "k6", "k7", "k2", "k3", "k4", "k5"});
  for (JoinDefinition* j : {&missing, &none, &eleven}) {
    EXPECT_EQ(AddJoin(sql, *j), -1);
    EXPECT_EQ(j->errorControl, kJoinErrorToField);
    EXPECT_EQ(occupiedSlots(), 1);
    EXPECT_EQ(c->fieldCount(), fields);
  }
  JoinDefinition absent = joinOn({"custno"});
  absent.path = "jr_nowhere";
  EXPECT_NE(AddJoin(sql, absent), 0);
  EXPECT_EQ(absent.errorControl, kJoinErrorTable);
  EXPECT_EQ(occupiedSlots(), 1);
}

// An edit is tried on the join's own slot, then committed or undone; its
// own alias is no duplicate, the master's is.
TEST_F(JoinRoutines, AnEditIsTriedThenCommittedOrUndone) {
  JoinDefinition j = joinOn({"custno"});
  ASSERT_EQ(AddJoin(sql, j), 0);
  const int fields = c->fieldCount();
  JoinDefinition e;
  ASSERT_EQ(GetJoinDefinition(*c, e, 1), 0);
  JoinEdit edit;
  int lost = -1;

  e.unmatchedKind = 1;  // only the kind: the same table, nothing lost
  ASSERT_EQ(TryJoinEdit(sql, e, 1, &lost, edit), 0);
  EXPECT_EQ(lost, 0);
  EXPECT_TRUE(edit.changed);
  EXPECT_FALSE(edit.tableChanged);
  EXPECT_TRUE(CommitJoinEdit(sql, e, edit));
  EXPECT_EQ(c->m_slots[size_t(j.slot)]->relationFlags & kRelationUnmatchedMask, kRelationInner);
  EXPECT_EQ(c->fieldCount(), fields);

  // A second pair tried and declined: the join keeps one.
  e.pairs.push_back({masterField("k2"), "k2", false});
  ASSERT_EQ(TryJoinEdit(sql, e, 1, &lost, edit), 0);
  EXPECT_EQ(EndJoinTest(sql, edit), 0);
  EXPECT_EQ(CountJoinPairs(*c, 1), 1);
  // ... and committed.
  ASSERT_EQ(TryJoinEdit(sql, e, 1, &lost, edit), 0);
  CommitJoinEdit(sql, e, edit);
  ASSERT_EQ(CountJoinPairs(*c, 1), 2);
  JoinDefinition back;
  GetJoinDefinition(*c, back, 1);
  EXPECT_EQ(back.pairs[1].fromField, masterField("k2"));
  EXPECT_EQ(back.pairs[1].toField, "k2");

  JoinDefinition bad = back;
  bad.pairs[1].toField = "nope";
  EXPECT_EQ(TryJoinEdit(sql, bad, 1, &lost, edit), -1);
  EXPECT_EQ(bad.errorControl, kJoinErrorToField);
  bad = back;
  bad.alias = c->m_slots[size_t(master)]->alias;
  EXPECT_EQ(TryJoinEdit(sql, bad, 1, &lost, edit), 3113);
  EXPECT_EQ(bad.errorControl, kJoinErrorAlias);
  EXPECT_EQ(CountJoinPairs(*c, 1), 2);
  EXPECT_EQ(c->fieldCount(), fields);
  EXPECT_EQ(c->m_recompileHold, 0);  // the failed tries gave their hold up

  // Another table of the same columns: the pairs follow it.
  exec("drop table if exists jr_customer2");
  exec("create table jr_customer2 as select * from jr_customer");
  JoinDefinition moved = back;
  moved.path = "jr_customer2";
  ASSERT_EQ(TryJoinEdit(sql, moved, 1, &lost, edit), 0);
  EXPECT_TRUE(edit.tableChanged);
  EXPECT_EQ(lost, 0);
  CommitJoinEdit(sql, moved, edit);
  JoinDefinition after;
  ASSERT_EQ(GetJoinDefinition(*c, after, 1), 0);
  EXPECT_EQ(after.path, "jr_customer2");
  ASSERT_EQ(after.pairs.size(), 2u);
  EXPECT_EQ(after.pairs[0].fromField, masterField("custno"));
  EXPECT_EQ(after.pairs[1].toField, "k2");
  EXPECT_EQ(named(j.slot, "k2")->tableSlot, j.slot);
  EXPECT_EQ(c->fieldCount(), fields);
  EXPECT_EQ(c->m_recompileHold, 0);

  // A table of the two keys only: the try counts what would go (city,
  // k3 to k7 and the calculation on city); declined, the join keeps its
  // table and its fields, each once.
  exec("drop table if exists jr_customer3");
  exec("create table jr_customer3 as select custno, k2 from jr_customer");
  ASSERT_NE(c->CreateCalcFromText("TOWN", "city", false, nullptr), nullptr);
  JoinDefinition lacking = after;
  lacking.path = "jr_customer3";
  ASSERT_EQ(TryJoinEdit(sql, lacking, 1, &lost, edit), 0);
  EXPECT_EQ(lost, 7);
  EXPECT_EQ(EndJoinTest(sql, edit), 0);
  EXPECT_STREQ(c->m_slots[size_t(j.slot)]->path, "jr_customer2");
  EXPECT_EQ(c->fieldCount(), fields + 1);
  EXPECT_EQ(named(j.slot, "city")->tableSlot, j.slot);
  EXPECT_EQ(c->m_recompileHold, 0);
  EXPECT_TRUE(host.messages().empty());
}

// A join whose table keys another join cannot go (3126); the last one
// goes with its fields, of which the one placed on the layout is lost.
TEST_F(JoinRoutines, DeletingAJoinTakesItsTableUnlessItKeysAnother) {
  exec("drop table if exists jr_city");
  exec("create table jr_city (city text, region text)");
  JoinDefinition customers = joinOn({"custno"});
  ASSERT_EQ(AddJoin(sql, customers), 0);
  JoinDefinition cities;
  cities.path = "jr_city";
  cities.alias = "CITY";
  cities.pairs.push_back({named(customers.slot, "city"), "city", false});
  ASSERT_EQ(AddJoin(sql, cities), 0);
  // A joined table's columns come off the layout; one is placed.
  EXPECT_TRUE(named(cities.slot, "city")->flags & kFlagNewField);
  named(cities.slot, "region")->flags &= uint8_t(~kFlagNewField);
  const int fields = c->fieldCount();
  int lost = -1, slot = -1;
  EXPECT_EQ(PrepareJoinDelete(sql, 1, &lost, &slot), 3126);
  EXPECT_EQ(c->fieldCount(), fields);
  ASSERT_EQ(PrepareJoinDelete(sql, 2, &lost, &slot), 0);
  EXPECT_EQ(slot, cities.slot);
  EXPECT_EQ(lost, 1);
  DeleteJoin(sql, slot);
  EXPECT_EQ(c->m_slots[size_t(slot)], nullptr);
  EXPECT_EQ(c->fieldCount(), fields - 2);
  EXPECT_EQ(CountJoinPairs(*c, 1), 1);
  EXPECT_EQ(PrepareJoinDelete(sql, 2, &lost, &slot), 1);
  EXPECT_TRUE(host.messages().empty());
}

// [Database] TestJoin: 0 builds and runs nothing after a change; 1 runs
// the report's statement once.
TEST_F(JoinRoutines, TestJoinDecidesWhetherTheStatementRuns) {
  c->m_testJoin = 0;
  JoinDefinition j = joinOn({"custno"});
  ASSERT_EQ(AddJoin(sql, j), 0);
  EXPECT_TRUE(sql.testStatementText().empty());
  c->m_testJoin = 1;
  RefreshAfterJoinChange(sql);
  EXPECT_NE(sql.testStatementText().find("jr_customer"), std::string::npos) << sql.testStatementText();
  EXPECT_TRUE(host.messages().empty());
}

}  // namespace
