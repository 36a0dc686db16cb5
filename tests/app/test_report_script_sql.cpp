// Report scripts in the SQL edition: a master table in SQLite over ODBC.
#include <gtest/gtest.h>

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
