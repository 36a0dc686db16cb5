// The query library against the SQLite ODBC driver, in the private ODBC
// set-up of the tests.
#include <gtest/gtest.h>

#include <limits>

#include <tuple>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "outside/ksqlib/ksqlib.h"
#include "platform/odbc_entries.h"
#include "tests/support/odbc_sandbox.h"

namespace odbc = kes::odbc;

namespace {

struct KsqlibFixture : ::testing::Test {
  QeHandle hdbc = 0;
  void SetUp() override {
    kes::test::odbcSandbox();
    ASSERT_EQ(qeLibInit(), 0);
    hdbc = qeConnect("DSN=KesTest;DLG=0");
    ASSERT_NE(hdbc, 0) << qeErrMsg();
  }
  void TearDown() override {
    if (hdbc) qeDisconnect(hdbc);
    qeLibTerm();
  }
  void run(const char* sql) {
    ASSERT_EQ(qeSetSQL(hdbc, sql), 0);
    QeHandle h = qeExecSQL(hdbc);
    ASSERT_NE(h, 0) << sql << ": " << qeErrMsg();
    qeEndSQL(h);
  }
  QeHandle select(const char* sql) {
    EXPECT_EQ(qeSetSQL(hdbc, sql), 0);
    QeHandle h = qeExecSQL(hdbc);
    EXPECT_NE(h, 0) << sql << ": " << qeErrMsg();
    return h;
  }
  // A table of n rows numbered 1 to n.
  void numbers(int n) {
    run("drop table if exists nums");
    run("create table nums (n integer)");
    for (int i = 1; i <= n; ++i) run(("insert into nums values (" + std::to_string(i) + ")").c_str());
  }
};

TEST_F(KsqlibFixture, ConnectStatusesAndMessages) {
  // A string naming no source is refused silently; an unknown source is
  // the driver manager's error with its SQLSTATE.
  EXPECT_EQ(qeConnect("UID=x"), 0);
  EXPECT_EQ(qeErr(), kQeRefused);
  EXPECT_EQ(qeConnect("DSN=NoSuchSource;DLG=0"), 0);
  EXPECT_EQ(qeErr(), kQeDriverError);
  EXPECT_EQ(std::string(qeErrMsg()).substr(0, 6), "IM002 ");
  char small[8];
  EXPECT_EQ(qeErrMsgBuf(small, sizeof small), 7);
  EXPECT_EQ(std::string(small), std::string(qeErrMsg()).substr(0, 7));
  EXPECT_EQ(qeDisconnect(999), kQeBadHandle);
  EXPECT_NE(qeGetODBCHdbc(hdbc), nullptr);
  EXPECT_NE(qeGetODBCHenv(), nullptr);
}

TEST_F(KsqlibFixture, TakesOverAnOdbcConnection) {
  SQLHDBC dbc = nullptr;
  ASSERT_TRUE(SQL_SUCCEEDED(odbc::SQLAllocHandle(SQL_HANDLE_DBC, qeGetODBCHenv(), &dbc)));
  const char* cs = "DSN=KesOther";
  ASSERT_TRUE(SQL_SUCCEEDED(odbc::SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs, SQL_NTS, nullptr, 0,
                                             nullptr, SQL_DRIVER_NOPROMPT)));
  QeHandle other = qeSetODBCHdbc(dbc);
  ASSERT_NE(other, 0);
  EXPECT_EQ(qeGetODBCHdbc(other), dbc);
  EXPECT_EQ(qeDisconnect(other), 0);
}

TEST_F(KsqlibFixture, ColumnTypesAndValueForms) {
  run("drop table if exists kinds");
  // The declared types the SQLite driver reports as distinct ODBC types.
  run("create table kinds (v varchar(10), t text, k bigint, i integer, s smallint, ti tinyint, "
      "b bit, f double, dt date, tm time, ts timestamp, bl blob, vb varbinary(4), "
      "lb longvarbinary)");
  run("insert into kinds values ('xyz', 'line1\nline2', 1234567890123, -7, 3, 9, 1, 2.25, "
      "'2005-01-02', '13:14:15', '2005-01-02 03:04:05', x'0102', x'03', x'04')");
  run("insert into kinds values (null, null, null, null, null, null, null, null, null, null, null, "
      "null, null, null)");
  QeHandle h = select("select * from kinds");
  ASSERT_NE(h, 0);
  ASSERT_EQ(qeNumCols(h), 14);
  struct Case {
    int col, type, dbType;
    const char* text;
  } cases[] = {
      {1, 2, 2, "xyz"},
      {2, 2, 100, "line1\nline2"},
      {3, 3, 108, "1234567890123"},
      {4, 4, 4, "-7"},
      {5, 5, 5, "3"},
      {6, 5, 109, "9"},
      {7, 5, 110, "1"},
      {8, 7, 7, "2.25"},
      {9, 8, 111, "2005-01-02"},
      {10, 8, 112, "0000-00-00 13:14:15.000000"},
      {11, 8, 8, "2005-01-02 03:04:05.000000"},
  };
  ASSERT_EQ(qeFetchNext(h), 0) << qeErrMsg();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    EXPECT_EQ(qeColType(h, c.col), c.type);
    EXPECT_EQ(qeColDBType(h, c.col), c.dbType);
    char buf[64];
    int len = 0;
    ASSERT_EQ(qeValCharBuf(h, buf, c.col, &len, sizeof buf), 0);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(len, int(std::strlen(c.text)));
  }
  // Raw bytes: the kinds the engine leaves out.
  EXPECT_EQ(qeColDBType(h, 12), 101);
  EXPECT_EQ(qeColDBType(h, 13), 102);
  EXPECT_EQ(qeColDBType(h, 14), 103);
  // Date columns: which part of the text counts.
  EXPECT_EQ(qeColDateStart(h, 9), 0);
  EXPECT_EQ(qeColDateEnd(h, 9), 9);
  EXPECT_EQ(qeColDateStart(h, 10), 11);
  EXPECT_EQ(qeColDateEnd(h, 11), 25);
  char name[4];
  EXPECT_EQ(qeColNameBuf(h, name, 2, sizeof name), 0);
  EXPECT_STREQ(name, "t");
  EXPECT_EQ(qeColNameBuf(h, name, 12, sizeof name), 0);
  EXPECT_STREQ(name, "bl");
  ASSERT_EQ(qeFetchNext(h), 0);
  for (const Case& c : cases) {
    char buf[8];
    int len = 0;
    qeValCharBuf(h, buf, c.col, &len, sizeof buf);
    EXPECT_EQ(len, -2) << c.col;
  }
  EXPECT_EQ(qeFetchNext(h), kQeEndOfData);
  EXPECT_EQ(qeErr(), kQeEndOfData);
  EXPECT_EQ(qeEndSQL(h), 0);
}

TEST_F(KsqlibFixture, BoundBuffersGetValuesLengthsAndNulls) {
  run("drop table if exists b");
  run("create table b (t varchar(20), i integer, s smallint, f double)");
  run("insert into b values ('hello world', 42, -3, 0.5)");
  run("insert into b values (null, null, null, null)");
  QeHandle h = select("select * from b");
  char text[6];
  double i = 0, s = 0;  // integers of any declared width arrive as 8-byte doubles
  double f = 0;
  int lt = sizeof text, li = sizeof i, ls = sizeof s, lf = sizeof f;
  ASSERT_EQ(qeBindCol(h, 1, text, &lt), 0);
  ASSERT_EQ(qeBindCol(h, 2, &i, &li), 0);
  ASSERT_EQ(qeBindCol(h, 3, &s, &ls), 0);
  ASSERT_EQ(qeBindCol(h, 4, &f, &lf), 0);
  ASSERT_EQ(qeFetchNext(h), 0);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(lt, -1);  // cut to the buffer
  EXPECT_EQ(i, 42.0);
  EXPECT_EQ(s, -3.0);
  EXPECT_EQ(f, 0.5);
  ASSERT_EQ(qeFetchNext(h), 0);
  for (int len : {lt, li, ls, lf}) EXPECT_EQ(len, -2);
  qeEndSQL(h);
}

// A text read as a number (a text column bound with kQeAsNumber, as a
// decimal's text or an integer's is read): a full stop whatever the
// locale's point, digits as far as they go, a text it cannot read 0. A
// word is an infinity when it is the source's own text for one ("Inf" for
// SQLite, qeSetInfinityText); any other word is a text the source keeps,
// 0. Without the source's text, any word beginning "inf" is one.
TEST_F(KsqlibFixture, TextsReadAsNumbers) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Text {
    const char* text;
    double withSource, without;
  } texts[] = {{"-12.25", -12.25, -12.25},  {" 4433.10", 4433.10, 4433.10}, {"+2.5", 2.5, 2.5},
               {"1.5e3", 1500, 1500},        {"12345678901234567890", 12345678901234567890.0, 12345678901234567890.0},
               {"7 left", 7, 7},             {"none", 0, 0},                {"", 0, 0},
               {"Inf", kInf, kInf},          {"-Inf", -kInf, -kInf},        {"inf", 0, kInf},
               {"-inf", 0, -kInf},           {"Infinity", 0, kInf},         {"-infinity", 0, -kInf},
               {" Inf ", kInf, kInf},        {"INF", 0, kInf},              {"1e999", kInf, kInf},
               {"12abc", 12, 12},            {"NaN", 0, 0}};
  run("drop table if exists texts");
  run("create table texts (v varchar(30))");
  for (const Text& t : texts) run(("insert into texts values ('" + std::string(t.text) + "')").c_str());
  for (const char* infinity : {"Inf", ""}) {
    SCOPED_TRACE(infinity);
    ASSERT_EQ(qeSetInfinityText(hdbc, infinity), 0);
    QeHandle h = select("select v from texts order by rowid");
    double value = 0;
    int length = sizeof value;
    ASSERT_EQ(qeBindColAs(h, 1, &value, &length, kQeAsNumber), 0);
    for (const Text& t : texts) {
      ASSERT_EQ(qeFetchNext(h), 0);
      EXPECT_EQ(length, 8);
      EXPECT_EQ(value, *infinity ? t.withSource : t.without) << t.text;
    }
    qeEndSQL(h);
  }
  float r = 2.5f;
  EXPECT_EQ(qeFloatToDouble(&r), 2.5);
}

// Whatever form a value is stored in, the library gives the value it
// holds: each value read through the library is checked against the same
// value read with SQLGetData on a connection of its own, a float in its C
// type, an integer column's value as the driver's double (a real or a text
// an INTEGER column holds is not cut at its point, as the driver's integer
// conversion cuts it); texts longer than their declared width come whole,
// without a warning. So they do when the driver cannot read columns in any
// order and every value is read column by column. (The dates of its rows
// are read as StoredDates reads them.)
class DriverConversions : public KsqlibFixture, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(BoundAndColumnByColumn, DriverConversions, ::testing::Bool());

TEST_P(DriverConversions, ValuesAreTheDriversOwnConversions) {
  if (!GetParam()) ASSERT_EQ(qeSetGetDataExtensionsForTesting(hdbc, 0), 0);
  run("drop table if exists forms");
  run("create table forms (i integer, s smallint, f double, d date, ts timestamp, v varchar(4))");
  const std::string longText(300, 'x'), longerText(9000, 'y');
  const char* rows[] = {
      "'12', '-7', '2.25', '2005-01-02', '2005-01-02 03:04:05', 'ab'",
      "' 12', '+7', '1e3', '2020-02-31', '2020-01-02', 'abcd'",
      "'12.7', '32768', '-0.0', '2020-13-01', '2020-01-02T10:11:12', null",
      "'99999999999', '-32768', 'abc', '2020-1-2', '2020-01-02 10:11:12.5', ''",
      "'-2147483648', '0012', '.5', '2000-02-29', '2020-01-02 24:00:00', 'é'",
      "'0012', '', '5.', '1900-02-29', '1999-12-31 23:59:59', 'a'",
      "'-', 'x', '0.1000000000000000055511151231257827', '0000-00-00', '2005-01-02 03:04:60', 'b'",
      "null, null, null, null, null, 'c'",
      "'1', '1', '9007199254740993', '2024-02-29', '2024-02-29 00:00:00', 'd'",
      "'1', '1', '9007199254740992', '2023-02-29', '2024-12-31 23:59:59', 'e'",
      "'1', '1', '-1234567.891', '9999-12-31', null, 'f'",
      "'1', '1', '123456789012.3456789012', '0001-01-01', null, 'g'",
      "'1', '1', '0.3', '2000-1-02', null, 'h'",
      "'3000000000', '70000', '1', '2000-01-02', null, 'i'",
      "'9223372036854775807', '-9223372036854775808', '1', '2000-01-02', null, 'j'",
      // Doubles as a program stores them: 17 digits, tiny, the largest.
      "'1', '1', 0.1 + 0.2, '2000-01-02', null, 'k'",
      "'1', '1', 1e-300, '2000-01-02', null, 'l'",
      "'1', '1', 1.7976931348623157e308, '2000-01-02', null, 'm'",
  };
  for (const char* r : rows) run((std::string("insert into forms values (") + r + ")").c_str());
  run(("insert into forms values (1, 1, 1, '2001-01-01', null, '" + longText + "')").c_str());
  run(("insert into forms values (2, 2, 2, '2001-01-01', null, '" + longerText + "')").c_str());

  SQLHDBC dbc = nullptr;
  SQLHSTMT stmt = nullptr;
  ASSERT_TRUE(SQL_SUCCEEDED(odbc::SQLAllocHandle(SQL_HANDLE_DBC, qeGetODBCHenv(), &dbc)));
  ASSERT_TRUE(SQL_SUCCEEDED(odbc::SQLDriverConnect(dbc, nullptr, (SQLCHAR*)"DSN=KesTest", SQL_NTS, nullptr, 0,
                                             nullptr, SQL_DRIVER_NOPROMPT)));
  ASSERT_TRUE(SQL_SUCCEEDED(odbc::SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)));
  const char* sql = "select * from forms order by rowid";
  ASSERT_TRUE(SQL_SUCCEEDED(odbc::SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)));
  QeHandle h = select(sql);
  ASSERT_NE(h, 0);
  double i = 0, sm = 0;
  double f = 0;
  int li = sizeof i, ls = sizeof sm, lf = sizeof f;
  ASSERT_EQ(qeBindCol(h, 1, &i, &li), 0);
  ASSERT_EQ(qeBindCol(h, 2, &sm, &ls), 0);
  ASSERT_EQ(qeBindCol(h, 3, &f, &lf), 0);
  for (int row = 1; SQL_SUCCEEDED(odbc::SQLFetch(stmt)); ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    ASSERT_EQ(qeFetchNext(h), 0) << qeErrMsg();
    double di = 0, ds = 0;
    double df = 0;
    SQLLEN ind[6] = {};
    odbc::SQLGetData(stmt, 1, SQL_C_DOUBLE, &di, sizeof di, &ind[0]);
    odbc::SQLGetData(stmt, 2, SQL_C_DOUBLE, &ds, sizeof ds, &ind[1]);
    odbc::SQLGetData(stmt, 3, SQL_C_DOUBLE, &df, sizeof df, &ind[2]);
    // A text that holds no number, which the driver's double conversion
    // gives as a NULL, is 0 (row 7).
    auto expectNumber = [](double got, int length, double driver, SQLLEN indicator) {
      if (indicator == SQL_NULL_DATA) {
        EXPECT_TRUE(length == -2 || (length == 8 && got == 0.0)) << length << " " << got;
      } else {
        EXPECT_EQ(length, 8);
        EXPECT_EQ(got, driver);
      }
    };
    expectNumber(i, li, di, ind[0]);
    expectNumber(sm, ls, ds, ind[1]);
    expectNumber(f, lf, df, ind[2]);
    if (ind[2] != SQL_NULL_DATA) EXPECT_EQ(std::memcmp(&f, &df, sizeof f), 0) << f << " " << df;
    std::string text(10000, 0);
    SQLLEN tind = 0;
    odbc::SQLGetData(stmt, 6, SQL_C_CHAR, text.data(), SQLLEN(text.size()), &tind);
    std::string mine(10000, 0);
    int len = 0;
    qeValCharBuf(h, mine.data(), 6, &len, int(mine.size()));
    if (tind == SQL_NULL_DATA) {
      EXPECT_EQ(len, -2);
    } else {
      EXPECT_EQ(len, int(tind));
      EXPECT_EQ(mine.c_str(), text.substr(0, size_t(tind)));
    }
    // Integers beyond 32 and 16 bits, whole; a real of an INTEGER column
    // not cut; texts that hold no number 0, no NULL; NULLs.
    if (row == 14) EXPECT_EQ(std::make_pair(i, sm), std::make_pair(3000000000.0, 70000.0));
    if (row == 3) EXPECT_EQ(i, 12.7);
    if (row == 7) EXPECT_EQ(std::make_tuple(i, li, sm, ls), std::make_tuple(0.0, 8, 0.0, 8));
    if (row == 8) EXPECT_EQ(std::make_pair(li, ls), std::make_pair(-2, -2));
    if (row == 19) EXPECT_EQ(mine.c_str(), longText);
    if (row == 20) EXPECT_EQ(mine.c_str(), longerText);
  }
  EXPECT_EQ(qeFetchNext(h), kQeEndOfData);
  qeEndSQL(h);
  odbc::SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  odbc::SQLDisconnect(dbc);
  odbc::SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

// Dates and times in every form SQLite's date functions read, stored in
// DATE, TIME and TIMESTAMP columns (as texts, reals and integers, by the
// columns' affinity) and in a VARCHAR: the library reads each as SQLite's
// own functions do, sqlite3's strftime of the value the expected text: a
// date with its time, a zone taken to UTC, a Julian day number. A day the
// calendar lacks and a time past 23:59:59 (which SQLite carries into the
// next day), a year outside 1 to 9999, and any other text are none (the
// empty text), never a day the driver's own conversion makes of them; a
// time alone is a time on no date. The date column's values read in its
// own form and bound as timestamps, the text's bound as timestamps, read
// through bound buffers and column by column alike.
class StoredDates : public KsqlibFixture, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(BoundAndColumnByColumn, StoredDates, ::testing::Bool());

TEST_P(StoredDates, ReadAsSqlitesDateFunctionsReadThem) {
  if (!GetParam()) ASSERT_EQ(qeSetGetDataExtensionsForTesting(hdbc, 0), 0);
  run("drop table if exists moments");
  run("create table moments (d date, tm time, ts timestamp, v varchar(40))");
  const char* const values[] = {
      "'2024-02-29'", "'2024-02-29 10:20'", "'2024-02-29 10:20:30'", "'2024-02-29T10:20:30.123'",
      "'2024-02-29 10:20:30.5Z'", "'2024-02-29 01:00+02:00'", "'2024-02-29 23:30:15.25 -01:30'",
      "'2024-02-29TT10:20 z '", "'2024-02-29 '", "'2024-02-29T'", "2460369.5", "2460370", "'2460369.75'",
      "' 2460369.25 '", "'+2460369.5'", "'0001-01-01'", "'9999-12-31 23:59:59'", "'1600-03-01'",
      "'10:20:30'", "'10:20+02:00'", "'01:00:00.5+02:00'",
      // No moment at all, or none the calendar or the years hold.
      "'12345-06-07'", "'12345-06-07 10:00:00'", "'2024-02-29+02:00'", "'2024-02-30'", "'2023-02-29'",
      "'2024-02-29 24:00'", "'2024-02-29 10:20:60'", "'2024-2-29'", "'2024-02-29 10'", "'2024-02-29 10:20+0200'",
      "'0x10'", "'2460369.5abc'", "'-0001-01-01'", "1e6", "5373484.5", "''", "'x'", "'10:2'"};
  for (const char* v : values)
    run((std::string("insert into moments values (") + v + ", " + v + ", " + v + ", " + v + ")").c_str());
  // SQLite's reading of a value: a time alone on no date; a moment where
  // its text names the day and time it is (julianday carries 30 February
  // and 24:00 on) in years 1 to 9999; else none.
  auto reading = [](const char* c) {
    const std::string x(c);
    return "case when typeof(" + x + ") = 'text' and " + x + " glob '[0-9][0-9]:[0-9][0-9]*' and time(" + x +
           ") is not null then '0000-00-00 ' || strftime('%H:%M:%f', " + x + ") when datetime(" + x +
           ") = datetime(julianday(" + x + ")) and julianday(" + x +
           ") >= 1721425.5 then strftime('%Y-%m-%d %H:%M:%f', julianday(" + x + ")) else '' end";
  };
  QeHandle oracle = select(("select " + reading("d") + ", " + reading("tm") + ", " + reading("ts") + ", " +
                            reading("v") + " from moments order by rowid").c_str());
  QeHandle h = select("select d, d, tm, ts, v from moments order by rowid");
  ASSERT_NE(oracle, 0);
  ASSERT_NE(h, 0);
  char asTimestamp[40], fromText[40], time[40];
  int lengths[3] = {sizeof asTimestamp, sizeof fromText, sizeof time};
  ASSERT_EQ(qeBindColAs(h, 2, asTimestamp, &lengths[0], kQeAsTimestamp), 0);
  ASSERT_EQ(qeBindColAs(h, 5, fromText, &lengths[1], kQeAsTimestamp), 0);
  ASSERT_EQ(qeBindCol(h, 3, time, &lengths[2]), 0);
  // The library's text to the millisecond, as strftime writes it.
  auto toMilliseconds = [](const char* text, int length) {
    return std::string(text, size_t(length == 26 ? 23 : std::max(length, 0)));
  };
  int moments = 0;
  for (const char* v : values) {
    SCOPED_TRACE(v);
    ASSERT_EQ(qeFetchNext(oracle), 0) << qeErrMsg();
    ASSERT_EQ(qeFetchNext(h), 0) << qeErrMsg();
    std::string expected[4];
    for (int col = 1; col <= 4; ++col) expected[col - 1] = qeValMultiChar(oracle, col, col, "");
    char date[40];
    int length = 0;
    ASSERT_EQ(qeValCharBuf(h, date, 1, &length, sizeof date), 0);
    EXPECT_EQ(std::string(date, size_t(length)), expected[0].substr(0, 10)) << "date";
    EXPECT_EQ(toMilliseconds(asTimestamp, lengths[0]), expected[0]) << "date as a timestamp";
    const std::string clock = expected[1].empty() ? "" : "0000-00-00" + expected[1].substr(10);
    EXPECT_EQ(toMilliseconds(time, lengths[2]), clock) << "time";
    ASSERT_EQ(qeValCharBuf(h, date, 4, &length, sizeof date), 0);
    EXPECT_EQ(toMilliseconds(date, length), expected[2]) << "timestamp";
    EXPECT_EQ(toMilliseconds(fromText, lengths[1]), expected[3]) << "text as a timestamp";
    moments += !expected[3].empty();
  }
  // The values above "No moment" are moments to SQLite too.
  EXPECT_EQ(moments, 21);
  EXPECT_EQ(qeFetchNext(h), kQeEndOfData);
  qeEndSQL(h);
  qeEndSQL(oracle);
}

// Random fetch by row on a forward-only statement, through the log of
// fetched rows; without the select option it is refused.
TEST_F(KsqlibFixture, RandomFetchThroughTheRowLog) {
  numbers(5);
  QeHandle plain = select("select n from nums order by n");
  EXPECT_EQ(qeFetchRandom(plain, 1), kQeNoRandomFetch);
  qeEndSQL(plain);

  ASSERT_EQ(qeSetSelectOptions(hdbc, 7), kQeBadOption);
  ASSERT_EQ(qeSetSelectOptions(hdbc, 10), 0);
  QeHandle h = select("select n from nums order by n");
  double n = 0;  // an integer column's value
  int len = sizeof n;
  ASSERT_EQ(qeBindCol(h, 1, &n, &len), 0);
  struct Step {
    char how;  // 'n' next, 'r' random
    long row;
    int status;
    int value;
  } steps[] = {
      {'n', 0, 0, 1}, {'n', 0, 0, 2}, {'r', 4, 0, 4}, {'r', 1, 0, 1}, {'n', 0, 0, 2},
      {'r', 3, 0, 3}, {'n', 0, 0, 4}, {'n', 0, 0, 5}, {'n', 0, kQeEndOfData, 5},
      {'r', 2, 0, 2}, {'r', 6, kQeEndOfData, 2}, {'r', 0, kQeRowOutOfRange, 2},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(1, st.how) + std::to_string(st.row));
    int status = st.how == 'n' ? qeFetchNext(h) : qeFetchRandom(h, st.row);
    EXPECT_EQ(status, st.status);
    EXPECT_EQ(n, st.value);
  }
  qeEndSQL(h);
  qeSetSelectOptions(hdbc, 0);
}

// The log keeps rows back and writes them in blocks: rows on either side
// of a block's end, and rows not yet written, are found again, and logging
// goes on after a read.
TEST_F(KsqlibFixture, RowLogAcrossItsBlocks) {
  constexpr int kRows = 30000;  // several blocks of 8-byte rows
  run("drop table if exists nums");
  run("create table nums (n integer)");
  run(("insert into nums with recursive c(n) as (select 1 union all select n + 1 from c where n < " +
       std::to_string(kRows) + ") select n from c").c_str());
  ASSERT_EQ(qeSetSelectOptions(hdbc, 18), 0);
  QeHandle h = select("select n from nums order by n");
  double n = 0;  // an integer column's value
  int len = sizeof n;
  ASSERT_EQ(qeBindCol(h, 1, &n, &len), 0);
  for (int i = 1; i <= 10; ++i) ASSERT_EQ(qeFetchNext(h), 0);
  ASSERT_EQ(qeFetchRandom(h, 3), 0);  // read before any block was written
  EXPECT_EQ(n, 3);
  for (long row : {9000L, 8192L, 8193L, 16384L, 16385L, 1L, 20000L, 12L}) {
    ASSERT_EQ(qeFetchRandom(h, row), 0) << row;
    EXPECT_EQ(n, row);
  }
  ASSERT_EQ(qeFetchNext(h), 0);
  EXPECT_EQ(n, 13);
  ASSERT_EQ(qeFetchRandom(h, kRows), 0);
  EXPECT_EQ(n, kRows);
  EXPECT_EQ(qeFetchNext(h), kQeEndOfData);
  for (long row : {long(kRows) - 1, 1L, 24577L}) {
    ASSERT_EQ(qeFetchRandom(h, row), 0) << row;
    EXPECT_EQ(n, row);
  }
  qeEndSQL(h);
  qeSetSelectOptions(hdbc, 0);
}

// A row longer than a block of the log is logged whole and found again,
// and so are the rows on either side of it.
TEST_F(KsqlibFixture, RowLogKeepsARowLongerThanABlock) {
  const std::string huge(300000, 'h');  // more than a batch read ahead holds
  run("drop table if exists big");
  run("create table big (n integer, t text)");
  run("insert into big values (1, 'one')");
  run(("insert into big values (2, '" + huge + "')").c_str());
  run("insert into big values (3, 'three')");
  ASSERT_EQ(qeSetSelectOptions(hdbc, 10), 0);
  QeHandle h = select("select n, t from big order by n");
  double n = 0;
  std::string text(huge.size() + 1, 0);
  int ln = sizeof n, lt = int(text.size());
  ASSERT_EQ(qeBindCol(h, 1, &n, &ln), 0);
  ASSERT_EQ(qeBindCol(h, 2, text.data(), &lt), 0);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(qeFetchNext(h), 0) << qeErrMsg();
  EXPECT_EQ(qeFetchNext(h), kQeEndOfData);
  for (long row : {2L, 1L, 3L, 2L}) {
    ASSERT_EQ(qeFetchRandom(h, row), 0) << row;
    EXPECT_EQ(n, row);
    EXPECT_EQ(text.c_str(), row == 1 ? std::string("one") : row == 2 ? huge : std::string("three"));
    EXPECT_EQ(lt, int(std::strlen(text.c_str())));
  }
  qeEndSQL(h);
  qeSetSelectOptions(hdbc, 0);
}

// A logged value's length is kept in one byte unless it is long, and a
// row is found from its stride's first row by skipping the rows before it:
// values of every head (empty, null, the longest short one, the shortest
// long one) come back whole from any row, skipped over or read, and so do
// the rows read one after another from the log.
TEST_F(KsqlibFixture, RowLogValuesOfEveryLength) {
  const int lengths[] = {0, -1, 1, 253, 254, 300};  // -1: null
  constexpr int kRows = 75;                         // two strides and a part
  run("drop table if exists texts");
  run("create table texts (n integer, t text)");
  auto textOf = [&](int row) {
    const int length = lengths[row % std::size(lengths)];
    return length < 0 ? std::string() : std::string(size_t(length), char('a' + row % 26));
  };
  for (int row = 1; row <= kRows; ++row) {
    const bool null = lengths[row % std::size(lengths)] < 0;
    run(("insert into texts values (" + std::to_string(row) + ", " + (null ? "null" : "'" + textOf(row) + "'") +
         ")").c_str());
  }
  ASSERT_EQ(qeSetSelectOptions(hdbc, 10), 0);
  QeHandle h = select("select n, t from texts order by n");
  double n = 0;
  std::string text(400, 0);
  int ln = sizeof n, lt = int(text.size());
  ASSERT_EQ(qeBindCol(h, 1, &n, &ln), 0);
  ASSERT_EQ(qeBindCol(h, 2, text.data(), &lt), 0);
  auto check = [&](int row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(n, row);
    if (lengths[row % std::size(lengths)] < 0) {
      EXPECT_EQ(lt, -2);
    } else {
      EXPECT_EQ(lt, int(textOf(row).size()));
      EXPECT_EQ(text.c_str(), textOf(row));
    }
  };
  for (int row = 1; row <= kRows; ++row) {
    ASSERT_EQ(qeFetchNext(h), 0) << qeErrMsg();
    check(row);
  }
  for (int i = 0; i < kRows; ++i) {
    const int row = 1 + (i * 31) % kRows;  // every row once, out of order
    ASSERT_EQ(qeFetchRandom(h, row), 0) << row;
    check(row);
  }
  // From a row read again, the rows after it come one by one from the log.
  ASSERT_EQ(qeFetchRandom(h, 2), 0);
  for (int row = 3; row <= kRows; ++row) {
    ASSERT_EQ(qeFetchNext(h), 0) << row;
    check(row);
  }
  EXPECT_EQ(qeFetchNext(h), kQeEndOfData);
  qeEndSQL(h);
  qeSetSelectOptions(hdbc, 0);
}

// The read calls the process has made so far (the kernel's count), or -1.
long readCalls() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return -1;
  long calls = -1;
  char line[128];
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "syscr: %ld", &calls) == 1) break;
  std::fclose(f);
  return calls;
}

// Rows are logged while earlier ones are read back, as when one pass
// fetches the records again by number while the result is still being
// fetched: each row comes from the driver once, and the log is read a
// block at a time, never a value at a time. The read calls counted
// include the driver's own.
TEST_F(KsqlibFixture, RowLogIsReadBackByTheBlock) {
  constexpr long kRows = 20000;
  run("drop table if exists rows3");
  run("create table rows3 (n integer, t text, x double)");
  run(("insert into rows3 with recursive c(n) as (select 1 union all select n + 1 from c where n < " +
       std::to_string(kRows) + ") select n, 'row ' || n, n * 0.5 from c").c_str());
  ASSERT_EQ(qeSetSelectOptions(hdbc, 10), 0);
  QeHandle h = select("select n, t, x from rows3 order by n");
  double n = 0;
  char text[32] = {};
  int ln = sizeof n, lt = sizeof text;
  ASSERT_EQ(qeBindCol(h, 1, &n, &ln), 0);
  ASSERT_EQ(qeBindCol(h, 2, text, &lt), 0);
  long wrong = 0;
  auto fetch = [&](long row) {
    if (qeFetchRandom(h, row) != 0 || n != row || std::string(text) != "row " + std::to_string(row)) ++wrong;
  };
  const long before = readCalls();
  ASSERT_GE(before, 0);
  for (long row = 1; row <= kRows; ++row) {
    fetch(row);
    if (row % 2 == 0) fetch(row / 2);
  }
  for (long row = 1; row <= kRows; ++row) fetch(row);
  const long calls = readCalls() - before;
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(calls, kRows / 10);
  qeEndSQL(h);
  qeSetSelectOptions(hdbc, 0);
}

// Rows are read from the driver ahead of the caller: a failure of the
// driver on a later row reaches the caller only at that row, after every
// row before it, and so does the end of the rows.
TEST_F(KsqlibFixture, AFailureReadAheadComesAtItsRow) {
  numbers(100);
  for (int failing : {1, 33, 40, 100}) {
    SCOPED_TRACE(failing);
    std::string sql = "select n, case when n = " + std::to_string(failing) +
                      " then abs(-9223372036854775807 - 1) else n end from nums order by rowid";
    QeHandle h = select(sql.c_str());
    ASSERT_NE(h, 0);
    double n = 0;
    int len = sizeof n;
    ASSERT_EQ(qeBindCol(h, 1, &n, &len), 0);
    for (int row = 1; row < failing; ++row) {
      ASSERT_EQ(qeFetchNext(h), 0) << row << " " << qeErrMsg();
      EXPECT_EQ(n, row);
    }
    EXPECT_EQ(qeFetchNext(h), kQeDriverError);
    EXPECT_NE(std::string(qeErrMsg()).find("overflow"), std::string::npos) << qeErrMsg();
    qeEndSQL(h);
  }
  QeHandle h = select("select n from nums order by n");
  for (int row = 1; row <= 100; ++row) ASSERT_EQ(qeFetchNext(h), 0);
  EXPECT_EQ(qeFetchNext(h), kQeEndOfData);
  qeEndSQL(h);
}

TEST_F(KsqlibFixture, DriverErrorsCarryTheirState) {
  EXPECT_EQ(qeExecSQL(hdbc), 0);  // no text set yet on a fresh connection
  EXPECT_EQ(qeErr(), kQeNoStatement);
  ASSERT_EQ(qeSetSQL(hdbc, "select * from no_such_table"), 0);
  EXPECT_EQ(qeExecSQL(hdbc), 0);
  EXPECT_EQ(qeErr(), kQeDriverError);
  EXPECT_NE(std::string(qeErrMsg()).find("no_such_table"), std::string::npos);
  EXPECT_EQ(qeNumCols(77), 0);
  EXPECT_EQ(qeErr(), kQeBadHandle);
}

TEST_F(KsqlibFixture, CatalogueAndSources) {
  numbers(1);
  QeHandle t = qeTables(hdbc, "%", "%", "%", kQeTableType | kQeViewType);
  ASSERT_NE(t, 0) << qeErrMsg();
  bool found = false;
  while (qeFetchNext(t) == 0) {
    const char* row = qeValMultiChar(t, 3, 4, ".");
    ASSERT_NE(row, nullptr);
    if (std::string(row) == "nums.1") found = true;
  }
  EXPECT_TRUE(found);
  qeEndSQL(t);

  QeHandle s = qeSources(1);
  ASSERT_NE(s, 0);
  std::string names;
  char name[33];
  int len;
  while (qeFetchNext(s) == 0) {
    qeValCharBuf(s, name, 1, &len, sizeof name);
    names += std::string(name) + ",";
  }
  EXPECT_EQ(names, "KesTest,KesOther,KesBadPath,KesSamples,");
  qeEndSQL(s);
}

}  // namespace
