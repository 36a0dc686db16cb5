// Grouped reports run end to end by both programs: the same rows as a
// Visual FoxPro table (kxb) and as a SQLite table (ksq), a report script
// with totals computed before each group prints (in its header and its
// footer) beside running totals, printed unattended to PDF. The printed
// counts and sums are checked against what sqlite3 computes over the rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"
#include "tests/app/program_print.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Order {
  std::string status;
  int cents;  // the amount in cents
  bool null;  // the amount is NULL
};

// The rows as a Visual FoxPro table whose AMOUNT may be null (the
// project's table writer sets the null flag; a null amount's bytes are
// blanks), and as a SQLite table of the test data source.
void writeTables(const std::string& dir, const std::string& table, const std::vector<Order>& orders) {
  ixw::DbfLayout layout{0x30,
                        {{"ORDNO", 'C', 6}, {"STATUS", 'C', 8}, {"AMOUNT", 'N', 10, 2, 0x02},
                         {"_NullFlags", '0', 1, 0, 0x05}}};
  std::vector<std::string> records;
  std::string values;
  for (size_t i = 0; i < orders.size(); ++i) {
    const Order& o = orders[i];
    char number[16];
    std::snprintf(number, sizeof number, "%d.%02d", o.cents / 100, o.cents % 100);
    const std::string ordno = std::to_string(100000 + i);
    records.push_back(ixw::recordBytes(
        false, {ixw::charValue(ordno, 6), ixw::charValue(o.status, 8),
                o.null ? std::string(10, ' ') : ixw::numberValue(o.cents / 100.0, 10, 2), std::string(1, o.null ? 1 : 0)}));
    values += std::string(i ? "," : "") + "('" + ordno + "','" + o.status + "'," + (o.null ? "NULL" : number) + ")";
  }
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, records));
  const std::string sql = "drop table if exists " + table + "; create table " + table +
                          " (ordno varchar(6), status varchar(8), amount double); insert into " + table +
                          " values " + values + ";";
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql", sql));
}

// The report over the rows, grouped by STATUS and sorted by it (not by a
// total): the group's count and sum known before it prints, in its header
// and again in its footer beside the running count and sum; the grand
// count and sum both ways in the summary.
std::string reportBands() {
  return "[GroupHeader1]\n"
         "TextField=\"Group\",F,0\nCharField=STATUS,F,0.6\n"
         "TextField=\"count\",F,1.6\nCalcNum=HeadCount,F,2.6,2,,6,0,0,0,AMOUNT,1,E,F\n"
         "TextField=\"sum\",F,2.8\nCalcNum=HeadSum,F,4.2,2,,10,2,0,1,AMOUNT,1,E,F\n"
         "[Record]\nCharField=ORDNO,F,0.3\nNumField=AMOUNT,F,2.2,2,,8,2,0\n"
         "[GroupFooter1]\n"
         "TextField=\"Footer\",F,0\nCharField=STATUS,F,0.6\n"
         "TextField=\"before\",F,1.6\nCalcNum=FootSum,F,3.4,2,,10,2,0,1,AMOUNT,1,E,F\n"
         "TextField=\"running\",F,3.6\nCalcNum=RunCount,F,4.9,2,,6,0,0,0,AMOUNT,1,E,T\n"
         "CalcNum=RunSum,F,6.0,2,,10,2,0,1,AMOUNT,1,E,T\n"
         "[Summary]\n"
         "TextField=\"Grand\",F,0\nCalcNum=GrandCount,F,1.4,2,,6,0,0,0,AMOUNT,G,E,F\n"
         "CalcNum=GrandSum,F,2.6,2,,10,2,0,1,AMOUNT,G,E,F\n"
         "TextField=\"running\",F,2.8\nCalcNum=GrandRunSum,F,4.4,2,,10,2,0,1,AMOUNT,G,E,T\n"
         "[Sort]\nSortField1=STATUS\nSortOrder1=T\n";
}

// A query's rows over the test data source, split into columns.
Rows query(const std::string& sql) { return test::sqliteColumns(test::odbcSandbox().testDb, sql); }

const std::string kMoney = "(-?[0-9,]+\\.[0-9]{2})";

// Checks the printed totals of one program against SQLite's over table.
void expectTotals(const std::vector<std::string>& lines, const std::string& table) {
  const std::string sum = "printf('%.2f', coalesce(sum(amount), 0))";
  const Rows groups = query("select status, count(amount), " + sum + " from " + table +
                            " group by status order by status");
  ASSERT_FALSE(groups.empty());
  Rows footers;
  for (const auto& g : groups) footers.push_back({g[0], g[2], g[1], g[2]});
  EXPECT_EQ(test::lineFigures(lines, "Group (\\S+) count ([0-9]+) sum " + kMoney), groups);
  EXPECT_EQ(test::lineFigures(lines, "Footer (\\S+) before " + kMoney + " running ([0-9]+) " + kMoney), footers);
  Rows grand = query("select count(amount), " + sum + ", " + sum + " from " + table);
  EXPECT_EQ(test::lineFigures(lines, "Grand ([0-9]+) " + kMoney + " running " + kMoney), grand);
}

struct GroupedRun {
  std::string dir;
  std::string table;
  std::vector<Order> orders;

  // The script of each program and the lines each printed.
  std::vector<std::pair<std::string, std::vector<std::string>>> printAll() {
    writeTables(dir, table, orders);
    test::writeFile(dir + "/kxb.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n" + reportBands());
    test::writeFile(dir + "/ksq.kss", "[Report]\nDataSource=KesTest\nMasterTable=" + table + "\n" + reportBands());
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const char* program : {"kxb", "ksq"})
      out.emplace_back(program, test::printWithProgram(program, dir, std::string(program) + ".kss"));
    return out;
  }
};

}  // namespace

// Orders in no order over five statuses, a few amounts NULL: each group's
// count and sum before it prints, in its header and footer, equal the
// running ones and SQLite's, in both editions; so do the grand totals.
TEST(GroupedTotalsRun, TotalsBeforeEachGroupMatchTheDatabase) {
  GroupedRun run{test::scratchDir("grouped"), "grouped_orders", {}};
  const char* statuses[] = {"open", "shipped", "held", "returned", "billed"};
  uint32_t seed = 12345;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int cents = int((seed >> 8) % 90000) + 100;
    run.orders.push_back({statuses[(seed >> 20) % 5], cents, (seed >> 4) % 23 == 0});
  }
  for (auto& [program, lines] : run.printAll()) {
    SCOPED_TRACE(program);
    expectTotals(lines, run.table);
  }
}

// One NULL amount between 1.50 and 2.25: it prints nothing, and every
// total skips it as SQLite's do: the sums are 3.75 and the count 2.
TEST(GroupedTotalsRun, NullAmountPrintsNothingAndEveryTotalSkipsIt) {
  GroupedRun run{test::scratchDir("grouped"), "null_orders", {{"a", 150, false}, {"a", 0, true}, {"a", 225, false}}};
  for (auto& [program, lines] : run.printAll()) {
    SCOPED_TRACE(program);
    expectTotals(lines, run.table);
    EXPECT_EQ(test::lineFigures(lines, "Group a count 2 sum 3\\.75"), Rows{{}});
    EXPECT_EQ(test::lineFigures(lines, "(100001)( .*)?"), (Rows{{"100001", ""}}));
    for (const std::string& line : lines) EXPECT_EQ(line.find('*'), std::string::npos) << line;
  }
}

// Records sorted on a calculation (the amount negated) come in the order
// of its value: the sort's pass, which reads only what the sort needs,
// reads the amount the calculation reads. A selection-free run of both
// programs prints each order once, the largest amount first.
TEST(GroupedTotalsRun, RecordsSortedOnACalculationOfAnotherField) {
  GroupedRun run{test::scratchDir("calcsort"), "calcsort_orders", {}};
  uint32_t seed = 777;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    run.orders.push_back({"open", int((seed >> 8) % 50000) + 100, false});
  }
  writeTables(run.dir, run.table, run.orders);
  const std::string bands =
      "[Record]\nCharField=ORDNO,F,0.3\nNumField=AMOUNT,F,2.2,2,,8,2,0\nCalcNum=Negated,F,4.0,2,,9,2,0,\"-AMOUNT\"\n"
      "[Sort]\nSortField1=Negated\nSortOrder1=T\n";
  test::writeFile(run.dir + "/kxb.kss", "[Report]\nMasterTable=" + run.dir + "/ORDERS.DBF\n" + bands);
  test::writeFile(run.dir + "/ksq.kss", "[Report]\nDataSource=KesTest\nMasterTable=" + run.table + "\n" + bands);
  const Rows expected = query("select ordno from " + run.table + " order by amount desc, ordno");
  for (const char* program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(test::lineFigures(test::printWithProgram(program, run.dir, std::string(program) + ".kss"),
                                "(1[0-9]{5}) .*"),
              expected);
  }
}

// Grouped by a field the sort does not start with and that prints nowhere
// (STATUS), sorted by ORDNO descending: each status prints once with its
// whole sum, in the order of the statuses, its orders still descending.
TEST(GroupedTotalsRun, AGroupTheSortDoesNotLeadWithPrintsOnce) {
  GroupedRun run{test::scratchDir("groupfirst"), "groupfirst_orders", {}};
  const char* statuses[] = {"open", "shipped", "held"};
  uint32_t seed = 4242;
  for (int i = 0; i < 60; ++i) {
    seed = seed * 1103515245u + 12345u;
    run.orders.push_back({statuses[(seed >> 20) % 3], int((seed >> 8) % 9000) + 100, false});
  }
  writeTables(run.dir, run.table, run.orders);
  const std::string bands =
      "[Record]\nCharField=ORDNO,F,0.3\n"
      "[GroupFooter1]\nTextField=\"Footer\",F,0\nCalcNum=RunSum,F,3.0,2,,10,2,0,1,AMOUNT,1,E,T\n"
      "[Sort]\nGroupField1=STATUS\nSortField1=ORDNO\nSortOrder1=F\n";
  test::writeFile(run.dir + "/kxb.kss", "[Report]\nMasterTable=" + run.dir + "/ORDERS.DBF\n" + bands);
  test::writeFile(run.dir + "/ksq.kss", "[Report]\nDataSource=KesTest\nMasterTable=" + run.table + "\n" + bands);
  const Rows sums = query("select printf('%.2f', sum(amount)) from " + run.table + " group by status order by status");
  Rows orders;
  for (const auto& group : query("select status from " + run.table + " group by status order by status"))
    for (auto& row : query("select ordno from " + run.table + " where status = '" + group[0] + "' order by ordno desc"))
      orders.push_back(row);
  for (const char* program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    const std::vector<std::string> lines = test::printWithProgram(program, run.dir, std::string(program) + ".kss");
    EXPECT_EQ(test::lineFigures(lines, "Footer " + kMoney), sums);
    EXPECT_EQ(test::lineFigures(lines, "(1[0-9]{5})"), orders);
  }
}

// A text group field of NULLs, empty texts and texts of blanks (ksq): the
// groups are those of the sort key, as GROUP BY rtrim() gives them, the
// NULLs one group and every blank text, whatever its length, another.
// The engine sorts the texts, a NULL before every text (the empty one
// too) ascending and after every text descending. Each group prints
// once, whole: its count and sum known before it prints and its running
// ones alike.
TEST(GroupedTotalsRun, BlankAndNullTextsGroupAsTheirSortKey) {
  const std::string dir = test::scratchDir("blankgroups");
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql",
                  "drop table if exists blank_groups; create table blank_groups (ordno varchar(6), tk varchar(4), "
                  "amount double); insert into blank_groups values ('100001', NULL, 1), ('100002', '', 2), "
                  "('100003', ' ', 4), ('100004', NULL, 8), ('100005', '  ', 16), ('100006', '', 32), "
                  "('100007', ' ', 64), ('100008', NULL, 128);"));
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ascending" : "descending");
    const Rows groups = query(std::string("select count(*), printf('%.2f', sum(amount)) from blank_groups group by "
                                          "rtrim(tk) order by rtrim(tk) is not null ") +
                              (ascending ? "" : "desc"));
    ASSERT_EQ(groups, ascending ? (Rows{{"3", "137.00"}, {"5", "118.00"}}) : (Rows{{"5", "118.00"}, {"3", "137.00"}}));
    test::writeFile(dir + "/ksq.kss",
                    "[Report]\nDataSource=KesTest\nMasterTable=blank_groups\n"
                    "[GroupHeader1]\nTextField=\"Group\",F,0\nCharField=TK,F,0.6\n"
                    "TextField=\"count\",F,1.6\nCalcNum=HeadCount,F,2.6,2,,6,0,0,0,AMOUNT,1,E,F\n"
                    "TextField=\"sum\",F,2.8\nCalcNum=HeadSum,F,4.2,2,,10,2,0,1,AMOUNT,1,E,F\n"
                    "[Record]\nCharField=ORDNO,F,0.3\nNumField=AMOUNT,F,2.2,2,,8,2,0\n"
                    "[GroupFooter1]\nTextField=\"Footer running\",F,0\n"
                    "CalcNum=RunCount,F,4.9,2,,6,0,0,0,AMOUNT,1,E,T\nCalcNum=RunSum,F,6.0,2,,10,2,0,1,AMOUNT,1,E,T\n"
                    "[Sort]\nSortField1=TK\nSortOrder1=" +
                        std::string(ascending ? "T" : "F") + "\n");
    const std::vector<std::string> lines = test::printWithProgram("ksq", dir, "ksq.kss");
    EXPECT_EQ(test::lineFigures(lines, "Group count ([0-9]+) sum " + kMoney), groups);
    EXPECT_EQ(test::lineFigures(lines, "Footer running ([0-9]+) " + kMoney), groups);
  }
}

// Texts that end in characters that print as nothing or as a blank group
// with the plain text in both programs: a character 1 or 31 (which ksq's
// reader drops), a blank, the hard space (183, which both programs' sort
// keys take for a blank) and the no-break space. The groups, their counts
// and sums are SQLite's GROUP BY of the texts with those ends trimmed.
TEST(GroupedTotalsRun, TextsEndingInBlankCharactersGroupWithTheirPlainText) {
  const std::string dir = test::scratchDir("blankends");
  const std::vector<std::string> names = {"abc", "abc\x01", "abc\x1f", "abc ", "abc\xa0", "abc\xb7", "abd"};
  ixw::DbfLayout layout{0x30, {{"ORDNO", 'C', 6}, {"NAME", 'C', 8}, {"AMOUNT", 'N', 10, 2}}};
  std::vector<std::string> records;
  std::string values;
  for (size_t i = 0; i < 2 * names.size(); ++i) {
    const std::string& name = names[i % names.size()];
    const std::string ordno = std::to_string(100000 + i);
    const double amount = double(1 << (i % 10)) / 4;
    records.push_back(ixw::recordBytes(
        false, {ixw::charValue(ordno, 6), ixw::charValue(name, 8), ixw::numberValue(amount, 10, 2)}));
    // The name in SQLite as its code points (the source's text is UTF-8).
    std::string codes;
    for (unsigned char ch : name) codes += (codes.empty() ? "" : ",") + std::to_string(ch);
    values += std::string(i ? "," : "") + "('" + ordno + "',char(" + codes + ")," + std::to_string(amount) + ")";
  }
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, records));
  const std::string sql = "drop table if exists blank_ends; create table blank_ends (ordno varchar(6), "
                          "name varchar(8), amount double); insert into blank_ends values " + values + ";";
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql", sql));
  const Rows groups = query("select count(*), printf('%.2f', sum(amount)) from blank_ends group by "
                            "rtrim(name, char(1, 31, 32, 160, 183)) order by 1 desc");
  ASSERT_EQ(groups.size(), 2u);
  const std::string bands = "[Record]\nCharField=ORDNO,F,0.3\nNumField=AMOUNT,F,2.2,2,,8,2,0\n"
                            "[GroupFooter1]\nTextField=\"Footer\",F,0\n"
                            "CalcNum=Count,F,4.9,2,,6,0,0,0,AMOUNT,1,E,T\nCalcNum=Sum,F,6.0,2,,10,2,0,1,AMOUNT,1,E,T\n"
                            "[Sort]\nSortField1=NAME\n";
  test::writeFile(dir + "/kxb.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n" + bands);
  test::writeFile(dir + "/ksq.kss", "[Report]\nDataSource=KesTest\nMasterTable=blank_ends\n" + bands);
  for (const char* program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    const std::vector<std::string> lines = test::printWithProgram(program, dir, std::string(program) + ".kss");
    EXPECT_EQ(test::lineFigures(lines, "Footer ([0-9]+) " + kMoney), groups);
  }
}

// Number columns of SQLite read as what they hold (ksq): a REAL column
// holding the texts 'nan', 'abc' and '12abc' counts each (sqlite3's count)
// and sums them as sqlite3's total() does (0, 0 and 12); an INTEGER column
// holding reals keeps them (the driver's integer conversion cut them at
// their point or exponent). The group sums print sqlite3's to the cent.
TEST(GroupedTotalsRun, NumberColumnsHoldingTextsAndRealsSumAsSqlite) {
  const std::string dir = test::scratchDir("sourcevalues");
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql",
                  "drop table if exists held; create table held (g varchar(2), r real, i integer); insert into held "
                  "values ('a', 'nan', 45035996273.5), ('a', 2.5, 2.25), ('a', 'abc', 5.55e-17), ('a', 1.25, 7),"
                  " ('b', '12abc', 1.5e-3), ('b', 'NaN', -98765432.125), ('b', 0.75, 3), ('b', NULL, NULL);"));
  const Rows groups = query("select count(r), printf('%.2f', total(r)), count(i), printf('%.2f', total(i)) "
                            "from held group by g order by g");
  ASSERT_EQ(groups, (Rows{{"4", "3.75", "4", "45035996282.75"}, {"3", "12.75", "3", "-98765429.12"}}));
  test::writeFile(dir + "/ksq.kss",
                  "[Report]\nDataSource=KesTest\nMasterTable=held\n[Record]\nCharField=G,F,0\n"
                  "[GroupFooter1]\nTextField=\"Footer\",F,0\n"
                  "CalcNum=CountR,F,1.5,2,,6,0,0,0,R,1,E,T\nCalcNum=SumR,F,2.7,2,,10,2,0,1,R,1,E,T\n"
                  "CalcNum=CountI,F,3.2,2,,6,0,0,0,I,1,E,T\nCalcNum=SumI,F,5.9,2,,18,2,0,1,I,1,E,T\n"
                  "[Sort]\nSortField1=G\n");
  const std::vector<std::string> lines = test::printWithProgram("ksq", dir, "ksq.kss");
  EXPECT_EQ(test::lineFigures(lines, "Footer ([0-9]+) " + kMoney + " ([0-9]+) " + kMoney), groups);
}

// Number columns of every declared type (ksq): SQLite gives NUM, NUMBER,
// MONEY, CURRENCY and untyped columns numeric affinity or none and keeps
// their numbers as integers and reals, while the driver describes them as
// text; a copy made by CREATE TABLE ... AS SELECT declares NUM, INT, REAL
// or no type. Every column's group and grand sums are sqlite3's total():
// texts 'inf', '-inf', 'Infinity' and '-infinity' add 0 as total() adds
// them, in DECIMAL, NUMERIC, INTEGER, BIGINT and REAL columns too; a REAL
// that holds an infinity (1e999) stays one, its sums too wide to print.
TEST(GroupedTotalsRun, ColumnsOfEveryDeclaredTypeSumAsSqliteTotal) {
  const std::string dir = test::scratchDir("typedcolumns");
  const std::vector<std::string> columns = {"a_num", "b_number", "c_money", "d_currency", "e_bare",
                                            "f_numeric", "h_dec", "i_int", "k_big", "l_real"};
  std::string inserts;
  const char* rows[] = {"'a', 1.25, 2.5, 3.75, 4, 5.5, 6, 7.25, 8, 9000000000, 10.5",
                        "'a', 'inf', 'inf', 'inf', 'inf', 0.5, 'inf', 'inf', 'inf', 'inf', 'inf'",
                        "'a', '-inf', '-inf', '-inf', '-inf', 1, '-inf', '-inf', '-inf', '-inf', '-inf'",
                        "'b', 'Infinity', 'Infinity', 'Infinity', 'Infinity', 'inf', 'Infinity', 'Infinity',"
                        " 'Infinity', 'Infinity', 'Infinity'",
                        "'b', '-infinity', '-infinity', '-infinity', '-infinity', 2.25, '-infinity', '-infinity',"
                        " '-infinity', '-infinity', '-infinity'",
                        "'b', 0.75, -1.5, 12, 0.05, 7, 100, 99.99, -3, 4, 0.25",
                        "'c', 10, 20, 30, 40, 50, 60, 70, 80, 90, 1e999"};
  for (const char* row : rows) inserts += std::string(inserts.empty() ? "" : ", ") + "(" + row + ")";
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql",
                                 "drop table if exists typed; drop table if exists typed_copy;"
                                 " create table typed (g varchar(2), a_num NUM, b_number NUMBER, c_money MONEY,"
                                 " d_currency CURRENCY, e_bare, f_numeric NUMERIC, h_dec DECIMAL(10,2),"
                                 " i_int INTEGER, k_big BIGINT, l_real REAL);"
                                 " insert into typed values " + inserts + ";"
                                 " create table typed_copy as select * from typed;"));
  ASSERT_EQ(test::sqliteRows(test::odbcSandbox().testDb,
                             "select group_concat(type, ' ') from pragma_table_info('typed_copy')"),
            (std::vector<std::string>{"TEXT NUM NUM NUM NUM  NUM NUM INT INT REAL"}));
  // A sum of each column in each group's footer and in the summary, each on
  // a line of its own; a record line with two of the columns.
  std::string bands = "[Record]\nCharField=G,F,0\nNumField=A_NUM,F,1.5,2,,12,2,0\nNumField=H_DEC,F,3.0,2,,12,2,0\n";
  std::string summary;
  for (const std::string& c : columns) {
    bands += "[GroupFooter1]\nTextField=\"Sum\",F,0\nTextField=\"" + c + "\",F,0.5\nCharField=G,F,1.8\n"
             "CalcNum=G" + c + ",F,4.5,2,,16,2,0,1," + c + ",1,E,T\n";
    summary += "[Summary]\nTextField=\"Sum\",F,0\nTextField=\"" + c + "\",F,0.5\nTextField=\"all\",F,1.8\n"
               "CalcNum=T" + c + ",F,4.5,2,,16,2,0,1," + c + ",G,E,T\n";
  }
  bands += summary + "[Sort]\nSortField1=G\n";
  for (const std::string table : {"typed", "typed_copy"}) {
    SCOPED_TRACE(table);
    Rows expected;
    for (const char* g : {"a", "b", "c", "all"})
      for (const std::string& c : columns) {
        const std::string where = std::string(g) == "all" ? "" : std::string(" where g = '") + g + "'";
        expected.push_back({c, g, test::sqliteRows(test::odbcSandbox().testDb,
                                                   "select printf('%.2f', total(" + c + ")) from " + table + where)[0]});
      }
    test::writeFile(dir + "/" + table + ".kss", "[Report]\nDataSource=KesTest\nMasterTable=" + table + "\n" + bands);
    const std::vector<std::string> lines = test::printWithProgram("ksq", dir, table + ".kss");
    Rows printed = test::lineFigures(lines, "Sum (\\S+) (\\S+) (\\S+)");
    // An infinity prints as a number too wide for its field.
    for (auto& row : printed)
      if (row[2].find_first_not_of("*.") == std::string::npos) row[2] = "Inf";
    EXPECT_EQ(printed, expected);
    // Each record prints its values, a text 'inf' as 0.
    EXPECT_EQ(test::lineFigures(lines, "([abc]) (-?[0-9.]+) (-?[0-9.]+)"),
              test::sqliteColumns(test::odbcSandbox().testDb,
                                  "select g, printf('%.2f', a_num + 0), printf('%.2f', h_dec + 0) from " + table +
                                      " order by g, rowid"));
  }
}

namespace {

// A reader that shares nothing with the project's: Free Pascal's TDbf
// (Debian fp-units-db), built into dir from this source. It prints each
// record of the table named on its command line as TDbf reads it, a line
// a record, the fields separated by tabs, "\N" for a null and a binary
// field's bytes as hexadecimal digits.
const char* const kTdbfReader = R"(program readtdbf;
{$mode objfpc}{$H+}
uses SysUtils, DB, dbf;
var t: TDbf; i, k: Integer; line: string; b: TBytes; f: TField;
begin
  t := TDbf.Create(nil);
  t.FilePath := ExtractFilePath(ParamStr(1));
  t.TableName := ExtractFileName(ParamStr(1));
  t.ReadOnly := True;
  t.Open;
  while not t.EOF do begin
    line := '';
    for i := 0 to t.FieldCount - 1 do begin
      f := t.Fields[i];
      if UpperCase(f.FieldName) = '_NULLFLAGS' then Continue;
      if i > 0 then line := line + #9;
      if f.IsNull then line := line + '\N'
      else if f.DataType in [ftBytes, ftVarBytes] then begin
        b := f.AsBytes;
        for k := 0 to Length(b) - 1 do line := line + IntToHex(b[k], 2);
      end else line := line + f.AsString;
    end;
    WriteLn(line);
    t.Next;
  end;
  t.Close;
  t.Free;
end.
)";

// The records of the table at path as TDbf reads them, split into fields.
Rows tdbfRecords(const std::string& dir, const std::string& path) {
  const std::string reader = dir + "/readtdbf";
  if (!test::fileExists(reader)) {
    test::writeFile(reader + ".pas", kTdbfReader);
    test::Command build;
    build.program = "fpc";
    build.args = {"-o" + reader, "-FU" + dir, reader + ".pas"};
    build.out = dir + "/fpc.out";
    EXPECT_EQ(test::run(build), 0) << test::readFile(build.out);
  }
  test::Command read;
  read.program = reader;
  read.args = {path};
  read.out = path + ".tdbf";
  read.err = path + ".tdbf.err";
  EXPECT_EQ(test::run(read), 0) << test::readFile(read.err);
  Rows rows;
  std::string text = test::readFile(read.out);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  for (const std::string& line : test::splitColumns(text, '\n')) rows.push_back(test::splitColumns(line, '\t'));
  return rows;
}

}  // namespace

// Visual FoxPro tables of the two later versions, written here: 0x31 (an
// autoincrement field beside nullable ones) and 0x32 (a Varchar and a
// Varbinary field, nullable both). The hidden null-flag field holds, in
// field order, a Varchar's or Varbinary's length bit (set: the value is
// shorter than its field, its length in the field's last byte; bytes
// behind it are left over from an older value) and a nullable field's
// null bit. A null's bytes hold an old value too: the flag wins. TDbf
// reads each table; its rows, loaded into SQLite, give the groups (a null
// status its own group after every text, apart from the empty one), their
// counts and sums, which kxb prints from a script with the records.
TEST(GroupedTotalsRun, VisualFoxProNullsAndVarcharsAsAnotherReaderReadsThem) {
  const std::string dir = test::scratchDir("vfpnulls");
  struct Row {
    const char* status;  // null: NULL
    const char* code;    // the Varbinary's bytes; null: NULL
    double amount;       // below 0: NULL
  };
  const Row rows[] = {{"open", "\x01\xAB", 1.5},    {"shipped!", "\xDE\xAD\xBE\xEF", 2.25}, {nullptr, nullptr, 4},
                      {"", "", 8},                  {"open", "\x10\x20\x30\x40", -1},       {"held", "\x01\xAB", 16},
                      {nullptr, "\x7F", 32},        {"", nullptr, -1}};
  // The null-flag field's bits, counted from 0.
  auto bit = [](int n) { return uint8_t(1u << n); };
  auto varchar = [](const char* text, int length, bool* shorter) {
    std::string v(text ? text : "");
    *shorter = int(v.size()) < length;
    if (!*shorter) return v;
    std::string stored = v + std::string("stale!!!").substr(0, size_t(length - 1) - v.size());
    return stored + char(v.size());
  };
  struct Version {
    uint8_t version;
    bool varchars;
  };
  for (const Version& k : {Version{0x31, false}, Version{0x32, true}}) {
    SCOPED_TRACE(int(k.version));
    const std::string table = "vfp" + std::to_string(int(k.version));
    ixw::DbfLayout layout{k.version, {{"ORDNO", 'C', 6}, {"ID", 'I', 4, 0, 0x0C}}};
    if (k.varchars)
      layout.fields.insert(layout.fields.end(), {{"STATUS", 'V', 8, 0, 0x02}, {"CODE", 'Q', 4, 0, 0x02}});
    else
      layout.fields.push_back({"STATUS", 'C', 8, 0, 0x02});
    layout.fields.push_back({"AMOUNT", 'N', 10, 2, 0x02});
    layout.fields.push_back({"_NullFlags", '0', 1, 0, 0x05});
    std::vector<std::string> records;
    int n = 0;
    for (const Row& r : rows) {
      ++n;
      const bool nullAmount = r.amount < 0;
      // A null's bytes hold an old value.
      std::vector<std::string> values = {ixw::charValue(std::to_string(100000 + n), 6), ixw::le32Value(uint32_t(n))};
      uint8_t flags = 0;
      if (k.varchars) {
        bool shorter = false;
        values.push_back(varchar(r.status ? r.status : "old", 8, &shorter));
        flags |= (shorter ? bit(0) : 0) | (r.status ? 0 : bit(1));
        values.push_back(varchar(r.code ? r.code : "\x55", 4, &shorter));
        flags |= (shorter ? bit(2) : 0) | (r.code ? 0 : bit(3));
        flags |= nullAmount ? bit(4) : 0;
      } else {
        values.push_back(ixw::charValue(r.status ? r.status : "old", 8));
        flags |= (r.status ? 0 : bit(0)) | (nullAmount ? bit(1) : 0);
      }
      values.push_back(ixw::numberValue(nullAmount ? 9.99 : r.amount, 10, 2));
      values.push_back(std::string(1, char(flags)));
      records.push_back(ixw::recordBytes(false, values));
    }
    const std::string path = dir + "/" + table + ".dbf";
    test::writeFile(path, ixw::dbfFile(layout, records));

    // TDbf's reading, into SQLite.
    const Rows read = tdbfRecords(dir, path);
    ASSERT_EQ(read.size(), std::size(rows));
    const size_t status = 2, amount = k.varchars ? 4 : 3;
    std::string sql = "drop table if exists " + table + "; create table " + table +
                      " (ordno text, status text, code text, amount double, seq integer);";
    for (size_t i = 0; i < read.size(); ++i) {
      ASSERT_EQ(read[i].size(), amount + 1) << i;
      auto value = [&](size_t at) { return read[i][at] == "\\N" ? std::string("NULL") : "'" + read[i][at] + "'"; };
      sql += "insert into " + table + " values (" + value(0) + ", " + value(status) + ", " +
             (k.varchars ? value(3) : "''") + ", " + value(amount) + ", " + std::to_string(i) + ");";
    }
    ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/" + table + ".sql", sql));
    // What TDbf read is what was written.
    EXPECT_EQ(query("select count(*), count(status), count(code), sum(amount) from " + table),
              (Rows{{"8", "6", k.varchars ? "6" : "8", "63.75"}}));

    const std::string order = " order by status is null, status";
    const Rows groups = query("select ifnull(status, ''), count(amount), printf('%.2f', coalesce(sum(amount), 0)) from " +
                              table + " group by status" + order);
    ASSERT_EQ(groups.size(), 5u);
    Rows printedRecords;
    for (const auto& r : query("select ordno, status, code, case when amount is null then '' else printf('%.2f', amount) end "
                               "from " + table + order + ", seq")) {
      std::string line = r[0];
      for (size_t i = 1; i < r.size(); ++i)
        if (!r[i].empty()) line += " " + r[i];
      printedRecords.push_back({line});
    }
    test::writeFile(dir + "/" + table + ".kss",
                    "[Report]\nMasterTable=" + path +
                        "\n[Record]\nCharField=ORDNO,F,0\nCharField=STATUS,F,0.8\n" +
                        (k.varchars ? "CharField=CODE,F,1.8\n" : "") +
                        "NumField=AMOUNT,F,4.2,2,,8,2,0\n"
                        "[GroupFooter1]\nTextField=\"Group\",F,0\nCharField=STATUS,F,0.6\n"
                        "TextField=\"count\",F,1.6\nCalcNum=Count,F,2.6,2,,6,0,0,0,AMOUNT,1,E,F\n"
                        "TextField=\"sum\",F,2.8\nCalcNum=Sum,F,4.2,2,,10,2,0,1,AMOUNT,1,E,F\n"
                        "[Sort]\nSortField1=STATUS\nSortOrder1=T\n");
    const std::vector<std::string> lines = test::printWithProgram("kxb", dir, table + ".kss");
    Rows printedGroups = test::lineFigures(lines, "Group(.*) count ([0-9]+) sum " + kMoney);
    for (auto& g : printedGroups)
      if (!g.empty() && !g[0].empty() && g[0][0] == ' ') g[0].erase(0, 1);
    EXPECT_EQ(printedGroups, groups) << ::testing::PrintToString(lines);
    EXPECT_EQ(test::lineFigures(lines, "(1000[0-9]{2}.*)"), printedRecords);
    if (!k.varchars) continue;
    // A Varchar's LEN is the length it holds ("open" 4 of 8, "shipped!" 8),
    // as TDbf's text gives it; that of a null one prints nothing.
    test::writeFile(dir + "/len.kss", "[Report]\nMasterTable=" + path +
                                          "\n[Record]\nCharField=ORDNO,F,0\n"
                                          "CalcNum=L,F,1,0,,5,0,0,\"LEN(STATUS)\"\n");
    EXPECT_EQ(test::lineFigures(test::printWithProgram("kxb", dir, "len.kss"), "(1000[0-9]{2}) ([0-9]+)"),
              query("select ordno, length(status) from " + table + " where status is not null order by seq"));
  }
}
