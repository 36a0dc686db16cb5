// A report of the SQL edition run end to end: its rows come from SQLite
// through the ODBC layer, are laid out by the document's run and come out
// of the text driver.
#include <gtest/gtest.h>

#include "tests/data/sql/sql_report_fixture.h"
#include "tests/document/layout_placing.h"
#include "tests/document/text_run.h"

using namespace kes;
using namespace kes::test;

TEST_F(SqlRunReport, RowsFromTheDataSourcePrintThroughTheTextDriver) {
  sales(3);
  ASSERT_EQ(attach("sales"), 0);
  FieldRecord* name = field("name");
  FieldRecord* amount = field("amount");
  ASSERT_TRUE(name && amount);
  doc.m_rowUnit = 10000;
  setBandLines(doc, {kBandPageHeader, kBandRecord, kBandSummary});
  TextItem header, end;
  header.itemFlags = end.itemFlags = kItemUntrimmed;
  header.textFlags = end.textFlags = 0x10;
  header.text = "Sales";
  end.text = "End";
  placeOnLine(*c, &header, 0, 0, 5);
  placeOnLine(*c, &end, 2, 0, 3);
  for (FieldRecord* f : {name, amount}) {
    f->itemFlags |= kItemField | kItemUntrimmed;
    f->kind |= kKindNeeded;
  }
  name->format = 0x10;
  name->width = 10;
  amount->format = kNumFixed | 0x3000;
  amount->width = 8;
  amount->decimals = 2;
  placeOnLine(*c, name, 1, 0, 10);
  placeOnLine(*c, amount, 1, 120, 8);

  std::string text;
  EXPECT_EQ(runReportToText(doc, scratchDir("sqlrun") + "/sales.txt", text, true), kRunGoOn);
  c->ClearReadingOrder();
  EXPECT_NE(text.find("Sales"), std::string::npos) << text;
  for (const char* row : {"name1", "name2", "name3", "1.50", "3.00", "4.50", "End"})
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
}

// SQLite keeps a text longer than its declared column: the row's value
// is cut to the column's width (its value buffer), whatever width the item
// on the layout shows.
// A report of one record line holding a text field of the width.
struct RecordLineReport : SqlRunReport {
  void recordLineOf(FieldRecord* f, int width) {
    doc.m_rowUnit = 10000;
    doc.ClearBandLine(0);
    doc.bandLine(0).kind = kBandRecord;
    doc.ClearBandLine(1);
    doc.bandLine(1).kind = kBandEnd;
    doc.RecountBandLines();
    f->itemFlags |= kItemField | kItemUntrimmed;
    f->kind |= kKindNeeded;
    f->format = 0x10;
    f->width = width;
    placeOnLine(*c, f, 0, 0, width);
  }
};

TEST_F(RecordLineReport, ATextLongerThanItsColumnIsCutToTheColumn) {
  run("drop table if exists longer");
  run("create table longer (code varchar(3))");
  run("insert into longer values ('abcdefg')");
  ASSERT_EQ(attach("longer"), 0);
  FieldRecord* code = field("code");
  ASSERT_TRUE(code);
  recordLineOf(code, 12);
  std::string text;
  EXPECT_EQ(runReportToText(doc, scratchDir("sqlrun") + "/longer.txt", text, true), kRunGoOn);
  c->ClearReadingOrder();
  EXPECT_NE(text.find("abc"), std::string::npos) << text;
  EXPECT_EQ(text.find("abcd"), std::string::npos) << text;
}

// A report that sorts its rows itself compares a text key whole: two rows
// whose keys differ only after their first 1,000 characters sort by the
// rest.
TEST_F(RecordLineReport, SortKeysAreComparedWhole) {
  run("drop table if exists keyed");
  run("create table keyed (name varchar(20))");
  for (const char* name : {"xaz", "xab", "w"}) run(std::string("insert into keyed values ('") + name + "')");
  ASSERT_EQ(attach("keyed"), 0);
  c->expr().StartExpressionEngine();
  FieldRecord* key = c->CreateCalcFromText("KEY", "REPLICATE(\"m\", 998) + NAME", false, nullptr);
  ASSERT_NE(key, nullptr);
  FieldRecord* name = field("name");
  ASSERT_TRUE(name);
  doc.m_sortFields[0] = c->IndexOfField(key);
  doc.m_sortDirections[0] = 1;
  sql.SetMaxRows(100);  // with a row limit the report sorts the rows, not the server
  recordLineOf(name, 5);
  ASSERT_EQ(c->OrderByDependency(), nullptr);
  std::string text;
  EXPECT_EQ(runReportToText(doc, scratchDir("sqlrun") + "/keyed.txt", text, true), kRunGoOn);
  c->ClearReadingOrder();
  EXPECT_EQ(wordsByLine(text), (std::vector<std::string>{"w", "xab", "xaz"})) << text;
  EXPECT_TRUE(host.messages().empty()) << host.messages()[0].text;
}

// A text calculation whose result the type check makes as long as the
// longest text, while the data source describes its column narrower: the
// value is cut to the field's value buffer.
TEST_F(RecordLineReport, ATextCalculationIsCutToItsValueBuffer) {
  run("drop table if exists keyed");
  run("create table keyed (name varchar(20))");
  run("insert into keyed values ('x')");
  ASSERT_EQ(attach("keyed"), 0);
  c->expr().StartExpressionEngine();
  const char* texts[] = {"SUBSTR('abc', -5, 99999)", "LEFT('abc', 2147483647)", "SUBSTR('abc', 2, 99999)"};
  for (int i = 0; i < 3; ++i) {
    FieldRecord* calc = c->CreateCalcFromText("CUT" + std::to_string(i), texts[i], false, nullptr);
    ASSERT_NE(calc, nullptr) << texts[i];
    if (i == 0) {
      recordLineOf(calc, 10);
      continue;
    }
    calc->itemFlags |= kItemField | kItemUntrimmed;
    calc->format = 0x10;
    calc->width = 10;
    placeOnLine(*c, calc, 0, 200 * i, 10);
  }
  std::string out;
  EXPECT_EQ(runReportToText(doc, scratchDir("sqlrun") + "/cut.txt", out, true), kRunGoOn);
  c->ClearReadingOrder();
  EXPECT_NE(out.find("abc"), std::string::npos) << out;
  EXPECT_NE(out.find(" bc"), std::string::npos) << out;
}
