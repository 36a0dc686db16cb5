/*
 * Checks how values and literals pass between the report and a SQL source. The first tests call
 * the text, literal and type name functions directly, with no connection. The later ones share a
 * fixture that connects to the SQLite sandbox, binds buffers to the columns, fetches rows and has
 * ConvertRowValue turn each buffer into a field value. Binding comes before fetching, and every
 * fetch refills the same buffers. Allocations are counted around the conversions, because these
 * run for each row of a report.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "data/sql/composite_sql.h"
#include "expr/app_expr.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/allocation_control.h"
#include "tests/support/count_allocations.h"
#include "tests/support/odbc_sandbox.h"

using namespace kes;

namespace {

// With asciiEditor set, a single line break becomes a space, a double one stays, and one at the
// end is dropped; after <R> in either case a break inside the text stays a break. Without it,
// breaks stay, and a 0x8D or 0xEC directly before one is removed.
TEST(RowValues, CharacterTexts) {
  // One literal is split after \x8D because the b that follows is itself a hex digit and would be
  // read as part of the escape.
  struct Case {
    const char* in;
    bool asciiEditor;
    const char* out;
  } cases[] = {
      {"a\nb", true, "a b"},
      {"a\n\nb", true, "a\n\nb"},
      {"a\r\nb", true, "a b"},
      {"a\n\rb", true, "a b"},
      {"a\r\n\r\nb", true, "a\n\nb"},
      {"ab\n", true, "ab"},
      {"a<R>\nb", true, "a<R>\nb"},
      {"a<r>\r\nb", true, "a<r>\nb"},
      {"a<B>\nb", true, "a<B> b"},
      {"a<R>\n", true, "a<R>"},
      {"a\tb\rc\x01", true, "a bc"},
      {"a\x8D\nb", false, "a\nb"},
      {"a\xEC\r\nb", false, "a\nb"},
      {"a\x8D" "b\n", false, "a\x8D" "b\n"},
      {"a\nb\n", false, "a\nb\n"},
      {"caf\xE9", false, "caf\xE9"},
  };
  for (const Case& c : cases) {
    char out[32];
    size_t n = ConvertCharacterText(c.in, std::strlen(c.in), out, sizeof out, c.asciiEditor);
    EXPECT_STREQ(out, c.out) << testing::PrintToString(std::string(c.in));
    EXPECT_EQ(n, std::strlen(c.out));
  }
  // Four bytes hold three characters and the terminating zero. The result is the count written, 3,
  // not the 6 characters of the input.
  char small[4];
  EXPECT_EQ(ConvertCharacterText("abcdef", 6, small, sizeof small, true), 3u);
  EXPECT_STREQ(small, "abc");
}

// Placeholders work in lower and upper case, and %yy gives the last two digits, 05 for 2005. What
// the kind does not cover stays as written: %h in a date template, an unknown %x, a lone percent
// sign.
TEST(RowValues, LiteralTemplates) {
  struct Case {
    const char* text;
    LiteralKind kind;
    const char* out;
  } cases[] = {
      {"%mm/%dd/%yy", LiteralKind::Date, "01/02/05"},
      {"'%YYYY-%MM-%DD'", LiteralKind::Date, "'2005-01-02'"},
      {"%h:%m:%s", LiteralKind::Time, "13:04:05"},
      {"%yyyy-%mm-%dd %h:%m:%s", LiteralKind::DateTime, "2005-01-02 13:04:05"},
      {"100%x %", LiteralKind::Date, "100%x %"},
      {"%h", LiteralKind::Date, "%h"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandLiteralTemplate(c.text, c.kind, 2005, 1, 2, 13, 4, 5), c.out) << c.text;
}

// A code has a meaning only together with its family, so both go into the lookup. A code without a
// name, such as 55 here, gives null, which the caller has to handle.
TEST(RowValues, TypeNamesByFamily) {
  struct Case {
    DbmsKind kind;
    int code;
    const char* name;
  } cases[] = {
      {DbmsKind::DBase, 111, "Date"},        {DbmsKind::SqlServer, 1001, "SmallMoney"},
      {DbmsKind::Btrieve, 1009, "LVar"},     {DbmsKind::NetWareSql, 3, "Decimal"},
      {DbmsKind::Oracle, 114, "ROWID"},      {DbmsKind::SqlServer, 55, nullptr},
      // Any other source (SQLite, PostgreSQL): the query library's codes.
      {DbmsKind::None, 2, "VarChar"},        {DbmsKind::Progress, 7, "Float"},
      {DbmsKind::None, 55, nullptr},
  };
  for (const Case& c : cases) {
    const char* name = ColumnTypeNameOf(c.kind, c.code);
    EXPECT_STREQ(name ? name : "(none)", c.name ? c.name : "(none)") << c.code;
  }
}

// sql refers to doc and its composite, so it is declared after them and the report objects are
// made before it. The destructor stops the query library while all of them still exist.
struct RowValueSource : ::testing::Test {
  const test::OdbcSandbox& box = test::odbcSandbox();
  ScriptedDialogHost host;
  CKesDoc doc;
  bool made = doc.CreateReportObjects();
  KesCompositeSql sql{doc, *doc.composite()};
  RowValueSource() { test::ensureApp(); }
  ~RowValueSource() override { sql.StopQueryLibrary(); }
};

TEST_F(RowValueSource, NamesAndDefaultLiteralsOfTheSqliteSource) {
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesTest");
  FieldRecord f;
  // Code 55 has no name for this source, so the number itself is shown. Once the field is a memo
  // the name is empty, though the code is unchanged.
  f.columnDbType = 55;
  EXPECT_EQ(sql.GetColumnTypeName(f), "code 55");
  f.kind = kKindMemo;
  EXPECT_EQ(sql.GetColumnTypeName(f), "");
  // The shipped section's literal template; without a source the defaults.
  EXPECT_EQ(sql.FormatSqlDateLiteral(0), "'1600-03-01'");
  // With no source selected the literal must match that of a plain DataAccess. Day number 0 is 1
  // March 1600, as the literal above shows.
  sql.SelectDataSource(nullptr);
  EXPECT_EQ(sql.FormatSqlDateLiteral(0), DataAccess().FormatSqlDateLiteral(0));
  sql.SelectDataSource("KesTest");
  // A fetched memo text with line breaks, cleaned in place.
  // A fetched memo text with line breaks, cleaned in place without an
  // allocation.
  char text[32] = "line1\r\nline2";
  test::startCounting();
  sql.ConvertFetchedText(text, std::strlen(text), sizeof text, false, false);
  // Counting ends before the checks, so that nothing they allocate is counted.
  test::g_countAllocations = false;
  EXPECT_EQ(test::g_allocations, 0);
  EXPECT_STREQ(text, "line1\nline2");
}

}  // namespace

namespace {

// Rows fetched from the driver into bound buffers and converted into
// field values: numbers, dates, times, logicals, memo text with line
// breaks, and nulls.
TEST_F(RowValueSource, FetchedRowsIntoFieldValues) {
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesTest");
  char error[200];
  // The table is dropped first, so a copy left in the database by an earlier run does no harm. The
  // second row is null in every column.
  for (const char* s : {"drop table if exists conv",
                        "create table conv (name varchar(20), memo text, qty integer, price double, "
                        "born date, at time, stamp timestamp, ok bit)",
                        "insert into conv values ('Ann', 'one\r\ntwo\nthree', 42, 2.5, '2005-01-02', "
                        "'13:14:15', '2005-01-02 03:04:05', 1)",
                        "insert into conv values (null, null, null, null, null, null, null, null)"}) {
    ASSERT_EQ(sql.ExecuteStatement(s, error, sizeof error), 0) << s << ": " << error;
    sql.EndStatement();
  }
  ASSERT_EQ(sql.ExecuteStatement("select * from conv", nullptr, 0), 0);
  // In the order of the table's columns. Date, time and timestamp share type 8, so only the kind
  // tells the conversion which of them to produce.
  struct Column {
    uint32_t kind;
    uint8_t type;
  } columns[] = {{0, 2}, {0, 2}, {kKindNumeric, 4}, {kKindNumeric, 7}, {kKindDate, 8},
                 {kKindTime, 8}, {kKindDateTime, 8}, {kKindLogical, 9}};
  constexpr int kCount = int(std::size(columns));
  FieldRecord fields[kCount];
  alignas(8) uint8_t values[kCount][48] = {};
  alignas(8) char buffers[kCount][48] = {};
  int32_t indicators[kCount] = {};
  for (int i = 0; i < kCount; ++i) {
    fields[i].kind = columns[i].kind;
    fields[i].columnType = columns[i].type;
    fields[i].columnWidth = 20;
    fields[i].value = values[i];
    fields[i].lengthLow = 40;
    // Columns are numbered from 1, the arrays from 0. One binding serves both fetches, so buffers
    // and indicators must stay in place until the statement ends.
    ASSERT_EQ(sql.BindColumn(i + 1, buffers[i], sizeof buffers[i], &indicators[i]), 0);
  }
  auto number = [&](int i) {
    double d;
    std::memcpy(&d, values[i], sizeof d);
    return d;
  };
  auto day = [&](int i) {
    int32_t d;
    std::memcpy(&d, values[i], sizeof d);
    return d;
  };
  // The time lies behind a four-byte day number, for a plain time as well as for a timestamp. That
  // offset is not aligned for a double, hence the memcpy. 13:14:15 comes out as 131415, and
  // 03:04:05 as 30405.
  auto time = [&](int i) {
    double t;
    std::memcpy(&t, values[i] + 4, sizeof t);
    TimeRecord r;
    KesAppExpr::SplitTimeValue(t, &r);
    return r.hour * 10000 + r.minute * 100 + r.second;
  };
  DateRecord jan2{2005, 1, 2, 0};
  int32_t jan2Day = 0;
  ASSERT_EQ(KesAppExpr::DateToDayNumber(jan2, &jan2Day), 0);

  ASSERT_EQ(sql.FetchNextRow(), 0);
  test::startCounting();
  for (int i = 0; i < kCount; ++i) sql.ConvertRowValue(fields[i], buffers[i], indicators[i]);
  test::g_countAllocations = false;
  EXPECT_EQ(test::g_allocations, 0);  // converting a row allocates nothing
  EXPECT_STREQ(reinterpret_cast<char*>(values[0]), "Ann");
  EXPECT_STREQ(reinterpret_cast<char*>(values[1]), "one two three");  // AsciiEditor default 1
  EXPECT_EQ(number(2), 42.0);
  EXPECT_EQ(number(3), 2.5);
  EXPECT_EQ(day(4), jan2Day);
  EXPECT_EQ(time(5), 131415);
  EXPECT_EQ(day(6), jan2Day);
  EXPECT_EQ(time(6), 30405);
  // A logical is stored in two bytes, the low one first.
  EXPECT_EQ(values[7][0] | values[7][1] << 8, 1);
  // The low three bits of the status tell a value (0) from a null (1); the other bits are masked
  // off.
  for (const FieldRecord& f : fields) EXPECT_EQ(f.valueStatus & 7, 0);

  // The second row lands in the buffers that held the first, so this also shows that nothing of
  // the first row survives: "Ann" must give way to an empty text.
  ASSERT_EQ(sql.FetchNextRow(), 0);
  for (int i = 0; i < kCount; ++i) sql.ConvertRowValue(fields[i], buffers[i], indicators[i]);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(indicators[i], kFetchNull) << i;
    EXPECT_EQ(fields[i].valueStatus & 7, 1) << i;
  }
  EXPECT_STREQ(reinterpret_cast<char*>(values[0]), "");
  sql.EndStatement();
}


// Texts far longer than their field (100,000 characters in a column of
// 100): each fetch reads no more than the field takes, so the rows are
// fetched and converted without an allocation; each value holds the
// field's first 100 characters; when the rows end the run says, once,
// that texts were cut.
TEST_F(RowValueSource, TextsLongerThanTheirFieldCostNoMoreThanTheField) {
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  sql.SelectDataSource("KesTest");
  char error[200];
  // Each text is a three-digit row number and 100,000 letters x: the hex form of 50,000 zero bytes
  // is 100,000 zeros, which replace() turns into x.
  for (const std::string& s :
       {std::string("drop table if exists longtexts"), std::string("create table longtexts (t varchar(100))"),
        std::string("insert into longtexts with recursive r(i) as (select 1 union all select i + 1 from r where i < 80) "
                    "select printf('%03d', i) || replace(hex(zeroblob(50000)), '0', 'x') from r")}) {
    ASSERT_EQ(sql.ExecuteStatement(s.c_str(), error, sizeof error), 0) << s << ": " << error;
    sql.EndStatement();
  }
  // The numbers are padded with zeros, so sorting them as text gives 001 to 080, and the row at
  // index n starts with n + 1.
  ASSERT_EQ(sql.ExecuteStatement("select t from longtexts order by t", nullptr, 0), 0);
  FieldRecord f;
  f.name = "T";
  f.columnType = 2;
  f.columnWidth = 100;
  // 100 characters of the column and the terminating zero.
  char buffer[101] = {};
  uint8_t value[101] = {};
  f.value = value;
  int32_t indicator = 0;
  ASSERT_EQ(sql.BindColumn(1, buffer, sizeof buffer, &indicator), 0);
  int rows = 0;
  for (; sql.FetchNextRow() == 0; ++rows) {
    if (rows == 1) test::startCounting();  // the first row sizes the buffers
    sql.ConvertRowValue(f, buffer, indicator);
    // (Counted to the last row: what follows the rows' end is the message.)
    if (rows == 79) test::g_countAllocations = false;
    // For the first row this builds "001" and 97 letters x. The size 4 lets snprintf write three
    // digits and a zero, which memset then overwrites; the final zero goes to index 100.
    char expected[101];
    std::snprintf(expected, 4, "%03d", rows + 1);
    std::memset(expected + 3, 'x', 97);
    expected[100] = 0;
    EXPECT_STREQ(reinterpret_cast<char*>(value), expected) << rows;
  }
  EXPECT_EQ(rows, 80);
  EXPECT_EQ(test::g_allocations, 0);
  // All 80 texts were cut, yet there is a single message, which names the field by f.name.
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Field 'T' holds at most 100 characters: longer texts were cut");
  sql.EndStatement();
}

}  // namespace
