#include <gtest/gtest.h>

#include <cstring>

#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/allocation_control.h"
#include "tests/support/count_allocations.h"
#include "tests/support/odbc_sandbox.h"

using namespace kes;

namespace {

TEST(RowValues, CharacterTexts) {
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
  char small[4];
  EXPECT_EQ(ConvertCharacterText("abcdef", 6, small, sizeof small, true), 3u);
  EXPECT_STREQ(small, "abc");
}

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

TEST(RowValues, TypeNamesByFamily) {
  struct Case {
    DbmsKind kind;
    int code;
    const char* name;
  } cases[] = {
      {DbmsKind::DBase, 111, "Date"},        {DbmsKind::SqlServer, 1001, "SmallMoney"},
      {DbmsKind::Btrieve, 1009, "LVar"},     {DbmsKind::NetWareSql, 3, "Decimal"},
      {DbmsKind::Oracle, 114, "ROWID"},      {DbmsKind::SqlServer, 55, nullptr},
      {DbmsKind::None, 1, nullptr},
  };
  for (const Case& c : cases) {
    const char* name = ColumnTypeNameOf(c.kind, c.code);
    EXPECT_STREQ(name ? name : "(none)", c.name ? c.name : "(none)") << c.code;
  }
}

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
  f.columnDbType = 55;
  EXPECT_EQ(sql.GetColumnTypeName(f), "code 55");
  f.kind = kKindMemo;
  EXPECT_EQ(sql.GetColumnTypeName(f), "");
  // The shipped section gives no literal templates: the defaults.
  EXPECT_EQ(sql.FormatSqlDateLiteral(0), DataAccess().FormatSqlDateLiteral(0));
  // A fetched memo text with line breaks, cleaned in place.
  // A fetched memo text with line breaks, cleaned in place without an
  // allocation.
  char text[32] = "line1\r\nline2";
  test::startCounting();
  sql.ConvertFetchedText(text, std::strlen(text), sizeof text, false, false);
  test::g_countAllocations = false;
  EXPECT_EQ(test::g_allocations, 0);
  EXPECT_STREQ(text, "line1\nline2");
}

}  // namespace
