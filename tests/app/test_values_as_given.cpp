// Values SQLite keeps as they were given, printed by ksq as sqlite3 reads
// them (tables written by the sqlite3 CLI): an untyped column holding
// numbers and texts that read as numbers sums as total() sums it, and a
// DATETIME column holding a time of day without a date prints that time,
// not the day the report runs.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/app/program_print.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows query(const std::string& sql) { return test::sqliteColumns(test::odbcSandbox().testDb, sql); }

}  // namespace

// Group a holds 10, '2.5', 4.4 and '1e2' (two numbers, two numeric
// texts), group b one word among three numbers, group c texts that read
// as numbers with one that does not ('12abc', read by its leading digits
// as total() reads it). Every group's sum and the grand sum are
// sqlite3's total(); a column of texts only (codes with leading zeros)
// stays a text and prints as stored.
TEST(ValuesAsGiven, AnUntypedColumnOfNumbersAndNumericTextsSumsAsTotal) {
  const char* const rows[] = {"'a', 10", "'a', '2.5'", "'a', 4.4", "'a', '1e2'", "'b', 1", "'b', 2", "'b', 'x'",
                              "'b', 3.25", "'c', 7", "'c', ' 8.5'", "'c', '12abc'", "'c', '-1.25E1'"};
  std::string values;
  for (size_t i = 0; i < std::size(rows); ++i)
    values += std::string(i ? ", " : "") + "(" + rows[i] + ", '0" + std::to_string(100 + 10 * i) + "')";
  const std::string dir = test::scratchDir("untyped_sums");
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql",
                                 "drop table if exists given; create table given (g varchar(2), v, code);"
                                 " insert into given values " + values + ";"));
  test::writeFile(dir + "/ksq.kss",
                  "[Report]\nDataSource=KesTest\nMasterTable=given\n[Record]\nCharField=G,F,0\nCharField=CODE,F,1.0\n"
                  "[GroupFooter1]\nTextField=\"Sum\",F,0\nCharField=G,F,1.0\nCalcNum=S,F,2.0,2,,12,2,0,1,V,1,E,T\n"
                  "[Summary]\nTextField=\"Sum\",F,0\nTextField=\"all\",F,1.0\nCalcNum=T,F,2.0,2,,12,2,0,1,V,G,E,T\n"
                  "[Sort]\nSortField1=G\n");
  const std::vector<std::string> lines = test::printWithProgram("ksq", dir, "ksq.kss");
  EXPECT_EQ(test::lineFigures(lines, "Sum (\\S+) (-?[0-9.]+)"),
            query("select * from (select g, printf('%.2f', total(v)) from given group by g union all "
                  "select 'all', printf('%.2f', total(v)) from given) order by g = 'all', g"));
  EXPECT_EQ(query("select printf('%.2f', total(v)) from given where g = 'a'"), (Rows{{"116.90"}}));
  EXPECT_EQ(test::lineFigures(lines, "([abc]) ([0-9]{4})"), query("select g, code from given order by g, rowid"));
}

// A DATETIME column holding times of day ('13:45:00', '07:05',
// '23:59:59.250') beside dated values: SQLite's driver, asked for a
// timestamp, dates a time to the day it runs; each prints here as the time
// sqlite3 reads, with no date, and a dated value with its date.
TEST(ValuesAsGiven, ATimeOfDayInADateTimeColumnPrintsWithoutADate) {
  const std::string dir = test::scratchDir("time_only");
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql",
                                 "drop table if exists moments; create table moments (id integer, at datetime);"
                                 " insert into moments values (1, '13:45:00'), (2, '2024-03-05 08:30:00'),"
                                 " (3, '07:05'), (4, '23:59:59.250'), (5, '1999-12-31 23:59:59');"));
  test::writeFile(dir + "/ksq.kss",
                  "[Report]\nDataSource=KesTest\nMasterTable=moments\n[Record]\nNumField=ID,F,0,0,,3,0,0\n"
                  "DateTimeField=AT,F,1.0,0,,11,3\n");
  const std::vector<std::string> lines = test::printWithProgram("ksq", dir, "ksq.kss");
  EXPECT_EQ(test::lineFigures(lines, "([0-9]) (.+)"),
            query("select id, case when at like '__:__%' then strftime('%H:%M:%S', at)"
                  " else strftime('%m/%d/%Y %H:%M:%S', at) end from moments order by id"));
}

// A DATE column holding times of day ('10:20:30', '07:05', '23:59:59.250')
// beside dates, and a DATETIME column holding the other forms SQLite's
// date functions read (a "T" between date and time, a time without
// seconds, a date alone, seven figures of a second): a time holds no
// date, so in the DATE column it prints as no date (blank, and not
// counted), never the day the report runs; every other value prints as
// sqlite3 reads it.
TEST(ValuesAsGiven, ATimeOfDayInADateColumnIsNoDate) {
  const std::string dir = test::scratchDir("date_time_only");
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql",
                                 "drop table if exists days; create table days (id integer, d date, at datetime);"
                                 " insert into days values (1, '10:20:30', '2024-03-05T10:00'),"
                                 " (2, '2024-03-05', '2024-03-05 10:00'), (3, '07:05', '1999-12-31'),"
                                 " (4, '23:59:59.250', '12:34:56.1234567'), (5, '1999-12-31', '2024-02-29T23:59:59.5'),"
                                 " (6, '2024-03-05T10:00', '2024-03-05 10:00:00.25');"));
  test::writeFile(dir + "/ksq.kss",
                  "[Report]\nDataSource=KesTest\nMasterTable=days\n[Record]\nTextField=\"R\",F,0\n"
                  "NumField=ID,F,0.3,0,,3,0,0\nDateField=D,F,1.0,0,,17\n[Record]\nTextField=\"T\",F,0\n"
                  "NumField=ID,F,0.3,0,,3,0,0\nDateTimeField=AT,F,1.0,0,,17,3\n"
                  "[Summary]\nTextField=\"N\",F,0\nCalcNum=Count,F,0.3,0,,3,0,0,0,D,G,E,T\n");
  const std::vector<std::string> lines = test::printWithProgram("ksq", dir, "ksq.kss");
  EXPECT_EQ(test::lineFigures(lines, "R ([0-9])( .*)?"),
            query("select id, case when d like '__:__%' then '' else ' ' || date(d) end from days order by id"));
  EXPECT_EQ(test::lineFigures(lines, "T ([0-9]) (.*)"),
            query("select id, case when at like '__:__%' then strftime('%H:%M:%S', at)"
                  " else strftime('%Y-%m-%d %H:%M:%S', at) end from days order by id"));
  EXPECT_EQ(test::lineFigures(lines, "N ([0-9]+)"), query("select count(*) from days where d not like '__:__%'"));
}
