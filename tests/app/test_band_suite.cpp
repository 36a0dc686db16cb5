// The band-semantics suite: reports over generated orders, each with a
// group setting, a pair of them on two levels, a conditional line on a
// band, or records across, printed unattended by both programs and every
// printed band checked against the rows as sqlite3 reads them (see
// band_suite.h for what each band must show).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/band_suite.h"

// The suite's names stay in its namespace: the app tests compile in
// batches, several files to a unit.
namespace kes::test::bands {
namespace {

struct GroupSetting {
  const char* name;
  uint8_t bit;
};
constexpr GroupSetting kGroupSettings[] = {
    {"Print Once", kGroupPrintOnce}, {"Reset Page", kGroupResetPage}, {"Swap Header", kGroupSwapHeader},
    {"Swap Footer", kGroupSwapFooter}, {"Repeat Header", kGroupRepeatHeader},
};

BandCase groupCase(const std::string& name, uint8_t level1, uint8_t level2) {
  BandCase c{name, {}, {}, checkBands};
  c.layout.options[0] = level1;
  c.layout.options[1] = level2;
  return c;
}

// The pairs of settings whose first is on level 1.
void runPairsFrom(int first) {
  for (const GroupSetting& second : kGroupSettings)
    runCase(groupCase(std::string(kGroupSettings[first].name) + " / " + second.name, kGroupSettings[first].bit,
                      second.bit));
}

// A conditional line on every band kind: the title, the page header, both
// group headers, the record band (on the memo NOTES, which is true when
// not blank, and on SHIPPED), both group footers, the summary and the
// page footer, some printing when SHIPPED is true, some when it is false.
BandCase conditionCase(const std::string& name, double bottom, const std::string& recordFormat) {
  BandCase c{name, {}, {}, checkBands};
  Layout& l = c.layout;
  l.title = true;
  l.bottom = bottom;
  l.recordFormat = recordFormat;
  l.lines = {{kBandTitle, "TY", "SHIPPED", false},        {kBandPageHeader, "PHN", "SHIPPED", true},
             {kBandGroupHeader1, "H1Y", "SHIPPED", false}, {kBandGroupHeader1 + 1, "H2N", "SHIPPED", true},
             {kBandRecord, "RN", "NOTES", false},          {kBandRecord, "RS", "SHIPPED", true},
             {kBandGroupFooter1 + 1, "F2N", "SHIPPED", true},  {kBandGroupFooter1, "F1Y", "SHIPPED", false},
             {kBandGroupFooter1, "F1N", "SHIPPED", true},  {kBandSummary, "SY", "SHIPPED", false},
             {kBandPageFooter, "PFN", "SHIPPED", true}};
  return c;
}

// Records across (or down in columns, or one to a row) with a New Page
// Line in the record band, without groups or summary: perPage records on
// each page but the last, none lost and no empty page at the end. With a
// line after the New Page Line (R2), a row's second lines begin the next
// page.
BandCase newPageRowsCase(const std::string& name, const std::string& recordFormat, int perPage, bool lineAfter) {
  BandCase c{name, {}, {}, {}};
  Layout& l = c.layout;
  l.levels = 0;
  l.summary = false;
  l.recordFormat = recordFormat;
  l.recordExtra = "[Record]\nNewPage=T\n";
  if (lineAfter) {
    l.recordExtra += "[Record]\nTextField=\"R2\",F,0\nCharField=ORDNO,F,0.3\n";
    l.tags = {"R2"};
  }
  c.check = [perPage, lineAfter](const BandCase&, const Printed& printed, const Truth& t) {
    std::vector<std::string> order;
    std::vector<std::string> before;  // the page before's records
    const int pages = int(printed.pages.size());
    // The last row's second lines have a page of their own.
    const int expectedPages = (int(t.records.size()) + perPage - 1) / perPage + (lineAfter ? 1 : 0);
    EXPECT_EQ(pages, expectedPages) << "pages";
    for (int p = 0; p < pages; ++p) {
      std::vector<std::string> records, seconds;
      std::string header, footer;
      int footerCount = -1;
      for (const Segment& s : printed.pages[size_t(p)]) {
        const Values v = valuesOf(s);
        if (s.tag == "R") records.push_back(v.ordno);
        else if (s.tag == "R2") seconds.push_back(v.ordno);
        else if (s.tag == "PH" || s.tag == "PF") {
          // The page number and count, and the page footer's count of the
          // page's records.
          EXPECT_GE(v.numbers.size(), 2u) << where(s);
          if (v.numbers.size() >= 2) EXPECT_EQ(v.numbers[0], p + 1) << where(s) << ": page number";
          if (v.numbers.size() >= 2) EXPECT_EQ(v.numbers[1], pages) << where(s) << ": page count";
          if (s.tag == "PF" && v.numbers.size() >= 3) footerCount = v.numbers[2];
          (s.tag == "PH" ? header : footer) = v.ordno;
        } else {
          ADD_FAILURE() << where(s) << ": a line of no band";
        }
      }
      if (p + 1 < pages - (lineAfter ? 1 : 0))
        EXPECT_EQ(int(records.size()), perPage) << "page " << p + 1 << ": records";
      if (lineAfter)
        EXPECT_EQ(seconds, before) << "page " << p + 1 << ": the second lines of the page before's records";
      EXPECT_EQ(footerCount, int(records.size())) << "page " << p + 1 << ", PF: the page's record count";
      // The page header shows the page's first record, or the record
      // of the row whose lines go on at its top; the page footer the last
      // record printed.
      const std::string top = lineAfter && !before.empty() ? before.back() : records.empty() ? "" : records.front();
      if (!top.empty()) EXPECT_EQ(header, top) << "page " << p + 1 << ", PH: the record at hand";
      const std::string bottom = records.empty() ? before.empty() ? "" : before.back() : records.back();
      if (!bottom.empty()) EXPECT_EQ(footer, bottom) << "page " << p + 1 << ", PF: the record at hand";
      order.insert(order.end(), records.begin(), records.end());
      before = records;
    }
    std::vector<std::string> expected;
    for (const Record& r : t.records) expected.push_back(r.ordno);
    EXPECT_EQ(order, expected) << "the records in order";
  };
  return c;
}

// A summary on a page of its own: begun by its New Page Line, or taller
// than the room left, with the page header and footer or without.
BandCase summaryCase(const std::string& name, bool newPage, int lines, bool headFootSummary) {
  BandCase c{name, {}, {}, checkBands};
  c.layout.summaryNewPage = newPage;
  c.layout.headFootSummary = headFootSummary;
  for (int i = 0; i < lines; ++i)
    c.layout.lines.push_back({kBandSummary, "S" + std::string(1, char('A' + i)), "", false});
  return c;
}

// Group footers of six lines, so that pages begin with the rest of a
// group's footers (the Xbase edition, which reads ahead to keep a group's
// last record with its footers, with Break Record Area Across Pages).
BandCase tallFootersCase(const std::string& name, uint8_t level1, double bottom) {
  BandCase c{name, {}, {}, {}};
  c.layout.options[0] = level1;
  c.layout.bottom = bottom;
  c.layout.recordFormat = "BreakRecordArea=T\n";
  for (const char* tag : {"F1A", "F1B", "F1C", "F1D", "F1E"})
    c.layout.lines.push_back({kBandGroupFooter1, tag, "", false});
  c.check = [](const BandCase& k, const Printed& printed, const Truth& t) {
    checkBands(k, printed, t);
    // The case shows what it is for: a page that begins with footers.
    int begins = 0;
    for (const auto& page : printed.pages)
      for (const Segment& s : page)
        if (s.tag != "PH" && s.tag.rfind("H", 0) != 0) {
          begins += s.tag.rfind("F", 0) == 0;
          break;
        }
    EXPECT_GT(begins, 0) << "no page begins with footers";
  };
  return c;
}

}  // namespace

// Where a page begins with a group's footers, its page header, the
// footers and its page footer show that page's number, and the last
// page's "of N" is its own number; with Repeat Header the outer group's
// header comes back above those footers.
TEST(BandPageNumbers, PagesThatBeginWithFooters) {
  runCase(tallFootersCase("six-line footers", 0, 4.0));
  runCase(tallFootersCase("six-line footers, repeated header", kGroupRepeatHeader, 4.2));
}

// The summary's page number is its own page's, and every "of N" the PDF's
// page count.
TEST(BandSummaries, ASummaryPagePrintsItsOwnNumber) {
  runCase(summaryCase("summary after a New Page Line", true, 0, false));
  runCase(summaryCase("a tall summary, page header and footer", false, 12, true));
  runCase(summaryCase("a tall summary alone", false, 12, false));
}

// A New Page Line in the record band: after each row of three records
// across (the row's lines below it on the next page), after each record
// in one column and in Down-order columns; no page is left empty.
TEST(BandRecordsAcross, NewPageLinesEndTheirRowsPages) {
  const std::string across = "RecordsAcross=3\nRecordWidth=2.50\nPrintColsAcross=T\n";
  runCase(newPageRowsCase("three across", across, 3, false));
  runCase(newPageRowsCase("three across, a line after", across, 3, true));
  runCase(newPageRowsCase("one column", "", 1, false));
  runCase(newPageRowsCase("three down", "RecordsAcross=3\nRecordWidth=2.50\nPrintColsAcross=F\n", 1, false));
}

// Each band's conditional lines read the values the band shows: a group
// footer's those of its group, the page header's and footer's those of
// the record at the page's top and bottom (the last record before, where
// a page begins with footers), on pages of two heights; with Break Record
// Area Across Pages the Xbase edition breaks pages at footers too.
TEST(BandConditions, EachBandReadsItsOwnValues) {
  runCase(conditionCase("conditions", 4.0, ""));
  runCase(conditionCase("conditions, taller page", 3.2, ""));
  runCase(conditionCase("conditions, records break", 4.0, "BreakRecordArea=T\n"));
}

// Each group setting alone on the outer level, then alone on the inner
// one, and none at all.
TEST(BandGroupSettings, EachAloneOnEitherLevel) {
  runCase(groupCase("none", 0, 0));
  for (const GroupSetting& s : kGroupSettings) {
    runCase(groupCase(std::string(s.name) + " on level 1", s.bit, 0));
    runCase(groupCase(std::string(s.name) + " on level 2", 0, s.bit));
  }
}

// Every pair of settings on the two levels, the same one on both too.
TEST(BandGroupPairs, PrintOnceOuter) { runPairsFrom(0); }
TEST(BandGroupPairs, ResetPageOuter) { runPairsFrom(1); }
TEST(BandGroupPairs, SwapHeaderOuter) { runPairsFrom(2); }
TEST(BandGroupPairs, SwapFooterOuter) { runPairsFrom(3); }
TEST(BandGroupPairs, RepeatHeaderOuter) { runPairsFrom(4); }

}  // namespace kes::test::bands
