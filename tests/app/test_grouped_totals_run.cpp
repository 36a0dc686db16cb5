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
// The engine sorts the texts, a NULL after every text. Each group prints
// once, whole: its count and sum known before it prints and its running
// ones alike.
TEST(GroupedTotalsRun, BlankAndNullTextsGroupAsTheirSortKey) {
  const std::string dir = test::scratchDir("blankgroups");
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql",
                  "drop table if exists blank_groups; create table blank_groups (ordno varchar(6), tk varchar(4), "
                  "amount double); insert into blank_groups values ('100001', NULL, 1), ('100002', '', 2), "
                  "('100003', ' ', 4), ('100004', NULL, 8), ('100005', '  ', 16), ('100006', '', 32), "
                  "('100007', ' ', 64), ('100008', NULL, 128);"));
  const Rows groups = query("select count(*), printf('%.2f', sum(amount)) from blank_groups group by rtrim(tk) "
                            "order by rtrim(tk) is null, rtrim(tk)");
  ASSERT_EQ(groups, (Rows{{"5", "118.00"}, {"3", "137.00"}}));
  test::writeFile(dir + "/ksq.kss",
                  "[Report]\nDataSource=KesTest\nMasterTable=blank_groups\n"
                  "[GroupHeader1]\nTextField=\"Group\",F,0\nCharField=TK,F,0.6\n"
                  "TextField=\"count\",F,1.6\nCalcNum=HeadCount,F,2.6,2,,6,0,0,0,AMOUNT,1,E,F\n"
                  "TextField=\"sum\",F,2.8\nCalcNum=HeadSum,F,4.2,2,,10,2,0,1,AMOUNT,1,E,F\n"
                  "[Record]\nCharField=ORDNO,F,0.3\nNumField=AMOUNT,F,2.2,2,,8,2,0\n"
                  "[GroupFooter1]\nTextField=\"Footer running\",F,0\n"
                  "CalcNum=RunCount,F,4.9,2,,6,0,0,0,AMOUNT,1,E,T\nCalcNum=RunSum,F,6.0,2,,10,2,0,1,AMOUNT,1,E,T\n"
                  "[Sort]\nSortField1=TK\nSortOrder1=T\n");
  const std::vector<std::string> lines = test::printWithProgram("ksq", dir, "ksq.kss");
  EXPECT_EQ(test::lineFigures(lines, "Group count ([0-9]+) sum " + kMoney), groups);
  EXPECT_EQ(test::lineFigures(lines, "Footer running ([0-9]+) " + kMoney), groups);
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
