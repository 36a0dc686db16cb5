// The data layer over a second SQL dialect: a private PostgreSQL server
// reached through psqlODBC (tests/support/pg_sandbox.h), with the samples'
// tables. The generated SELECT runs there as on SQLite: joins inner and
// outer, a translated calculation sorted by the server, and stored names
// that try to end their identifier. Skipped, saying why, where the server
// or driver is missing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "data/sql/statement_dialog.h"
#include "samples/sample_data.h"
#include "tests/data/sql/dialect_cases.h"
#include "tests/data/sql/sql_report.h"
#include "tests/support/pg_sandbox.h"

using namespace kes;

namespace {

constexpr int kOrders = 60;

const test::PgSandbox& samplesServer() {
  static const bool loaded = [] {
    const test::PgSandbox& pg = test::pgSandbox();
    return pg.available && test::pgLoadSamples(pg, kOrders);
  }();
  (void)loaded;
  return test::pgSandbox();
}

// The server is started before the report connects to it.
struct ServerStarted {
  const test::PgSandbox& pg = samplesServer();
};

struct Postgres : ServerStarted, test::SqlReport, ::testing::Test {
  Postgres() : test::SqlReport(ServerStarted::pg.available ? ServerStarted::pg.dsn.c_str() : "KesTest") {}
  void SetUp() override {
    if (!pg.available) GTEST_SKIP() << "PostgreSQL tests skipped: " << pg.why;
    ASSERT_NE(r, nullptr);
  }
  std::vector<std::string> rows(const std::string& text) {
    std::vector<std::string> out;
    char error[256] = {0};
    EXPECT_EQ(sql.ExecuteStatement(text.c_str(), error, sizeof error), 0) << text << ": " << error;
    while (sql.FetchNextRow() == 0) {
      const char* row = sql.ColumnText(1, -1, '|');
      out.push_back(row ? row : "<none>");
    }
    sql.EndStatement();
    return out;
  }
  int count(const std::string& statement) {
    std::vector<std::string> r = rows(statement);
    return r.size() == 1 ? std::atoi(r[0].c_str()) : -1;
  }
  // The named numeric field of each record over the rest of the pass.
  std::vector<int> numbers(const char* name) {
    std::vector<int> out;
    while (c->FetchNextRecord(nullptr) == 0) {
      double v = 0;
      for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
        if (f->name == name && f->value) std::memcpy(&v, f->value, sizeof v);
      out.push_back(int(v));
    }
    return out;
  }
};

TEST_F(Postgres, ProfileOfTheServer) {
  EXPECT_EQ(r->identifierQuote, "\"");
  std::string before, after;
  ASSERT_EQ(sql.GetLowerTemplateParts(&before, &after), 0);
  EXPECT_EQ(before + "x" + after, "lower(x)");
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(Postgres, SampleRowsArriveAsTheGeneratorMadeThem) {
  using namespace kes::samples;
  const int customers = customerCount(kOrders);
  Customer first = makeCustomer(1);
  EXPECT_EQ(rows("select custno, name, city from customer where custno = 1"),
            std::vector<std::string>{"1|" + first.name + "|" + first.city});
  double total = 0;
  int lines = 0;
  for (int n = 1; n <= kOrders; ++n) {
    Order o = makeOrder(n, customers);
    total += o.total;
    lines += int(o.lines.size());
  }
  char expected[64];
  std::snprintf(expected, sizeof expected, "%d|%d|%.2f", kOrders, lines, total);
  EXPECT_EQ(rows("select (select count(*) from orders), (select count(*) from lines), sum(total) from orders"),
            std::vector<std::string>{expected});
}

TEST_F(Postgres, ColumnTypesOfTheDialect) {
  ASSERT_EQ(sql.ExecuteStatement("select custno, name, since, credit from customer", nullptr, 0), 0);
  ASSERT_EQ(sql.GetColumnCount(), 4);
  // Long integer, varying text, date/time and decimal, as the query
  // library maps the server's types.
  std::vector<int> types;
  for (int i = 1; i <= 4; ++i) types.push_back(sql.GetColumnType(i));
  sql.EndStatement();
  EXPECT_EQ(types, (std::vector<int>{4, 2, 8, 3}));
}

TEST_F(Postgres, OrdersJoinedToCustomersInnerAndLeftOuter) {
  int orders = -1, customer = -1;
  ASSERT_EQ(attach("orders", &orders), 0);
  ASSERT_EQ(attach("customer", &customer), 0);
  ASSERT_TRUE(run("delete from orders where ordno = 'X1'"));
  // An order without its customer (the server checks references, so the
  // check is dropped for it): only the outer join keeps it.
  ASSERT_TRUE(run("alter table orders drop constraint if exists orders_custno_fkey"));
  ASSERT_TRUE(run("insert into orders (ordno, custno, total) values ('X1', 99999, 1)"));
  auto at = [&](int slot, const char* name) { return c->IndexOfField(named(slot, name)); };
  join(customer, 0, kRelationInner, at(orders, "custno"), at(customer, "custno"));
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
  sql.BuildSelectStatement(0);
  EXPECT_EQ(int(rows(sql.statementText()).size()), kOrders) << sql.statementText();
  join(customer, 0, kRelationOuter, at(orders, "custno"), at(customer, "custno"));
  sql.BuildSelectStatement(0);
  EXPECT_NE(sql.statementText().find("{oj "), std::string::npos) << sql.statementText();
  EXPECT_EQ(int(rows(sql.statementText()).size()), kOrders + 1) << sql.statementText();
  ASSERT_TRUE(run("delete from orders where ordno = 'X1'"));
}

TEST_F(Postgres, TranslatedCalculationSelectedAndSortedByTheServer) {
  int customer = -1;
  ASSERT_EQ(attach("customer", &customer), 0);
  FieldRecord* label = c->CreateCalcFromText("LABEL", "UPPER(CITY) + \" O'\" + NAME", false, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->sqlText, "((upper(\"customer\".\"city\") || ' O''') || \"customer\".\"name\")");
  // On the layout: the customer number and the label, which reads the city
  // and the name.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->flags |= kFlagNewField;
  named(customer, "custno")->flags &= uint8_t(~kFlagNewField);
  label->flags &= uint8_t(~kFlagNewField);
  doc.m_sortFields[0] = c->IndexOfField(label);
  doc.m_sortDirections[0] = 0;
  // The server takes the expression in ORDER BY itself: no sort-key
  // columns lead the list.
  EXPECT_EQ(sql.BuildSelectStatement(0), 0) << sql.statementText();
  EXPECT_NE(sql.statementText().find("order by  lower(((upper("), std::string::npos) << sql.statementText();
  std::vector<std::string> sorted = rows(sql.statementText());
  ASSERT_EQ(int(sorted.size()), count("select count(*) from customer")) << sql.statementText();
  // Rows come as custno|name|city, in descending order of the label.
  std::string previous;
  for (size_t i = 0; i < sorted.size(); ++i) {
    size_t a = sorted[i].find('|'), b = sorted[i].find('|', a + 1);
    std::string key = sorted[i].substr(b + 1) + " O'" + sorted[i].substr(a + 1, b - a - 1);
    for (char& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (i) EXPECT_LE(key, previous) << i;
    previous = key;
  }
}

TEST_F(Postgres, AStoredNameThatTriesToEndItsIdentifierRunsNothing) {
  // The server runs several statements in one text: a name spliced
  // unquoted would drop the table here.
  const int customers = count("select count(*) from customer");
  ASSERT_GT(customers, 0);
  int slot = -1;
  for (const char* name : {"orders\"; drop table customer; --", "orders; drop table customer; --"}) {
    EXPECT_NE(attach(name, &slot), 0) << name;
    EXPECT_EQ(count("select count(*) from customer"), customers) << name;
  }
  int orders = -1;
  ASSERT_EQ(attach("orders", &orders), 0);
  std::strcpy(c->m_slots[size_t(orders)]->alias, "O\";drop table customer;--");
  std::strcpy(c->m_slots[size_t(orders)]->path, "public.orders");
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
  sql.BuildSelectStatement(0);
  EXPECT_EQ(int(rows(sql.statementText()).size()), count("select count(*) from orders")) << sql.statementText();
  EXPECT_EQ(count("select count(*) from customer"), customers);
}

TEST_F(Postgres, UserSelectWithAMarkerAndARowLimit) {
  doc.m_bUserSqlReport = true;
  ASSERT_EQ(sql.SetUserSqlStatement(false, false, "select ordno, custno from orders where custno = <<7>> order by ordno",
                                    false),
            0);
  ASSERT_EQ(sql.OpenResultSet(), 0);
  std::vector<int> customers = numbers("custno");
  sql.CloseResultSet();
  EXPECT_FALSE(customers.empty());
  EXPECT_EQ(int(customers.size()), count("select count(*) from orders where custno = 7"));
  for (int k : customers) EXPECT_EQ(k, 7);

  c->ClearDataModel();
  doc.m_bUserSqlReport = false;
  int orders = -1;
  ASSERT_EQ(attach("orders", &orders), 0);
  sql.SetMaxRows(10);
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_EQ(numbers("custno").size(), 10u);
  sql.CloseResultSet();
  EXPECT_TRUE(host.messages().empty());
}

// A REPORTVIEW names the result's columns; the server describes the
// statement without rows and then runs it.
TEST_F(Postgres, ReportViewNamesItsColumns) {
  doc.m_bUserSqlReport = true;
  ASSERT_EQ(sql.SetUserSqlStatement(false, false,
                                    "define reportview V (num, who) as select custno, name from customer "
                                    "where custno <= 3 order by custno",
                                    false),
            0);
  EXPECT_EQ(doc.m_masterTablePath, "V");
  std::vector<std::string> names;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) names.push_back(f->name);
  EXPECT_EQ(names, (std::vector<std::string>{"num", "who"}));
  ASSERT_EQ(sql.OpenResultSet(), 0);
  EXPECT_EQ(numbers("num"), (std::vector<int>{1, 2, 3}));
  sql.CloseResultSet();
  EXPECT_TRUE(host.messages().empty());
}

// A stored DELETE is shown in full and cancelled: the server runs none of
// it; an unattended run refuses it without asking.
TEST_F(Postgres, StoredDeleteShownAndCancelledDeletesNothing) {
  const int orders = count("select count(*) from orders");
  ASSERT_GT(orders, 0);
  int shown = 0;
  std::string shownText;
  host.onDialog("SQLSTATEMENT", [&](Dialog& d) {
    ++shown;
    shownText = d.text(StatementDialog::kIdStatement);
    d.userClick(kIdCancel);
  });
  doc.m_bUserSqlReport = true;
  const char* statement = "delete from orders where custno > 0";
  EXPECT_EQ(sql.SetUserSqlStatement(false, false, statement, false, StatementOrigin::Stored), 3091);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(shownText, statement);
  EXPECT_FALSE(sql.HasUserStatement());
  doc.m_bXSwitch = true;
  EXPECT_EQ(sql.SetUserSqlStatement(false, false, statement, false, StatementOrigin::Stored), 3091);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(count("select count(*) from orders"), orders);
}

// The shipped PostgreSQL section's templates where the dialects differ;
// the server takes each text.
TEST_F(Postgres, DialectTemplatesOfPostgres) {
  int orders = -1;
  ASSERT_EQ(attach("orders", &orders), 0);
  sql.LoadTranslationTables();
  for (const test::DialectCase& k : test::kDialectCases) {
    FieldRecord* f = c->CreateCalcFromText("X", k.calculation, false, nullptr);
    ASSERT_NE(f, nullptr) << k.calculation;
    std::string out;
    EXPECT_EQ(sql.TranslateCode(f->code.data(), f->code.size(), &out), 0) << k.calculation;
    EXPECT_EQ(out, test::dialectText(k.postgres, "\"orders\".\"total\"")) << k.calculation;
    EXPECT_EQ(int(rows("select " + out + " from orders").size()), kOrders) << out;
    c->DeleteField(f);
  }
}

}  // namespace
