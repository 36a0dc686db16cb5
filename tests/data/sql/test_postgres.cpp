// The data layer over a second SQL dialect: a private PostgreSQL server
// reached through psqlODBC (tests/support/pg_sandbox.h), with the samples'
// tables. Skipped, saying why, where the server or driver is missing.
#include <gtest/gtest.h>

#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "platform/ui/scripted_host.h"
#include "samples/sample_data.h"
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

struct Postgres : ::testing::Test {
  ScriptedDialogHost host;
  CKesDoc doc;
  bool made = doc.CreateReportObjects();
  KesCompositeSql sql{doc, *doc.composite()};
  Postgres() { test::ensureApp(); }
  void SetUp() override {
    const test::PgSandbox& pg = samplesServer();
    if (!pg.available) GTEST_SKIP() << "PostgreSQL tests skipped: " << pg.why;
    ASSERT_EQ(sql.ConnectDataSource(pg.dsn.c_str(), 0, 1, nullptr), 1);
    sql.SelectDataSource(pg.dsn.c_str());
  }
  ~Postgres() override { sql.StopQueryLibrary(); }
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
};

TEST_F(Postgres, ConnectsAndReadsTheDriversProfile) {
  const ConnectionRecord* c = sql.CurrentConnection();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->identifierQuote, "\"");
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
  // An inner join in the server's own syntax.
  EXPECT_EQ(rows("select count(*) from orders o inner join customer c on o.custno = c.custno").front(),
            std::to_string(kOrders));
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

}  // namespace
