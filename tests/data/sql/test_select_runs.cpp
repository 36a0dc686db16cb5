// The generated SELECT run on the samples database through the SQLite
// ODBC driver: joins inner and outer, a translated calculation selected
// and sorted by the server, and a stored table name that tries to end
// its identifier.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/data/sql/sql_report.h"

using namespace kes;

namespace {

constexpr int kSelectRunOrders = test::kSampleDatabaseOrders;

// The samples database, written once per process before the first
// connect to it.
struct SamplesWritten {
  bool written = test::sampleDatabase();
};

struct SelectRuns : SamplesWritten, test::SqlReport, ::testing::Test {
  SelectRuns() : test::SqlReport("KesSamples") {}
  void SetUp() override {
    ASSERT_TRUE(written);
    ASSERT_NE(r, nullptr);
  }
  // The row and the table the tests add go again: the other tests read
  // the samples as the generator wrote them.
  void TearDown() override {
    test::dropTablesOf(sql, "KesSamples", {"\"my \"\"orders\""});
    run("delete from orders where ordno = 'X1'");
  }
  // Runs a statement: the first column of every row, "|"-separated.
  std::string firstColumns(const std::string& statement, int* rows) {
    char error[300] = {0};
    *rows = 0;
    EXPECT_EQ(sql.ExecuteStatement(statement.c_str(), error, sizeof error), 0) << error << "\n" << statement;
    std::string out;
    while (sql.FetchNextRow() == 0) {
      const char* text = sql.ColumnText(1, 1, '|');
      out += text ? text : "?";
      out += '|';
      ++*rows;
    }
    sql.EndStatement();
    return out;
  }
  int count(const std::string& statement) {
    int rows = 0;
    std::string text = firstColumns(statement, &rows);
    return rows == 1 ? std::atoi(text.c_str()) : -1;
  }
};

TEST_F(SelectRuns, OrdersJoinedToCustomersInnerAndLeftOuter) {
  int orders = -1, customer = -1;
  ASSERT_EQ(attach("orders", &orders), 0);
  ASSERT_EQ(attach("customer", &customer), 0);
  // An order whose customer is missing: only the outer join keeps it.
  ASSERT_TRUE(run("insert into orders (ordno, custno, total) values ('X1', 99999, 1)"));
  join(customer, 0, kRelationInner, c->IndexOfField(named(orders, "custno")), c->IndexOfField(named(customer, "custno")));
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
  sql.BuildSelectStatement(0);
  int rows = 0;
  firstColumns(sql.statementText(), &rows);
  EXPECT_EQ(rows, kSelectRunOrders);

  join(customer, 0, kRelationOuter, c->IndexOfField(named(orders, "custno")), c->IndexOfField(named(customer, "custno")));
  sql.BuildSelectStatement(0);
  EXPECT_NE(sql.statementText().find("{oj "), std::string::npos) << sql.statementText();
  firstColumns(sql.statementText(), &rows);
  EXPECT_EQ(rows, kSelectRunOrders + 1);
}

// A translated text calculation is selected by the server but sorted by
// the engine: SQLite orders texts by their Unicode codes, the engine by
// those of Windows-1252. SQLite's upper() changes the ASCII letters only:
// the engine computes the capitals of the code page itself.
TEST_F(SelectRuns, TranslatedTextCalculationSortedByTheEngine) {
  int customer = -1;
  ASSERT_EQ(attach("customer", &customer), 0);
  FieldRecord* label = c->CreateCalcFromText("LABEL", "SUBSTR(CITY, 1, 3) + \" O'\" + NAME", false, nullptr);
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(label->sqlText, "((substr(\"customer\".\"city\", 1, 3) || ' O''') || \"customer\".\"name\")");
  FieldRecord* capitals = c->CreateCalcFromText("CAPITALS", "UPPER(CITY)", false, nullptr);
  ASSERT_NE(capitals, nullptr);
  EXPECT_EQ(capitals->sqlText, "");
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind &= ~uint32_t(kKindNeeded);
  named(customer, "custno")->kind |= kKindNeeded;
  label->kind |= kKindNeeded;
  doc.m_sortFields[0] = c->IndexOfField(label);
  doc.m_sortDirections[0] = 0;
  EXPECT_EQ(sql.BuildSelectStatement(0), 0);
  EXPECT_EQ(sql.statementText().find("order by"), std::string::npos) << sql.statementText();
  int rows = 0;
  firstColumns(sql.statementText(), &rows);
  EXPECT_EQ(rows, count("select count(*) from customer"));
}

TEST_F(SelectRuns, AStoredNameThatTriesToEndItsIdentifierOpensNothing) {
  const int customers = count("select count(*) from customer");
  ASSERT_GT(customers, 0);
  int slot = -1;
  for (const char* name : {"orders\"; drop table customer; --", "orders; drop table customer; --"}) {
    EXPECT_EQ(attach(name, &slot), 3091) << name;
    EXPECT_EQ(count("select count(*) from customer"), customers) << name;
  }
  // Nor does an alias or a column name end what it stands in.
  int orders = -1;
  ASSERT_EQ(attach("orders", &orders), 0);
  std::strcpy(c->m_slots[size_t(orders)]->alias, "O\";--");
  std::strcpy(c->m_slots[size_t(orders)]->path, "main.orders");
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
  sql.BuildSelectStatement(0);
  int rows = 0;
  firstColumns(sql.statementText(), &rows);
  EXPECT_EQ(rows, count("select count(*) from orders"));
  EXPECT_NE(sql.statementText().find("\"main\".\"orders\" \"O\"\";--\""), std::string::npos)
      << sql.statementText();
  EXPECT_EQ(count("select count(*) from customer"), customers);
}

TEST_F(SelectRuns, RowsBoundInTheOrderOfTheFromList) {
  // Lines (inner) come before the outer pair orders-customer in FROM.
  int orders = -1, customer = -1, lines = -1;
  ASSERT_EQ(attach("orders", &orders), 0);
  ASSERT_EQ(attach("customer", &customer), 0);
  ASSERT_EQ(attach("lines", &lines), 0);
  auto at = [&](int slot, const char* name) { return c->IndexOfField(named(slot, name)); };
  join(customer, 0, kRelationOuter, at(orders, "custno"), at(customer, "custno"));
  join(lines, 0, kRelationInner, at(orders, "ordno"), at(lines, "ordno"));
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
  int keys = sql.BuildSelectStatement(0);
  EXPECT_EQ(sql.fromOrder()[0], lines) << sql.statementText();
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  ASSERT_EQ(sql.ExecuteStatement(sql.statementText().c_str(), nullptr, 0), 0);
  ASSERT_EQ(sql.BindResultColumns(true, keys), 0);
  int rows = 0;
  auto text = [&](int slot, const char* name) { return std::string(reinterpret_cast<char*>(named(slot, name)->value)); };
  auto number = [&](int slot, const char* name) {
    double v = 0;
    std::memcpy(&v, named(slot, name)->value, sizeof v);
    return v;
  };
  while (sql.FetchNextRow() == 0) {
    sql.ConvertRowValues();
    ++rows;
    EXPECT_EQ(text(lines, "ordno"), text(orders, "ordno"));
    EXPECT_EQ(number(customer, "custno"), number(orders, "custno"));
    if (HasFailure()) break;
  }
  EXPECT_EQ(rows, count("select count(*) from lines"));
  sql.EndStatement();
  for (FieldRecord* g = c->firstField(); g; g = g->nextInList) sql.ReleaseBindBuffer(g);
  c->FreeValueBuffers();
}

TEST_F(SelectRuns, ANameTakenOnlyQuotedOpensAndRuns) {
  // A name the server takes only quoted opens and runs.
  ASSERT_TRUE(run("drop table if exists \"my \"\"orders\""));
  ASSERT_TRUE(run("create table \"my \"\"orders\" as select ordno, total from orders"));
  int mine = -1;
  ASSERT_EQ(attach("my \"orders", &mine), 0);
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
  sql.BuildSelectStatement(0);
  EXPECT_EQ(sql.statementText(),
            "select  \"ordno\", case typeof(\"total\") when 'real' then printf('%!.17g', \"total\") else \"total\" end "
            "from \"my \"\"orders\" \"my__orde\"  ");
  int rows = 0;
  firstColumns(sql.statementText(), &rows);
  EXPECT_EQ(rows, count("select count(*) from orders"));
}

}  // namespace
