// Runs over a report in memory: copies, no records, page ranges, record
// copies and the test pattern.
#include <gtest/gtest.h>

#include "tests/output/run_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// Title, page header, one record line (name and amount), page footer,
// summary; ten lines of 120 to a page.
void simpleReport(RunFixture& t, int rows) {
  MemoryReport& r = t.report;
  r.setLines({kBandTitle, kBandPageHeader, kBandRecord, kBandSummary, kBandPageFooter});
  r.text(0, 0, "Title");
  r.text(1, 0, "Header");
  r.field(2, 0, 0, 0x10, 10, r.nameValue);
  r.field(2, 200, kKindNumeric, kNumFixed | 0x3000, 8, r.amountValue)->decimals = 2;
  r.text(3, 0, "End");
  r.text(4, 0, "Footer");
  r.rows(rows);
  t.output.m_pJobRecord->set(kJobPageHeight, 1200);
}

}  // namespace

TEST(ReportRun, PagesOfARecordBandWithHeaderAndFooter) {
  RunFixture t;
  simpleReport(t, 25);
  t.run.RunReport();
  EXPECT_EQ(t.output.m_RunState, kRunGoOn);
  EXPECT_TRUE(t.report.messages.empty());
  EXPECT_EQ(t.run.m_recordsProcessed, 25);
  // Each page: header, records up to the footer, footer, eject.
  const int pages = t.count("7(1)");
  EXPECT_EQ(pages, 4);
  EXPECT_EQ(t.count("12("), pages);
  std::string runs = t.storedRuns();
  EXPECT_EQ(runs.find("<1:0><3:0,0,100><12:0,0,0>Title\n"), 0u);
  EXPECT_NE(runs.find("Row 25"), std::string::npos);
  // The right edge 280 of the layout's 100 to the inch ends at 269 of
  // the screen's 96.
  EXPECT_NE(runs.find(">37.50<8:269>"), std::string::npos) << runs;
  EXPECT_LT(runs.find("Row 25"), runs.rfind("End"));
  EXPECT_EQ(t.count("14(\"<1:0><3:0,0,100><12:0,0,0>Footer"), pages);
}

TEST(ReportRun, NoRecordsAndTheTitleThatPrintsWhenEmpty) {
  RunFixture t;
  simpleReport(t, 0);
  t.run.RunReport();
  ASSERT_EQ(t.report.messages.size(), 1u);
  EXPECT_EQ(t.report.messages[0], "602");
  EXPECT_EQ(t.count("14("), 0);

  RunFixture e;
  simpleReport(e, 0);
  e.report.lines[0].flags = kLineNoRecords;
  e.run.RunReport();
  EXPECT_TRUE(e.report.messages.empty());
  EXPECT_NE(e.storedRuns().find("Title"), std::string::npos);
  EXPECT_EQ(e.count("7(1)"), 1);
  // With records that title line does not print.
  RunFixture f;
  simpleReport(f, 3);
  f.report.lines[0].flags = kLineNoRecords;
  f.run.RunReport();
  EXPECT_EQ(f.storedRuns().find("Title"), std::string::npos);
}

TEST(ReportRun, CopiesRestartTheQueryOnlyAfterOutput) {
  RunFixture t;
  simpleReport(t, 3);
  t.run.m_settings.copies = 3;
  t.run.RunReport();
  EXPECT_EQ(t.report.passes, (std::vector<int>{10, 21, 31}));
  EXPECT_EQ(t.run.m_copyNo, 3);
  EXPECT_EQ(t.run.m_progressCopy, 3);
  EXPECT_EQ(t.run.m_progressRecords, 3);
  EXPECT_EQ(t.count("14(\"<1:0><3:0,0,100><12:0,0,0>Title"), 3);

  // A first copy that printed nothing is not followed by a second.
  RunFixture n;
  simpleReport(n, 0);
  n.run.m_settings.copies = 3;
  n.run.RunReport();
  EXPECT_EQ(n.report.passes, (std::vector<int>{10}));
}

TEST(ReportRun, StartingAndEndingPages) {
  RunFixture t;
  simpleReport(t, 25);
  t.run.m_settings.startPage = 3;
  t.run.m_settings.endPage = 4;
  t.run.RunReport();
  // Pages 1 and 2 are laid out without printing; the run stops after 4.
  EXPECT_EQ(t.count("7(0)"), 2);
  EXPECT_EQ(t.count("7(1)"), 2);
  std::string runs = t.storedRuns();
  EXPECT_EQ(runs.find("Title"), std::string::npos);
  EXPECT_NE(runs.find("Row 25"), std::string::npos);
  EXPECT_TRUE(t.report.messages.empty());

  RunFixture s;
  simpleReport(s, 25);
  s.run.m_settings.startPage = 10;
  s.run.RunReport();
  EXPECT_EQ(s.count("7(1)"), 0);
  EXPECT_EQ(s.count("14("), 0);
  ASSERT_EQ(s.report.messages.size(), 1u);
  EXPECT_EQ(s.report.messages[0], "600");
  // Not during an export.
  RunFixture x;
  simpleReport(x, 25);
  x.run.m_settings.startPage = 10;
  x.run.m_settings.exporting = true;
  x.run.RunReport();
  EXPECT_TRUE(x.report.messages.empty());
}

TEST(ReportRun, RecordCopiesByNumberAndField) {
  RunFixture t;
  FieldRecord copies;
  uint8_t value[8];
  copies.value = value;
  struct Case {
    double x;
    int expected;
  } cases[] = {{2.7, 2}, {1.9, 1}, {0, 1}, {-3, 1}, {kNullNumber, 1}, {5, 5}};
  for (const Case& c : cases) {
    storeDouble(value, c.x);
    EXPECT_EQ(t.run.GetRecordCopies(&copies), c.expected) << c.x;
  }
  t.run.m_settings.recordCopies = 0;
  EXPECT_EQ(t.run.GetRecordCopies(nullptr), 0);

  // Copies field 2.7: every record twice.
  RunFixture r;
  simpleReport(r, 2);
  storeDouble(value, 2.7);
  r.report.copiesField = &copies;
  r.run.RunReport();
  std::string runs = r.storedRuns();
  EXPECT_EQ(r.count("14(\"<1:0><3:0,0,100><12:0,0,0>Row 1<"), 2);
  EXPECT_EQ(r.count("14(\"<1:0><3:0,0,100><12:0,0,0>Row 2<"), 2);
  // Record copies 0: no record band, the rest of the report still runs.
  RunFixture z;
  simpleReport(z, 2);
  z.run.m_settings.recordCopies = 0;
  z.run.RunReport();
  EXPECT_EQ(z.storedRuns().find("Row"), std::string::npos);
  EXPECT_NE(z.storedRuns().find("End"), std::string::npos);
  EXPECT_EQ(z.run.m_recordsProcessed, 2);
}

TEST(ReportRun, FetchErrorsEndThePass) {
  struct Failing : MemoryReport {
    int FetchRow() override { return row == 0 ? MemoryReport::FetchRow() : 3100; }
  };
  DriverModule rec("libkesrecord.so");
  Failing report;
  RunParts parts(report, report.engine());
  KesDocOutput& output = parts.output;
  KesReportRun& run = parts.run;
  output.m_hOutputDriver = rec.handle();
  report.setLines({kBandRecord});
  report.field(0, 0, 0, 0x10, 10, report.nameValue);
  report.rows(5);
  resetRecording(rec);
  run.RunReport();
  EXPECT_EQ(output.m_RunState, kRunFailed);
  EXPECT_EQ(report.shownErrors(), std::vector<std::string>{report.engineText(3100)});
  EXPECT_TRUE(report.messages.empty());
}

TEST(ReportRun, TestPatternFillsOnePageWithLetters) {
  RunFixture t;
  simpleReport(t, 0);
  t.report.fields[1]->format = kNumComma | 0x3000;
  t.run.RunTestPattern();
  EXPECT_EQ(t.count("7(1)"), 1);
  std::string runs = t.storedRuns();
  EXPECT_NE(runs.find("AAAAAAAAAA"), std::string::npos) << runs;
  EXPECT_NE(runs.find("99,999.99"), std::string::npos);
  EXPECT_NE(runs.find("Footer"), std::string::npos);
  EXPECT_EQ(runs.find("Title"), std::string::npos);
}
