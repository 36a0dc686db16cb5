// Band lines of set height: each text keeps its baseline through ESC 10,
// and a word-wrapped field prints its lines within the line; wrapped text
// on an automatic line continues below the band and onto the next page.
#include <gtest/gtest.h>

#include "tests/output/run_fixture.h"
#include "tests/output/wrapped_report.h"

using namespace kes;
using namespace kes::test;

namespace {

// The texts placed and the page ends of a recording driver's log, one
// output line a line: escapes left out, a blank before each text after
// the first, "--" for an eject.
std::string textsAndPageEnds(const std::string& log) {
  std::string out;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    if (line.rfind("7(1)", 0) == 0) {
      out += "--\n";
    } else if (line.rfind("14(\"", 0) == 0) {
      bool inEscape = false, first = true;
      for (size_t i = 4; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '<' || line[i] == '>') {
          if (line.compare(i, 3, "<1:") == 0 && !first) out += ' ';
          inEscape = line[i] == '<';
        } else if (!inEscape) {
          out += line[i];
          first = false;
        }
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace

TEST(BaselineOffsets, ItemsOfDifferentHeightsKeepTheirBaselinesOnALineOfSetHeight) {
  // The offset is the baseline's height above the line's bottom, layout
  // pixels (10 a row, 10 rows an inch) to screen pixels (96 an inch):
  // Big 49 + 7 - 31 = 25 -> 24, small 49 + 3 - 20 = 32 -> 31, the field
  // 3 -> 3; "low" hangs below the bottom and gets none. The items stand
  // at 100, 200 and 300 across: 96, 192 and 288 of the screen.
  struct Case {
    int heightMode;
    const char* run;
  } cases[] = {
      {1,
       "<10:24><1:0><3:0,0,240><12:0,0,0>Big<10:31><1:96><3:0,0,100>small"
       "<10:3><1:192><3:0,0,100><12:0,0,0>Ann<1:288><3:0,0,100>low\n"},
      {2,
       "<10:24><1:0><3:0,0,240><12:0,0,0>Big<10:31><1:96><3:0,0,100>small"
       "<10:3><1:192><3:0,0,100><12:0,0,0>Ann<1:288><3:0,0,100>low\n"},
      // An automatic line places every text on its one baseline.
      {0,
       "<1:0><3:0,0,240><12:0,0,0>Big<1:96><3:0,0,100>small"
       "<1:192><3:0,0,100><12:0,0,0>Ann<1:288><3:0,0,100>low\n"},
  };
  for (const Case& c : cases) {
    RunFixture t;
    MemoryReport& r = t.report;
    r.setLines({kBandRecord});
    setHeightLine(r, c.heightMode);
    std::strcpy(reinterpret_cast<char*>(r.nameValue), "Ann");
    TextItem* big = r.text(0, 0, "Big");
    big->pointSize = 240;
    place(big, 31, 32, 7);
    place(r.text(0, 100, "small"), 20, 13, 3);
    place(r.field(0, 200, 0, 0x10, 8, r.nameValue), 49, 13, 3);
    place(r.text(0, 300, "low"), 60, 13, 3);
    t.run.m_reportPage = 1;
    EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), 0);
    EXPECT_EQ(t.storedRuns(), c.run) << c.heightMode;
  }
}

TEST(BaselineOffsets, WrappedLinesShareALineOfSetHeightUntilItsBottom) {
  RunFixture t;
  uint8_t story[64] = "alpha beta gamma delta epsilon";
  addSetHeightStory(t.report, story);
  t.run.m_reportPage = 1;
  EXPECT_EQ(t.run.PrintBand(kBandRecord, 0), 0);
  // 49 + 3 - 14 = 38 -> 36, then 12 less each line: 26 -> 25, 14 -> 13.
  // Nothing waits below the field, which did not stretch its line.
  EXPECT_EQ(t.storedRuns(),
            "<10:36><1:0><12:0,0,0><3:0,0,100>alpha beta"
            "<10:25><1:0><12:0,0,0><3:0,0,100>gamma"
            "<10:13><1:0><12:0,0,0><3:0,0,100>delta"
            "<10:3><1:192><3:0,0,100><12:0,0,0>Right\n"
            "<1:0><3:0,0,100><12:0,0,0>Below\n");
  EXPECT_EQ(t.count("5("), 2);
}

// A story of twelve words, one to a line, on pages of ten lines: the text
// beside it prints with its first line, the lines that do not fit go on
// under the next page's header, and the text below it waits for its end.
// A New Page Line above that text waits too: the story ends first.
TEST(HeldAndContinuingItems, AWrappedFieldContinuesOnTheNextPageAndHoldsTheTextBelow) {
  struct Case {
    bool newPageLine;
    const char* pages;
  } cases[] = {
      {false,
       "Head\nw01 Beside\nw02\nw03\nw04\nw05\nw06\nw07\nw08\nFoot\n--\n"
       "Head\nw09\nw10\nw11\nw12\nBelow\nx1 Beside\nBelow\nFoot\n--\n"},
      {true,
       "Head\nw01 Beside\nw02\nw03\nw04\nw05\nw06\nw07\nw08\nFoot\n--\n"
       "Head\nw09\nw10\nw11\nw12\nFoot\n--\n"
       "Head\nBelow\nx1 Beside\nFoot\n--\n"
       "Head\nBelow\nFoot\n--\n"},
  };
  for (const Case& c : cases) {
    DriverModule rec("libkesrecord.so");
    WrappedReport report(12, c.newPageLine);
    RunParts parts(report, report.engine());
    parts.output.m_hOutputDriver = rec.handle();
    parts.output.m_pJobRecord->set(kJobFillChar, ' ');
    resetRecording(rec);
    parts.output.m_pJobRecord->set(kJobPageHeight, 1200);
    parts.run.RunReport();
    EXPECT_EQ(parts.output.m_RunState, kRunGoOn);
    EXPECT_EQ(parts.run.m_recordsProcessed, 2);
    EXPECT_EQ(textsAndPageEnds(recordingLog(rec)), c.pages) << c.newPageLine;
  }
}

// A page header or footer places no more output lines than it has band
// lines, however far its wrapped field would go on.
TEST(HeldAndContinuingItems, PageHeadersAndFootersStopAtTheirLastLine) {
  for (uint8_t kind : {kBandPageHeader, kBandPageFooter}) {
    RunFixture t;
    t.report.setLines({kind, kind});
    uint8_t value[64] = "alpha beta gamma delta";
    t.report.field(0, 0, 0, kTextWrapped, 10, value);
    t.run.m_reportPage = 1;
    t.run.PrintBand(kind, 0);
    EXPECT_EQ(textsAndPageEnds(t.log()), "alpha beta\ngamma\n") << int(kind);
  }
}
