// Report scripts in the SQL edition: a master table in SQLite over ODBC.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/report_script.h"
#include "platform/edition.h"
#include "tests/data/sql/sql_report_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

struct SqlScript : SqlRunReport {
  void SetUp() override {
    setEdition(Edition::Sql);
    SqlRunReport::SetUp();
  }
  bool runScript(const std::string& text) {
    const std::string path = scratchDir("sqlscript") + "/report.kss";
    writeFile(path, text);
    doc.m_scriptPath = path;
    return RunReportScript(doc);
  }
};

}  // namespace

TEST_F(SqlScript, NumericDefaultsComeFromTheTableColumn) {
  run("drop table if exists orders");
  run("create table orders (custno varchar(6), total numeric(10,2), qty integer)");
  ASSERT_EQ(attach("orders"), 0);
  ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
  doc.ApplyNewReportDefaults(false, false);  // as the new-report flow leaves it
  // SQLite reports no precision: total stands for a decimal(10,2) column
  // of a data source that does.
  field("total")->columnPrecision = 10;
  field("total")->columnScale = 2;
  ASSERT_TRUE(runScript("[Report]\r\nMasterTable=orders\r\nDataSource=KesTest\r\nUserName=u\r\nPassword=p\r\n"
                        "[Record]\r\nNumField=total\r\nNumField=qty\r\n"
                        "[Summary]\r\nCalcNum=Sum,F,0,0,,,,,1,total,G,E,T\r\n"
                        "CalcNum=Count,F,3,0,,,,,0,total,G,E,T\r\n"));
  // decimal(10,2): 8 integers and 2 decimals; a column of no known width
  // gives 6 integers.
  EXPECT_EQ(field("total")->width, 10);
  EXPECT_EQ(field("total")->decimals, 2);
  EXPECT_EQ(field("qty")->width, 6);
  EXPECT_EQ(field("qty")->decimals, 0);
  // Sum: the target's 10 less its 2 decimals, two more digits; Count:
  // 10 and one more, no decimals.
  EXPECT_EQ(field("Sum")->width, 12);
  EXPECT_EQ(field("Sum")->decimals, 2);
  EXPECT_EQ(field("Count")->width, 11);
  EXPECT_EQ(field("Count")->decimals, 0);
}

// A column of more figures than a number prints (NUMERIC(30,20): 10
// integers and 20 decimals) placed without integers and decimals takes
// the width and decimals its field was given, as Field Properties shows
// them; figures given that are too many are still refused.
TEST_F(SqlScript, NumFieldOfAWideColumnTakesItsFieldsFigures) {
  run("drop table if exists wide");
  run("create table wide (amount numeric(30,20))");
  ASSERT_EQ(attach("wide"), 0);
  ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
  doc.ApplyNewReportDefaults(false, false);
  FieldRecord* amount = field("amount");
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->columnPrecision, 30);
  EXPECT_EQ(amount->columnScale, 20);
  const int width = amount->width, decimals = amount->decimals;
  ASSERT_GT(width, decimals);
  ASSERT_LE(width, 20);
  ASSERT_TRUE(runScript("[Report]\r\nMasterTable=wide\r\n[Record]\r\nNumField=amount\r\nNumField=amount,F,2,0,,,4\r\n"))
      << (host.messages().empty() ? "" : host.messages()[0].text);
  std::vector<std::pair<int, int>> placed;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    if (f->name == "amount" && !(f->flags & kFlagNewField)) placed.emplace_back(f->width, f->decimals);
  // Both empty: the field's own; decimals given: integers from the column.
  EXPECT_EQ(placed, (std::vector<std::pair<int, int>>{{width, decimals}, {14, 4}}));
  EXPECT_FALSE(runScript("[Report]\r\nMasterTable=wide\r\n[Record]\r\nNumField=amount,F,0,0,,15\r\n"));
}
