// Tables and statements opened into table slots, against the SQLite ODBC
// driver; the width rules as tables of cases.
#include <gtest/gtest.h>

#include <cstring>

#include "data/sql/composite_sql.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/odbc_sandbox.h"

using namespace kes;

namespace {

// Opens tables and user statements into table slots and checks the fields that come out, from the
// width rules up to converted row values. The rules and the marker substitution are plain
// functions checked by tables of cases. The fixture connects a source, makes one table with ten
// column types and opens it into slots, each slot holding its fields as a linked list. The last
// test follows a row all the way: open the slot, prepare the fields, execute, bind, fetch,
// convert, then free the buffers.
TEST(ColumnWidths, DecimalAndMoney) {
  // Width is limited to 19 and decimals to 15, and what is cut from one is taken from the other
  // too. 30/20 loses 11 from both and becomes 19/9; 18/17 loses 2 from both and becomes 16/15.
  // 20/0 has no decimals to lose and becomes 19/0.
  struct Case {
    int precision, scale, width, decimals;
  } cases[] = {{30, 20, 19, 9}, {18, 17, 16, 15}, {12, 2, 12, 2}, {20, 0, 19, 0}, {5, 0, 5, 0}};
  for (const Case& c : cases) {
    int width = -1, decimals = -1;
    NumericColumnWidth(c.precision, c.scale, &width, &decimals);
    EXPECT_EQ(width, c.width) << c.precision << "/" << c.scale;
    EXPECT_EQ(decimals, c.decimals) << c.precision << "/" << c.scale;
  }
}

TEST(ColumnWidths, Character) {
  // The column width counts the terminator: 81 means 80 characters, which just fit the limit of
  // 80, while 82 means 81 and is cut. Only a text over the limit is affected by the wrap setting:
  // with 1 it is no longer fixed. A width of 0 takes the limit, and a long text takes 30 and is
  // not fixed.
  struct Case {
    int columnWidth;
    bool longText;
    int longCharWrap;
    int width;
    bool fixed;
  } cases[] = {
      {101, false, 0, 80, true}, {101, false, 1, 80, false}, {82, false, 0, 80, true},
      {81, false, 1, 80, true},  {11, false, 0, 10, true},   {0, false, 0, 80, true},
      {65536, true, 0, 30, false},
  };
  for (const Case& c : cases) {
    int width = -1;
    bool fixed = false;
    CharacterColumnWidth(c.columnWidth, c.longText, 80, c.longCharWrap, 30, 1, &width, &fixed);
    EXPECT_EQ(width, c.width) << c.columnWidth;
    EXPECT_EQ(fixed, c.fixed) << c.columnWidth;
  }
}

TEST(UserStatements, MarkersReplacedByTheirText) {
  // The delimiters go and the text between them stays. Single '<' and '>' are ordinary characters,
  // so comparisons pass through unchanged.
  struct Case {
    const char *in, *out;
  } cases[] = {{"select a from t where a > <<5>>", "select a from t where a > 5"},
               {"select <<a>> from t", "select a from t"},
               {"<<x>><<y>>", "xy"},
               {"a < b and c > d", "a < b and c > d"},
               {"no markers", "no markers"}};
  for (const Case& c : cases) {
    std::string out, error;
    EXPECT_TRUE(SubstituteSelectParameters(c.in, &out, &error)) << c.in;
    EXPECT_EQ(out, c.out);
  }
  // A marker left open stops the statement with the message.
  std::string out, error;
  EXPECT_FALSE(SubstituteSelectParameters("open <<only", &out, &error));
  EXPECT_EQ(error, "SELECT parameter substitution: unmatched parameter delimiters");
  // After the hundredth marker the rest stays as written.
  std::string many;
  // 101 markers, one more than are replaced: the result is a hundred times "x" and then the last
  // marker as written.
  for (int i = 0; i < 101; ++i) many += "<<x>>";
  ASSERT_TRUE(SubstituteSelectParameters(many, &out, &error));
  EXPECT_EQ(out, std::string(100, 'x') + "<<x>>");
}

// The order of the members matters: the document makes its report objects before the composite is
// taken from it, and sql is built on both. The destructor stops the query library while all of
// them still exist.
struct TableOpen : ::testing::Test {
  const test::OdbcSandbox& box = test::odbcSandbox();
  ScriptedDialogHost host;
  CKesDoc doc;
  bool made = doc.CreateReportObjects();
  CKesComposite* c = doc.composite();
  KesCompositeSql sql{doc, *c};
  TableOpen() { test::ensureApp(); }
  void SetUp() override {
    ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
    sql.SelectDataSource("KesTest");
    char error[200];
    ASSERT_EQ(sql.ExecuteStatement("drop table if exists slotted", error, sizeof error), 0) << error;
    ASSERT_EQ(sql.ExecuteStatement(
                  "create table slotted (name varchar(10), memo text, qty integer, ok bit, "
                  "price double, born date, at time, stamp timestamp, pic blob, amount bigint)",
                  error, sizeof error),
              0)
        << error;
    sql.EndStatement();
  }
  ~TableOpen() override { sql.StopQueryLibrary(); }
  // The path names the table to open; it is left empty for a slot that is opened from a user's
  // statement.
  int slotFor(const char* path) {
    int s = c->NewTableSlot();
    EXPECT_GE(s, 0);
    std::strcpy(c->m_slots[size_t(s)]->path, path);
    return s;
  }
};

TEST_F(TableOpen, EveryColumnTypeIntoFields) {
  int s = slotFor("slotted");
  ASSERT_EQ(sql.OpenTableSlot(s, nullptr, 0, 0, false), 0);
  TableSlot* t = c->m_slots[size_t(s)];
  // The cases stand in the order of the table's columns, because the field list is walked
  // alongside them. The count is checked first, so the two cannot run apart at the left-out blob.
  struct Case {
    const char* name;
    uint32_t typeBits;
    int width, decimals;
    uint32_t format;
    bool padded;
  } cases[] = {
      {"name", 0, 10, 0, kFormatCharacter, false},
      {"memo", 0, 30, 0, kFormatLongText, false},
      {"qty", kKindNumeric, 6, 0, kFormatNumeric, true},
      {"ok", kKindLogical, 1, 0, kFormatCharacter, true},
      {"price", kKindNumeric, 6, 0, kFormatNumeric, true},
      {"born", kKindDate, 8, 0, kFormatDate, false},
      {"at", kKindTime, 13, 0, kFormatTime, false},
      {"stamp", kKindDateTime, 24, 0, kFormatDate, false},
      {"amount", kKindNumeric, 19, 0, kFormatNumeric, true},
  };
  ASSERT_EQ(t->fieldCount, int(std::size(cases)));  // the blob is left out
  EXPECT_EQ(t->slotFlags & 0x10, 0u);
  FieldRecord* f = t->firstField;
  for (const Case& k : cases) {
    ASSERT_NE(f, nullptr);
    SCOPED_TRACE(k.name);
    EXPECT_EQ(f->name, k.name);
    EXPECT_EQ(f->type(), k.typeBits);
    EXPECT_EQ(f->width, k.width);
    EXPECT_EQ(f->decimals, k.decimals);
    EXPECT_EQ(f->format, k.format);
    EXPECT_EQ((f->options & kOptCharColumnType2) != 0, k.padded);
    EXPECT_EQ(f->tableSlot, s);
    f = f->nextInList;
  }
  // A text of the column's whole width fits its value.
  EXPECT_EQ(t->firstField->columnWidth, 10);
  EXPECT_EQ(sql.CurrentConnection()->libraryStatement, 0);  // the describe statement ended
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(TableOpen, UserStatements) {
  int s = slotFor("");
  // The marker becomes a plain 0 before the statement runs. The second column has an empty name
  // and is named after its position, "Col2".
  ASSERT_EQ(sql.OpenTableSlot(s, "select qty, 1 as \"\" from slotted where qty > <<0>>", 0, 0, false), 0);
  TableSlot* t = c->m_slots[size_t(s)];
  ASSERT_EQ(t->fieldCount, 2);
  EXPECT_EQ(t->firstField->nextInList->name, "Col2");
  EXPECT_TRUE(host.messages().empty());

  int u = slotFor("");
  // A blob column is left out when a table is opened, but in a user's statement it fails the whole
  // open.
  EXPECT_EQ(sql.OpenTableSlot(u, "select name, pic from slotted", 0, 0, false), 1);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Select statement would return unsupported data type");

  int v = slotFor("");
  // The blob's message is still in the list and would make the count below 2.
  host.clearMessages();
  EXPECT_EQ(sql.OpenTableSlot(v, "select * from no_such_table", 0, 0, false), 1);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text.substr(0, 11), "DB access: ");
}

TEST_F(TableOpen, ExpressionResultsSetOrCheckTheFieldType) {
  // Mode 1 sets the field's type and width from the result column; mode 2 only compares the types
  // and leaves the field alone. So qty turns an untyped field into a numeric one of width 6 in
  // mode 1, but gives 1 in mode 2. Two columns or an unknown one give 1 and change nothing.
  struct Case {
    const char* statement;
    int mode;
    uint32_t kindBefore;
    int result;
    uint32_t kindAfter;
    int width;
  } cases[] = {
      // The SQLite driver types a computed column as text: columns stand in.
      {"select qty from slotted", 1, 0, 0, kKindNumeric, 6},
      {"select born from slotted", 1, 0, 0, kKindDate, 8},
      {"select name || 'x' as n from slotted", 1, kKindNumeric, 0, 0, 254},
      {"select qty from slotted", 2, kKindNumeric, 0, kKindNumeric, 3},
      {"select qty from slotted", 2, 0, 1, 0, 3},
      {"select born from slotted", 2, kKindLogical, 1, kKindLogical, 3},
      {"select qty, name from slotted", 1, 0, 1, 0, 3},
      {"select nothing from slotted", 1, 0, 1, 0, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statement);
    FieldRecord f;
    f.kind = k.kindBefore;
    // No column here yields a width of 3, so a 3 afterwards shows that the field was not touched.
    f.width = 3;
    EXPECT_EQ(sql.DescribeExpressionResult(k.statement, &f, k.mode, false), k.result);
    EXPECT_EQ(f.type(), k.kindAfter);
    EXPECT_EQ(f.width, k.width);
    // The describing statement is ended in the failing cases as well.
    EXPECT_EQ(sql.CurrentConnection()->libraryStatement, 0);
  }
  EXPECT_TRUE(host.messages().empty());  // errors went to the scratch buffer
}

TEST_F(TableOpen, BareNames) {
  char out[64];
  // The quotes around each part go, while the dot between them stays.
  sql.BareTableName("\"main\".\"slotted\"", out, sizeof out);
  EXPECT_STREQ(out, "main.slotted");
}

}  // namespace

namespace {

// A table opened into a slot, its fields prepared for a run, the result
// bound and its rows converted into the fields' values.
TEST_F(TableOpen, ResultBoundInFieldOrderAndConverted) {
  char error[200];
  // The memo holds a real line break, which the conversion below turns into a blank. Columns not
  // named here, such as ok, are null.
  ASSERT_EQ(sql.ExecuteStatement("insert into slotted (name, memo, qty, born) values "
                                 "('Bo', 'a\nb', 7, '2005-01-02')",
                                 error, sizeof error),
            0)
      << error;
  int s = slotFor("slotted");
  ASSERT_EQ(sql.OpenTableSlot(s, nullptr, 0, 0, false), 0);
  // The fields are prepared before the binding, and the select names its columns in the order of
  // the slot's fields, without the blob.
  c->PrepareFieldsForRun();
  ASSERT_EQ(sql.ExecuteStatement("select name, memo, qty, ok, price, born, at, stamp, amount from slotted",
                                 nullptr, 0),
            0);
  // Binding comes after the statement has run and before the fetch, so that the row lands in the
  // fields' buffers; the conversion then makes values of it.
  ASSERT_EQ(sql.BindResultColumns(true, 0), 0);
  ASSERT_EQ(sql.FetchNextRow(), 0);
  sql.ConvertRowValues();
  FieldRecord* f = c->m_slots[size_t(s)]->firstField;
  EXPECT_STREQ(reinterpret_cast<char*>(f->value), "Bo");
  EXPECT_STREQ(reinterpret_cast<char*>(f->nextInList->value), "a b");
  double qty = 0;
  // The value is kept as bytes. A numeric one holds a double, so it is copied out, while a text
  // can be read in place as a C string.
  std::memcpy(&qty, f->nextInList->nextInList->value, sizeof qty);
  EXPECT_EQ(qty, 7.0);
  FieldRecord* ok = f->nextInList->nextInList->nextInList;
  EXPECT_EQ(ok->valueStatus & 7, 1);  // a null logical
  EXPECT_EQ(sql.FetchNextRow(), 1);
  sql.EndStatement();
  // The statement is ended before the buffers it was bound to are released, field by field; the
  // value buffers go last.
  for (FieldRecord* g = c->firstField(); g; g = g->nextInList) sql.ReleaseBindBuffer(g);
  c->FreeValueBuffers();
}

}  // namespace
