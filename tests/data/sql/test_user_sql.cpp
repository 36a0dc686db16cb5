// The report's own statement against the SQLite ODBC driver: typed and
// stored statements, the confirmation of a stored one, the unattended run
// and the X switch's status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/sql/statement_dialog.h"
#include "tests/data/sql/sql_report_fixture.h"

using namespace kes;

namespace {

struct UserSql : test::SqlRunReport {
  int shown = 0;
  std::string shownText;
  // A report over its own statement, as the reader or the new-report
  // flow marks it.
  UserSql() { doc.m_bUserSqlReport = true; }
  // The stored-statement dialog answers with the button given.
  void answerStatement(int button) {
    host.onDialog("SQLSTATEMENT", [this, button](Dialog& d) {
      ++shown;
      shownText = d.text(StatementDialog::kIdStatement);
      d.userClick(button);
    });
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& m : host.messages()) out.push_back(m.text);
    return out;
  }
  std::vector<std::string> fieldNames() const {
    std::vector<std::string> out;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) out.push_back(f->name);
    return out;
  }
};

TEST_F(UserSql, TypedSelectWithAMarkerRunsAsTheReport) {
  sales(5);
  ASSERT_EQ(sql.SetUserSqlStatement(false, false, "select id, name from sales where id <= <<3>>", false), 0);
  EXPECT_EQ(doc.m_masterTablePath, "RESULT");
  EXPECT_EQ(fieldNames(), (std::vector<std::string>{"id", "name"}));
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(host.dialogs().empty());
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(UserSql, ReportViewNamesItsColumns) {
  sales(2);
  ASSERT_EQ(sql.SetUserSqlStatement(false, false, "define reportview V (a, b) as select id, name from sales",
                                    false),
            0);
  EXPECT_EQ(doc.m_masterTablePath, "V");
  EXPECT_EQ(fieldNames(), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_EQ(ids("a"), (std::vector<int>{1, 2}));
  // An empty name in the list refuses the statement, which is not kept.
  EXPECT_EQ(sql.SetUserSqlStatement(false, false, "define reportview V (a, , b) as select id, name, amount from sales",
                                    false),
            3239);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Missing result table field name");
  EXPECT_FALSE(sql.HasUserStatement());
  EXPECT_EQ(c->m_slots[0], nullptr);
}

// A stored statement is shown in full first; Cancel runs none of it.
TEST_F(UserSql, StoredDeleteShownAndCancelledDeletesNothing) {
  sales(3);
  answerStatement(kIdCancel);
  const char* statement = "delete from sales where id > 0";
  EXPECT_EQ(sql.SetUserSqlStatement(false, false, statement, false, StatementOrigin::Stored), 3091);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(shownText, statement);
  EXPECT_EQ(count("sales"), 3);
  EXPECT_FALSE(sql.HasUserStatement());
  EXPECT_EQ(c->m_slots[0], nullptr);
  EXPECT_TRUE(host.messages().empty());
}

// Run lets it go on; the same stored text is not asked again while the
// report stays open, and is asked again once it is opened anew.
TEST_F(UserSql, StoredSelectAskedOncePerOpenedReport) {
  sales(3);
  answerStatement(kIdOk);
  const char* statement = "select id from sales";
  ASSERT_EQ(sql.SetUserSqlStatement(false, false, statement, false, StatementOrigin::Stored), 0);
  ASSERT_EQ(sql.SetUserSqlStatement(true, true, statement, false, StatementOrigin::Stored), 0);
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(sql.SetUserSqlStatement(false, false, statement, false, StatementOrigin::Stored), 0);
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
}

// Nobody can answer an unattended run: a stored statement runs only when
// it is one SELECT, any other is refused with a message.
TEST_F(UserSql, UnattendedRunTakesOnlyOneSelect) {
  sales(3);
  doc.m_bScriptRun = true;
  struct Case {
    const char* statement;
    int status;
  } cases[] = {
      {"delete from sales", 3091},
      {"select * from sales; delete from sales", 3091},
      {"exec cleanup", 3091},
      {"select * from sales where name <> 'a;b' -- all\n", 0},
      {"select * from sales;", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statement);
    host.clearMessages();
    EXPECT_EQ(sql.SetUserSqlStatement(false, false, k.statement, true, StatementOrigin::Stored), k.status);
    EXPECT_EQ(host.messages().size(), k.status ? 1u : 0u) << testing::PrintToString(messages());
    EXPECT_EQ(count("sales"), 3);
  }
  EXPECT_EQ(shown, 0);
}

// With the X switch the status is the attach's own (the statement's table
// is missing), so an unattended run stops.
TEST_F(UserSql, XSwitchReturnsTheRealStatus) {
  doc.m_bXSwitch = true;
  EXPECT_EQ(sql.SetUserSqlStatement(false, false, "select * from no_such_table", false), 3091);
  EXPECT_FALSE(sql.HasUserStatement());
}

// A statement of any length is kept whole and runs.
TEST_F(UserSql, LongStatementKeptWhole) {
  sales(3);
  std::string statement = "select id from sales where id in (2";
  while (statement.size() < 100000) statement += ", 2";
  statement += ", 3)";
  ASSERT_EQ(sql.SetUserSqlStatement(false, false, statement.c_str(), false), 0);
  EXPECT_EQ(sql.UserStatementBody(), statement);
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_EQ(ids(), (std::vector<int>{2, 3}));
}

// End to end over the demo's sample database.
struct SampleSourceSql : UserSql {
  SampleSourceSql() { source = "KesSamples"; }
  void SetUp() override {
    ASSERT_TRUE(test::sampleDatabase());
    UserSql::SetUp();
  }
};

TEST_F(SampleSourceSql, UserSelectRowLimitAndStoredStatements) {
  ASSERT_EQ(sql.SetUserSqlStatement(false, false,
                                    "select ordno, custno from orders where custno = <<7>> order by ordno", false),
            0);
  ASSERT_EQ(sql.OpenResultSet(), 0) << testing::PrintToString(messages());
  std::vector<int> customers = ids("custno");
  sql.CloseResultSet();
  EXPECT_FALSE(customers.empty());
  EXPECT_EQ(long(customers.size()), count("orders where custno = 7"));
  for (int k : customers) EXPECT_EQ(k, 7);

  c->ClearDataModel();
  ASSERT_EQ(sql.SetUserSqlStatement(false, false,
                                    "define reportview BIG (num, credit) as select custno, credit from customer "
                                    "where credit >= 20000 order by custno",
                                    false),
            0);
  EXPECT_EQ(fieldNames(), (std::vector<std::string>{"num", "credit"}));
  ASSERT_EQ(sql.OpenResultSet(), 0) << testing::PrintToString(messages());
  std::vector<int> big = ids("num");
  sql.CloseResultSet();
  EXPECT_EQ(long(big.size()), count("customer where credit >= 20000"));
  EXPECT_FALSE(big.empty());

  c->ClearDataModel();
  doc.m_bUserSqlReport = false;
  ASSERT_EQ(attach("orders"), 0);
  sql.SetMaxRows(100);
  ASSERT_EQ(sql.OpenResultSet(), 0) << testing::PrintToString(messages());
  EXPECT_EQ(ids("custno").size(), 100u);
  sql.CloseResultSet();

  long orders = count("orders");
  answerStatement(kIdCancel);
  EXPECT_NE(sql.SetUserSqlStatement(false, false, "delete from orders", false, StatementOrigin::Stored), 0);
  EXPECT_EQ(shown, 1);
  doc.m_bXSwitch = true;
  EXPECT_NE(sql.SetUserSqlStatement(false, false, "delete from orders", false, StatementOrigin::Stored), 0);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(count("orders"), orders);
  EXPECT_EQ(orders, 300);
}

}  // namespace
