// Band-line text, line placement and band output over the recording driver.
#include <gtest/gtest.h>

#include "composite/run_abort.h"
#include "output/html_paths.h"
#include "platform/edition.h"
#include "tests/output/run_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// Builds and places line 0 of the record band; the stored run.
std::string recordLine(RunFixture& t) {
  t.run.m_reportPage = 1;
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), 0);
  return t.storedRuns();
}

// A record band of one line holding the row's name.
void simpleRows(RunFixture& t) {
  t.report.setLines({kBandRecord});
  t.report.field(0, 0, 0, 0x10, 10, t.report.nameValue);
}

// A report that counts the run's band-line look-ups: the work of taking
// a line's items.
struct CountedReport : MemoryReport {
  const BandLine& bandLine(int line) const override {
    ++lookups;
    return MemoryReport::bandLine(line);
  }
  mutable long lookups = 0;
};
using CountedRun = RunFixtureOf<CountedReport>;

// A record line of n one-character fields side by side.
template <class Run>
void crowdedLine(Run& t, int n) {
  t.report.setLines({kBandRecord});
  std::strcpy(reinterpret_cast<char*>(t.report.nameValue), "x");
  for (int i = 0; i < n; ++i) t.report.field(0, 10 * i, 0, 0x10, 1, t.report.nameValue);
  t.run.m_reportPage = 1;
}

}  // namespace

TEST(BandText, ContiguousItemsAndTheBlankAfterAnEmptyField) {
  RunFixture t;
  t.report.setLines({kBandRecord});
  std::strcpy(reinterpret_cast<char*>(t.report.nameValue), "");
  uint8_t other[8] = "Ann";
  t.report.text(0, 10, "Name:");
  t.report.field(0, 60, 0, 0x10, 8, t.report.nameValue, 0);   // empty, contiguous
  t.report.text(0, 140, " ", 0);                               // the separating blank
  t.report.field(0, 150, 0, 0x10, 8, other, 0);
  // The empty field writes nothing; the blank's font escape stays, its
  // text goes.
  EXPECT_EQ(recordLine(t), "<1:10><3:0,0,100><12:0,0,0>Name:<3:0,0,100><3:0,0,100><12:0,0,0>Ann\n");
  // The same line with the first field filled keeps the blank.
  t.report.row = 0;
  resetRecording(t.rec);
  std::strcpy(reinterpret_cast<char*>(t.report.nameValue), "Bob");
  EXPECT_EQ(recordLine(t),
            "<1:10><3:0,0,100><12:0,0,0>Name:<3:0,0,100><12:0,0,0>Bob<3:0,0,100> <3:0,0,100><12:0,0,0>Ann\n");
}

TEST(BandText, AlignmentGroupsCloseBeforeTheSuffix) {
  RunFixture t;
  t.locale.negCurrency = 3;  // a trailing minus sign
  t.report.setLines({kBandRecord});
  storeDouble(t.report.amountValue, -1234.5);
  t.report.field(0, 100, kKindNumeric, kNumComma | 0x3000, 10, t.report.amountValue)->decimals = 2;
  // A centred text: ESC 6, closed by ESC 7 at the middle of the item.
  // Positions are the screen's (96 to the inch) of the layout's 100: the
  // number ends at 200 (192), the text stands from 300 to 330 (288, 317).
  TextItem* c = t.report.text(0, 300, "mid");
  c->textFlags = 0x20;
  EXPECT_EQ(recordLine(t), "<5><3:0,0,100><12:0,0,0>1,234.50<8:192>-<6><3:0,0,100>mid<7:302,0>\n");
}

TEST(BandText, FontEscapesOnlyOnChangeForLiteralText) {
  RunFixture t;
  t.report.setLines({kBandRecord});
  uint8_t a[8] = "a", b[8] = "b";
  t.report.text(0, 0, "x");
  t.report.text(0, 20, "y");
  TextItem* bold = t.report.text(0, 40, "z");
  bold->style = kStyleBold;
  t.report.field(0, 60, 0, 0x10, 2, a);
  t.report.field(0, 90, 0, 0x10, 2, b);
  // At 20, 40, 60 and 90 of the layout's 100 to the inch: 19, 38, 58
  // and 86 of the screen's 96.
  EXPECT_EQ(recordLine(t),
            "<1:0><3:0,0,100><12:0,0,0>x<1:19>y<1:38><3:0,1,100>z"
            "<1:58><3:0,0,100><12:0,0,0>a<1:86><3:0,0,100><12:0,0,0>b\n");
}

TEST(BandText, LineModesOfBlankTexts) {
  RunFixture t;
  t.report.setLines({kBandRecord, kBandRecord});
  t.report.text(0, 0, "   ");
  TextItem* u = t.report.text(1, 0, "   ");
  u->style = kStyleUnderline;
  int held = 0, continuing = 0, height = 0;
  EXPECT_EQ(t.run.BuildItemText(0, 0, kBandRecord, &held, &continuing, &height), 0);
  t.report.texts[0]->outputState = kOutFinished;  // as PrintBand leaves a placed line
  EXPECT_EQ(t.run.BuildItemText(0, 1, kBandRecord, &held, &continuing, &height), 2);
  // Compression drops the blank line; the underlined one prints.
  t.run.m_settings.compressLines = true;
  for (auto& item : t.report.texts) item->outputState = 0;
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), 0);
  EXPECT_EQ(t.count("5("), 1);
  EXPECT_EQ(t.count("18(60,1)"), 1);
}

TEST(BandText, TestPatternLettersAndChartNames) {
  RunFixture t;
  t.report.setLines({kBandRecord});
  t.report.field(0, 0, 0, 0x10, 4, t.report.nameValue);
  t.run.m_runMode = 1;
  t.run.m_recordsInRow = 2;
  int held = 0, continuing = 0, height = 0;
  EXPECT_EQ(t.run.BuildItemText(0, 0, kBandRecord, &held, &continuing, &height), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.run.runBytes()) + 20, 4), "CCCC");

  EXPECT_EQ(hashChartPath("abc"), 0x4415B527u);
  EXPECT_EQ(hashChartPath("ABC"), 0x4415B527u);
  RunFixture h;
  h.report.setLines({kBandRecord});
  for (int i = 0; i < 3; ++i) h.report.graphic(0, 50 * i, kItemChart);
  h.run.m_settings.exporting = true;
  h.run.m_settings.exportType = kExportHtml;
  h.run.m_settings.htmlPage = "abc";
  h.run.m_settings.htmlImageDir = "img";
  EXPECT_EQ(h.run.BuildItemText(0, 0, kBandRecord, &held, &continuing, &height), 2);
  std::string run(reinterpret_cast<const char*>(h.run.runBytes()), size_t(h.run.runLength()));
  EXPECT_NE(run.find("<IMG SRC=\"img\\Chart 4415b527 3.png\">"), std::string::npos) << run;
  EXPECT_EQ(h.run.m_pendingCharts, 3);
}

TEST(BandOutput, MeasuringThreeLinesAgainstALimit) {
  RunFixture t;
  t.report.setLines({kBandRecord, kBandRecord, kBandRecord});
  for (int i = 0; i < 3; ++i) t.report.text(i, 0, "line");
  t.run.m_pageEmpty = false;
  t.run.m_measuredSum = 0;
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 300), 1);
  t.run.m_measuredSum = 0;
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 360), 0);
  // At the top of a fresh page it never answers 1.
  t.run.m_pageEmpty = true;
  t.run.m_measuredSum = 0;
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 300), 0);
  // Measuring hands nothing to the driver.
  EXPECT_EQ(t.count("5("), 0);
  EXPECT_EQ(t.count("18("), 0);
}

TEST(BandOutput, ABandWithoutLinesAndLinesThatDoNotPrint) {
  RunFixture t;
  t.report.setLines({kBandRecord, kBandRecord});
  t.report.text(0, 0, "x");
  EXPECT_EQ(t.run.PrintBand(kBandSummary, 0), 0);
  EXPECT_EQ(t.log(), "");
  // Every line fails its condition: nothing placed, no end of band.
  t.report.lines[0].conditionField = 1;
  t.report.lines[1].conditionField = 1;
  t.report.setCondition(false);
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), 0);
  EXPECT_EQ(t.count("5("), 0);
  EXPECT_EQ(t.count("18("), 0);
  // The inverted condition prints the line.
  t.report.lines[0].flags = kLineInverted;
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), 0);
  EXPECT_EQ(t.storedRuns(), "<1:0><3:0,0,100><12:0,0,0>x\n");
}

TEST(BandOutput, PreviewWritesTheBandKindAndColour) {
  RunFixture t;
  t.report.setLines({kBandPageHeader});
  t.report.text(0, 0, "x");
  t.run.m_settings.preview = true;
  struct Case {
    bool setting;
    int repeat, current, colour;
  } cases[] = {{false, 0, 1, 2}, {true, 0, 1, 1}, {true, 3, 1, 2}, {true, 2, 0, 3}, {true, 2, 1, 4}};
  for (const Case& c : cases) {
    t.run.m_settings.bandColours = c.setting;
    t.run.m_settings.pageRepeat = c.repeat;
    t.run.m_currentRepetition = c.current;
    t.run.PrintBand(kBandPageHeader, 0);
    EXPECT_EQ(t.output.m_pJobRecord->get(kJobPreviewBandKind), kBandPageHeader);
    EXPECT_EQ(t.output.m_pJobRecord->get(kJobPreviewBandColour), c.colour);
  }
}

TEST(LinePlacement, ARefusedLineBeginEndsTheRunAndIsToldOnce) {
  RunFixture t;
  t.report.setLines({kBandRecord, kBandRecord});
  t.report.text(0, 0, "a");
  t.report.text(1, 0, "b");
  forceAnswer(t.rec, kOrdBeginLine, 0);
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), 1);
  EXPECT_EQ(t.output.m_RunState, kRunDriverRefused);
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), kRunDriverRefused);
  EXPECT_EQ(t.count("5("), 1);
  ASSERT_EQ(t.report.messages.size(), 1u);
  EXPECT_EQ(t.report.messages[0], kNoMemoryForPrint);
}

TEST(LinePlacement, ABlankLineThatDoesNotFitIsDroppedWithoutABreak) {
  RunFixture t;
  t.report.setLines({kBandRecord, kBandRecord});
  t.report.text(1, 0, "b");
  t.run.m_pageEmpty = false;
  forceAnswer(t.rec, kOrdSpaceLeft, 60);  // less than a line
  int blank = 0;
  EXPECT_EQ(t.run.PlaceTextRun(nullptr, 0, 0, kBandRecord, &blank, 0, 1, 0, 0), 0);
  EXPECT_EQ(t.count("13("), 0);
  EXPECT_EQ(t.count("7("), 0);
  // A text line that does not fit breaks the page first.
  t.run.m_pageOpen = true;
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), 0);
  EXPECT_EQ(t.count("7("), 1);
  EXPECT_EQ(t.count("12("), 1);
}

TEST(LinePlacement, ExportJobFieldsForRtfAndHtml) {
  RunFixture t;
  t.report.setLines({kBandPageHeader, kBandRecord});
  t.report.text(0, 0, "h");
  t.report.text(1, 0, "r");
  t.run.m_settings.exporting = true;
  t.run.m_settings.exportType = kExportRtf;
  t.run.PrintBand(kBandPageHeader, 0);
  t.run.PrintBand(kBandRecord, 0);
  EXPECT_EQ(t.output.m_pJobRecord->get(kJobRtfBandKind), kBandRecord);
  EXPECT_EQ(t.output.m_pJobRecord->get(kJobRtfPreviousBandKind), kBandPageHeader);
  t.output.m_pJobRecord->clear();
  t.run.m_settings.exportType = kExportHtml;
  t.run.PrintBand(kBandPageHeader, 0);
  t.run.PrintBand(kBandRecord, 0);
  EXPECT_EQ(t.output.m_pJobRecord->get(kJobHtmlBandKind), kBandRecord);
  EXPECT_EQ(t.output.m_pJobRecord->get(kJobHtmlPreviousBandKind), kBandPageHeader);
  EXPECT_EQ(t.output.m_pJobRecord->get(kJobHtmlBandLine), 1);
}

TEST(LinePlacement, ShiftRunColumnsMovesPositionsOnly) {
  // ESC 1 100, a doubled 27, ESC 3 (6 bytes that look like ESC 1), ESC 8 300,
  // ESC 10 283 (its argument looks like ESC 1) and text.
  uint8_t run[] = {27, 1, 100, 0, 'a', 27, 27, 1, 7, 0, 27, 3, 27, 1, 0, 0, 0, 0, 27, 8, 44, 1,
                   27, 10, 27, 1, 'b', 'c'};
  ShiftRunColumns(run, sizeof run, 100);
  EXPECT_EQ(run[2] | run[3] << 8, 200);
  EXPECT_EQ(run[8], 7);      // text after the doubled 27
  EXPECT_EQ(run[13], 1);     // inside the font escape
  EXPECT_EQ(run[20] | run[21] << 8, 400);
  EXPECT_EQ(run[25], 1);     // the baseline offset
  EXPECT_EQ(run[26], 'b');
  EXPECT_EQ(run[27], 'c');
}

TEST(LinePlacement, CurrentOrPreviousValueByBand) {
  RunFixture t;
  FieldRecord f;
  uint8_t current[8], previous[8];
  f.value = current;
  f.previousValue = previous;
  struct Case {
    int kind, printing, breakKind;
    bool recordPrinted, footersBreak;
    const uint8_t* expected;
  } cases[] = {
      {kBandTitle, 0, 0, false, true, current},
      {kBandRecord, 0, 0, false, true, current},
      {kBandPageFooter, kBandRecord, 0, false, false, current},
      {kBandPageFooter, 0, 0, true, false, current},
      {kBandPageFooter, 0, kBandRecord, false, false, current},
      {kBandPageFooter, 0, kBandGroupFooter1, false, false, previous},
      {kBandPageFooter, 0, 0, false, false, previous},
      {kBandGroupHeader1, 0, 0, false, false, current},
      {kBandPageHeader, 0, 0, false, true, previous},
      {kBandGroupFooter1, 0, 0, false, false, previous},
      {kBandSummary, 0, 0, false, false, previous},
  };
  for (const Case& c : cases) {
    t.run.m_bandPrinting = c.printing;
    t.run.m_breakKind = c.breakKind;
    t.run.m_recordPrinted = c.recordPrinted;
    t.run.m_breakDuringFooters = c.footersBreak;
    EXPECT_EQ(t.run.GetFieldValueForBand(&f, c.kind), c.expected) << c.kind;
  }
  f.previousValue = nullptr;
  EXPECT_EQ(t.run.GetFieldValueForBand(&f, kBandSummary), current);
}

// A line tied to a scan file (the byte after its flags) prints only
// while that file's group is open: in the record band as it is now, in a
// group footer as it was before the last read, in a page footer after a
// record band as it is now.
TEST(LinePlacement, ScanFileLinesFollowTheirGroup) {
  setEdition(Edition::Xbase);
  RunFixture t;
  t.report.setLines({kBandRecord, kBandGroupFooter1, kBandPageFooter, kBandGroupHeader1, kBandRecord});
  for (int i = 0; i < 4; ++i) t.report.lines[size_t(i)].options = 3;
  struct Case {
    bool now, before;
    int printing;
    bool footers;
    std::vector<bool> shown;  // lines 0-4
  } cases[] = {
      {true, false, kBandRecord, false, {true, false, true, true, true}},
      {false, true, kBandRecord, false, {false, true, false, false, true}},
      {false, true, kBandGroupFooter1, true, {false, true, true, true, true}},
      {true, false, kBandGroupFooter1, true, {true, false, false, false, true}},
      {false, false, kBandRecord, false, {false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    t.report.setScanGroup(3, c.now, c.before);
    t.run.m_bandPrinting = c.printing;
    t.run.m_breakDuringFooters = c.footers;
    std::vector<bool> shown;
    for (int i = 0; i <= 4; ++i) shown.push_back(t.run.IsBandLineShown(i));
    EXPECT_EQ(shown, c.shown) << c.now << c.before << c.printing;
  }
  // The SQL edition's lines keep that byte for themselves.
  setEdition(Edition::Sql);
  t.report.setScanGroup(3, false, false);
  EXPECT_TRUE(t.run.IsBandLineShown(0));
}

TEST(LinePlacement, APageBreakInsideABandKeepsTheWaitingLine) {
  RunFixture t;
  t.report.setLines({kBandPageHeader, kBandRecord, kBandRecord});
  t.report.text(0, 0, "H");
  t.report.text(1, 0, "a");
  t.report.text(2, 0, "b");
  t.output.m_pJobRecord->set(kJobPageHeight, 1200);
  t.output.m_pJobRecord->set(kJobCurrentY, 1200 - 150);  // room for one line
  t.run.m_pageOpen = true;
  t.run.m_pageEmpty = false;
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), 0);
  // The header printed by the break has its own run; "b" is not lost.
  EXPECT_EQ(t.storedRuns(),
            "<1:0><3:0,0,100><12:0,0,0>a\n<1:0><3:0,0,100><12:0,0,0>H\n<1:0><3:0,0,100><12:0,0,0>b\n");
  EXPECT_EQ(t.count("7(1)"), 1);
}

TEST(RecordsAcross, ThreeAcrossTwoLinesComeOutLineByLineWithTheirCharts) {
  RunFixture t;
  t.report.setLines({kBandRecord, kBandRecord});
  t.report.field(0, 0, 0, 0x10, 5, t.report.nameValue);
  t.report.text(1, 0, "x");
  TextItem* c = t.report.graphic(1, 50, kItemChart);
  t.run.m_settings.across = 3;
  t.run.m_settings.columnWidth = 1440;  // two inches
  ASSERT_EQ(t.run.BeginReportRun(), 0);
  const char* names[] = {"Ann", "Bob", "Cy"};
  for (int i = 0; i < 3; ++i) {
    std::strcpy(reinterpret_cast<char*>(t.report.nameValue), names[i]);
    EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), 0);
    if (i < 2) EXPECT_EQ(t.count("5("), 0) << "the row waits until it is full";
  }
  // Each output line carries the three cells, each record one column on
  // (200 of the layout's 100 to the inch, 192 of the screen's 96).
  EXPECT_EQ(t.count("5(120,1)"), 2);
  EXPECT_EQ(t.storedRuns(),
            "<1:0><3:0,0,100><12:0,0,0>Ann\n<1:192><3:0,0,100><12:0,0,0>Bob\n<1:384><3:0,0,100><12:0,0,0>Cy\n"
            "<1:0><3:0,0,100><12:0,0,0>x\n<1:192><3:0,0,100><12:0,0,0>x\n<1:384><3:0,0,100><12:0,0,0>x\n");
  // The charts of the record band are emitted with their line.
  EXPECT_EQ(t.run.m_pendingCharts, 0);
  EXPECT_EQ(c->outputState & kOutPending, 0u);
  EXPECT_EQ(t.run.m_bufferedLines, 0);
  EXPECT_EQ(t.run.m_recordsInRow, 0);
}

TEST(RecordsAcross, TheTallestHeightOfALineAndAnUnfilledRowAtTheEnd) {
  RunFixture t;
  simpleRows(t);
  t.run.m_settings.across = 3;
  t.run.m_settings.columnWidth = 1440;  // two inches
  t.report.lines[0].heightMode = 1;
  t.report.lines[0].height = 300;
  t.report.rows(4);
  t.run.RunReport();
  // Two rows: one full, one of a single record emitted at the end. Each
  // cell of the line of set height carries its baseline offset.
  EXPECT_EQ(t.count("5(300,1)"), 2);
  EXPECT_EQ(t.count("14(\"<10:0><1:0>"), 2);
  EXPECT_EQ(t.count("14(\"<10:0><1:384>"), 1);
  EXPECT_NE(t.storedRuns().find("Row 4"), std::string::npos);
}

// The items of a line are taken in time linear in them: twice the items
// take about twice the look-ups, not four times.
TEST(BandText, ALineOfManyItemsIsBuiltInLinearTime) {
  auto lookups = [](int items) {
    CountedRun t;
    crowdedLine(t, items);
    t.report.lookups = 0;
    EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), 0);
    EXPECT_EQ(t.count("14("), 1);
    return t.report.lookups;
  };
  const long few = lookups(1000), many = lookups(2000);
  EXPECT_LT(many, few * 5 / 2) << few << " look-ups for 1,000 items, " << many << " for 2,000";
}

// A band of many lines prints in time linear in its items: each line
// walks its own items and those still open above it, not the whole band.
TEST(BandText, ABandOfManyLinesPrintsEachLineInTheTimeOfItsItems) {
  auto steps = [](int lines) {
    RunFixture t;
    for (int i = 0; i < lines; ++i) t.report.lines[size_t(i)].kind = kBandSummary;
    t.report.last = lines - 1;
    for (int i = 0; i < lines; ++i)
      for (int j = 0; j < 10; ++j) t.report.text(i, 10 * j, std::string(1, char('a' + j)));
    EXPECT_EQ(t.run.BeginReportRun(), 0);
    t.run.m_reportPage = 1;
    t.run.m_bandItemSteps = 0;
    EXPECT_EQ(t.run.PrintBand(kBandSummary, 0), 0);
    EXPECT_EQ(t.count("14("), lines);
    EXPECT_EQ(countLogLines(t.storedRuns(), "<1:0><3:0,0,100><12:0,0,0>a<1:10>b<1:19>c<1:29>d<1:38>e<1:48>f<1:58>g<1:67>h<1:77>i<1:86>j\n"),
              lines);
    return t.run.m_bandItemSteps;
  };
  const uint64_t few = steps(60), many = steps(240);
  EXPECT_LT(many, few * 5) << few << " steps for 60 lines, " << many << " for 240";
}

// The abort is polled while a line of many items is built: a cancelled
// run places nothing of it.
TEST(BandText, ALineOfManyItemsIsCancelledWhileBuilt) {
  RunFixture t;
  crowdedLine(t, 2000);
  int polls = 0;
  setRunAbortPump([](void* n) { return ++*static_cast<int*>(n) > 0; }, &polls);
  t.run.PrintBand(kBandRecord, 0);
  setRunAbortPump(nullptr, nullptr);
  EXPECT_GT(polls, 0);
  EXPECT_EQ(t.output.m_RunState, kRunCancelled);
  EXPECT_EQ(t.count("14("), 0) << "lines placed";
}
