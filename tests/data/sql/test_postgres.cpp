// The data layer over a second SQL dialect: a private PostgreSQL server
// reached through psqlODBC (tests/support/pg_sandbox.h), with the samples'
// tables. The generated SELECT runs there as on SQLite: joins inner and
// outer, a translated calculation sorted by the server, and stored names
// that try to end their identifier. Skipped, saying why, where the server
// or driver is missing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "data/sql/statement_dialog.h"
#include "samples/sample_data.h"
#include "tests/data/sql/dialect_cases.h"
#include "tests/data/sql/sql_report.h"
#include "tests/support/pg_sandbox.h"
#include "tests/support/printed_words.h"
#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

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
  FieldRecord* key = c->CreateCalcFromText("KEY", "LEN(CITY) * 1000 + CUSTNO", false, nullptr);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->sqlText, "((length(\"customer\".\"city\") * 1000) + \"customer\".\"custno\")");
  // The test server's upper() (its cluster's C locale) changes the ASCII
  // letters only: the engine computes the capitals of the code page.
  FieldRecord* capitals = c->CreateCalcFromText("CAPITALS", "UPPER(CITY)", false, nullptr);
  ASSERT_NE(capitals, nullptr);
  EXPECT_EQ(capitals->sqlText, "");
  // On the layout: the customer number and the key.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->flags |= kFlagNewField;
  named(customer, "custno")->flags &= uint8_t(~kFlagNewField);
  key->flags &= uint8_t(~kFlagNewField);
  doc.m_sortFields[0] = c->IndexOfField(key);
  doc.m_sortDirections[0] = 0;
  // The server takes the expression in ORDER BY itself: no sort-key
  // columns lead the list.
  EXPECT_EQ(sql.BuildSelectStatement(0), 0) << sql.statementText();
  EXPECT_NE(sql.statementText().find("order by  ((length("), std::string::npos) << sql.statementText();
  std::vector<std::string> sorted = rows(sql.statementText());
  ASSERT_EQ(int(sorted.size()), count("select count(*) from customer")) << sql.statementText();
  // Rows come as custno|city, in descending order of the key.
  long previous = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const size_t bar = sorted[i].find('|');
    const long key = long(sorted[i].size() - bar - 1) * 1000 + std::stol(sorted[i].substr(0, bar));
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

// Prints dir/name.kss unattended with ksq (stdout and stderr into
// name.out and name.err): the exit code.
int runKsq(const std::string& dir, const std::string& name) {
  const std::string base = dir + "/" + name;
  return test::run(test::buildProgram("ksq", dir + "/home", {"/G", base + ".kss"}, base + ".out", base + ".err"));
}

// Tables whose names were quoted when they were made keep their case in
// the catalogue: the report's statement names them exactly so. One all
// upper case and one in mixed case, each printed unattended by ksq with a
// grand total; the figures are the server's own.
TEST_F(Postgres, QuotedUpperAndMixedCaseNamesPrint) {
  ASSERT_TRUE(test::pgExecute(pg, "DROP TABLE IF EXISTS \"T1\"; DROP TABLE IF EXISTS \"Sales\";\n"
                                  "CREATE TABLE \"T1\" (\"G\" varchar(5), \"V\" numeric(10,2));\n"
                                  "INSERT INTO \"T1\" VALUES ('north', 12.50), ('south', 7.25), ('east', 100.05);\n"
                                  "CREATE TABLE \"Sales\" (\"Region\" varchar(8), \"netAmount\" numeric(10,2));\n"
                                  "INSERT INTO \"Sales\" VALUES ('Alpine', 3.10), ('Coastal', 40.00);\n"));
  struct Case {
    const char* table;
    const char* group;
    const char* value;
    std::vector<std::string> rows;
    const char* total;
  };
  const Case cases[] = {
      {"T1", "G", "V", {"north 12.50", "south 7.25", "east 100.05"}, "119.80"},
      {"Sales", "Region", "netAmount", {"Alpine 3.10", "Coastal 40.00"}, "43.10"},
  };
  const std::string dir = test::scratchDir("pg_quoted");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    const std::string name = dir + "/" + k.table;
    test::writeFile(name + ".kss", std::string("[Report]\nDataSource=") + pg.dsn + "\nMasterTable=" + k.table +
                                       "\n[Record]\nCharField=" + k.group + ",F,0\nNumField=" + k.value +
                                       ",F,1.5,2,,9,2,0\n[Summary]\nTextField=\"Total\",F,0\nCalcNum=Sum" + k.value +
                                       ",F,1.5,2,,10,2,0,1," + k.value + ",G,E,T\n");
    EXPECT_EQ(runKsq(dir, k.table), 0) << test::readFile(name + ".err");
    EXPECT_EQ(test::readFile(name + ".err"), "");
    ASSERT_EQ(std::system(("pdftotext -layout '" + name + ".pdf' '" + name + ".txt'").c_str()), 0);
    const std::vector<std::string> lines = test::wordsByLine(test::readFile(name + ".txt"));
    for (const std::string& row : k.rows)
      EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row;
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("Total ") + k.total), lines.end());
  }
}

// A SELECT the server refuses while it runs (the view divides by zero only
// once it reads rows): the run ends with 3 and what it says last is the
// driver's text, not a general message after it.
TEST_F(Postgres, RefusedSelectEndsWithTheDriversText) {
  ASSERT_TRUE(test::pgExecute(pg, "DROP VIEW IF EXISTS \"Ratio\"; DROP TABLE IF EXISTS \"Parts\";\n"
                                  "CREATE TABLE \"Parts\" (\"P\" varchar(5), \"N\" numeric(10,2));\n"
                                  "INSERT INTO \"Parts\" VALUES ('a', 2), ('b', 0);\n"
                                  "CREATE VIEW \"Ratio\" AS SELECT \"P\", (1 / \"N\")::numeric(10,2) AS \"R\" FROM \"Parts\";\n"));
  const std::string dir = test::scratchDir("pg_refused");
  test::writeFile(dir + "/ratio.kss", std::string("[Report]\nDataSource=") + pg.dsn +
                                          "\nMasterTable=Ratio\n[Record]\nCharField=P,F,0\nNumField=R,F,1.5,2,,9,2,0\n");
  EXPECT_EQ(runKsq(dir, "ratio"), 3);
  const std::vector<std::string> shown = test::wordsByLine(test::readFile(dir + "/ratio.err"));
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.front().find("ksq: DB access: 22012"), std::string::npos) << shown.front();
  for (const std::string& line : shown) EXPECT_EQ(line.find("Internal file setup error"), std::string::npos) << line;
  EXPECT_FALSE(test::fileExists(dir + "/ratio.pdf"));
}

}  // namespace

namespace {

// The lines ksq printed of dir/name.kss (blanks collapsed), after the run
// ended with 0.
std::vector<std::string> printedLines(const std::string& dir, const std::string& name) {
  const std::string base = dir + "/" + name;
  EXPECT_EQ(runKsq(dir, name), 0) << test::readFile(base + ".err");
  if (std::system(("pdftotext -layout '" + base + ".pdf' '" + base + ".txt'").c_str()) != 0) return {};
  return test::wordsByLine(test::readFile(base + ".txt"));
}

}  // namespace

// int4, int8 and numeric at their limits print as the server keeps them,
// and so do their group sums, which pass 32 bits; past 15 significant
// digits each prints its 15-digit reading and zeros, never wrapped (as
// Python's decimal reads the double at 15 digits).
TEST_F(Postgres, IntegersAndNumericsAtTheirLimitsWithTheirSums) {
  ASSERT_TRUE(test::pgExecute(pg, "DROP TABLE IF EXISTS limits;\n"
                                  "CREATE TABLE limits (g int4, i4 int4, i8 int8, n numeric(19,4));\n"
                                  "INSERT INTO limits VALUES (1, 2147483647, 9223372036854775807, 899999999999991.2500),"
                                  " (1, 2147483647, 1, 100000000000000.7500),"
                                  " (2, -2147483648, 9007199254740993, -0.0001), (2, -2147483648, 9007199254740998, 0),"
                                  " (3, 0, -9223372036854775808, 0);\n"));
  const std::string dir = test::scratchDir("pg_limits");
  test::writeFile(dir + "/limits.kss", std::string("[Report]\nDataSource=") + pg.dsn +
                                           "\nMasterTable=limits\n[Record]\nNumField=g,F,0,0,,3,0,0\n"
                                           "NumField=i4,F,0.5,2,,12,0,0\n[Record]\nNumField=i8,F,0.5,2,,20,0,0\n"
                                           "[Record]\nNumField=n,F,0.5,2,,16,4,0\n[GroupFooter1]\n"
                                           "CalcNum=s4,F,0.5,2,,12,0,0,1,i4,1,E,T\n[GroupFooter1]\n"
                                           "CalcNum=s8,F,0.5,2,,20,0,0,1,i8,1,E,T\n[GroupFooter1]\n"
                                           "CalcNum=sn,F,0.5,2,,16,4,0,1,n,1,E,T\n[Sort]\nSortField1=g\n");
  // Each group: its records (g and int4, int8, numeric on lines of their
  // own), then the sums in the same order.
  EXPECT_EQ(printedLines(dir, "limits"),
            (std::vector<std::string>{
                "1 2147483647", "9223372036854780000", "899999999999991.0000",
                "1 2147483647", "1", "100000000000001.0000",
                "4294967294", "9223372036854780000", "999999999999992.0000",
                "2 -2147483648", "9007199254740990", "-0.0001",
                "2 -2147483648", "9007199254741000", "0.0000",
                "-4294967296", "18014398509482000", "-0.0001",
                "3 0", "-9223372036854780000", "0.0000",
                "0", "-9223372036854780000", "0.0000",
            }));
}

// A NUMERIC declared without figures, which psqlODBC describes with a
// stand-in precision of 28 and a scale of 6: the field takes the decimals
// its values hold (three for 12.345), never none; a numeric(9,2) keeps
// its declared two and an integer none.
TEST_F(Postgres, ANumericWithoutFiguresTakesItsValuesDecimals) {
  ASSERT_TRUE(test::pgExecute(pg, "DROP TABLE IF EXISTS measures;\n"
                                  "CREATE TABLE measures (k int4, amount numeric, price numeric(9,2));\n"
                                  "INSERT INTO measures VALUES (1, 12.345, 0.25), (2, 7, 10), (3, -0.5, 3.1);\n"));
  int slot = -1;
  ASSERT_EQ(attach("measures", &slot), 0);
  const std::pair<const char*, int> decimals[] = {{"k", 0}, {"amount", 3}, {"price", 2}};
  for (const auto& [name, places] : decimals) {
    const FieldRecord* f = named(slot, name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->type(), kKindNumeric) << name;
    EXPECT_EQ(int(f->decimals), places) << name;
  }
}

// A text wider than its item keeps its whole value: a varchar(100) of 99
// characters wraps over lines and measures 99; a text of 70,004 characters
// keeps as much as a field holds (8,000 characters), wraps every one of
// them, and the run says that the rest was cut.
TEST_F(Postgres, TextsWiderThanTheirItemsWrapWhole) {
  std::string shortText, longText;
  for (int n = 1; shortText.size() < 99; ++n) shortText += (n > 1 ? " short" : "short") + std::to_string(n);
  shortText.resize(99);
  while (shortText.back() == ' ') shortText.back() = 'x';
  for (int n = 1; longText.size() < 70004; ++n) longText += (n > 1 ? " long" : "long") + std::to_string(n);
  longText.resize(70004);
  ASSERT_TRUE(test::pgExecute(pg, "DROP TABLE IF EXISTS texts;\nCREATE TABLE texts (id int4, v varchar(100), t text);\n"
                                  "INSERT INTO texts VALUES (1, '" + shortText + "', '" + longText + "');\n"));
  const std::string dir = test::scratchDir("pg_texts");
  test::writeFile(dir + "/texts.kss", std::string("[Report]\nDataSource=") + pg.dsn +
                                          "\nMasterTable=texts\n[Record]\nCharField=v,F,0,3,,30\n"
                                          "CalcNum=L,F,3.6,0,,5,0,0,\"LEN(V)\"\n[Record]\nCharField=t,F,0,3,,60\n");
  // The length prints beside the first line of the wrapped field.
  std::vector<std::string> words = test::wordsOf(printedLines(dir, "texts"));
  const auto length = std::find(words.begin(), words.end(), "99");
  ASSERT_NE(length, words.end());
  words.erase(length);
  std::vector<std::string> expected = test::wordsOf(shortText);
  for (const std::string& w : test::wordsOf(longText.substr(0, 8000))) expected.push_back(w);
  EXPECT_EQ(words, expected) << words.size() << " words, the last " << words.back();
  EXPECT_NE(test::readFile(dir + "/texts.err").find("Field 't' holds at most 8000 characters: longer texts were cut"),
            std::string::npos)
      << test::readFile(dir + "/texts.err");
}

// double precision and real print as the server keeps them, rounded by
// their pictures as they read at 15 significant digits, zeros after
// those: 0.1 + 0.2 to 17 decimals, a double of 17 digits, 2^60, the float
// nearest 0.1; and so do the group sums (the figures Python's decimal
// gives for the doubles' 15-digit readings).
TEST_F(Postgres, DoublesAndRealsPrintAsStored) {
  ASSERT_TRUE(test::pgExecute(pg, "DROP TABLE IF EXISTS doubles;\n"
                                  "CREATE TABLE doubles (g int4, s float8, m float8, b float8, r float4);\n"
                                  "INSERT INTO doubles VALUES"
                                  " (1, 0.1::float8 + 0.2, 123456789.12345678, 1152921504606846976, 0.1),"
                                  " (1, 1e-300, -0.125::float8 + 2^(-55), 1e19, 1e-45),"
                                  " (2, 2.0::float8 / 3, 0.000000005, -9007199254740993, 0.3);\n"));
  const std::string dir = test::scratchDir("pg_doubles");
  test::writeFile(dir + "/doubles.kss", std::string("[Report]\nDataSource=") + pg.dsn +
                                            "\nMasterTable=doubles\n[Record]\nNumField=g,F,0,0,,3,0,0\n"
                                            "NumField=s,F,0.5,2,,2,17,0\n[Record]\nNumField=m,F,0.5,2,,10,8,0\n"
                                            "[Record]\nNumField=b,F,0.5,2,,20,0,0\n[Record]\nNumField=r,F,0.5,2,,2,17,0\n"
                                            "[GroupFooter1]\nCalcNum=ss,F,0.5,2,,2,17,0,1,s,1,E,T\n"
                                            "[GroupFooter1]\nCalcNum=sm,F,0.5,2,,10,8,0,1,m,1,E,T\n[Sort]\nSortField1=g\n");
  // Each group: its records (g and s, m, b and r on lines of their own),
  // then the sums of s and m. Numbers print 15 significant digits at most.
  EXPECT_EQ(printedLines(dir, "doubles"),
            (std::vector<std::string>{
                "1 0.30000000000000000", "123456789.12345700", "1152921504606850000", "0.10000000149011600",
                "1 0.00000000000000000", "-0.12500000", "10000000000000000000", "0.00000000000000000",
                "0.30000000000000000", "123456788.99845700",
                "2 0.66666666666666700", "0.00000001", "-9007199254740990", "0.30000001192092900",
                "0.66666666666666700", "0.00000001",
            }));
}

// A text group field of NULLs, empty texts and texts of blanks breaks as
// its sort key orders it, as over SQLite: trailing blanks do not split a
// group and the NULLs are a group of their own, apart from the empty text.
// The program sorts the records, a NULL before every text (the empty one
// too) ascending, so their group comes first; each group prints once,
// whole, with its count and sum.
TEST_F(Postgres, BlankAndNullTextsGroupAsTheirSortKey) {
  ASSERT_TRUE(test::pgExecute(pg, "DROP TABLE IF EXISTS blank_groups;\n"
                                  "CREATE TABLE blank_groups (ordno varchar(6), tk varchar(4), amount float8);\n"
                                  "INSERT INTO blank_groups VALUES ('100001', NULL, 1), ('100002', '', 2),"
                                  " ('100003', ' ', 4), ('100004', NULL, 8), ('100005', '  ', 16), ('100006', '', 32),"
                                  " ('100007', ' ', 64), ('100008', NULL, 128);\n"));
  const std::string dir = test::scratchDir("pg_blankgroups");
  test::writeFile(dir + "/groups.kss", std::string("[Report]\nDataSource=") + pg.dsn +
                                           "\nMasterTable=blank_groups\n[Record]\nCharField=ordno,F,0.3\n"
                                           "[GroupFooter1]\nTextField=\"Group\",F,0\n"
                                           "CalcNum=n,F,1.5,2,,6,0,0,0,amount,1,E,T\n"
                                           "CalcNum=s,F,2.5,2,,10,2,0,1,amount,1,E,T\n[Sort]\nSortField1=tk\n");
  EXPECT_EQ(test::lineFigures(printedLines(dir, "groups"), "Group ([0-9]+) ([0-9.]+)"),
            (std::vector<std::vector<std::string>>{{"3", "137.00"}, {"5", "118.00"}}));
}

// Infinities and NaNs of double precision and numeric count as the server
// counts them: each group's count is PostgreSQL's count(). An infinity
// counts as any value, +Infinity as well as -Infinity (a positive one is
// no number the engine marks as invalid); NaN reads as a value that is no
// number, 0. The group of finite values sums as the server sums it.
TEST_F(Postgres, InfinitiesAndNaNsCountAsTheServerCountsThem) {
  ASSERT_TRUE(test::pgExecute(pg, "DROP TABLE IF EXISTS unbounded;\n"
                                  "CREATE TABLE unbounded (g int4, d float8, n numeric(12,2));\n"
                                  "INSERT INTO unbounded VALUES (1, 'Infinity', 'NaN'), (1, '-Infinity', 2.50),"
                                  " (2, 'NaN', 1.25), (2, 4.75, NULL), (3, 0.5, 1), (3, 1.25, 2);\n"));
  const std::vector<std::string> counts =
      rows("SELECT count(d) || ' ' || count(n) FROM unbounded GROUP BY g ORDER BY g");
  ASSERT_EQ(counts, (std::vector<std::string>{"2 2", "2 1", "2 2"}));
  const std::string dir = test::scratchDir("pg_unbounded");
  test::writeFile(dir + "/unbounded.kss", std::string("[Report]\nDataSource=") + pg.dsn +
                                              "\nMasterTable=unbounded\n[GroupFooter1]\nTextField=\"Group\",F,0\n"
                                              "CalcNum=cd,F,1.0,2,,4,0,0,0,d,1,E,T\n"
                                              "CalcNum=cn,F,1.5,2,,4,0,0,0,n,1,E,T\n"
                                              "CalcNum=sd,F,3.0,2,,10,2,0,1,d,1,E,T\n[Sort]\nSortField1=g\n");
  const std::vector<std::string> lines = printedLines(dir, "unbounded");
  ASSERT_EQ(lines.size(), 3u) << test::readFile(dir + "/unbounded.txt");
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].rfind("Group " + counts[i] + " ", 0), 0u) << lines[i];
  EXPECT_EQ(lines[1], "Group 2 1 4.75");
  EXPECT_EQ(lines[2], "Group 2 2 " + rows("SELECT to_char(sum(d), 'FM0.00') FROM unbounded WHERE g = 3")[0]);
}
