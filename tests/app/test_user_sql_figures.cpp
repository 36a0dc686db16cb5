// File > New User-SQL in ksq's main window, then the instant report, over
// statements whose numbers the driver describes as floating numbers
// without figures: the orders' totals (declared NUMERIC(12,2)) of orders
// joined to their customers, and 1,500 amounts of a table that declares
// them double but holds cents. Each amount prints with the decimals it
// holds, the column's sum too, and the count of the records printed
// whole; all as sqlite3 gives them over the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/start_dialog.h"
#include "dialogs/report/print_command.h"
#include "tests/app/program_frame.h"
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

}  // namespace

TEST(UserSqlFigures, AmountsPrintTheDecimalsTheyHold) {
  ASSERT_TRUE(sampleDatabase());
  const OdbcSandbox& box = odbcSandbox();
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb +
                         "' \"drop table if exists amounts; create table amounts (id varchar(7), amount double);"
                         " insert into amounts values ('A000001', 788.7), ('A000002', 7019.83), ('A000003', 0.05),"
                         " ('A000004', 120), ('A000005', -12.5);"
                         " with recursive n(i) as (select 6 union all select i + 1 from n where i < 1500)"
                         " insert into amounts select printf('A%06d', i), (i * 7919 % 100000) / 100.0 from n;\"")
                            .c_str()),
            0);
  const Statement statements[] = {
      {"KesSamples", "samples",
       "select orders.ordno, orders.total, customer.name from orders left join customer on orders.custno = "
       "customer.custno",
       "select ordno, printf('%.2f', total) from orders", "select printf('%.2f', sum(total)) from orders"},
      {"KesTest", "test", "select id, amount from amounts", "select id, printf('%.2f', amount) from amounts",
       "select printf('%.2f', sum(amount)) from amounts"},
  };
  const std::string dir = scratchDir("user_sql_figures");
  int n = 0;
  for (const Statement& s : statements) {
    SCOPED_TRACE(s.text);
    const std::string db = std::string(s.database) == "test" ? box.testDb : box.samplesDb;
    ProgramFrame p(Edition::Sql);
    ASSERT_TRUE(p.started);
    p.host.onDialog("DSlist", [&](Dialog& d) {
      d.userSelect(kIdSources, d.findStringExact(kIdSources, -1, s.source));
      d.userClick(kIdOk);
    });
    p.host.onDialog("ListTables", [&](Dialog& d) {
      d.userType(kIdStatement, s.text);
      d.userClick(kIdOk);
    });
    p.host.onDialog("DFileNew", [](Dialog& d) { d.userClick(StartDialog::kIdInstant); });
    ASSERT_TRUE(p.choose(kCmdNewUserSql));
    ASSERT_TRUE(p.doc().m_bUserSqlReport) << testing::PrintToString(p.messages());
    const std::string pdf = dir + "/report" + std::to_string(++n) + ".pdf";
    p.host.answerFile(pdf);
    PrintReport(p.doc(), 0, 0);
    ASSERT_TRUE(waitUntil([&] { return fileExists(pdf) && p.doc().m_busy == 0; }));
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + pdf + ".txt'").c_str()), 0);
    const std::vector<std::string> lines = wordsByLine(readFile(pdf + ".txt"));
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
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}
