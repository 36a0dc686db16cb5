// Page ends, title and summary pages, Down-order columns, record pads and
// the group bands of a run, on the recording driver.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "output/job_record.h"
#include "tests/output/group_report.h"

using namespace kes;
using namespace kes::test;

namespace {

struct GroupedHolder {
  DriverModule rec{"libkesrecord.so"};
  GroupedReport report;
};

struct GroupRun : GroupedHolder, RunParts {
  explicit GroupRun(int pageHeight = 7920) : RunParts(report, report.engine()) {
    output.m_hOutputDriver = rec.handle();
    output.m_pJobRecord->set(kJobFillChar, ' ');
    output.m_pJobRecord->set(kJobPageHeight, pageHeight);
    resetRecording(rec);
  }
  std::string log() const { return recordingLog(rec); }
  // The run as a list of texts and page ends.
  std::string pages() const { return recordedPages(log()); }
  int count(const std::string& what) const { return countLogLines(log(), what); }
};

// The bands of the standard rows' two regions, up to their region totals.
const std::string kNorth =
    "Region North; City Oslo; Shop A; A 1.00; Shop total 1.00; Shop B; B 2.00; Shop total 2.00; City total 3.00; "
    "City Bergen; Shop C; C 3.00; Shop total 3.00; City total 3.00; ";
const std::string kSouth =
    "Region South; City Rome; Shop D; D 4.00; D 5.00; Shop total 9.00; City total 9.00; City Milan; Shop E; "
    "E 6.00; Shop total 6.00; City total 6.00; ";

}  // namespace

// Footers print deepest level first with the finished totals, headers
// outermost first; the first record is no break; the last footers and the
// grand total close the report.
TEST(RunGroups, FootersDeepestFirstHeadersOutermostFirst) {
  GroupRun t;
  t.report.standardRows();
  t.run.RunReport();
  EXPECT_EQ(t.output.m_RunState, kRunGoOn);
  EXPECT_EQ(t.pages(),
            std::string("Sales by region; Page 1; ") + kNorth + "Region total 6.00; " + kSouth
                + "Region total 15.00; Grand total 21.00; Footer; | ");
}

// The settings of the region level on the pages. Swap Footer: the
// region's footer stands at the page bottom in place of the page footer
// (sixteen lines of 120 above it: the skip is 7920 - 16 * 120 - 120), and
// the next region starts a new page. Reset Page: the page after the
// region's break is page 1 again. Swap Header: the page a region starts
// has the broken levels' headers in place of the page header.
TEST(RunGroups, RegionSettingsOnThePages) {
  struct Case {
    uint8_t settings;
    std::string pages;
    const char* skip;
  } cases[] = {
      {kGroupSwapFooter,
       "Sales by region; Page 1; " + kNorth + "Region total 6.00; | Page 2; " + kSouth +
           "Region total 15.00; | Page 3; Grand total 21.00; Footer; | ",
       "13(5880,1)"},
      {kGroupResetPage,
       "Sales by region; Page 1; " + kNorth + "Region total 6.00; Footer; | Page 1; " + kSouth +
           "Region total 15.00; Grand total 21.00; Footer; | ",
       nullptr},
      {kGroupSwapHeader,
       "Sales by region; " + kNorth + "Region total 6.00; Footer; | " + kSouth +
           "Region total 15.00; Grand total 21.00; Footer; | ",
       nullptr},
  };
  for (const Case& c : cases) {
    GroupRun t;
    t.report.standardRows();
    t.report.settings[0] = c.settings;
    t.run.RunReport();
    EXPECT_EQ(t.pages(), c.pages) << int(c.settings);
    if (c.skip) EXPECT_EQ(t.count(c.skip), 1) << t.log();
  }
}

// Repeat Header: after a break inside a region its header prints again
// under the page header, also above the region's footer when the footers
// break the page; without the setting it does not.
TEST(RunGroups, RepeatHeaderAfterAPageBreakInsideTheGroup) {
  GroupRun t(1200);
  t.report.standardRows();
  t.report.settings[0] = kGroupRepeatHeader;
  t.run.RunReport();
  EXPECT_EQ(t.pages(),
            "Sales by region; Page 1; Region North; City Oslo; Shop A; A 1.00; Shop total 1.00; Shop B; B 2.00; "
            "Footer; | Page 2; Region North; Shop total 2.00; City total 3.00; City Bergen; Shop C; C 3.00; "
            "Shop total 3.00; City total 3.00; Footer; | Page 3; Region North; Region total 6.00; Region South; "
            "City Rome; Shop D; D 4.00; D 5.00; Shop total 9.00; Footer; | Page 4; Region South; City total 9.00; "
            "City Milan; Shop E; E 6.00; Shop total 6.00; City total 6.00; Region total 15.00; Footer; | "
            "Page 5; Grand total 21.00; Footer; | ");

  GroupRun n(1200);
  n.report.standardRows();
  n.run.RunReport();
  const std::string pages = n.pages();
  EXPECT_NE(pages.find("| Page 2; Shop total 2.00; "), std::string::npos) << pages;
  EXPECT_EQ(pages.find("Region North"), pages.rfind("Region North")) << pages;
}

namespace {

// Page header, one record line, page footer; ten lines of 120 to a page.
void columnReport(RunFixture& t, int rows) {
  MemoryReport& r = t.report;
  r.setLines({kBandPageHeader, kBandRecord, kBandPageFooter});
  r.text(0, 0, "Header");
  r.field(1, 0, 0, 0x10, 10, r.nameValue);
  r.text(2, 0, "Footer");
  r.rows(rows);
  t.output.m_pJobRecord->set(kJobPageHeight, 1200);
}

}  // namespace

// Starting page 2: page 1 is laid out with print 0 in its new page, skip
// and eject; from page 2 on they print. Ending page 3: nothing of page 4.
TEST(RunPages, StartingAndEndingPagesSetThePrintFlag) {
  RunFixture t;
  columnReport(t, 40);
  t.run.m_settings.startPage = 2;
  t.run.m_settings.endPage = 3;
  t.run.RunReport();
  EXPECT_EQ(t.output.m_RunState, kRunGoOn);
  // Every new page, skip and eject up to the first eject prints nothing.
  std::istringstream in(t.log());
  std::string line;
  int calls = 0;
  while (std::getline(in, line)) {
    const bool pageCall = line.rfind("12(", 0) == 0 || line.rfind("13(", 0) == 0 || line.rfind("7(", 0) == 0;
    if (!pageCall) continue;
    ++calls;
    EXPECT_EQ(line.substr(line.size() - 2), "0)") << line;
    if (line.rfind("7(", 0) == 0) break;
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(t.count("7(0)"), 1);
  EXPECT_EQ(t.count("7(1)"), 2);
  EXPECT_EQ(t.count("12(0,1)"), 2);
  // Eight rows a page: pages 2 and 3 hold rows 9 to 24.
  const std::string runs = t.storedRuns();
  EXPECT_NE(runs.find("Row 24"), std::string::npos);
  EXPECT_EQ(runs.find("Row 25"), std::string::npos);
  EXPECT_EQ(runs.find("Row 8\n"), std::string::npos);
}

// Down order in three columns: the page header prints once, columns 2 and
// 3 start at the header's bottom, the footer and eject follow the third
// column; the last page's footer prints though its column is not full.
TEST(RunPages, DownOrderColumnsRepeatThePage) {
  RunFixture t;
  columnReport(t, 25);
  t.run.m_settings.pageRepeat = 3;
  t.run.m_settings.columnWidth = 2160;  // three inches
  t.run.RunReport();
  EXPECT_EQ(t.output.m_RunState, kRunGoOn);
  EXPECT_EQ(t.count("7(1)"), 2);
  EXPECT_EQ(t.count("12("), 2);
  EXPECT_EQ(t.count("14(\"<1:0><3:0,0,100><12:0,0,0>Header"), 2);
  EXPECT_EQ(t.count("14(\"<1:0><3:0,0,100><12:0,0,0>Footer"), 2);
  // Two moves back to the top and two skips down to the header bottom.
  EXPECT_EQ(t.count("13(-"), 2) << t.log();
  EXPECT_EQ(t.count("13(120,1)"), 2) << t.log();
  // The columns step by 300 of the layout's 100 to the inch: 288 of the
  // screen's 96.
  const std::string runs = t.storedRuns();
  EXPECT_NE(runs.find("<1:288>"), std::string::npos);
  EXPECT_NE(runs.find("<1:576>"), std::string::npos);
  EXPECT_LT(runs.find("Row 24"), runs.rfind("Footer"));
}

// A line that does not fit in its column (a record taller than its band
// measured) goes to the top of the next column, at that column's position.
TEST(RunPages, ALineBrokenToTheNextColumnTakesItsPosition) {
  RunFixture t;
  columnReport(t, 0);
  t.run.m_settings.pageRepeat = 2;
  t.run.m_settings.columnWidth = 2160;  // three inches
  t.run.PrepareRunMode(0);
  t.run.TurnPage(0);
  t.run.m_pageEmpty = false;
  resetRecording(t.rec);
  forceAnswer(t.rec, 10, 50);  // room for no line
  uint8_t run[] = {27, 1, 100, 0, 'x'};
  int blank = 0;
  EXPECT_EQ(t.run.PlaceTextRun(run, int(sizeof run), 0, kBandRecord, &blank, 0, 2, 120, 1), 0);
  EXPECT_EQ(t.run.m_currentRepetition, 2);
  const std::string runs = t.storedRuns();
  // One column on: 300 of the layout, 288 of the screen.
  EXPECT_NE(runs.find("<1:388>x"), std::string::npos) << runs;
  EXPECT_EQ(runs.find("<1:100>x"), std::string::npos) << runs;
}

// A fixed record height pads each record to a multiple of it, within the
// space above the page footer.
TEST(RunPages, PadRecordHeight) {
  struct Case {
    int fixed, used, spaceLeft;
    const char* skip;  // nullptr: no skip
  } cases[] = {
      {100, 250, 1000, "13(50,1)"}, {100, 30, 1000, "13(70,1)"}, {100, 100, 1000, nullptr},
      {0, 250, 1000, nullptr},      {100, 0, 1000, nullptr},     {100, 250, 160, "13(40,1)"},
  };
  for (const Case& c : cases) {
    RunFixture t;
    columnReport(t, 0);
    t.run.PrepareRunMode(0);  // page footer 120
    t.run.m_settings.fixedRecordHeight = c.fixed;
    t.run.m_recordHeightUsed = c.used;
    forceAnswer(t.rec, 10, c.spaceLeft);
    EXPECT_EQ(t.run.PadRecordHeight(), 1);
    EXPECT_EQ(t.run.m_recordHeightUsed, 0);
    EXPECT_EQ(t.count("13("), c.skip ? 1 : 0) << c.fixed << " " << c.used;
    if (c.skip) EXPECT_EQ(t.count(c.skip), 1) << t.log();
  }
  // A refused skip ends the run.
  RunFixture r;
  columnReport(r, 0);
  r.run.m_settings.fixedRecordHeight = 100;
  r.run.m_recordHeightUsed = 30;
  forceAnswer(r.rec, 13, 0);
  EXPECT_EQ(r.run.PadRecordHeight(), 0);
  EXPECT_EQ(r.output.m_RunState, kRunDriverRefused);
}

// A record band taller than a page starts on the empty page and goes on
// over the next pages; the run ends.
TEST(RunPages, ABandTallerThanThePageGoesOn) {
  RunFixture t;
  MemoryReport& r = t.report;
  std::initializer_list<uint8_t> kinds = {kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord,
                                          kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord,
                                          kBandRecord, kBandRecord, kBandRecord, kBandRecord};
  r.setLines(kinds);
  for (int i = 0; i < 14; ++i) r.text(i, 0, "Line " + std::to_string(i));
  r.rows(2);
  t.output.m_pJobRecord->set(kJobPageHeight, 1200);
  t.run.RunReport();
  EXPECT_EQ(t.output.m_RunState, kRunGoOn);
  EXPECT_EQ(t.count("14("), 28);
  // Each record takes a page and four lines of the next.
  EXPECT_EQ(t.count("7(1)"), 4);
}

// "No margins/page breaks" holds only while a text export runs: a report
// saved with it still ejects its pages when printed.
TEST(RunPages, NoPageBreaksOnlyWhileATextExportRuns) {
  struct Case {
    bool exporting;
    int type;
    int ejects;
  } cases[] = {{false, 0, 4}, {true, 0, 0}, {true, kExportRtf, 4}};
  for (const Case& c : cases) {
    RunFixture t;
    columnReport(t, 25);
    t.run.m_settings.textNoPageBreaks = true;
    t.run.m_settings.exporting = c.exporting;
    t.run.m_settings.exportType = c.type;
    t.run.RunReport();
    EXPECT_EQ(t.count("7("), c.ejects) << c.exporting << " " << c.type;
    // Without page breaks the header prints once and the rows run on.
    EXPECT_EQ(t.count("14(\"<1:0><3:0,0,100><12:0,0,0>Header"), c.ejects ? 4 : 1);
  }
}

// A page-level total ends where the page ends: each page footer shows the
// sum of the amounts printed on that page, and the next page starts again.
TEST(RunGroups, PageTotalsEndWithThePage) {
  GroupRun t(1200);
  GroupedReport& g = t.report;
  for (int i = 0; i < 8; ++i) g.groups[i] = -1;
  FieldRecord* pageSum = g.sum(g.fieldNamed("AMOUNT"), kLevelPage);
  g.show(GroupedReport::kFooter, 200, pageSum);
  for (int i = 1; i <= 12; ++i) g.data.push_back({"North", "Oslo", std::string(1, char('A' + i - 1)), double(i)});
  t.run.RunReport();
  EXPECT_EQ(t.output.m_RunState, kRunGoOn);
  EXPECT_EQ(t.pages(),
            "Sales by region; Page 1; A 1.00; B 2.00; C 3.00; D 4.00; E 5.00; F 6.00; G 7.00; Footer 28.00; | "
            "Page 2; H 8.00; I 9.00; J 10.00; K 11.00; L 12.00; Grand total 78.00; Footer 50.00; | ");
}


// A summary that does not fit starts a page of its own: with Headers/
// Footers in Summary it has the page header and footer, without them it
// is a bare page.
TEST(RunPages, SummaryPageWithAndWithoutHeadersAndFooters) {
  for (bool frame : {true, false}) {
    RunFixture t;
    MemoryReport& r = t.report;
    r.setLines({kBandPageHeader, kBandRecord, kBandSummary, kBandSummary, kBandPageFooter});
    r.text(0, 0, "Header");
    r.field(1, 0, 0, 0x10, 10, r.nameValue);
    r.text(2, 0, "End");
    r.text(3, 0, "Total");
    r.text(4, 0, "Footer");
    r.rows(16);
    t.output.m_pJobRecord->set(kJobPageHeight, 1200);
    t.run.m_settings.headersInSummary = frame;
    t.run.RunReport();
    std::string runs = t.storedRuns();
    const size_t last = runs.find("Row 16");
    ASSERT_NE(last, std::string::npos);
    for (size_t at = 0; (at = runs.find("<1:0><3:0,0,100><12:0,0,0>", at)) != std::string::npos;)
      runs.erase(at, 26);
    EXPECT_EQ(runs.substr(runs.find("Row 16")),
              frame ? "Row 16\nFooter\nHeader\nEnd\nTotal\nFooter\n" : "Row 16\nFooter\nEnd\nTotal\n");
    EXPECT_EQ(t.count("7(1)"), 3);
    EXPECT_EQ(t.count("12("), 3);
  }
}

// No overflow is reported on an empty page, without the driver's space
// entry, or while a text export without page breaks runs.
TEST(RunPages, WouldOverflowPage) {
  struct Case {
    bool empty, exporting, noBreaks;
    int spaceLeft, needed, reserve, overflow;
  } cases[] = {
      {false, false, false, 500, 400, 100, 0}, {false, false, false, 500, 401, 100, 1},
      {true, false, false, 500, 900, 100, 0},  {false, true, true, 500, 900, 100, 0},
      {false, false, true, 500, 900, 100, 1},  {false, true, false, 500, 900, 0, 1},
  };
  for (const Case& c : cases) {
    RunFixture t;
    t.run.m_pageEmpty = c.empty;
    t.run.m_settings.exporting = c.exporting;
    t.run.m_settings.textNoPageBreaks = c.noBreaks;
    forceAnswer(t.rec, 10, c.spaceLeft);
    EXPECT_EQ(t.run.WouldOverflowPage(c.needed, c.reserve), c.overflow) << c.needed << " " << c.empty;
  }
  RunFixture none;
  none.output.m_hOutputDriver = nullptr;
  none.run.m_pageEmpty = false;
  EXPECT_EQ(none.run.WouldOverflowPage(100000, 0), 0);
  EXPECT_EQ(none.run.SpaceLeftOnPage(0), 0);
}

// Print Once: a shop's name on its record lines prints on the first line
// after the shop changed and again on the first line of a new page.
TEST(RunGroups, PrintOnceShowsAGroupValueOncePerGroupAndPage) {
  GroupRun t(1200);
  t.report.settings[2] = kGroupPrintOnce;
  for (int i = 1; i <= 9; ++i) t.report.data.push_back({"North", "Oslo", i <= 7 ? "A" : "B", double(i)});
  t.run.RunReport();
  EXPECT_EQ(t.pages(),
            "Sales by region; Page 1; Region North; City Oslo; Shop A; A 1.00; 2.00; 3.00; 4.00; Footer; | "
            "Page 2; A 5.00; 6.00; 7.00; Shop total 28.00; Shop B; B 8.00; 9.00; Shop total 17.00; Footer; | "
            "Page 3; City total 45.00; Region total 45.00; Grand total 45.00; Footer; | ");
}

// A record whose wrapped field takes three lines stays on one page at any
// page height: the band is measured by laying it out, not by its one band
// line, so a record that does not fit starts the next page.
TEST(RunPages, ARecordWithAWrappedFieldIsMeasuredByTrial) {
  for (int height = 1440; height <= 2400; height += 120) {
    GroupRun t(height);
    uint8_t note[32] = "alpha beta gamma delta";
    t.report.field(GroupedReport::kRecord, 400, 0, kTextWrapped, 10, note);
    t.report.standardRows();
    t.run.RunReport();
    EXPECT_EQ(t.output.m_RunState, kRunGoOn);
    const std::string pages = t.pages();
    int kept = 0;
    for (size_t at = 0; (at = pages.find("alpha beta; gamma; delta; ", at)) != std::string::npos; ++at) ++kept;
    EXPECT_EQ(kept, 6) << height << ": " << pages;
  }
}

namespace {

// A New Page Line added to a band below line `after` (the items below move
// down one line).
void addNewPageLine(GroupedReport& r, int after) {
  for (int i = r.last; i > after; --i) r.lines[size_t(i + 1)] = r.lines[size_t(i)];
  r.lines[size_t(after + 1)] = BandLine{};
  r.lines[size_t(after + 1)].kind = r.lines[size_t(after)].kind;
  r.lines[size_t(after + 1)].flags = kLineNewPage;
  ++r.last;
  for (LayoutItem* it = r.head; it; it = it->nextInReading)
    if (it->bandLine > after) ++it->bandLine;
}

}  // namespace

// A New Page Line closing the region's footer: between regions it starts
// the next page; after the last region nothing follows in the footers, so
// the summary shares the page. With Reset Page the level's own break makes
// the new page and restarts the numbering; the line adds no page of its own.
TEST(RunGroups, ANewPageLineEndingAFooter) {
  struct Case {
    uint8_t settings;
    std::string pages;
  } cases[] = {
      {0, "Sales by region; Page 1; " + kNorth + "Region total 6.00; Footer; | Page 2; " + kSouth +
              "Region total 15.00; Grand total 21.00; Footer; | "},
      {kGroupResetPage, "Sales by region; Page 1; " + kNorth + "Region total 6.00; Footer; | Page 1; " + kSouth +
                            "Region total 15.00; Grand total 21.00; Footer; | "},
  };
  for (const Case& c : cases) {
    GroupRun t;
    addNewPageLine(t.report, GroupedReport::kGF1);
    t.report.standardRows();
    t.report.settings[0] = c.settings;
    t.run.RunReport();
    EXPECT_EQ(t.output.m_RunState, kRunGoOn);
    EXPECT_EQ(t.pages(), c.pages) << int(c.settings);
  }
}

// The export loops' page break after a group asked for a new page: the
// page ends (footer, eject) and is counted, but the next page's top is
// left to the export file that follows; the ordinary break starts it.
TEST(RunPages, TheExportFormOfABreakLeavesTheNewPageUnstarted) {
  for (bool exportForm : {false, true}) {
    GroupRun t;
    t.run.PrepareRunMode(0);
    t.run.TurnPage(0);
    t.run.m_pageEmpty = false;
    t.run.m_newPageRequest = true;
    resetRecording(t.rec);
    EXPECT_EQ(exportForm ? t.run.BreakPageForExport(1) : t.run.BreakPage(1), 1);
    EXPECT_EQ(t.run.m_pageNo, 1);
    EXPECT_EQ(t.pages(), exportForm ? "Footer; | " : "Footer; | Page 1; ") << exportForm;
    EXPECT_EQ(t.count("12("), exportForm ? 0 : 1) << exportForm;
  }
}
