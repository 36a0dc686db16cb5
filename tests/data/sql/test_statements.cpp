// Statements on the current connection, against the SQLite ODBC driver.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/data/sql/sql_report_fixture.h"

using namespace kes;

namespace {

// Runs real statements on one connection and checks what reaches the caller: results, texts,
// descriptions, bound values and messages. Most tests go the same way: fill a table, execute a
// select, fetch, then read the row as one text with the columns parted by '|'. The fetch methods
// answer 0 for a row and 1 when there is none. A failing statement puts its message in the
// caller's buffer, or shows it to the user through the host when no buffer is given, so an empty
// message list means nothing went wrong on the way. Two tests need no connection: they check the
// status mapping and the timestamp parser by tables of cases.
struct Statements : test::SqlRunReport {
  void numbers(int n) {
    // The table is dropped first so that rows left by an earlier test or run cannot add to the
    // count. numbers(3) leaves (1, 'row1'), (2, 'row2') and (3, 'row3').
    run("drop table if exists nums");
    run("create table nums (n integer, label varchar(10))");
    for (int i = 1; i <= n; ++i)
      run("insert into nums values (" + std::to_string(i) + ", 'row" + std::to_string(i) + "')");
  }
  std::string row(int first = 1, int last = -1) {
    const char* text = sql.ColumnText(first, last, '|');
    return text ? text : "<none>";
  }
};

TEST(FetchStatus, LibraryStatusesAsFetchResults) {
  struct Case {
    // Several statuses fold into each result: 0, -1, -2 and 1 count as a fetched row (0), -5 and 2
    // as the end of the rows (1), and the remaining three as an error (-1).
    int status, result;
  } cases[] = {{0, 0}, {-1, 0}, {-2, 0}, {1, 0}, {-5, 1}, {2, 1}, {4000, -1}, {4001, -1}, {-4, -1}};
  for (const Case& c : cases) EXPECT_EQ(MapFetchStatus(c.status), c.result) << c.status;
}

TEST_F(Statements, ExecuteFetchAndEnd) {
  numbers(3);
  ASSERT_EQ(sql.ExecuteStatement("select n, label from nums order by n", nullptr, 0), 0);
  // Kept to show below that the second statement gets the same handle value once the first has
  // been ended.
  QeHandle first = sql.CurrentConnection()->libraryStatement;
  EXPECT_EQ(sql.GetColumnCount(), 2);
  EXPECT_EQ(sql.FetchNextRow(), 0);
  EXPECT_EQ(row(), "1|row1");
  // A new statement ends the open one: it takes the ended one's handle.
  ASSERT_EQ(sql.ExecuteStatement("select label from nums where n = 3", nullptr, 0), 0);
  EXPECT_EQ(sql.CurrentConnection()->libraryStatement, first);
  EXPECT_EQ(sql.FetchNextRow(), 0);
  EXPECT_EQ(row(), "row3");
  EXPECT_EQ(sql.FetchNextRow(), 1);
  // Running it again starts from the first row.
  sql.RestartStatement();
  EXPECT_EQ(sql.FetchNextRow(), 0);
  EXPECT_EQ(row(), "row3");
  sql.EndStatement();
  EXPECT_EQ(sql.CurrentConnection()->libraryStatement, 0);
  EXPECT_TRUE(host.messages().empty());
}

// A restart runs only an open statement, never the connection's last
// text; without a source there are no rows.
TEST_F(Statements, NothingRunsWithoutAnOpenStatementOrSource) {
  numbers(1);
  // This insert is the connection's last text. Were the restart to run it again, the count below
  // would be 3 instead of 2.
  run("insert into nums values (2, 'again')");
  sql.RestartStatement();
  EXPECT_EQ(sql.CurrentConnection()->libraryStatement, 0);
  ASSERT_EQ(sql.ExecuteStatement("select count(*) from nums", nullptr, 0), 0);
  ASSERT_EQ(sql.FetchNextRow(), 0);
  EXPECT_EQ(row(), "2");
  sql.EndStatement();
  // A null name leaves no current source. Both fetches then give 1, the same answer as at the end
  // of the rows, and show no message.
  sql.SelectDataSource(nullptr);
  EXPECT_EQ(sql.FetchNextRow(), 1);
  EXPECT_EQ(sql.FetchRowAt(1), 1);
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(Statements, FailuresGoToTheBufferOrTheUser) {
  char error[32];
  EXPECT_EQ(sql.ExecuteStatement("select * from missing_table", error, sizeof error), 1);
  EXPECT_EQ(std::string(error).substr(0, 11), "DB access: ");
  EXPECT_EQ(std::strlen(error), sizeof error - 1);  // cut to the buffer
  EXPECT_TRUE(host.messages().empty());
  EXPECT_EQ(sql.ExecuteStatement("select * from missing_table", nullptr, 0), 1);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_NE(host.messages()[0].text.find("missing_table"), std::string::npos);
  // The probe's statement is not SQLite's: it fails with the message.
  char name[64];
  EXPECT_EQ(sql.ProbeStatement(name, sizeof name), 1);
}

TEST_F(Statements, ColumnDescriptionRefined) {
  run("drop table if exists kinds");
  run("create table kinds (v varchar(12), t text, i integer, b bit, f double, d date, tm time, "
      "ts timestamp, bl blob)");
  ASSERT_EQ(sql.ExecuteStatement("select v, t, i, b, f, d, tm, ts, bl as picture from kinds", nullptr, 0), 0);
  // The date, time and timestamp columns share type 8, so the dateOnly and timeOnly flags tell
  // them apart; a timestamp has neither. In the same way varchar and text share type 2 and differ
  // in longText.
  struct Case {
    int column, type;
    bool longText, dateOnly, timeOnly;
    const char* name;
  } cases[] = {
      {1, 2, false, false, false, "v"},     {2, 2, true, false, false, "t"},
      {3, 4, false, false, false, "i"},     {4, 9, false, false, false, "b"},
      {5, 7, false, false, false, "f"},     {6, 8, false, true, false, "d"},
      {7, 8, false, false, true, "tm"},     {8, 8, false, false, false, "ts"},
      {9, -1, false, false, false, "picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(sql.GetColumnType(c.column), c.type);
    EXPECT_EQ(sql.IsLongTextColumn(c.column), c.longText);
    EXPECT_EQ(sql.IsDateOnlyColumn(c.column), c.dateOnly);
    EXPECT_EQ(sql.IsTimeOnlyColumn(c.column), c.timeOnly);
    // Just large enough for the longest name: "picture" has 7 characters and a terminator.
    char name[8];
    EXPECT_EQ(sql.GetColumnName(name, sizeof name, c.column), 0);
    EXPECT_STREQ(name, c.name);
  }
  EXPECT_EQ(sql.GetColumnWidth(1), 13);  // a text's room: its characters and the terminator
  EXPECT_TRUE(host.messages().empty());
  EXPECT_EQ(sql.GetColumnType(10), 0);  // no such column: the library's error
  EXPECT_EQ(host.messages().size(), 1u);
}

TEST_F(Statements, RandomFetchOnTheForwardOnlyDriver) {
  numbers(4);
  ASSERT_EQ(sql.EnableRandomFetch(), 0);
  ASSERT_EQ(sql.ExecuteStatement("select n from nums order by n", nullptr, 0), 0);
  double n = 0;  // an integer column's value
  int length = 77;
  ASSERT_EQ(sql.BindColumn(1, &n, sizeof n, &length), 0);
  EXPECT_EQ(length, 77);  // put back after binding
  // The steps go back and forth over four rows. After row 1 the next is 2; after row 4 the next is
  // the end (1) and the bound value stays 4. Row 2 can still be fetched after the end, and the
  // missing row 9 leaves that 2 in place.
  struct Step {
    int row;  // 0: next
    int result, value;
  } steps[] = {{3, 0, 3}, {1, 0, 1}, {0, 0, 2}, {4, 0, 4}, {0, 1, 4}, {2, 0, 2}, {9, 1, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.row);
    EXPECT_EQ(s.row ? sql.FetchRowAt(uint32_t(s.row)) : sql.FetchNextRow(), s.result);
    EXPECT_EQ(n, s.value);
  }
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(Statements, NullColumnsAreEmptyTexts) {
  ASSERT_EQ(sql.ExecuteStatement("select 'a', null, 'c'", nullptr, 0), 0);
  ASSERT_EQ(sql.FetchNextRow(), 0);
  EXPECT_EQ(row(), "a||c");
  EXPECT_EQ(row(2, 3), "c");  // a text that starts with the separator starts after it
}

TEST(Timestamps, TextsCutApart) {
  // A date without a time is not among the cases, but a time without a date is: "12:30:45" fills
  // the last parts and leaves the date at 0. A text that is neither, such as "7", gives zeros
  // throughout.
  struct Case {
    const char* text;
    int year, month, day, hour, minute, second, fraction;
  } cases[] = {
      {"2005-01-02 03:04:05.123456", 2005, 1, 2, 3, 4, 5, 123456},
      {"2005-01-02 03:04:05", 2005, 1, 2, 3, 4, 5, 0},
      {"0000-00-00 13:14:15.000000", 0, 0, 0, 13, 14, 15, 0},
      {"12:30:45", 0, 0, 0, 12, 30, 45, 0},
      {"7", 0, 0, 0, 0, 0, 0, 0},
      {"", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The parser is handed a writable copy instead of the literal. The longest case has 26
    // characters and a terminator, which fits in 40.
    char text[40];
    std::strcpy(text, c.text);
    TimestampParts p;
    KesCompositeSql::ParseTimestampText(text, &p);
    EXPECT_EQ(p.year, c.year) << c.text;
    EXPECT_EQ(p.month, c.month) << c.text;
    EXPECT_EQ(p.day, c.day) << c.text;
    EXPECT_EQ(p.hour, c.hour) << c.text;
    EXPECT_EQ(p.minute, c.minute) << c.text;
    EXPECT_EQ(p.second, c.second) << c.text;
    EXPECT_EQ(p.fraction, c.fraction) << c.text;
  }
}

}  // namespace
