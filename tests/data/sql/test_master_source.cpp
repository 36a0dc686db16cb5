// Changing a report's master source over the SQLite ODBC driver: another
// table or another statement of the report's own, begun on trial, then
// committed or cancelled; the fields that fit the new columns stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composite/compile_request.h"
#include "model/table_slot.h"
#include "platform/helpers.h"
#include "tests/data/sql/sql_report_fixture.h"

using namespace kes;

namespace {

struct MasterSource : test::SqlRunReport {
  void SetUp() override {
    SqlRunReport::SetUp();
    c->expr().StartExpressionEngine();
    sales(3);
    run("drop table if exists clients");
    run("create table clients (id integer, name varchar(20), city varchar(20))");
    run("insert into clients values (7, 'seven', 'Oslo'), (8, 'eight', 'Rome')");
  }
  void TearDown() override { failHeapAllocationAfter(0); }
  std::vector<std::string> fieldNames() const {
    std::vector<std::string> out;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) out.push_back(f->name);
    return out;
  }
  // A calculation committed as the calculation dialog commits one.
  FieldRecord* calculation(const char* name, const char* text) {
    CompileRequest r;
    r.name = name;
    r.text = text;
    int dependants = 0;
    EXPECT_EQ(c->CompileExpression(&r, &dependants), 0) << text;
    c->CommitExpressionEdit(nullptr, &r);
    return r.field;
  }
  MasterSourceRequest described() const {
    MasterSourceRequest r;
    c->DescribeMasterSource(&r);
    return r;
  }
  // The rows of the report as it stands, by the numbers of column id.
  std::vector<int> rows() {
    EXPECT_EQ(sql.OpenResultSet(), 0);
    std::vector<int> out = ids();
    sql.CloseResultSet();
    return out;
  }
  TableSlot& master() const { return *c->m_slots[0]; }
};

TEST_F(MasterSource, AnotherTableOnTrialThenCancelledOrCommitted) {
  ASSERT_EQ(attach("sales"), 0);
  FieldRecord* loud = calculation("LOUD", "UPPER(name)");
  ASSERT_NE(loud, nullptr);
  master().relationFlags = 0x10;
  const std::vector<std::string> before = fieldNames();
  const MasterSourceRequest was = described();
  EXPECT_EQ(was.path, "sales");
  EXPECT_TRUE(was.statement.empty());
  EXPECT_TRUE(c->IsMasterSourceUnchanged(&was));

  MasterSourceRequest r = was;
  r.path = "clients";
  r.alias = "CL";
  EXPECT_FALSE(c->IsMasterSourceUnchanged(&r));
  ASSERT_EQ(c->BeginMasterSourceChange(&r), 0);
  EXPECT_EQ(r.status, 1);  // amount has no column in clients
  EXPECT_EQ(described().path, "clients");

  // Cancel: the old table, its fields and the whole slot as they were.
  c->CancelMasterSourceChange();
  EXPECT_EQ(fieldNames(), before);
  EXPECT_EQ(described().path, was.path);
  EXPECT_EQ(described().alias, was.alias);
  EXPECT_EQ(master().relationFlags, 0x10);
  EXPECT_EQ(master().fieldCount, 3);
  EXPECT_EQ(master().firstField, field("id"));
  EXPECT_EQ(doc.m_masterTablePath, "sales");
  EXPECT_EQ(rows(), (std::vector<int>{1, 2, 3}));

  // Commit: what fits stays (the calculation reads the new name), the
  // rest goes, the new alias is the master's.
  ASSERT_EQ(c->BeginMasterSourceChange(&r), 0);
  EXPECT_TRUE(c->CommitMasterSourceChange(&r));
  EXPECT_EQ(fieldNames(), (std::vector<std::string>{"LOUD", "id", "name", "city"}));
  EXPECT_EQ(std::string(master().alias), "CL");
  EXPECT_EQ(doc.m_masterTablePath, "clients");
  // The new table's city is placed on the layout: the statement fetches
  // what the report uses.
  field("city")->flags &= uint8_t(~kFlagNewField);
  ASSERT_EQ(sql.OpenResultSet(), 0);
  ASSERT_EQ(c->FetchNextRecord(nullptr), 0);
  EXPECT_EQ(number("id"), 7);
  EXPECT_EQ(text("city"), "Oslo");
  // The calculation reads the new table's column.
  EXPECT_EQ(c->FindCalcUsingField(c->IndexOfField(field("name"))), field("LOUD"));
  sql.CloseResultSet();
}

TEST_F(MasterSource, RefusedChangesLeaveTheReportAsItWas) {
  ASSERT_EQ(attach("sales"), 0);
  int slot = 0;
  ASSERT_EQ(c->AttachTable("clients", &slot, true, nullptr, 0, false, 0, "CLI"), 0);
  ASSERT_EQ(slot, 1);
  const std::string notes = test::scratchDir("mastersource") + "/notes.txt";
  test::writeFile(notes, "plain text\n");
  ASSERT_EQ(c->OpenTextFileTable(notes, "NOTES"), 0);
  const std::vector<std::string> before = fieldNames();
  const std::vector<int> rowsBefore = rows();
  const MasterSourceRequest was = described();
  struct Case {
    const char* what;
    const char* path;
    const char* alias;
    int answer, status;
  } cases[] = {
      {"no alias", "clients", "", 3124, 2},
      {"an alias starting with a digit", "clients", "1X", 3124, 2},
      {"the alias of a joined table", "clients", "cli", 3113, 2},
      {"the alias of the text file", "clients", "notes", 3113, 2},
      {"a table the source lacks", "nothere", "N", 3091, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MasterSourceRequest r = was;
    r.path = k.path;
    r.alias = k.alias;
    EXPECT_EQ(c->BeginMasterSourceChange(&r), k.answer);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(fieldNames(), before);
    EXPECT_EQ(described().path, was.path);
    EXPECT_EQ(described().alias, was.alias);
  }
  // No memory for the slot's copy.
  MasterSourceRequest r = was;
  r.path = "clients";
  r.alias = "C2";
  failHeapAllocationAfter(1);
  EXPECT_EQ(c->BeginMasterSourceChange(&r), 3121);
  failHeapAllocationAfter(0);
  EXPECT_EQ(fieldNames(), before);
  EXPECT_EQ(rows(), rowsBefore);

  // The same table under another alias: nothing is attached; the commit
  // renames the alias in the calculations' texts.
  FieldRecord* twice = calculation("TWICE", (std::string(was.alias) + ".amount * 2").c_str());
  r = was;
  r.alias = "S2";
  ASSERT_EQ(c->BeginMasterSourceChange(&r), 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(c->CommitMasterSourceChange(&r));
  EXPECT_EQ(std::string(master().alias), "S2");
  EXPECT_EQ(twice->expressionText.substr(0, 13), "S2.amount * 2");
}

TEST_F(MasterSource, TheReportsOwnStatementIsReplacedThroughTheDataLayer) {
  doc.m_bUserSqlReport = true;
  const std::string first = "select id, name from sales";
  ASSERT_EQ(sql.SetUserSqlStatement(false, false, first.c_str(), false), 0);
  EXPECT_EQ(described().statement, first);
  MasterSourceRequest r = described();
  r.statement = "SELECT ID, NAME FROM SALES";
  EXPECT_TRUE(c->IsMasterSourceUnchanged(&r));

  // A statement that does not parse: shown, and the report's own stays.
  r.statement = "define reportview";
  EXPECT_NE(c->BeginMasterSourceChange(&r), 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(*sql.ReportStatement(), first);

  // Cancelled: the old statement's result and fields.
  r.statement = "select id from sales where id > 1";
  ASSERT_EQ(c->BeginMasterSourceChange(&r), 0);
  EXPECT_EQ(r.status, 1);  // name goes
  c->CancelMasterSourceChange();
  EXPECT_EQ(fieldNames(), (std::vector<std::string>{"id", "name"}));
  EXPECT_EQ(*sql.ReportStatement(), first);
  EXPECT_EQ(rows(), (std::vector<int>{1, 2, 3}));

  // Committed: the new statement is the report's own and runs.
  r.statement = "select id, name, amount from sales where id > 1";
  ASSERT_EQ(c->BeginMasterSourceChange(&r), 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(c->CommitMasterSourceChange(&r));
  EXPECT_EQ(*sql.ReportStatement(), r.statement);
  EXPECT_EQ(fieldNames(), (std::vector<std::string>{"id", "name", "amount"}));
  EXPECT_EQ(rows(), (std::vector<int>{2, 3}));

  // A REPORTVIEW names the new columns.
  r.statement = "define reportview V (id, label) as select id, name from sales";
  ASSERT_EQ(c->BeginMasterSourceChange(&r), 0);
  EXPECT_TRUE(c->CommitMasterSourceChange(&r));
  EXPECT_EQ(fieldNames(), (std::vector<std::string>{"id", "label"}));
  EXPECT_EQ(doc.m_masterTablePath, "V");
}

}  // namespace
