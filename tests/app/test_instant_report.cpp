// The instant report built over real master tables: a SQLite table through
// ODBC in the SQL edition and a DBF file in the Xbase edition, checked on
// the built layout and on the text its run prints.
#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <vector>

#include "app/instant_report.h"
#include "composite/composite.h"
#include "dialogs/report/new_report_flow.h"
#include "document/kes_doc.h"
#include "expr/app_expr.h"
#include "expr/expr_engine.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "output/item_alignment.h"
#include "output/value_format.h"
#include "platform/bytes.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/data/sql/sql_report_fixture.h"
#include "tests/document/doc_run_fixture.h"
#include "tests/document/text_run.h"

using namespace kes;
using namespace kes::test;

namespace {

// The layout's items on one band line, in reading order.
std::vector<LayoutItem*> itemsOn(CKesComposite& c, int line) {
  std::vector<LayoutItem*> out;
  for (LayoutItem* it = c.readingHead(); it; it = it->nextInReading)
    if (it->bandLine == line) out.push_back(it);
  return out;
}

std::string textOf(const LayoutItem* item) {
  return item->isText() ? static_cast<const TextItem*>(item)->text : static_cast<const FieldRecord*>(item)->name;
}

std::vector<std::string> namesOn(CKesComposite& c, int line) {
  std::vector<std::string> out;
  for (LayoutItem* it : itemsOn(c, line)) out.push_back(textOf(it));
  return out;
}

std::vector<int> bandKinds(const CKesDoc& doc) {
  std::vector<int> out;
  for (int i = 0; i <= doc.lastBandLine(); ++i) out.push_back(doc.bandLine(i).kind);
  return out;
}

bool placed(const FieldRecord* f) { return !(f->flags & kFlagNewField); }

// The line of the run's text that starts with words, blanks collapsed.
std::string lineStarting(const std::string& text, const std::string& words) {
  for (const std::string& line : wordsByLine(text))
    if (line.rfind(words, 0) == 0) return line;
  return "<none>";
}

// The columns of a date field's text as the run prints 27 December 2000.
int printedDateColumns(CKesDoc& doc, FieldRecord* date) {
  const ValueFormatSettings settings = doc.RunValueFormatSettings();
  KesValueFormat format(doc.m_settings.locale, doc.m_dateText, doc.m_timeText, doc.output(), settings);
  DateRecord day;
  day.year = 2000;
  day.month = 12;
  day.day = 27;
  int32_t dayNumber = 0;
  if (KesAppExpr::DateToDayNumber(day, &dayNumber) != 0) return -1;
  uint8_t value[16] = {};
  storeU32(value, uint32_t(dayNumber));
  uint8_t printed[kItemTextSize] = {};
  const int n = format.FormatFieldValue(date, printed, value, -1, kFormatCounted, nullptr);
  EXPECT_GE(n, 8);
  return TextWidthColumns(doc, std::string(reinterpret_cast<const char*>(printed), size_t(std::max(n, 0))));
}

const std::vector<int> kWithoutSums = {kBandTitle,      kBandTitle,  kBandTitle,   kBandTitle,
                                       kBandPageHeader, kBandRecord, kBandSummary, kBandSummary,
                                       kBandPageFooter, kBandPageFooter};
const std::vector<int> kWithSums = {kBandTitle,   kBandTitle,   kBandTitle,      kBandTitle,
                                    kBandPageHeader, kBandRecord, kBandSummary, kBandSummary,
                                    kBandSummary, kBandSummary, kBandPageFooter, kBandPageFooter};

// ---- The SQL edition over SQLite ----

struct InstantSql : SqlRunReport {
  void table(const std::string& columns, const std::string& rows) {
    run("drop table if exists customer");
    run("create table customer (" + columns + ")");
    if (!rows.empty()) run("insert into customer " + rows);
  }
  // The window the program's warnings stand over.
  QWidget frame;
  // The table attached as the master and the report prepared as File New does.
  void newReport() {
    doc.dialogs().SetFrameWindow(&frame);
    ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
    // The reading order's row: 254 columns, as the program's settings set it.
    doc.m_rowUnit = uint16_t(doc.ColumnsToPixels(254));
    ASSERT_EQ(attach("customer"), 0);
    ASSERT_EQ(PrepareNewReport(doc, 2), 1);
  }
  std::string scalar(const std::string& statement) {
    if (sql.ExecuteStatement(statement.c_str(), nullptr, 0) != 0) return "<failed>";
    std::string v = sql.FetchNextRow() == 0 ? sql.ColumnText(1, 1, '|') : "<none>";
    sql.EndStatement();
    return v;
  }
  std::string runText() {
    std::string text;
    EXPECT_EQ(runReportToText(doc, scratchDir("instant") + "/customer.txt", text, true), kRunGoOn);
    c->ClearReadingOrder();
    return text;
  }
};

const char* kCustomers =
    "select i, 'Customer ' || i, i * 10.25 from (with recursive r(i) as (select 1 union all "
    "select i + 1 from r where i < 12) select i from r)";

TEST_F(InstantSql, DecimalColumnGetsASumAndTheRunPrintsEveryRecordAndTheCount) {
  table("custno integer, name varchar(20), credit numeric(10,2)", kCustomers);
  newReport();
  // SQLite's driver reports every NUMERIC column as a double, which has no
  // decimals; a data source that reports the scale gives the column these.
  field("credit")->width = 10;
  field("credit")->decimals = 2;
  EXPECT_EQ(BuildInstantReport(doc), 1);
  EXPECT_TRUE(host.messages().empty()) << host.messages()[0].text;  // three columns fit

  EXPECT_EQ(bandKinds(doc), kWithSums);
  EXPECT_EQ(namesOn(*c, 0), std::vector<std::string>{"customer"});
  EXPECT_EQ(namesOn(*c, 1), (std::vector<std::string>{"Printed: ", "Date_kes", "Time_kes"}));
  EXPECT_EQ(namesOn(*c, 4), (std::vector<std::string>{"custno", "name", "credit"}));
  EXPECT_EQ(namesOn(*c, 5), (std::vector<std::string>{"custno", "name", "credit"}));
  EXPECT_EQ(namesOn(*c, 7), std::vector<std::string>{"GrSum1"});
  EXPECT_EQ(namesOn(*c, 9), (std::vector<std::string>{"Records printed: ", "Recno_kes"}));
  EXPECT_EQ(namesOn(*c, 11), (std::vector<std::string>{"Page ", "Page_kes"}));
  for (LayoutItem* heading : itemsOn(*c, 4)) EXPECT_EQ(heading->style, 0x04) << textOf(heading);

  // The identifier has no decimals and gets no sum; the sum stands under
  // its column, one digit wider, with a rule above it.
  FieldRecord* credit = field("credit");
  FieldRecord* sum = field("GrSum1");
  ASSERT_TRUE(sum);
  EXPECT_EQ(field("GrSum2"), nullptr);
  EXPECT_EQ(sum->totalType, kTotalSum);
  EXPECT_EQ(sum->linkedField, c->IndexOfField(credit));
  EXPECT_EQ(sum->resetLevel, kLevelGrand);
  EXPECT_EQ(sum->accumulation, kLevelEveryRecord);
  EXPECT_EQ(sum->column, credit->column);
  EXPECT_EQ(sum->width, credit->width + 1);
  EXPECT_EQ(sum->decimals, 2);
  const std::vector<LayoutItem*> rule = itemsOn(*c, 6);
  ASSERT_EQ(rule.size(), 1u);
  EXPECT_EQ(textOf(rule[0]), std::string(size_t(sum->width), '-'));
  EXPECT_EQ(rule[0]->column, credit->column);

  // The system fields: described, placed where the title and footers
  // need them, the query and report name kept off the layout.
  struct Expected {
    const char* name;
    const char* description;
    bool placed;
  };
  for (const Expected& e : {Expected{"Date_kes", "Today's date", true}, {"Time_kes", "Current time", true},
                            {"Page_kes", "Page number", true}, {"Recno_kes", "Report record number", true},
                            {"Query_kes", "Current query expression", false},
                            {"Repname_kes", "Current report name", false}}) {
    FieldRecord* f = field(e.name);
    ASSERT_TRUE(f) << e.name;
    EXPECT_EQ(f->comment, e.description);
    EXPECT_EQ(placed(f), e.placed) << e.name;
  }
  EXPECT_EQ(field("Time_kes")->width, 5);
  EXPECT_GE(field("Time_kes")->column, field("Date_kes")->column + printedDateColumns(doc, field("Date_kes")) + 3);
  EXPECT_EQ(field("Page_kes")->column, TextWidthColumns(doc, "Page ") + FieldWidthColumns(doc, field("Page_kes")));
  EXPECT_EQ(doc.m_pCurrentItem, c->readingHead());

  const std::string text = runText();
  const std::string count = scalar("select count(*) from customer");
  EXPECT_EQ(lineStarting(text, "Records printed:"), "Records printed: " + count) << text;
  EXPECT_EQ(lineStarting(text, "12 Customer 12"), "12 Customer 12 123.00") << text;
  EXPECT_EQ(lineStarting(text, "---"), std::string(size_t(sum->width), '-')) << text;
}

TEST_F(InstantSql, WithoutDecimalsNoSumsAndTheFooterFollowsTheTwoLineSummary) {
  table("custno integer, name varchar(20)",
        "select i, 'Customer ' || i from (with recursive r(i) as (select 1 union all "
        "select i + 1 from r where i < 7) select i from r)");
  newReport();
  EXPECT_EQ(BuildInstantReport(doc), 1);
  EXPECT_EQ(bandKinds(doc), kWithoutSums);
  EXPECT_EQ(field("GrSum1"), nullptr);
  EXPECT_EQ(namesOn(*c, 7), (std::vector<std::string>{"Records printed: ", "Recno_kes"}));
  EXPECT_EQ(namesOn(*c, 9), (std::vector<std::string>{"Page ", "Page_kes"}));
  EXPECT_EQ(lineStarting(runText(), "Records printed:"), "Records printed: 7");
}

TEST_F(InstantSql, RightAlignedFirstColumnStartsOneColumnIn) {
  table("custno integer, name varchar(20)", "");
  newReport();
  FieldRecord* custno = field("custno");
  ASSERT_EQ(GetItemAttributeSlot(custno), kAlignRight);
  EXPECT_EQ(BuildInstantReport(doc), 1);
  const int e = std::max(TextWidthColumns(doc, "custno"), FieldWidthColumns(doc, custno));
  // Anchored at its right edge: the column after its width and the one
  // column kept free on the left.
  EXPECT_EQ(custno->column, e + 1);
  const std::vector<LayoutItem*> headings = itemsOn(*c, 4);
  ASSERT_FALSE(headings.empty());
  EXPECT_EQ(headings[0]->column, e + 1);
  EXPECT_EQ(static_cast<TextItem*>(headings[0])->textFlags, 0x30);
  // The next column starts two columns after it.
  EXPECT_EQ(field("name")->column, e + 1 + 2);
}

TEST_F(InstantSql, ColumnsStopBeforeColumn254) {
  std::string columns;
  for (int i = 1; i <= 20; ++i) columns += (i > 1 ? ", c" : "c") + std::to_string(i) + " varchar(40)";
  table(columns, "");
  newReport();
  EXPECT_EQ(BuildInstantReport(doc), 1);
  std::vector<bool> shown;
  for (int i = 1; i <= 20; ++i) shown.push_back(placed(field("c" + std::to_string(i))));
  // The first fields in order, then none.
  const size_t n = size_t(std::count(shown.begin(), shown.end(), true));
  ASSERT_GT(n, 1u);
  ASSERT_LT(n, 20u);
  EXPECT_EQ(std::vector<bool>(shown.begin(), shown.begin() + long(n)), std::vector<bool>(n, true));
  EXPECT_EQ(itemsOn(*c, 4).size(), n);
  FieldRecord* last = field("c" + std::to_string(n));
  EXPECT_LT(last->column + FieldWidthColumns(doc, last) - 1, 254);
  FieldRecord* next = field("c" + std::to_string(n + 1));
  EXPECT_GE(last->column + FieldWidthColumns(doc, last) + 2 + FieldWidthColumns(doc, next) - 1, 254);
  // Columns past the page's right edge do not print: the user is told once.
  ASSERT_GT(last->right, doc.ColumnsToPixels(doc.m_printableWidth));
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Fields won't fit within current margin setting");
}

TEST_F(InstantSql, FieldHiddenByTheDictionaryIsNeitherPlacedNorHeaded) {
  table("custno integer, name varchar(20), credit numeric(10,2)", kCustomers);
  newReport();
  field("credit")->options2 |= kOpt2InstantHide;
  EXPECT_EQ(BuildInstantReport(doc), 1);
  EXPECT_FALSE(placed(field("credit")));
  EXPECT_EQ(namesOn(*c, 4), (std::vector<std::string>{"custno", "name"}));
  EXPECT_EQ(field("GrSum1"), nullptr);
  EXPECT_EQ(bandKinds(doc), kWithoutSums);
}

// ---- The Xbase edition over a DBF file ----

TEST(InstantXbase, DbfTableGetsItsNameFieldAndASumOfItsDecimalColumn) {
  ensureApp();
  EditionScope xbase(Edition::Xbase);
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  CKesComposite* c = doc.composite();
  auto field = [&](const std::string& name) -> FieldRecord* {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->name == name) return f;
    return nullptr;
  };
  ASSERT_EQ(c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTNO", 'N', 6, 0}, {"NAME", 'C', 20, 0}, {"CREDIT", 'N', 10, 2}};
  std::vector<std::string> records;
  for (int i = 1; i <= 9; ++i) {
    const double credit = i * 12.5;
    records.push_back(ixw::recordBytes(false, {ixw::numberValue(i, 6, 0),
                                               ixw::charValue("Customer " + std::to_string(i), 20),
                                               ixw::numberValue(credit, 10, 2)}));
  }
  const std::string path = scratchDir("instant_xbase") + "/CUSTOMER.DBF";
  writeFile(path, ixw::dbfFile(layout, records));
  int slot = -1;
  ASSERT_EQ(c->AttachTable(path.c_str(), &slot, true, nullptr, 0, false, 0, nullptr), 0);
  ASSERT_EQ(PrepareNewReport(doc, 2), 1);
  EXPECT_EQ(BuildInstantReport(doc), 1);

  EXPECT_EQ(bandKinds(doc), kWithSums);
  const std::vector<LayoutItem*> title = itemsOn(*c, 0);
  ASSERT_EQ(title.size(), 1u);
  EXPECT_TRUE(title[0]->itemFlags & kItemField);
  EXPECT_EQ(textOf(title[0]), "DBF_kes");
  EXPECT_TRUE(title[0]->itemFlags & kItemUntrimmed);
  EXPECT_EQ(static_cast<FieldRecord*>(title[0])->comment, "Master table name");
  EXPECT_EQ(namesOn(*c, 7), std::vector<std::string>{"GrSum1"});

  EXPECT_TRUE(placed(field("CUSTNO")));
  EXPECT_EQ(static_cast<FieldRecord*>(itemsOn(*c, 7)[0])->linkedField, c->IndexOfField(field("CREDIT")));
  // The time starts three columns past the end of the date as it prints
  // ("12/27/2000" and the like), not of its shorter picture text.
  EXPECT_GE(field("Time_kes")->column, field("Date_kes")->column + printedDateColumns(doc, field("Date_kes")) + 3);
}

// ---- Measures ----

TEST(InstantMeasures, PrintableWidthIsPaperLessMarginsInTenthsOfAnInch) {
  ensureApp();
  CKesDoc doc;
  struct Case {
    uint8_t measure;
    int32_t width, left, right, tenths;
  } cases[] = {
      {1, 2159, 50, 50, 75},    // Letter, half-inch margins
      {1, 2159, 100, 25, 72},
      {0, 2100, 127, 127, 72},  // A4, 12.7 mm margins
      {0, 2159, 0, 0, 85},
  };
  for (const Case& k : cases) {
    doc.m_page.measureMode = k.measure;
    doc.m_page.paperWidth = k.width;
    doc.m_page.leftMargin = k.left;
    doc.m_page.rightMargin = k.right;
    doc.m_page.landscape = 1;  // portrait all the same
    EXPECT_EQ(PrintableWidthTenths(doc), k.tenths) << k.width << " " << k.left;
  }
}

TEST(InstantMeasures, BlanksMeasureAsLettersAndColumnsRoundToTheNearest) {
  ensureApp();
  CKesDoc doc;
  EXPECT_EQ(TextWidthColumns(doc, "a a"), TextWidthColumns(doc, "aaa"));
  EXPECT_GT(TextWidthColumns(doc, std::string(40, ' ')), TextWidthColumns(doc, std::string(20, ' ')));
  // 96 dots at pitch 15: columns are 7 pixels when placed, 6 when counted.
  doc.m_pixelsPerInchX = 96;
  doc.m_nPitch = 15;
  int rest = -1;
  EXPECT_EQ(doc.PixelsToColumns(13, &rest), 2);
  EXPECT_EQ(rest, 1);
  EXPECT_EQ(doc.ColumnsToPixels(2), 14);
}

}  // namespace
