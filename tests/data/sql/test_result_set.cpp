// The report's result set against the SQLite ODBC driver: opened into the
// record fetch, restarted per pass, fetched by row, limited, closed.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <vector>

#include "data/sql/composite_sql.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "expr/criteria_stream.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/bytes.h"
#include "platform/tempfiles.h"
#include "platform/ui/scripted_host.h"
#include "tests/data/sql/sql_report_fixture.h"
#include "tests/support/allocation_control.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;

namespace {

using ResultSet = test::SqlRunReport;

// The files of the query library's row logs open now.
std::set<std::string> rowLogs() {
  std::set<std::string> names;
  if (DIR* d = opendir(privateTempFolder().c_str())) {
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, "ksqlog", 6) == 0) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// A run that reads each row once keeps no log of its rows: the result is
// not scrollable, and each pass runs the statement again.
TEST_F(ResultSet, EachRowReadOnceIntoTheRecordFetch) {
  sales(5);
  ASSERT_EQ(attach("sales"), 0);
  const std::set<std::string> logs = rowLogs();
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_EQ(sql.statementText(),
            "select  case typeof(\"id\") when 'real' then printf('%!.17g', \"id\") else \"id\" end, \"name\", "
            "case typeof(\"amount\") when 'real' then printf('%!.17g', \"amount\") else \"amount\" end from \"sales\"  ");
  EXPECT_TRUE(sql.ResultSetOpen());
  EXPECT_FALSE(sql.ResultScrollable());
  EXPECT_EQ(rowLogs(), logs);
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    EXPECT_FALSE(f->options & kOptScrollableResult) << f->name;
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(text("name"), "name5");
  EXPECT_EQ(number("amount"), 7.5);
  // The next pass runs the statement again: it finds the table as it is.
  test::sqliteRows(box.testDb, "delete from sales where id = 2");
  ASSERT_EQ(c->OpenRunData(true), 0);
  EXPECT_EQ(ids(), (std::vector<int>{1, 3, 4, 5}));
  sql.CloseResultSet();
  EXPECT_FALSE(sql.ResultSetOpen());
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
    EXPECT_EQ(f->bindBuffer, nullptr);
    EXPECT_EQ(f->value, nullptr);
  }
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(ResultSet, AlwaysSelectExecutesAgainForEachPass) {
  sales(4);
  c->m_alwaysSelect = 1;
  ASSERT_EQ(attach("sales"), 0);
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_FALSE(sql.ResultScrollable());
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    EXPECT_FALSE(f->options & kOptScrollableResult) << f->name;
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
  // The next pass: the data engine restarts the query.
  ASSERT_EQ(c->OpenRunData(true), 0);
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
  sql.CloseResultSet();
  EXPECT_TRUE(host.messages().empty());
}

// A report that sorts its records itself fetches them again by number:
// its rows are logged, a further pass reads them from the same log rather
// than running the statement again, and any row comes again by its number.
TEST_F(ResultSet, ScrollableWhenTheReportSortsItsRecords) {
  sales(3);
  ASSERT_EQ(attach("sales"), 0);
  doc.m_sortFields[0] = c->IndexOfField(field("name"));
  // With a row limit the report sorts its records itself, not the server.
  sql.SetMaxRows(2);
  const std::set<std::string> before = rowLogs();
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_TRUE(sql.ResultScrollable());
  const std::set<std::string> logs = rowLogs();
  EXPECT_EQ(logs.size(), before.size() + 2);  // the rows and their index
  EXPECT_TRUE(field("id")->options & kOptScrollableResult);
  EXPECT_EQ(ids(), (std::vector<int>{1, 2}));
  ASSERT_EQ(c->OpenRunData(true), 0);
  EXPECT_EQ(ids(), (std::vector<int>{1, 2}));
  EXPECT_EQ(rowLogs(), logs);
  ASSERT_EQ(c->FetchForSort(nullptr, 1, 0), 0);
  EXPECT_EQ(number("id"), 1);
  EXPECT_EQ(text("name"), "name1");
  sql.CloseResultSet();
  EXPECT_EQ(rowLogs(), before);
}

TEST_F(ResultSet, RowLimitAppliesToTheRunOnly) {
  sales(300);
  ASSERT_EQ(attach("sales"), 0);
  sql.SetMaxRows(100);
  EXPECT_EQ(sql.GetMaxRows(), 100);
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_EQ(ids().size(), 100u);
  sql.CloseResultSet();
  // The driver's limit is 0 again for the next statement.
  ASSERT_EQ(sql.ExecuteStatement("select id from sales", nullptr, 0), 0);
  int rows = 0;
  while (sql.FetchNextRow() == 0) ++rows;
  EXPECT_EQ(rows, 300);
  sql.EndStatement();
  // Emptying the definition clears the limit.
  c->ClearDataModel();
  EXPECT_EQ(sql.GetMaxRows(), 0);
}

TEST_F(ResultSet, RefusedStatementLeavesNoValueBuffers) {
  sales(2);
  ASSERT_EQ(attach("sales"), 0);
  run("drop table sales");
  EXPECT_EQ(sql.OpenResultSet(), 1);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text.substr(0, 11), "DB access: ");
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) EXPECT_EQ(f->value, nullptr);
}

TEST_F(ResultSet, MasterWithoutPathExecutesNothing) {
  ASSERT_EQ(c->NewTableSlot(), 0);
  EXPECT_EQ(sql.OpenResultSet(), 0);
  EXPECT_EQ(sql.statementText(), "");
  EXPECT_EQ(sql.CurrentConnection()->libraryStatement, 0);
  EXPECT_EQ(c->FetchNextRecord(nullptr), 3075);
}

// The SQLite driver speaks UTF-8 and the report Windows-1252: a statement
// goes out in UTF-8 (SQLite stores what it gets), texts and column names
// come back in 1252. A field as wide as the text in characters holds it
// (the field is one narrower than the column).
TEST_F(ResultSet, Utf8SourceSpeaksUtf8BothWays) {
  run("drop table if exists names");
  run("create table names (id integer, \"na\xEFve\" varchar(9))");
  run("insert into names values (1, 'M\xFCller \x80'), (2, 'Muller')");
  EXPECT_EQ(test::sqliteRows(box.testDb, "select hex([na\xC3\xAFve]) from names where id = 1"),
            std::vector<std::string>{"4DC3BC6C6C657220E282AC"});

  // A literal in the user's own statement.
  doc.m_bUserSqlReport = true;
  ASSERT_EQ(sql.SetUserSqlStatement(false, false, "select id from names where \"na\xEFve\" like 'M\xFC%'", false),
            0);
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_EQ(ids(), std::vector<int>{1});
  sql.CloseResultSet();
  c->ClearDataModel();
  doc.m_bUserSqlReport = false;

  // A literal of the selection in the generated WHERE, and the column's
  // name as the report holds it (compared with its case: with the case
  // folded, the server's lower() would not fold these letters).
  c->m_compareCase = 0;
  ASSERT_EQ(attach("names"), 0);
  ASSERT_NE(field("na\xEFve"), nullptr);
  uint8_t ref[5] = {kCriteriaFieldRef};
  storeU32(ref + 1, uint32_t(c->IndexOfField(field("na\xEFve"))));
  c->m_criteria.assign(ref, ref + 5);
  c->m_criteria.push_back(kCritEqual);
  c->m_criteria.push_back(kCritText);
  for (char ch : std::string("M\xFCller \x80")) c->m_criteria.push_back(uint8_t(ch));
  c->m_criteria.insert(c->m_criteria.end(), {0, kCritClauseEnd, kCritEnd});
  ASSERT_EQ(c->criteria().CompileCriteria(), 0);
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_NE(sql.statementText().find("where (\"names\".\"na\xEFve\" = 'M\xFCller \x80')"), std::string::npos)
      << sql.statementText();
  ASSERT_EQ(c->FetchNextRecord(nullptr), 0);
  EXPECT_EQ(number("id"), 1);
  EXPECT_EQ(text("na\xEFve"), "M\xFCller \x80");
  EXPECT_EQ(c->FetchNextRecord(nullptr), 3075);
  sql.CloseResultSet();
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(ResultSet, AFetchedRowAllocatesNothing) {
  sales(200);
  for (int alwaysSelect : {0, 1}) {
    SCOPED_TRACE(alwaysSelect);
    c->m_alwaysSelect = alwaysSelect;
    ASSERT_EQ(attach("sales"), 0);
    ASSERT_EQ(sql.OpenResultSet(), 0);
    ASSERT_EQ(c->FetchNextRecord(nullptr), 0);
    int rows = 1;
    test::startCounting();
    while (c->FetchNextRecord(nullptr) == 0) ++rows;
    test::g_countAllocations = false;
    EXPECT_EQ(test::g_allocations, 0);
    EXPECT_EQ(rows, 200);
    c->ClearDataModel();
  }
}

TEST_F(ResultSet, TestStatementRunsOnceAndEnds) {
  char error[128] = {0};
  EXPECT_EQ(sql.TestStatement("select 1", error, sizeof error), 0);
  EXPECT_EQ(sql.CurrentConnection()->libraryStatement, 0);
  EXPECT_EQ(sql.TestStatement("select * from no_such_table", error, sizeof error), 1);
  EXPECT_EQ(std::string(error).substr(0, 11), "DB access: ");
  EXPECT_EQ(sql.CurrentConnection()->libraryStatement, 0);
  EXPECT_TRUE(host.messages().empty());
}

}  // namespace
