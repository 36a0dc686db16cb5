// File > New User-SQL in ksq's main window, then the instant report, over
// statements whose numbers the driver describes as floating numbers
// without figures: the orders' totals (declared NUMERIC(12,2)) of orders
// joined to their customers, and 1,500 amounts of a table that declares
// them double but holds cents (and its copy that declares them NUM). Each
// amount prints with the decimals it holds, the column's sum too, and the
// count of the records printed whole; all as sqlite3 gives them over the
// same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/start_dialog.h"
#include "dialogs/report/print_command.h"
#include "tests/app/program_frame.h"
#include "tests/support/pg_sandbox.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;
using namespace kes::test;

namespace {

constexpr uint32_t kCmdNewUserSql = 32002;
constexpr int kIdSources = 200, kIdStatement = 203;

using Rows = std::vector<std::vector<std::string>>;

struct Statement {
  const char* source;
  const char* database;  // the sandbox's file for sqlite3
  const char* text;
  const char* check;     // the same rows for sqlite3: key, amount with two decimals
  const char* sum;
};

// File > New User-SQL over the source with the statement, then the
// instant report printed to pdf: the lines of its pages (blanks
// collapsed); empty after a failure.
std::vector<std::string> printInstantReport(const std::string& source, const std::string& statement,
                                            const std::string& pdf) {
  ProgramFrame p(Edition::Sql);
  EXPECT_TRUE(p.started);
  if (!p.started) return {};
  p.host.onDialog("DSlist", [&](Dialog& d) {
    d.userSelect(kIdSources, d.findStringExact(kIdSources, -1, source.c_str()));
    d.userClick(kIdOk);
  });
  p.host.onDialog("ListTables", [&](Dialog& d) {
    d.userType(kIdStatement, statement.c_str());
    d.userClick(kIdOk);
  });
  p.host.onDialog("DFileNew", [](Dialog& d) { d.userClick(StartDialog::kIdInstant); });
  EXPECT_TRUE(p.choose(kCmdNewUserSql));
  EXPECT_TRUE(p.doc().m_bUserSqlReport) << testing::PrintToString(p.messages());
  if (!p.doc().m_bUserSqlReport) return {};
  p.host.answerFile(pdf);
  PrintReport(p.doc(), 0, 0);
  EXPECT_TRUE(waitUntil([&] { return fileExists(pdf) && p.doc().m_busy == 0; }));
  EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  if (std::system(("pdftotext -layout '" + pdf + "' '" + pdf + ".txt'").c_str()) != 0) return {};
  return wordsByLine(readFile(pdf + ".txt"));
}

// The rows psql gives for a query over the sandbox's server, one text a
// row, the columns joined by "|".
std::vector<std::string> psqlRows(const PgSandbox& pg, const std::string& query) {
  const std::string out = pg.dir + "/rows.txt";
  std::remove(out.c_str());
  if (!pgExecute(pg, "\\pset format unaligned\n\\pset tuples_only on\n\\o " + out + "\n" + query + ";\n")) return {};
  std::vector<std::string> rows;
  std::istringstream in(readFile(out));
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

}  // namespace

TEST(UserSqlFigures, AmountsPrintTheDecimalsTheyHold) {
  ASSERT_TRUE(sampleDatabase());
  const OdbcSandbox& box = odbcSandbox();
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb +
                         "' \"drop table if exists amounts; create table amounts (id varchar(7), amount double);"
                         " insert into amounts values ('A000001', 788.7), ('A000002', 7019.83), ('A000003', 0.05),"
                         " ('A000004', 120), ('A000005', -12.5);"
                         " with recursive n(i) as (select 6 union all select i + 1 from n where i < 1500)"
                         " insert into amounts select printf('A%06d', i), (i * 7919 % 100000) / 100.0 from n;"
                         " drop table if exists num_amounts;"
                         " create table num_amounts as select id, cast(amount as numeric) as amount from amounts;\"")
                            .c_str()),
            0);
  const Statement statements[] = {
      {"KesSamples", "samples",
       "select orders.ordno, orders.total, customer.name from orders left join customer on orders.custno = "
       "customer.custno",
       "select ordno, printf('%.2f', total) from orders", "select printf('%.2f', sum(total)) from orders"},
      {"KesTest", "test", "select id, amount from amounts", "select id, printf('%.2f', amount) from amounts",
       "select printf('%.2f', sum(amount)) from amounts"},
      // A copy made by CREATE TABLE ... AS SELECT declares the amount NUM,
      // which SQLite's driver describes as text.
      {"KesTest", "test", "select a.id, a.amount from num_amounts a", "select id, printf('%.2f', amount) from num_amounts",
       "select printf('%.2f', total(amount)) from num_amounts"},
  };
  const std::string dir = scratchDir("user_sql_figures");
  int n = 0;
  for (const Statement& s : statements) {
    SCOPED_TRACE(s.text);
    const std::string db = std::string(s.database) == "test" ? box.testDb : box.samplesDb;
    const std::vector<std::string> lines =
        printInstantReport(s.source, s.text, dir + "/report" + std::to_string(++n) + ".pdf");
    Rows printed = lineFigures(lines, "([A0-9][0-9]{6}) (-?[0-9,]+\\.[0-9]+)( .*)?");
    for (auto& row : printed) row.resize(2);
    Rows expected = sqliteColumns(db, s.check);
    std::sort(printed.begin(), printed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(printed, expected);
    // The instant report's sum of the column and its count of records.
    for (const std::string& line : lines) EXPECT_EQ(line.find('*'), std::string::npos) << line;
    const Rows sums = lineFigures(lines, "(-?[0-9,]+\\.[0-9]{2})");
    ASSERT_FALSE(sums.empty());
    EXPECT_EQ(sums.back()[0], sqliteRows(db, s.sum)[0]);
    EXPECT_EQ(lineFigures(lines, "Records printed: ([0-9]+)"), (Rows{{std::to_string(expected.size())}}));
  }
}

// One statement over the same rows in SQLite and in PostgreSQL prints the
// same pages: the columns its tables declare NUMERIC(10,2) and
// NUMERIC(12,2) (which SQLite's driver describes as floating numbers
// without figures) read through aliases of tables joined by JOIN, with
// their decimals and their column sums, each sum wide enough for the sums
// of its column; the figures are sqlite3's and psql's.
TEST(UserSqlFigures, AStatementPrintsTheSamePagesOverSqliteAndPostgres) {
  ASSERT_TRUE(sampleDatabase());
  const PgSandbox& pg = pgSandbox();
  if (!pg.available) GTEST_SKIP() << "PostgreSQL part skipped: " << pg.why;
  ASSERT_TRUE(pgLoadSamples(pg, kSampleDatabaseOrders));
  const std::string statement =
      "select o.ordno, c.credit as limit_, o.total from orders o join customer c on o.custno = c.custno "
      "order by o.ordno";
  const std::string dir = scratchDir("user_sql_both");
  const std::vector<std::string> sqlite = printInstantReport("KesSamples", statement, dir + "/sqlite.pdf");
  const std::vector<std::string> postgres = printInstantReport(pg.dsn, statement, dir + "/postgres.pdf");
  ASSERT_FALSE(sqlite.empty());
  // The pages differ only in the minute they were printed at.
  const auto untimed = [](std::vector<std::string> lines) {
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("Printed: ", 0) == 0; }),
                lines.end());
    return lines;
  };
  EXPECT_EQ(untimed(sqlite), untimed(postgres));
  for (const std::string& line : sqlite) EXPECT_EQ(line.find('*'), std::string::npos) << line;
  const std::string db = odbcSandbox().samplesDb;
  const std::string from = " from orders o join customer c on o.custno = c.custno";
  EXPECT_EQ(lineFigures(sqlite, "(\\S+) ([0-9,]+\\.[0-9]{2}) ([0-9,]+\\.[0-9]{2})"),
            sqliteColumns(db, "select o.ordno, printf('%.2f', c.credit), printf('%.2f', o.total)" + from +
                                  " order by o.ordno"));
  const Rows sums = lineFigures(sqlite, "([0-9,]+\\.[0-9]{2}) ([0-9,]+\\.[0-9]{2})");
  ASSERT_FALSE(sums.empty());
  EXPECT_EQ(sums.back(), sqliteColumns(db, "select printf('%.2f', sum(c.credit)), printf('%.2f', sum(o.total))" + from)[0]);
  EXPECT_EQ(sums.back()[0] + "|" + sums.back()[1],
            psqlRows(pg, "select to_char(sum(c.credit), 'FM99999999990.00'), to_char(sum(o.total), "
                         "'FM99999999990.00')" + from)
                .at(0));
}

// Calculated NUMERIC columns of a statement over PostgreSQL (an
// unconstrained NUMERIC, which psqlODBC describes with a stand-in
// precision of 28 and a scale of its own choosing): twice a price, a third
// of it, the mean price over all rows and a scalar subquery of the largest
// order total print with the decimals their values hold (at most six, as
// psql's values trimmed of their trailing zeros give them), each value as
// psql rounds it to those decimals, and each column gets its sum; the
// pages are those the same statement prints over SQLite.
TEST(UserSqlFigures, CalculatedNumericColumnsKeepTheirDecimals) {
  ASSERT_TRUE(sampleDatabase());
  const PgSandbox& pg = pgSandbox();
  if (!pg.available) GTEST_SKIP() << "PostgreSQL part skipped: " << pg.why;
  ASSERT_TRUE(pgLoadSamples(pg, kSampleDatabaseOrders));
  const std::string from = " from lines l where l.ordno <= '0000060'";
  // The columns of each statement (as many as the instant report's page
  // holds beside the order's key and line).
  const std::vector<std::vector<std::pair<std::string, std::string>>> statements = {
      // (A third of 3.0: SQLite keeps 110.00 as the integer 110, which it
      // divides by 3 without the fraction.)
      {{"l.price * 2", "twice"}, {"l.price / 3.0", "third"}, {"avg(l.price) over ()", "mean"}},
      {{"(select max(total) from orders)", "most"}},
  };
  const std::string dir = scratchDir("user_sql_calculated");
  int n = 0;
  for (const auto& columns : statements) {
    std::string list, figures, rounded, summed, pattern = "([0-9]{7}) ([0-9]+)", sumPattern;
    for (const auto& [expression, name] : columns) {
      list += ", " + expression + " as " + name;
      // The decimals psql's values hold, at most six.
      const std::vector<std::string> held =
          psqlRows(pg, "select least(6, max(scale(trim_scale(round(v, 6))))) from (select " + expression + " as v" +
                           from + ") s");
      ASSERT_EQ(held.size(), 1u);
      const std::string places = held[0], format = "'FM999999999990." + std::string(size_t(std::stoi(places)), '0') + "'";
      rounded += ", to_char(round(" + expression + ", " + places + "), " + format + ")";
      summed += std::string(summed.empty() ? "" : ", ") + "to_char(round(sum(" + name + "), " + places + "), " + format + ")";
      figures += " (-?[0-9,]+\\." + std::string(places == "0" ? "?" : "") + "[0-9]{" + places + "})";
    }
    SCOPED_TRACE(list);
    const std::string statement = "select l.ordno, l.lineno" + list + from + " order by l.ordno, l.lineno";
    ++n;
    const std::vector<std::string> postgres =
        printInstantReport(pg.dsn, statement, dir + "/postgres" + std::to_string(n) + ".pdf");
    const std::vector<std::string> sqlite =
        printInstantReport("KesSamples", statement, dir + "/sqlite" + std::to_string(n) + ".pdf");
    ASSERT_FALSE(postgres.empty());
    std::vector<std::string> printed;
    for (const auto& row : lineFigures(postgres, pattern + figures)) {
      std::string line;
      for (const std::string& cell : row) line += (line.empty() ? "" : "|") + cell;
      printed.push_back(line);
    }
    const std::vector<std::string> expected =
        psqlRows(pg, "select l.ordno, l.lineno" + rounded + from + " order by l.ordno, l.lineno");
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(printed, expected);
    // The column sums, as psql sums the same values.
    const Rows sums = lineFigures(postgres, figures.substr(1));
    ASSERT_FALSE(sums.empty());
    std::string sumLine;
    for (const std::string& cell : sums.back()) sumLine += (sumLine.empty() ? "" : "|") + cell;
    EXPECT_EQ(sumLine, psqlRows(pg, "select " + summed + " from (select " + list.substr(2) + from + ") s").at(0));
    // The same pages over SQLite, but for the minute they were printed at.
    const auto untimed = [](std::vector<std::string> lines) {
      std::erase_if(lines, [](const std::string& l) { return l.rfind("Printed: ", 0) == 0; });
      return lines;
    };
    EXPECT_EQ(untimed(sqlite), untimed(postgres));
  }
}
