// The band-semantics suite: reports over generated orders, each with a
// group setting, a pair of them on two levels, a conditional line on a
// band, records in columns, charts in the title, headers, footers and the
// summary, totals over totals, totals of particular kinds, a parameter or
// a record selection of texts, printed unattended by both programs (some
// exported from the window too) and every printed band checked against
// the rows as sqlite3 reads them (see band_suite.h for what each band must
// show).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/band_suite.h"
#include "tests/app/chart_bars.h"
#include "tests/support/printed_words.h"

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

BandCase groupCase(const std::string& name, uint8_t level1, uint8_t level2, bool exported = false) {
  BandCase c{name, {}, {}, checkBands};
  c.exported = exported;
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

// Records in columns (across, down, or one to a row), without groups or
// summary, with a New Page Line in the record band or without. Every
// record once and in order (a page's records read row by row across, or
// column by column down); with a New Page Line perPage records on each
// page but the last and no empty page at the end, and with a line after
// it (R2) a row's second lines begin the next page. With columns of width
// inches, each record's tag and order number stand in their column, the
// columns stepping right by width from the left margin.
struct Columns {
  std::string recordFormat;
  double width = 0;   // inches a column; 0: one column, not checked
  bool down = false;  // filled column by column
  bool newPage = true;
  int perPage = 0;  // with a New Page Line: the records a page
  bool lineAfter = false;
  bool newPageFirst = false;  // the New Page Line begins the record band
};

BandCase columnsCase(const std::string& name, const Columns& k) {
  BandCase c{name, {}, {}, {}};
  Layout& l = c.layout;
  l.levels = 0;
  l.summary = false;
  l.recordFormat = k.recordFormat;
  if (k.newPage && !k.newPageFirst) l.recordExtra = "[Record]\nNewPage=T\n";
  l.recordNewPageFirst = k.newPageFirst;
  if (k.lineAfter) {
    l.recordExtra += "[Record]\nTextField=\"R2\",F,0\nCharField=ORDNO,F,0.3\n";
    l.tags = {{"R2", kBandRecord}};
  }
  c.check = [k](const BandCase&, const Printed& printed, const Truth& t) {
    std::vector<std::string> order;
    std::vector<std::string> before;  // the page before's records
    const int pages = int(printed.pages.size());
    // The last row's second lines have a page of their own.
    if (k.newPage) {
      const int expectedPages = (int(t.records.size()) + k.perPage - 1) / k.perPage + (k.lineAfter ? 1 : 0);
      EXPECT_EQ(pages, expectedPages) << "pages";
    }
    const double margin = 36.0, step = k.width * 72.0;
    std::set<int> columnsUsed;
    for (int p = 0; p < pages; ++p) {
      struct Placed {
        int column;
        double top;
        std::string ordno;
      };
      std::vector<Placed> placed;
      std::vector<std::string> records, seconds;
      std::string header, footer;
      int footerCount = -1;
      for (const Segment& s : printed.pages[size_t(p)]) {
        const Values v = valuesOf(s);
        if (s.tag == "R") {
          int column = 0;
          if (k.width > 0) {
            column = int(std::lround((s.left - margin) / step));
            const double left = margin + column * step;
            if (column < 0 || column > 2 || std::fabs(s.left - left) > 0.5)
              ADD_FAILURE() << where(s) << " of " << v.ordno << ": stands at " << s.left << " pt, no column's left";
            else if (s.words.empty() || std::fabs(s.lefts[0] - left - 0.2 * 72.0) > 0.5)
              ADD_FAILURE() << where(s) << " of " << v.ordno << ": its number stands at "
                            << (s.lefts.empty() ? 0.0 : s.lefts[0]) << " pt, expected " << left + 0.2 * 72.0;
            if (p == 0) columnsUsed.insert(column);
          }
          placed.push_back({column, s.top, v.ordno});
        } else if (s.tag == "R2") {
          seconds.push_back(v.ordno);
        } else if (s.tag == "PH" || s.tag == "PF") {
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
      std::stable_sort(placed.begin(), placed.end(), [&k](const Placed& a, const Placed& b) {
        if (k.down && a.column != b.column) return a.column < b.column;
        if (std::fabs(a.top - b.top) > 2.0) return a.top < b.top;
        return a.column < b.column;
      });
      for (const Placed& r : placed) records.push_back(r.ordno);
      if (k.newPage && p + 1 < pages - (k.lineAfter ? 1 : 0))
        EXPECT_EQ(int(records.size()), k.perPage) << "page " << p + 1 << ": records";
      if (k.lineAfter)
        EXPECT_EQ(seconds, before) << "page " << p + 1 << ": the second lines of the page before's records";
      EXPECT_EQ(footerCount, int(records.size())) << "page " << p + 1 << ", PF: the page's record count";
      // The page header shows the page's first record, or the record
      // of the row whose lines go on at its top; the page footer the last
      // record printed.
      const std::string top = k.lineAfter && !before.empty() ? before.back() : records.empty() ? "" : records.front();
      if (!top.empty()) EXPECT_EQ(header, top) << "page " << p + 1 << ", PH: the record at hand";
      const std::string bottom = records.empty() ? before.empty() ? "" : before.back() : records.back();
      if (!bottom.empty()) EXPECT_EQ(footer, bottom) << "page " << p + 1 << ", PF: the record at hand";
      order.insert(order.end(), records.begin(), records.end());
      before = records;
    }
    // Without a New Page Line the first page fills all three columns.
    if (k.width > 0 && !k.newPage) EXPECT_EQ(columnsUsed.size(), 3u) << "page 1: the columns used";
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

// ---- Notes ----

// A line of that band kind with the record's fields and its note.
ExtraLine noteLine(int kind) {
  const std::string tag = kind == kBandRecord ? "RM" : kind == kBandPageHeader ? "PHM" : kind == kBandPageFooter ? "PFM"
                          : isGroupHeaderKind(kind) ? "H" + std::to_string(kind - kBandGroupHeader1 + 1) + "M"
                                                    : "F" + std::to_string(kind - kBandGroupFooter1 + 1) + "M";
  return {kind, tag, "", false, true};
}

// The memo NOTES (a long text in SQLite) on a line of each band kind
// given, without a condition: each prints the note of its band's record
// at hand (a header its group's first record's, a footer its group's
// last record's), whichever other bands print it too. The rows have
// groups whose last note is a text and whose next record's note is NULL,
// and groups the other way round.
BandCase notesCase(const std::string& name, const std::vector<int>& kinds) {
  BandCase c{name, {}, {}, {}};
  c.postgres = true;
  for (int kind : kinds) c.layout.lines.push_back(noteLine(kind));
  c.check = [](const BandCase& k, const Printed& printed, const Truth& t) {
    checkBands(k, printed, t);
    // The case shows what it is for: a group's last note before a NULL.
    bool beforeNull = false;
    for (size_t i = 1; i < t.records.size(); ++i)
      beforeNull = beforeNull || (startsGroup(t, int(i), 2) && t.records[i - 1].noted && t.records[i].note.empty());
    EXPECT_TRUE(beforeNull) << "no group's note before a NULL";
  };
  return c;
}

// ---- Charts ----

// The bars a chart draws: by status (a level-1 total), one bar of the
// report's total labelled by the last record's status, or by customer (a
// level-2 total or the record's AMOUNT, duplicates combined): in the
// title and the summary over all the rows, in a level-1 header or
// footer over its group's; or, in the status's footer, the one bar of its
// own status's total, as the footer line prints it.
enum class Plotted { ByStatus, ReportTotal, ByCustomer, OwnStatus };

struct ChartRow {
  ChartPlace place;
  Plotted plotted;
};

// Every chart kind in every band it may stand in: the title's three side
// by side, two in the status's header, three in its footer and in the
// summary.
const ChartRow kChartRows[] = {
    {{"TitleStatus", "T", 0.1, 2.4, "F1Sum", "STATUS"}, Plotted::ByStatus},
    {{"TitleCust", "T", 2.6, 4.9, "AMOUNT", "CUST"}, Plotted::ByCustomer},
    {{"TitleAll", "T", 5.1, 7.4, "SSum", "STATUS"}, Plotted::ReportTotal},
    {{"HeadCust", "H1", 0.1, 3.6, "F2Sum", "CUST"}, Plotted::ByCustomer},
    {{"HeadAmount", "H1", 3.9, 7.4, "AMOUNT", "CUST"}, Plotted::ByCustomer},
    {{"FootCust", "F1", 0.1, 2.4, "F2Sum", "CUST"}, Plotted::ByCustomer},
    {{"FootAmount", "F1", 2.6, 4.9, "AMOUNT", "CUST"}, Plotted::ByCustomer},
    {{"FootStatus", "F1", 5.1, 7.4, "F1Sum", "STATUS"}, Plotted::OwnStatus},
    {{"SumStatus", "S", 0.1, 2.4, "F1Sum", "STATUS"}, Plotted::ByStatus},
    {{"SumCust", "S", 2.6, 4.9, "F2Sum", "CUST"}, Plotted::ByCustomer},
    {{"SumAmount", "S", 5.1, 7.4, "AMOUNT", "CUST"}, Plotted::ByCustomer},
};

std::string barsText(const Bars& bars) {
  std::string s;
  for (const Bar& b : bars) s += (s.empty() ? "" : ", ") + b.label + " " + b.value;
  return s.empty() ? "none" : s;
}

// A chart printed: its row, its page, its words' area, the group of its
// band (the status the nearest line of its band's tag above it shows, on
// its page or before; none in the title and the summary) and its bars
// left to right: each a value text and the category label below it.
struct Drawn {
  const ChartRow* row;
  int page;
  double top, bottom, left, right;
  std::string group;
  Bars bars;
};

std::vector<Drawn> chartsDrawn(const Printed& printed) {
  std::vector<Drawn> drawn;
  constexpr double kMargin = 36.0;
  std::string group;  // of the last H1 or F1 line so far
  for (size_t p = 0; p < printed.words.size(); ++p) {
    const auto& words = printed.words[p];
    const auto& segments = printed.pages[p];
    for (const PdfWord& title : words) {
      const ChartRow* row = nullptr;
      for (const ChartRow& r : kChartRows)
        if (title.text == r.place.title) row = &r;
      if (!row) continue;
      Drawn d{row, int(p), title.yMin - 2, 1e9, kMargin + row->place.left * 72 - 2, kMargin + row->place.right * 72 + 2,
              "", {}};
      // Down to the next tagged line.
      for (const Segment& s : segments)
        if (s.tag != "?" && s.top > title.yMin + 2) d.bottom = std::min(d.bottom, s.top - 1);
      // The band's group: its tagged line above.
      if (row->place.tag == "H1" || row->place.tag == "F1") {
        d.group = "(none)";
        for (size_t q = p + 1; q-- > 0 && d.group == "(none)";)
          for (const Segment& s : printed.pages[q])
            if (s.tag == row->place.tag && (q < p || s.top < title.yMin)) d.group = valuesOf(s).status;
      }
      std::vector<const PdfWord*> area;
      for (const PdfWord& w : words)
        if (&w != &title && w.xMin >= d.left && w.xMax <= d.right && w.yMin >= d.top && w.yMin < d.bottom)
          area.push_back(&w);
      d.bars = barsOf(area);
      drawn.push_back(d);
    }
  }
  return drawn;
}

// The bars sqlite3 gives a chart in a group's band ("": all the rows).
Bars expectedBars(Plotted kind, const Truth& t, const std::string& group) {
  Bars bars;
  if (kind == Plotted::ByStatus)
    for (const auto& [status, sum] : t.level1) bars.push_back({status, sum.sum});
  else if (kind == Plotted::ReportTotal && !t.records.empty())
    bars.push_back({t.records.back().status, t.all.sum});
  else if (kind == Plotted::OwnStatus && t.level1.count(group))
    bars.push_back({group, t.level1.at(group).sum});
  else if (kind == Plotted::ByCustomer && group.empty())
    for (const auto& [cust, sum] : t.customers) bars.push_back({cust, sum.sum});
  else if (kind == Plotted::ByCustomer)
    for (const auto& [key, sum] : t.level2)
      if (key.substr(0, key.find('|')) == group) bars.push_back({key.substr(key.find('|') + 1), sum.sum});
  return bars;
}

// Charts of totals and of a record field in the title, the status's
// header and footer and the summary, each over the empty lines below its
// band's tagged line; with repeated, the status's header is repeated on
// each page its group goes on to. Every drawing shows its own group's
// bars as sqlite3 sums them, each group's chart is drawn (a header's
// again on each page its header is repeated on), no value is left out;
// and the bands around the charts are checked as ever.
BandCase chartsCase(const std::string& name, bool repeated) {
  BandCase c{name, {}, {}, {}};
  Layout& l = c.layout;
  l.title = true;
  l.top = l.bottom = 0.5;
  l.options[0] = repeated ? kGroupRepeatHeader : 0;
  for (const char* band : {"Title", "GroupHeader1", "GroupFooter1", "Summary"})
    for (int i = 0; i < kChartLines; ++i) l.extra += std::string("[") + band + "]\n";
  for (const ChartRow& r : kChartRows) c.steps.push_back(chart(r.place));
  c.check = [repeated](const BandCase& k, const Printed& printed, const Truth& t) {
    const std::vector<Drawn> drawn = chartsDrawn(printed);
    std::map<std::string, std::map<std::string, int>> times;  // chart, group: drawings
    for (const Drawn& d : drawn) {
      ++times[d.row->place.title][d.group];
      const Bars want = expectedBars(d.row->plotted, t, d.group);
      if (d.bars != want)
        ADD_FAILURE() << "page " << d.page + 1 << ", " << d.row->place.tag
                      << (d.group.empty() ? "" : " (" + d.group + ")") << ": the chart " << d.row->place.title
                      << " draws " << barsText(d.bars) << ", expected " << barsText(want);
    }
    for (const ChartRow& r : kChartRows) {
      std::vector<std::string> groups = {""};
      if (r.place.tag == "H1" || r.place.tag == "F1") {
        groups.clear();
        for (const auto& [status, sum] : t.level1) groups.push_back(status);
      }
      const bool repeats = repeated && r.place.tag == "H1";
      int most = 0;
      for (const std::string& g : groups) {
        const int n = times[r.place.title][g];
        most = std::max(most, n);
        if (n < 1 || (n > 1 && !repeats))
          ADD_FAILURE() << r.place.tag << (g.empty() ? "" : " (" + g + ")") << ": the chart " << r.place.title
                        << " drawn " << n << " times";
      }
      if (repeats && most < 2) ADD_FAILURE() << "no header chart " << r.place.title << " drawn again";
      times[r.place.title].erase("(none)");
      for (const auto& [g, n] : times[r.place.title])
        if (std::find(groups.begin(), groups.end(), g) == groups.end())
          ADD_FAILURE() << "the chart " << r.place.title << " drawn in no band of its (" << g << ")";
    }
    EXPECT_EQ(printed.messages.find("leaves out"), std::string::npos) << printed.messages;
    // The bands, without the charts' words.
    Printed bands = printed;
    for (auto& page : bands.pages)
      page.erase(std::remove_if(page.begin(), page.end(),
                                [&](const Segment& s) {
                                  return s.tag == "?" && std::any_of(drawn.begin(), drawn.end(), [&](const Drawn& d) {
                                           return d.page == s.page && s.top >= d.top && s.top < d.bottom;
                                         });
                                }),
                 page.end());
    checkBands(k, bands, t);
  };
  return c;
}

// ---- Totals over totals ----

// In the status's footer the sum, count, least and greatest of its
// customers' sums (F2Sum), each counted once a customer, and the sum of
// a calculation over the customer's pre-processed sum; the same of the
// pre-processed sum in the status's header; in the summary the sum and
// count of the pages' sums, counted once a page (each page of records:
// the grand sum). counted: how the
// footer's sum counts ("2" once a customer; "A" automatically, which the
// run cannot order).
std::string totalsOverTotals(const std::string& counted) {
  return "[GroupFooter2]\nTextField=\"F2P\",F,0\nCharField=STATUS,F,0.8\nCharField=CUST,F,1.5\n"
         "CalcNum=F2Pre,F,3.3,2,,8,2,0,1,AMOUNT,2,E,F\nCalcNum=Hund,F,5.0,2,,10,2,0,\"F2Pre/100\"\n"
         "[GroupHeader1]\nTextField=\"H1T\",F,0\nCharField=STATUS,F,0.8\n"
         "CalcNum=PreSum,F,2.5,2,,12,2,0,1,F2Pre,1,2,F\nCalcNum=PreCount,F,3.5,2,,6,0,0,0,F2Pre,1,2,F\n"
         "CalcNum=PreMin,F,4.8,2,,12,2,0,3,F2Pre,1,2,F\nCalcNum=PreMax,F,6.1,2,,12,2,0,4,F2Pre,1,2,F\n"
         "[GroupFooter1]\nTextField=\"F1T\",F,0\nCharField=STATUS,F,0.8\n"
         "CalcNum=Sums,F,2.5,2,,12,2,0,1,F2Sum,1," + counted + ",T\n"
         "CalcNum=Custs,F,3.5,2,,6,0,0,0,F2Sum,1,2,T\nCalcNum=Least,F,4.8,2,,12,2,0,3,F2Sum,1,2,T\n"
         "CalcNum=Most,F,6.1,2,,12,2,0,4,F2Sum,1,2,T\nCalcNum=HundSum,F,7.5,2,,12,2,0,1,Hund,1,2,T\n"
         "[Summary]\nTextField=\"ST\",F,0\nCalcNum=PageSums,F,2.5,2,,12,2,0,1,PSum,G,P,T\n"
         "CalcNum=Pages,F,4.0,2,,4,0,0,0,PSum,G,P,T\n";
}

BandCase totalsCase(const std::string& name, uint8_t level1) {
  BandCase c{name, {}, {}, {}};
  c.exported = true;
  c.layout.options[0] = level1;
  c.layout.extra = totalsOverTotals("2");
  c.layout.tags = {{"F2P", kBandGroupFooter1 + 1}, {"H1T", kBandGroupHeader1}, {"F1T", kBandGroupFooter1},
                   {"ST", kBandSummary}};
  c.check = [](const BandCase& k, const Printed& printed, const Truth& t) {
    checkBands(k, printed, t);
    // Each status: the sum, count, least and greatest of its customers'
    // sums, and the sum of those sums over 100.
    std::map<std::string, std::vector<std::string>> want;
    for (const auto& r : sqliteColumns(odbcSandbox().testDb,
                                       "select status, printf('%.2f', sum(s)), count(*), printf('%.2f', min(s)),"
                                       " printf('%.2f', max(s)), printf('%.2f', sum(s) / 100.0) from (select status,"
                                       " cust, sum(amount) s from " + t.table +
                                           (t.where.empty() ? "" : " where " + t.where) +
                                           " group by status, cust) group by status"))
      want[r[0]] = {r[1], r[2], r[3], r[4], r[5]};
    std::map<std::string, int> footers;
    for (const auto& page : printed.pages)
      for (const Segment& s : page) {
        const Values v = valuesOf(s);
        auto expect = [&](const std::vector<std::string>& got, const std::vector<std::string>& expected,
                          const char* what) {
          if (got != expected) {
            std::string g, e;
            for (const std::string& x : got) g += " " + x;
            for (const std::string& x : expected) e += " " + x;
            ADD_FAILURE() << where(s) << " (" << v.status << "): " << what << g << ", expected" << e;
          }
        };
        auto number = [&](size_t at) { return at < v.numbers.size() ? std::to_string(v.numbers[at]) : "none"; };
        auto amount = [&](size_t at) { return at < v.amounts.size() ? v.amounts[at] : "none"; };
        const auto w = want.find(v.status);
        if (s.tag == "F1T" || s.tag == "H1T") {
          if (w == want.end()) {
            ADD_FAILURE() << where(s) << ": no status " << v.status;
            continue;
          }
          const auto& e = w->second;
          if (s.tag == "F1T") {
            ++footers[v.status];
            expect({amount(0), number(0), amount(1), amount(2), amount(3)}, e,
                   "the customers' sums' sum, count, least, greatest, sum over 100");
          } else {
            expect({amount(0), number(0), amount(1), amount(2)}, {e[0], e[1], e[2], e[3]},
                   "the pre-processed sums' sum, count, least, greatest");
          }
        } else if (s.tag == "F2P") {
          const auto sum = t.level2.find(v.status + "|" + v.cust);
          expect({amount(0)}, {sum == t.level2.end() ? "no group" : sum->second.sum}, "the pre-processed sum");
        } else if (s.tag == "ST") {
          // The pages that hold records: the summary prints before a page
          // of its own ends.
          const auto pages = std::count_if(printed.pages.begin(), printed.pages.end(), [](const auto& page) {
            return std::any_of(page.begin(), page.end(), [](const Segment& r) { return r.tag == "R"; });
          });
          expect({amount(0), number(0)}, {t.all.sum, std::to_string(pages)}, "the pages' sums' sum and count");
        }
      }
    for (const auto& [status, e] : want)
      if (footers[status] != 1) ADD_FAILURE() << status << ": " << footers[status] << " F1T lines";
  };
  return c;
}

// ---- Parameters, selections ----

// A character parameter whose default was made longer and edited shorter,
// printed on the title and compared with ORDNO by the selection: after
// the save, the new process prints it as typed and selects what sqlite3
// selects with it.
BandCase parameterCase(const std::string& name) {
  BandCase c{name, {}, {}, {}};
  Layout& l = c.layout;
  l.title = true;
  l.extra = "[Title]\nTextField=\"TP\",F,0\n";
  l.tags = {{"TP", kBandTitle}};
  l.where = "ordno >= 'O0010'";
  c.steps = {characterParameter("FROMNO", "O001000000", "O0010"), placeField("TP", "FROMNO", 0.6),
             recordSelection("ORDNO", "greater than or equal to", "", "FROMNO")};
  c.check = [](const BandCase& k, const Printed& printed, const Truth& t) {
    checkBands(k, printed, t);
    int shown = 0;
    for (const auto& page : printed.pages)
      for (const Segment& s : page)
        if (s.tag == "TP") {
          ++shown;
          EXPECT_EQ(s.words, std::vector<std::string>{"O0010"}) << where(s) << ": the parameter";
          EXPECT_EQ(s.page, 0) << where(s);
        }
    EXPECT_EQ(shown, 1) << "TP lines";
  };
  return c;
}

// A selection made in Database > Record Selection, and the rows sqlite3
// selects by the rule (a pattern as it is written, a text compared with
// the case its sort definition file gives).
BandCase selectionCase(const std::string& name, const Step& selection, const std::string& where,
                       const std::string& sortFile = "") {
  BandCase c{name, {}, {selection}, checkBands};
  c.layout.where = where;
  c.layout.sortFile = sortFile;
  return c;
}

// ---- Totals of particular kinds ----

// The least and greatest of the logical SHIPPED in the summary, F and T as
// sqlite3 gives them (0 and 1) over the same rows.
BandCase logicalExtremesCase(const std::string& name) {
  BandCase c{name, {}, {}, {}};
  c.layout.extra = "[Summary]\nTextField=\"SL\",F,0\nCalcChar=Lo,F,1.0,0,,1,3,SHIPPED,G,E,T\n"
                   "CalcChar=Hi,F,1.5,0,,1,4,SHIPPED,G,E,T\n";
  c.layout.tags = {{"SL", kBandSummary}};
  c.check = [](const BandCase& k, const Printed& printed, const Truth& t) {
    checkBands(k, printed, t);
    const auto range = ask(t, "select min(shipped), max(shipped)");
    ASSERT_EQ(range.size(), 1u);
    std::vector<std::string> want = range[0];
    for (std::string& v : want) v = v == "1" ? "T" : "F";
    int shown = 0;
    for (const auto& page : printed.pages)
      for (const Segment& s : page)
        if (s.tag == "SL") {
          ++shown;
          EXPECT_EQ(s.words, want) << where(s) << ": the least and greatest";
        }
    EXPECT_EQ(shown, 1) << "SL lines";
  };
  return c;
}

// The standard deviation and variance of AMOUNT lifted by 1e11 (values of
// twelve figures that differ by hundreds), against python's statistics
// over the same rows.
BandCase deviationsCase(const std::string& name) {
  BandCase c{name, {}, {}, {}};
  c.layout.recordExtra = "[Record]\nTextField=\"RL\",F,0\nCalcNum=Lifted,F,3.5,2,,15,2,0,\"AMOUNT + 100000000000\"\n";
  c.layout.extra = "[Summary]\nTextField=\"SD\",F,0\nCalcNum=Dev,F,2.5,2,,12,2,0,5,Lifted,G,E,T\n"
                   "CalcNum=Var,F,5.5,2,,16,2,0,6,Lifted,G,E,T\n";
  c.layout.tags = {{"RL", kBandRecord}, {"SD", kBandSummary}};
  c.check = [](const BandCase& k, const Printed& printed, const Truth& t) {
    checkBands(k, printed, t);
    const std::string dir = scratchDir("band_deviations");
    Command python;
    python.program = "/usr/bin/python3";
    python.args = {"-c",
                   "import sqlite3, statistics, sys\n"
                   "v = [r[0] + 100000000000 for r in sqlite3.connect(sys.argv[1]).execute(sys.argv[2])]\n"
                   "print('%.2f %.2f' % (statistics.pstdev(v), statistics.pvariance(v)))\n",
                   odbcSandbox().testDb,
                   "select amount from " + t.table + (t.where.empty() ? "" : " where " + t.where)};
    python.out = dir + "/python.out";
    ASSERT_EQ(run(python), 0);
    std::string want = readFile(python.out);
    while (!want.empty() && want.back() == '\n') want.pop_back();
    int shown = 0;
    for (const auto& page : printed.pages)
      for (const Segment& s : page)
        if (s.tag == "SD") {
          ++shown;
          const Values v = valuesOf(s);
          EXPECT_EQ(v.amounts.size() == 2 ? v.amounts[0] + " " + v.amounts[1] : "missing", want)
              << where(s) << ": the deviation and the variance";
        }
    EXPECT_EQ(shown, 1) << "SD lines";
  };
  return c;
}

// A case of the page's accounting: the standard layout with extra lines
// on the bands named, over rows rows.
BandCase pagesCase(const std::string& name, int rows, double bottom, const std::string& recordFormat,
                   uint8_t level1 = 0, uint8_t level2 = 0) {
  BandCase c{name, {}, {}, checkBands};
  c.layout.rows = rows;
  c.layout.bottom = bottom;
  c.layout.recordFormat = recordFormat;
  c.layout.options[0] = level1;
  c.layout.options[1] = level2;
  return c;
}

// Lines that carry the page number on a band, tagged, each checked as the
// band's own number line.
std::string numberedLines(const std::string& section, const std::string& tag, int lines, double x = 4.0) {
  std::string s;
  for (int i = 0; i < lines; ++i)
    s += "[" + section + "]\nTextField=\"" + tag + "\",F,0\n" + pageNoField(tag + std::to_string(i) + "No", x);
  return s;
}

// Down order read column by column: every record once and in order,
// and each status begins a page of its own (not the next column).
void checkDownOrder(const BandCase& k, const Printed& printed, const Truth& t) {
  if (k.layout.suppress) return;  // (no record line prints)
  std::vector<std::string> order;
  for (const auto& page : printed.pages) {
    std::vector<const Segment*> records;
    for (const Segment& s : page)
      if (s.tag == "R") records.push_back(&s);
    std::stable_sort(records.begin(), records.end(), [&k](const Segment* a, const Segment* b) {
      const long ca = std::lround((a->left - 72.0 * k.layout.left) / (k.layout.downWidth * 72.0));
      const long cb = std::lround((b->left - 72.0 * k.layout.left) / (k.layout.downWidth * 72.0));
      return ca != cb ? ca < cb : a->top < b->top;
    });
    for (size_t i = 0; i < records.size(); ++i) {
      // (The line's first word: a note's last line in the next column may
      // stand on the same line, its number shaped as a record's.)
      const std::string ordno = records[i]->words.empty() ? std::string() : records[i]->words[0];
      const auto at = t.index.find(ordno);
      const bool startsPage = k.layout.options[0] & (kGroupResetPage | kGroupSwapHeader | kGroupSwapFooter);
      if (startsPage && i > 0 && at != t.index.end() && startsGroup(t, at->second, 1))
        ADD_FAILURE() << where(*records[i]) << ": status " << t.records[size_t(at->second)].status
                      << " begins below the page's first record";
      order.push_back(ordno);
    }
  }
  std::vector<std::string> expected;
  for (const Record& r : t.records) expected.push_back(r.ordno);
  EXPECT_EQ(order, expected) << "the records read column by column";
}

// ---- Generated reports ----

// The generator's dice: the same reports on every machine for a seed.
struct Dice {
  uint32_t state;
  uint32_t next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
  int below(int n) { return int(next() % uint32_t(n)); }
  bool chance(int percent) { return below(100) < percent; }
};

// Rows of their own seed, and the shape drawn for them.
std::string rowsDescribed(const Layout& l) {
  std::string s = "rows of seed " + std::to_string(l.dataSeed);
  if (!l.drawnRows) return s;
  const RowShape r = rowShape(l.dataSeed);
  char shape[160];
  const int most = r.amountLow + r.amountSpan - 1;
  std::snprintf(shape, sizeof shape,
                " (%d statuses from %s, %d customers, %d letters a level, amounts %d.%02d to %d.%02d, ", r.statuses,
                kStatuses[r.firstStatus], r.customers, r.letters, r.amountLow / 100, r.amountLow % 100, most / 100,
                most % 100);
  return s + shape + "notes on " + std::to_string(r.notePercent) + "%)";
}

// A record line (RW) with a field word-wrapped (by default NAME over
// three lines of six letters), the record band's last line: the wrapped
// lines print below it on lines of their own (on a next line of the band,
// that line's items under the name would be held down below them).
std::string wrappedLine(const Layout& l) {
  // (A script's field has no box of its width: a right-aligned one ends
  // at its place and its lines run left from there, so it stands a line's
  // width, at 9 points a letter, right of the tag.)
  char right[16];
  std::snprintf(right, sizeof right, "%.2f", 0.3 + l.wrapWidth * 0.125);
  return "[Record]\nTextField=\"RW\",F,0\nCharField=" + l.wrapColumn + ",F," + (l.wrapAlign == 4 ? right : "0.3") + "," +
         std::to_string(l.wrapAlign) + ",," + std::to_string(l.wrapWidth) + "\n";
}
void addWrappedName(Layout& l) {
  l.extra.insert(0, wrappedLine(l));
  l.tags["RW"] = kBandRecord;
}

// Whether the layout has a line of the tag on a band the report prints.
bool tagPrints(const Layout& l, const std::string& tag) {
  const int kind = kindOfTag(tag, l);
  if (!tagsOf(l).count(tag) || kind < 0) return false;
  if (kind == kBandTitle) return l.title;
  if (kind == kBandSummary) return l.summary;
  if (kind == kBandPageHeader) return l.pageHeader;
  if (kind == kBandPageFooter) return l.pageFooter;
  if (isGroupHeaderKind(kind)) return kind - kBandGroupHeader1 < l.levels;
  if (isGroupFooterKind(kind)) return kind - kBandGroupFooter1 < l.levels;
  return true;
}

// The fixed heights and empty lines of lines the layout no longer prints
// taken away with their lines (a die or the shrinker that takes a line
// out takes them too), and their words out of name where one is given.
void dropWhatIsTakenOut(Layout& l, std::string* name = nullptr) {
  auto drop = [&](auto& byTag, const std::string& words) {
    for (auto it = byTag.begin(); it != byTag.end();) {
      if (tagPrints(l, it->first)) {
        ++it;
        continue;
      }
      if (name) {
        std::string pattern = words;
        pattern.replace(pattern.find('@'), 1, it->first);
        *name = std::regex_replace(*name, std::regex(pattern), "");
      }
      it = byTag.erase(it);
    }
  };
  drop(l.heights, ", @ [0-9]+ points high(?=,|$)");
  drop(l.blanksAfter, ", [0-9]+ empty lines after @(?=,|$)");
}

// The width of a column of records, points (0: one column).
double columnWidth(const Layout& l) {
  if (l.downWidth > 0) return 72.0 * l.downWidth;
  if (!l.labelStock.empty() || recordFormatKey(l, "RecordWidth")) return recordColumns(l).width;
  return 0;
}

// Records' word-wrapped names (RW): each record's RW line and the
// untagged lines below it in its column (the next page's top, where the
// record breaks over a page) read the name's words as sqlite3 has them.
// The pages returned with those untagged lines as lines of the record
// band (RWC), for the model of the bands.
Printed readWrappedNames(const BandCase& c, const Printed& printed, const Truth& t) {
  const Layout& l = c.layout;
  if (!l.tags.count("RW")) return printed;
  const double width = columnWidth(l);
  const double margin = 72.0 * l.left;
  auto columnOf = [width, margin](double x) { return width > 0 ? long(std::floor((x - margin + 1.0) / width)) : 0L; };
  std::map<std::string, std::vector<std::string>> names;
  std::string column = l.wrapColumn;
  for (char& ch : column) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  for (const auto& r : ask(t, "select ordno, coalesce(" + column + ", '')")) names[r[0]] = wordsOf(r[1]);
  struct Read {
    std::string ordno;
    std::vector<std::string> words;
    int page;
  };
  std::vector<Read> reads;
  std::map<long, int> open;  // by column: the read its untagged lines go on
  // By column: the last record's number (a row of records across may
  // break over a page end between its lines).
  std::map<long, std::string> ordno;
  Printed out = printed;
  for (size_t p = 0; p < printed.pages.size(); ++p) {
    // Each segment's words by column; untagged words are pieces of their
    // own columns.
    struct Piece {
      long column;
      double top, bottom;
      std::string tag;
      std::vector<std::string> words;
    };
    std::vector<Piece> pieces;
    // The tagged segments with only the words of their own column.
    std::vector<Segment> own;
    for (const Segment& s : printed.pages[p]) {
      const long ownColumn = columnOf(s.left);
      if (s.tag != "?") pieces.push_back({ownColumn, s.top, s.bottom, s.tag, {}});
      if (s.tag != "?") own.push_back(s), own.back().words.clear(), own.back().lefts.clear(), own.back().rights.clear();
      const size_t tagged = pieces.size();
      // (The title and the page header and footer span the page; the
      // other bands too but in Down order.)
      const int kind = kindOfTag(s.tag, l);
      const bool spans = kind == kBandTitle || kind == kBandPageHeader || kind == kBandPageFooter ||
                         (l.downWidth == 0 && kind != kBandRecord);
      for (size_t w = 0; w < s.words.size(); ++w) {
        const long column = columnOf(s.lefts[w]);
        if (s.tag != "?" && (column == ownColumn || spans)) {
          pieces[tagged - 1].words.push_back(s.words[w]);
          own.back().words.push_back(s.words[w]), own.back().lefts.push_back(s.lefts[w]);
          if (w < s.rights.size()) own.back().rights.push_back(s.rights[w]);
          continue;
        }
        auto piece = std::find_if(pieces.begin() + long(tagged), pieces.end(),
                                  [column](const Piece& x) { return x.column == column; });
        if (piece == pieces.end()) pieces.push_back({column, s.top, s.bottom, "?", {}}), piece = pieces.end() - 1;
        piece->words.push_back(s.words[w]);
      }
    }
    // In Down order, footers at the page's bottom below the first column
    // (swapped ones, and the outer footers printed after them) close the
    // page's last column: they are read after every column.
    if (l.downWidth > 0) {
      std::vector<std::pair<int, double>> lines;
      for (const Piece& x : pieces) lines.push_back({x.tag == "?" ? -1 : kindOfTag(x.tag, l), x.top});
      const std::vector<bool> atBottom = downPageBottom(l, lines);
      for (size_t i = 0; i < pieces.size(); ++i)
        if (atBottom[i]) pieces[i].column = 1000;
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
      return a.column != b.column ? a.column < b.column : a.top < b.top;
    });
    // A page's top goes on with the last column's open read of the page
    // before (Down order) or its own column's.
    const int carried = open.empty() ? -1 : open.rbegin()->second;
    std::map<long, int> was = open;
    open.clear();
    std::map<long, bool> begun;
    // The read an untagged line goes on: its column's open one; at a
    // column's top, in Down order the column before's (the page before's
    // last column at the first), else its own column's of the page before.
    auto continuing = [&](long column) {
      if (open.count(column)) return open[column];
      if (begun[column]) return -1;
      if (l.downWidth > 0) return column > 0 ? (open.count(column - 1) ? open[column - 1] : -1) : carried;
      return was.count(column) ? was[column] : carried;
    };
    bool lost = false;
    std::vector<Segment> continued;
    for (const Piece& x : pieces) {
      const int k = x.tag == "?" ? -1 : kindOfTag(x.tag, l);
      if (x.tag == "R") {
        Segment s;
        s.words = x.words;
        ordno[l.downWidth > 0 ? 0 : x.column] = valuesOf(s).ordno;
      }
      if (x.tag == "RW") {
        // (In Down order a record's later lines may go on in the next
        // column: the record is the last one read.)
        reads.push_back({ordno[l.downWidth > 0 ? 0 : x.column], x.words, int(p)});
        open[x.column] = int(reads.size()) - 1;
      } else if (k == kBandPageFooter) {
        // (The page footer ends the page: a wrapped name goes on at the
        // next page's top.)
      } else if (x.tag != "?") {
        if (x.column == 1000) open.clear();  // (the page bottom's footers)
        open.erase(x.column);
        if (k != kBandTitle && k != kBandPageHeader && !isGroupHeaderKind(k)) begun[x.column] = true;
      } else if (const int into = continuing(x.column); into >= 0) {
        auto& words = reads[size_t(into)].words;
        words.insert(words.end(), x.words.begin(), x.words.end());
        open[x.column] = into;
        // A later line of the record band, in its column.
        continued.push_back({"RWC", x.words, {}, 72.0 * l.left + double(x.column) * width, x.top, x.bottom, int(p), {}});
      } else {
        lost = true;
        std::string words;
        for (const std::string& w : x.words) words += " " + w;
        ADD_FAILURE() << "page " << p + 1 << ": words of no record:" << words;
      }
    }
    if (lost) continue;
    out.pages[p] = own;
    out.pages[p].insert(out.pages[p].end(), continued.begin(), continued.end());
    std::stable_sort(out.pages[p].begin(), out.pages[p].end(),
                     [](const Segment& a, const Segment& b) { return a.top < b.top; });
  }
  // (A line counted in characters cuts a word longer than the field at
  // its width; one measured in inches may keep it whole.)
  auto cut = [&l](const std::vector<std::string>& words) {
    std::vector<std::string> pieces;
    const size_t w = size_t(std::max(l.wrapWidth, 1));
    for (const std::string& word : words)
      for (size_t at = 0; at < word.size(); at += w) pieces.push_back(word.substr(at, w));
    return pieces;
  };
  for (const Read& r : reads)
    if (r.words != names[r.ordno] && r.words != cut(names[r.ordno])) {
      std::string a, b;
      for (const std::string& x : r.words) a += " " + x;
      for (const std::string& x : names[r.ordno]) b += " " + x;
      ADD_FAILURE() << "page " << r.page + 1 << ", " << r.ordno << ": the wrapped name reads" << a << ", sqlite3 has"
                    << b;
    }
  return out;
}

// The height of a line of the suite's text, and of an empty line, where
// no height is given, points.
constexpr double kLinePitch = 16.5, kEmptyLine = 12.0;

// Lines of a fixed height and lines with empty lines after them: from the
// line above to the line below, in the line's column of its page, stand
// a line's height, the line's (the fixed one, its text placed within it)
// and its empty lines'. (The empty lines after the page header are
// dropped on a page a band began: the page's first line skips no space.)
void checkLineGaps(const BandCase& c, const Printed& printed) {
  const Layout& l = c.layout;
  // A text export places each line on its grid's row of 12 points: the
  // line above and the line itself may each come out up to a row short.
  const double slack = printed.boxes ? 2.5 : 24.5;
  for (size_t p = 0; p < printed.pages.size(); ++p)
    for (const Segment& s : printed.pages[p]) {
      const auto fixed = l.heights.find(s.tag);
      const auto blanks = l.blanksAfter.find(s.tag);
      if (fixed == l.heights.end() && blanks == l.blanksAfter.end()) continue;
      const int empty = blanks == l.blanksAfter.end() || (s.tag == "PH" && p > 0) ? 0 : blanks->second;
      // (A fixed height too small for the text grows to hold it.)
      const double need =
          std::max(kLinePitch, fixed == l.heights.end() ? 0.0 : fixed->second) + empty * kEmptyLine;
      const Segment *next = nullptr, *above = nullptr;
      for (const Segment& o : printed.pages[p]) {
        if (std::fabs(o.left - s.left) >= 2.0) continue;
        if (o.top > s.top + 2.0 && (!next || o.top < next->top)) next = &o;
        if (o.top < s.top - 2.0 && (!above || o.top > above->top)) above = &o;
      }
      // (Empty lines that do not fit above the page footer are dropped; a
      // swapped group footer stands in the page footer's place.)
      auto footsPage = [&l](const Segment& o) {
        const int kind = kindOfTag(o.tag, l);
        return o.tag == "PF" ||
               (isGroupFooterKind(kind) && (l.options[kind - kBandGroupFooter1] & kGroupSwapFooter));
      };
      if (next && above && !footsPage(*next) && next->top - above->top < kLinePitch + need - slack)
        ADD_FAILURE() << where(s) << ": " << next->tag << " begins " << next->top - above->top << " pt below "
                      << above->tag << ", the lines" << (empty ? " and the empty lines" : "") << " between take "
                      << kLinePitch + need << " pt";
    }
}

// Each line's place down its page (a PDF's: a page export's places are
// its own grid's). A line begins where a line above it ends: its text's
// height, or its fixed height, below that line's top, and its empty
// lines after that where the page keeps them; or at the page's top; or a
// label's height below the label above it, or two to four of them (a
// label whose lines pass its height takes the next ones), and a label
// the page or column before broke goes on with the rest of its height;
// or a text's height below a line whose text goes on in lines of its own
// (a word-wrapped field, a note). The page footer, and the footers Swap
// Footer sets at a page's bottom, may instead end where the line below
// them or the page's bottom begins. A line's text stands at its line's
// top, or a little below it on a line of a fixed height (its baseline is
// kept above the line's bottom). A line moved a few points up or down
// begins where no line ends.
void checkLineTops(const BandCase& c, const Printed& printed) {
  const Layout& l = c.layout;
  if (!printed.boxes) return;
  const double pageTop = 72.0 * l.top, pageBottom = pageSize(l).second - 72.0 * l.bottom;
  double label = 0;
  if (const LabelStock* stock = labelStockOf(l)) label = 72.0 * stock->height;
  else if (const auto height = recordFormatKey(l, "RecordHeight")) label = 72.0 * std::atof(height->c_str());
  auto anyLevel = [&l](uint8_t setting) {
    return std::any_of(l.options, l.options + std::clamp(l.levels, 0, 8),
                       [setting](uint8_t o) { return (o & setting) != 0; });
  };
  const bool swapFooter = anyLevel(kGroupSwapFooter), swapHeader = anyLevel(kGroupSwapHeader);
  const double width = columnWidth(l), margin = 72.0 * l.left;
  struct Line {
    const Segment* s;
    std::string tag;  // "?" for words without a tag in their column
    double text;  // its first word's top (lines within two points are read as one)
    double top;   // the line's own top, once placed
    std::vector<double> heights;
    bool fixed = false;
    int kind;
    long column;  // Down order: its column (the page's lines read column by column)
  };
  auto frame = [&](const Line& x) {
    return x.kind == kBandTitle || x.kind == kBandPageHeader || x.kind == kBandPageFooter ||
           (swapFooter && isGroupFooterKind(x.kind));
  };
  // The rests of a label the page or column before broke, each as high as
  // the label less what stood before the break.
  std::vector<double> rests;
  for (size_t p = 0; p < printed.pages.size() && p < printed.words.size(); ++p) {
    std::vector<Line> lines;
    // The top of the page's word that begins at left on the line at top.
    auto textAt = [&](double left, double top) {
      for (const PdfWord& w : printed.words[p])
        if (std::fabs(w.xMin - left) < 0.01 && std::fabs(w.yMin - top) <= 2.0) return w.yMin;
      return top;
    };
    auto columnAt = [&](double x) {
      return width > 0 ? std::max(0L, long(std::floor((x - margin + 1.0) / width))) : 0L;
    };
    for (const Segment& s : printed.pages[p]) {
      // Untagged words, and a line's words in another column than its tag
      // (the line of a text gone on there): a line of its own in each
      // column they stand in. (The title and the page header and footer
      // span the page; the other bands too but in Down order.)
      const int kind = s.tag == "?" ? -1 : kindOfTag(s.tag, l);
      const bool spans = kind == kBandTitle || kind == kBandPageHeader || kind == kBandPageFooter ||
                         (l.downWidth == 0 && kind != kBandRecord && kind >= 0);
      long column = s.tag == "?" ? -1 : columnAt(s.left);
      for (size_t w = 0; w < s.lefts.size() && !spans; ++w)
        if (columnAt(s.lefts[w]) != column) {
          column = columnAt(s.lefts[w]);
          const double text = textAt(s.lefts[w], s.top);
          lines.push_back({&s, "?", text, text, {kLinePitch}, false, -1, l.downWidth > 0 ? column : 0});
        }
      if (s.tag == "?") continue;
      Line line{&s, s.tag, textAt(s.left, s.top), s.top, {}, false, kind, 0};
      if (l.downWidth > 0) line.column = columnAt(s.left);
      // Its text's height or its fixed one, with its empty lines or without
      // them (dropped where the page has no room for them, or after the
      // page header on a page a band began).
      const auto fixed = l.heights.find(s.tag);
      line.fixed = fixed != l.heights.end();
      line.heights = {std::max(kLinePitch, line.fixed ? fixed->second : 0.0)};
      if (const auto blanks = l.blanksAfter.find(s.tag); blanks != l.blanksAfter.end())
        line.heights.push_back(line.heights[0] + blanks->second * kEmptyLine);
      lines.push_back(line);
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
      return a.column != b.column ? a.column < b.column : a.text < b.text;
    });
    // In Down order the lines that span the page's columns: the title, the
    // page header, and with Swap Header the headers at the first column's
    // top (in the page header's place).
    std::vector<bool> spanning(lines.size(), false);
    for (size_t i = 0; i < lines.size(); ++i)
      spanning[i] = lines[i].kind == kBandTitle || lines[i].kind == kBandPageHeader;
    for (size_t i = 0; swapHeader && i < lines.size() && lines[i].column == 0; ++i) {
      if (!spanning[i] && !isGroupHeaderKind(lines[i].kind) && lines[i].tag != "?") break;
      spanning[i] = true;
    }
    // Whether a line's text may stand at text with its line's top at top.
    auto fits = [](const Line& x, double top) {
      const double below = x.text - top;
      return x.fixed || x.tag == "?" ? below > -0.25 && below < 1.75 : std::fabs(below) < 1.0;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
      Line& x = lines[i];
      // A column (a page) that goes on with a label broken before it.
      if (i == 0 || lines[i - 1].column != x.column) {
        size_t first = i;
        while (first < lines.size() && lines[first].column == x.column && frame(lines[first])) ++first;
        const bool goesOn =
            first < lines.size() && lines[first].column == x.column &&
            (lines[first].tag == "?" || (lines[first].kind == kBandRecord && lines[first].tag != "R"));
        if (!goesOn) rests.clear();
      }
      std::vector<double> tops = {pageTop};  // where the lines above end
      for (size_t j = 0; j < i; ++j) {
        const Line& a = lines[j];
        // (In Down order a column's lines follow its own, and those that
        // span the page.)
        if (a.text >= x.text - 2.0 || (a.column != x.column && !spanning[j])) continue;
        for (const double h : a.heights) tops.push_back(a.top + h);
        if (x.tag == "?") tops.push_back(a.top + kLinePitch);
        // (A label whose lines pass its height takes the next one's too.)
        for (int k = 1; k <= 4 && label > 0 && a.tag == "R"; ++k) tops.push_back(a.top + k * label);
        for (const double r : rests)
          for (const double h : a.heights) tops.push_back(a.top + h + r);
      }
      if (frame(x) && x.kind != kBandTitle && x.kind != kBandPageHeader) {
        // (Ending where the line below begins, or the page's bottom.)
        std::vector<double> below = {pageBottom};
        for (const Line& b : lines)
          if (b.text > x.text + 2.0) below.push_back(b.text);
        for (const double b : below)
          for (const double h : x.heights) tops.push_back(b - h);
      }
      // The nearest end the line's text fits below.
      const double* at = nullptr;
      for (const double& t : tops)
        if (fits(x, t) && (!at || std::fabs(x.text - t) < std::fabs(x.text - *at))) at = &t;
      if (at) {
        x.top = x.fixed || x.tag == "?" ? *at : x.text;
      } else {
        double nearest = tops[0];
        for (const double t : tops)
          if (std::fabs(x.text - t) < std::fabs(x.text - nearest)) nearest = t;
        ADD_FAILURE() << "page " << p + 1 << ", " << x.tag << ": begins " << x.text
                      << " pt down the page, where no line above it ends (the nearest end " << nearest << " pt)";
        x.top = x.text;
      }
      // A column (a page) ends: the rests of its last label, where a line
      // of it went on past the break.
      if (label > 0 && (i + 1 == lines.size() || lines[i + 1].column != x.column)) {
        rests.clear();
        const Line* last = nullptr;
        for (size_t j = 0; j <= i; ++j)
          if (lines[j].column == x.column && lines[j].tag == "R" && (!last || lines[j].text > last->text))
            last = &lines[j];
        if (!last) continue;
        for (const bool blanks : {false, true}) {
          double cut = 0;
          for (size_t j = 0; j <= i; ++j)
            if (lines[j].column == x.column && !frame(lines[j]) && lines[j].text > last->text - 2.0)
              cut = std::max(cut, lines[j].top + (blanks ? lines[j].heights.back() : lines[j].heights[0]));
          // (As many labels' heights as its lines pass into.)
          const double slots = std::max(1.0, std::ceil((cut - last->top - 0.5) / label));
          if (last->top + slots * label - cut > 0.5) rests.push_back(last->top + slots * label - cut);
        }
      }
    }
  }
}

// The model of the pages: every band's every line, numbered lines and
// word-wrapped names included, and no text over other text.
void checkModel(const BandCase& c, const Printed& printed, const Truth& t) {
  BandCase wrapped = c;
  if (c.layout.tags.count("RW")) wrapped.layout.tags["RWC"] = kBandRecord;
  checkBands(wrapped, readWrappedNames(c, printed, t), t);
  checkNoTextOverText(printed);
  checkLineGaps(c, printed);
  checkLineTops(c, printed);
  if (c.layout.downWidth > 0 && c.layout.copies == 1 && !c.layout.copiesField && !t.records.empty())
    checkDownOrder(c, printed, t);
}

// The height each band of the layout takes at the least, points, by kind:
// its lines, their fixed heights and empty lines, a note's second line and
// a wrapped name's.
std::map<int, double> bandHeights(const Layout& l) {
  std::map<int, double> bands;
  for (const std::string& tag : tagsOf(l)) {
    if (!tagPrints(l, tag)) continue;
    const auto fixed = l.heights.find(tag);
    const auto blanks = l.blanksAfter.find(tag);
    bands[kindOfTag(tag, l)] += std::max(kLinePitch, fixed == l.heights.end() ? 0.0 : fixed->second) +
                                (blanks == l.blanksAfter.end() ? 0 : blanks->second) * kEmptyLine;
  }
  for (const ExtraLine& x : l.lines)
    if (x.note) bands[x.kind] += 2 * kLinePitch;  // a note may run over lines
  if (l.tags.count("RW")) bands[kBandRecord] += kLinePitch;
  return bands;
}

// The height a Down-order column needs at the least, points: the page
// header, each level's header, a record (its wrapped name's second line
// too) and the room kept below them for the page footer or the swapped
// footers, whichever is taller.
double downColumnNeeds(const Layout& l) {
  std::map<int, double> bands = bandHeights(l);
  double need = bands[kBandPageHeader] + bands[kBandRecord], swapped = 0;
  int outer = -1, inner = -1;
  for (int g = 0; g < l.levels; ++g) {
    need += bands[kBandGroupHeader1 + g];
    if (l.options[g] & kGroupSwapFooter) inner = g, outer = outer < 0 ? g : outer;
  }
  for (int g = outer; g >= 0 && g <= inner; ++g) swapped += bands[kBandGroupFooter1 + g];
  return need + std::max(bands[kBandPageFooter], swapped);
}

// A report of random settings over random rows: its group levels (0 to
// 8) with the five group settings on each, the margins, a title, a
// summary of any length with Headers/Footers in Summary on or off, records
// in one column, across, in copies, breaking across pages, with New Page
// Lines, headers and footers of several lines, a line printed under a
// condition.
// Its name says what it is made of. The standard check is the model of
// its pages: what every page and band must show, from the rows alone.
BandCase generatedCase(uint32_t seed) {
  Dice d{seed * 2654435761u + 7u};
  BandCase c{"", {}, {}, {}};
  Layout& l = c.layout;
  static const int kRowCounts[] = {1, 7, 48, 120};
  l.rows = kRowCounts[d.below(4)];
  l.levels = d.below(3);
  std::string name = "seed " + std::to_string(seed) + ": " + std::to_string(l.rows) + " rows, " +
                     std::to_string(l.levels) + " levels";
  for (int g = 0; g < l.levels; ++g)
    for (const GroupSetting& k : kGroupSettings)
      if (d.chance(25)) {
        l.options[g] = uint8_t(l.options[g] | k.bit);
        name += std::string(", ") + k.name + " " + std::to_string(g + 1);
      }
  l.top = 0.5 + 0.25 * d.below(7);
  l.bottom = 0.5 + 0.25 * d.below(13);
  char margins[64];
  std::snprintf(margins, sizeof margins, ", margins %.2f/%.2f", l.top, l.bottom);
  name += margins;
  l.title = d.chance(30);
  l.summary = d.chance(80);
  l.headFootSummary = d.chance(50);
  l.summaryNewPage = l.summary && d.chance(20);
  if (l.title) name += ", title";
  if (l.summary) name += l.summaryNewPage ? ", summary on a new page" : ", summary";
  if (l.headFootSummary) name += ", headers/footers in summary";
  // (Records in Down order are checked by their own case: the standard
  // layout's group bands do not fit a column.)
  switch (d.below(6)) {
    case 0:
      l.recordFormat = "RecordsAcross=3\nRecordWidth=2.50\nPrintColsAcross=T\n";
      name += ", 3 across";
      break;
    case 1:
    case 2:
      l.copies = 2 + d.below(2);
      name += ", " + std::to_string(l.copies) + " copies";
      break;
    case 3:
      l.recordFormat = "BreakRecordArea=T\n";
      l.recordExtra = "[Record]\nTextField=\"RB\",F,0\n[Record]\nTextField=\"RC\",F,0\n";
      l.tags["RB"] = l.tags["RC"] = kBandRecord;
      name += ", three-line records breaking across pages";
      break;
    default: break;
  }
  if (d.chance(15)) {
    l.recordExtra += "[Record]\nNewPage=T\n";
    name += ", a New Page Line after the record";
  }
  static const char* const kLetters = "ABCDEF";
  for (int g = 0; g < l.levels; ++g) {
    const std::string n = std::to_string(g + 1);
    if (d.chance(30)) {
      const int lines = 1 + d.below(3);
      for (int i = 0; i < lines; ++i) l.lines.push_back({kBandGroupHeader1 + g, "H" + n + kLetters[i], "", false});
      name += ", " + std::to_string(lines + 1) + "-line H" + n;
    }
    if (d.chance(30)) {
      const int lines = 1 + d.below(6);
      for (int i = 0; i < lines; ++i) l.lines.push_back({kBandGroupFooter1 + g, "F" + n + kLetters[i], "", false});
      name += ", " + std::to_string(lines + 1) + "-line F" + n;
    }
  }
  if (l.lines.empty() && d.chance(25)) {
    // A line under a condition on a band the report has.
    std::vector<int> kinds = {kBandPageHeader, kBandRecord, kBandPageFooter};
    if (l.summary) kinds.push_back(kBandSummary);
    for (int g = 0; g < l.levels; ++g) kinds.push_back(kBandGroupFooter1 + g);
    const int kind = kinds[size_t(d.below(int(kinds.size())))];
    const bool whenFalse = d.chance(50);
    l.lines.push_back({kind, "CY", d.chance(50) ? "SHIPPED" : "NOTES", whenFalse});
    name += ", a line under a condition on " + sectionOf(kind);
  }
  if (l.summary && d.chance(30)) {
    const int summaryLines = 1 + d.below(40);
    l.extra = numberedLines("Summary", "SN", summaryLines, l.downWidth > 0 ? 1.0 : 4.0);
    l.tags["SN"] = kBandSummary;
    name += ", " + std::to_string(summaryLines) + " numbered summary lines";
  }
  // Deeper levels (3 to 8: D3 to D7, then ORDNO, a group of its own for
  // each record) over the same rows, with the settings at random on
  // each: decided last, so that a seed without them makes the report it
  // made before.
  if (l.levels == 2 && d.chance(35)) {
    l.levels = 3 + d.below(6);
    name += ", " + std::to_string(l.levels) + " levels in all";
    for (int g = 2; g < l.levels; ++g)
      for (const GroupSetting& k : kGroupSettings)
        if (d.chance(12)) {
          // ORDNO printed once would leave a record's later copies without
          // the number the pages are read by.
          if (g == 7 && k.bit == kGroupPrintOnce) continue;
          l.options[g] = uint8_t(l.options[g] | k.bit);
          name += std::string(", ") + k.name + " " + std::to_string(g + 1);
        }
  }
  // The memo NOTES on lines of bands at random, TEXT or VARCHAR(300) in
  // SQLite: each shows its band's record's note (decided last too). A
  // record's note stays out of records laid across: it would stand past
  // the column's width.
  if (d.chance(20)) {
    std::vector<int> kinds = {kBandPageHeader, kBandPageFooter};
    if (l.recordFormat.find("RecordsAcross") == std::string::npos) kinds.push_back(kBandRecord);
    for (int g = 0; g < l.levels; ++g) kinds.push_back(kBandGroupHeader1 + g), kinds.push_back(kBandGroupFooter1 + g);
    for (const int kind : kinds) {
      if (!d.chance(40)) continue;
      l.lines.push_back(noteLine(kind));
      name += ", notes on " + sectionOf(kind);
    }
    l.varcharNotes = d.chance(50);
    if (l.varcharNotes) name += ", notes VARCHAR(300)";
  }
  // The running sum on the group footers (decided last).
  if (l.levels > 0 && d.chance(25)) {
    l.runningSums = true;
    name += ", running sums on the footers";
  }
  // Decided after all of the above, so that each seed keeps the report it
  // made: a line of each group's average, least and greatest amount on
  // the footers; no page header, or no page footer.
  if (l.levels > 0 && d.chance(25)) {
    l.footerStats = true;
    name += ", averages, least and greatest on the footers";
  }
  // (A band that holds another line of the report's stays.)
  auto holdsLine = [&l](int kind) {
    return std::any_of(l.lines.begin(), l.lines.end(), [kind](const ExtraLine& x) { return x.kind == kind; });
  };
  if (d.chance(10) && !holdsLine(kBandPageHeader)) {
    l.pageHeader = false;
    name += ", no page header";
  }
  if (d.chance(10) && !holdsLine(kBandPageFooter)) {
    l.pageFooter = false;
    name += ", no page footer";
  }
  // Dice added after all of the above, each thrown in every seed: a seed
  // they all say no to makes the report it made before.
  // Records in Down order, two columns of 3.5 inches (the group bands'
  // lines need as much), in place of the records across or breaking
  // across pages (their third lines kept); the bands in the columns keep
  // to a column's width: their notes go, the numbered summary lines
  // stand at 1 inch.
  if (d.chance(20)) {
    l.downWidth = 3.5;
    l.recordFormat = "RecordsAcross=2\nRecordWidth=3.50\nPrintColsAcross=F\n";
    std::erase_if(l.lines, [](const ExtraLine& x) {
      return x.note && x.kind != kBandPageHeader && x.kind != kBandPageFooter;
    });
    if (!l.extra.empty()) {
      int lines = 0;
      for (size_t at = 0; (at = l.extra.find("TextField=\"SN\"", at)) != std::string::npos; ++at) ++lines;
      l.extra = numberedLines("Summary", "SN", lines, 1.0);
    }
    name += ", 2 columns in Down order";
  }
  // A record line with the name word-wrapped over lines of its own.
  if (d.chance(20)) {
    addWrappedName(l);
    name += ", a wrapped name";
  }
  // Empty lines after lines of bands the report has, and lines of a fixed
  // height.
  if (d.chance(20)) {
    std::vector<std::string> tags = {"R"};
    // (Not the numbered summary lines: they are many of one tag; not the
    // wrapped name, whose lines go on in the lines after it and stop at a
    // fixed height.)
    for (const std::string& tag : tagsOf(l))
      if (tag != "R" && tag != "SN" && tag != "RW" && tagPrints(l, tag)) tags.push_back(tag);
    const int lines = 1 + d.below(3);
    for (int i = 0; i < lines; ++i) {
      const std::string& tag = tags[size_t(d.below(int(tags.size())))];
      if (d.chance(50)) {
        l.blanksAfter[tag] = 1 + d.below(2);
        name += ", " + std::to_string(l.blanksAfter[tag]) + " empty lines after " + tag;
      } else {
        l.heights[tag] = 18.0 + 2.0 * d.below(11);
        name += ", " + tag + " " + std::to_string(int(l.heights[tag])) + " points high";
      }
    }
  }
  // The standard deviation and the variance of the amounts on each group
  // footer and the summary.
  if ((l.levels > 0 || l.summary) && d.chance(20)) {
    l.deviations = true;
    name += ", deviations and variances";
  }
  // Decided after all of the above too: rows of their own, 1 to 200 of
  // them with a seed and a shape drawn for them, in place of the standard
  // rows; rows without an amount (a share of them, or all).
  if (d.chance(25)) {
    const std::string standard = std::to_string(l.rows) + " rows";
    l.rows = 1 + d.below(200);
    l.dataSeed = d.next();
    l.drawnRows = true;
    name.replace(name.find(standard), standard.size(), std::to_string(l.rows) + " rows");
    name += ", " + rowsDescribed(l);
  }
  if (d.chance(25)) {
    static const int kShares[] = {5, 20, 50, 100};
    l.noAmounts = kShares[d.below(4)];
    name += ", no amount on " + std::to_string(l.noAmounts) + "% of the rows";
  }
  // Decided after every die above, the report as it was: exported from
  // its window to text and HTML, each file's pages read back against the
  // model; where level 1 has Reset Page, at times as text burst files of
  // level 1 (without running sums, which go on from file to file).
  if (d.chance(15)) {
    c.pageExports = true;
    name += ", exported to text and HTML";
    if ((l.options[0] & kGroupResetPage) && !l.runningSums && d.chance(50)) {
      c.burst = true;
      name += ", burst files of level 1";
    }
  }
  // Labels (decided after every die above): records of a fixed height, in
  // one column, across or in Down order, each as high as its lines or up
  // to 0.9 inch more; a record's New Page Line does not print on
  // labels, and records breaking across pages are not labels.
  if (d.chance(15) && l.recordFormat.find("BreakRecordArea") == std::string::npos) {
    const double inches = std::ceil((bandHeights(l)[kBandRecord] + 6.0 * d.below(12)) / 3.6) * 0.05;
    char height[64];
    std::snprintf(height, sizeof height, "RecordHeight=%.2f\n", inches);
    l.recordFormat += height;
    const std::string newPage = "[Record]\nNewPage=T\n", said = ", a New Page Line after the record";
    if (const size_t at = l.recordExtra.find(newPage); at != std::string::npos) {
      l.recordExtra.erase(at, newPage.size());
      name.erase(name.find(said), said.size());
    }
    std::snprintf(height, sizeof height, ", labels %.2f inches high", inches);
    name += height;
  }
  // Dice added after all of the above, each a setting the reports did not
  // have: a seed they all say no to makes the report it made before.
  // A title line that prints only when no records are found, and a
  // selection that finds none (without such a line the run refuses the
  // report: "No records found"); the exports of such a run are left out.
  if (d.chance(8)) {
    l.titleWhenEmpty = d.chance(70);
    l.noneFound = !l.titleWhenEmpty || d.chance(50);
    if (l.titleWhenEmpty) {
      if (!l.title) name += ", title";
      l.title = true;
      name += ", a title line printed only when no records are found";
    }
    if (l.noneFound) {
      l.where = "ordno = 'none'";
      c.pageExports = c.burst = false;
      if (!l.titleWhenEmpty) c.refusal = "No records found";
      name += ", a selection that finds no records";
    }
  }
  // Each record's copies from a field (in place of one copy each).
  if (l.copies == 1 && d.chance(10)) {
    l.copiesField = true;
    name += ", each record's copies from a field";
  }
  // Copies of the whole report, and a page range, from the print dialog.
  if (d.chance(6)) {
    l.reportCopies = 2;
    name += ", 2 copies of the report";
  }
  if (d.chance(8)) {
    l.fromPage = 1 + d.below(3);
    l.toPage = l.fromPage + d.below(3);
    name += ", pages " + std::to_string(l.fromPage) + " to " + std::to_string(l.toPage);
  }
  // Records in three columns of 2.5 inches in Down order, in place of two
  // (the group bands' items closer together, no averages on the footers).
  if (l.downWidth > 0 && d.chance(35)) {
    l.downWidth = 2.5;
    l.recordFormat.replace(l.recordFormat.find("RecordsAcross=2\nRecordWidth=3.50"), 32,
                           "RecordsAcross=3\nRecordWidth=2.50");
    l.footerStats = false;
    name += ", 3 columns in Down order";
  }
  // The wrapped line's field right-aligned or justified, or the memo NOTES
  // wrapped, narrower or wider (a wrapped line added where there is none).
  if (d.chance(12)) {
    if (!l.tags.count("RW")) addWrappedName(l);
    const std::string was = wrappedLine(l);
    l.wrapAlign = 3 + d.below(3);
    l.wrapWidth = 6 + 2 * d.below(5);
    if (d.chance(50)) l.wrapColumn = "NOTES";
    l.extra.replace(l.extra.find(was), was.size(), wrappedLine(l));
    static const char* const kAligned[] = {"left", "right", "justified"};
    name += ", " + l.wrapColumn + " wrapped " + kAligned[l.wrapAlign - 3] + " at " + std::to_string(l.wrapWidth);
  }
  // A level grouped by a number, a date or a logical field (not level 1
  // of burst files, which are one a status; a number only where every
  // row has one).
  if (l.levels > (c.burst ? 1 : 0) && d.chance(15)) {
    const int g = (c.burst ? 1 : 0) + d.below(l.levels - (c.burst ? 1 : 0));
    std::vector<std::string> columns = {"odate", "shipped"};
    if (l.noAmounts == 0) columns.push_back("amount");
    l.groups.columns[g] = columns[size_t(d.below(int(columns.size())))];
    name += ", level " + std::to_string(g + 1) + " grouped by " + l.groups.columns[g];
  }
  // Levels sorted down.
  if (l.levels > 0 && d.chance(15))
    for (int g = 0; g < l.levels; ++g)
      if (d.chance(50)) {
        l.groups.descending[g] = true;
        name += ", level " + std::to_string(g + 1) + " sorted down";
      }
  // Another paper, in landscape at times, with other left and right
  // margins; where the records' columns or the lines' items need more
  // width the margins narrow and the paper turns.
  if (d.chance(12)) {
    l.paper = d.below(4);
    l.landscape = d.chance(30);
    l.left = 0.25 * (1 + d.below(4));
    l.right = 0.25 * (1 + d.below(4));
    const RecordColumns columns = recordColumns(l);
    const double need = columns.count > 1 && recordFormatKey(l, "RecordWidth") ? columns.count * columns.width / 72.0
                        : l.runningSums ? 5.8 : 5.6;
    if (pageSize(l).first / 72.0 - l.left - l.right < need) l.left = l.right = 0.25;
    if (pageSize(l).first / 72.0 - l.left - l.right < need) l.landscape = true;
    static const char* const kPapers[] = {"Letter", "Legal", "Executive", "A4"};
    char margins[64];
    std::snprintf(margins, sizeof margins, ", left and right margins %.2f/%.2f", l.left, l.right);
    name += std::string(", ") + kPapers[l.paper] + (l.landscape ? " in landscape" : "") + margins;
  }
  // A New Page Line in the title and between the summary's lines.
  if (l.title && d.chance(15)) {
    l.titleNewPage = true;
    name += ", a New Page Line in the title";
  }
  if (l.summary && d.chance(15)) {
    l.summaryBreak = true;
    name += ", a New Page Line between the summary's lines";
  }
  // A record line of items trimmed to the text before them (not on
  // labels, whose height is drawn for the lines they have).
  if (!recordFormatKey(l, "RecordHeight") && d.chance(8)) {
    l.trimmed = true;
    name += ", a record line of trimmed items";
  }
  // Suppress Record Lines.
  if (d.chance(6)) {
    l.suppress = true;
    name += ", record lines suppressed";
  }
  // Labels of a Letter stock of keslabels.ini, across, in place of the
  // records' own columns or labels (not where records break across pages,
  // fill Down-order columns, or carry a note that would pass a label's
  // width; a stock whose labels are as high as the record band).
  const bool noteOnRecord = std::any_of(l.lines.begin(), l.lines.end(), [](const ExtraLine& x) {
    return x.note && x.kind == kBandRecord;
  });
  if (l.downWidth == 0 && l.recordFormat.find("BreakRecordArea") == std::string::npos && !noteOnRecord &&
      d.chance(8)) {
    const LabelStock& stock = kLabelStocks[d.below(3)];
    if (72.0 * stock.height >= bandHeights(l)[kBandRecord]) {
      l.labelStock = stock.name;
      l.recordFormat = "AveryLabel=" + l.labelStock + "\n";
      l.top = l.bottom = stock.topBottom;
      l.left = l.right = stock.leftRight;
      l.paper = 0;
      l.landscape = false;
      const std::string newPage = "[Record]\nNewPage=T\n";
      if (const size_t at = l.recordExtra.find(newPage); at != std::string::npos) l.recordExtra.erase(at, newPage.size());
      name += ", labels of the stock " + l.labelStock;
    }
  }
  // Counts and sums taken where the next level begins a group.
  if (l.levels > 0 && d.chance(12)) {
    l.evaluated = true;
    name += ", totals taken where the next level begins";
  }
  // Burst files of level 1 (a status each) exported as HTML.
  if ((l.options[0] & kGroupResetPage) && !l.runningSums && !c.burst && !l.noneFound && l.groups.columns[0].empty() &&
      d.chance(10)) {
    c.burst = c.htmlBurst = true;
    name += ", HTML burst files of level 1";
  }
  // Exported from its window to RTF.
  if (!l.noneFound && d.chance(8)) {
    c.rtfExport = true;
    name += ", exported to RTF";
  }
  // A Down-order column too short for the page header, every level's
  // header, a record and the swapped footers' room below them prints a
  // page of headers alone, which no model reads: such a layout takes the
  // least margins.
  // (A die above may have taken out a line an earlier one gave a height
  // or empty lines: three Down-order columns take the footers' averages.)
  dropWhatIsTakenOut(l, &name);
  if (l.downWidth > 0 && downColumnNeeds(l) > pageSize(l).second - 72.0 * (l.top + l.bottom)) {
    std::snprintf(margins, sizeof margins, ", margins %.2f/%.2f", l.top, l.bottom);
    l.top = l.bottom = 0.5;
    name.replace(name.find(margins), std::strlen(margins), ", margins 0.50/0.50");
  }
  c.name = name;
  c.check = checkModel;
  return c;
}

// The seeds to run: KES_BAND_SEEDS reports from KES_BAND_SEED_FROM (by
// default the first two; the next four run as tests of their own).
std::pair<uint32_t, uint32_t> seedRange() {
  const char* count = std::getenv("KES_BAND_SEEDS");
  const char* from = std::getenv("KES_BAND_SEED_FROM");
  return {from ? uint32_t(std::strtoul(from, nullptr, 10)) : 1u,
          count ? uint32_t(std::strtoul(count, nullptr, 10)) : 2u};
}

}  // namespace

// Every kind of page end closes the page's totals, numbers the next page
// and repeats its headers alike: a page that begins with the next group's
// headers after footers ended the one before counts its first record;
// a record split over two pages counts on the page it begins on; a record
// of several copies counts once, its copies together; the footers and
// the summary lines a New Page Line or the page's end sends on print the
// new page's number; Down-order columns start a new page where a group
// asks for one; Repeat Header comes back after a page without records;
// and the page footer stays out of the bottom margin when the summary
// fills its page.
TEST(BandPageAccounting, EveryPageEndAccountsAlike) {
  const std::string across = "RecordsAcross=3\nRecordWidth=2.50\nPrintColsAcross=T\n";
  const std::string down = "RecordsAcross=3\nRecordWidth=2.50\nPrintColsAcross=F\n";
  {
    BandCase c = pagesCase("across, two-line headers", 120, 5.0, across);
    c.layout.lines = {{kBandGroupHeader1, "H1B", "", false}, {kBandGroupHeader1 + 1, "H2B", "", false}};
    runCase(c);
  }
  {
    BandCase c = pagesCase("records break across pages after headers", 120, 4.3, "BreakRecordArea=T\n");
    c.layout.recordExtra = "[Record]\nTextField=\"RB\",F,0\n[Record]\nTextField=\"RC\",F,0\n";
    c.layout.tags = {{"RB", kBandRecord}, {"RC", kBandRecord}};
    c.layout.lines = {{kBandGroupHeader1 + 1, "H2B", "", false}};
    runCase(c);
  }
  {
    BandCase c = pagesCase("a New Page Line on the record band", 48, 4.0, "");
    c.layout.recordExtra = "[Record]\nNewPage=T\n";
    runCase(c);
  }
  for (const uint8_t setting : {kGroupResetPage, kGroupSwapHeader}) {
    BandCase c = pagesCase(setting == kGroupResetPage ? "down, Reset Page" : "down, Swap Header", 60, 4.0, down,
                           setting);
    c.layout.downWidth = 2.5;
    c.check = checkDownOrder;
    runCase(c);
  }
}

// (The page ends of exports, copies and summaries, in a test of their
// own, so that neither runs long.)
TEST(BandPageAccounting, ExportsCopiesAndSummariesAccountAlike) {
  {
    // Exported: "of N" is the count of the file's pages, not a page number.
    BandCase c = pagesCase("Reset Page, exported", 48, 4.0, "", kGroupResetPage);
    c.exported = true;
    runCase(c);
  }
  {
    BandCase c = pagesCase("repeated header after a page of footers", 48, 4.2, "", kGroupRepeatHeader,
                           kGroupSwapFooter);
    for (const char* tag : {"F2A", "F2B", "F2C", "F2D", "F2E", "F2F"})
      c.layout.lines.push_back({kBandGroupFooter1 + 1, tag, "", false});
    runCase(c);
  }
  {
    BandCase c = pagesCase("copies of each record", 48, 4.0, "");
    c.layout.copies = 2;
    runCase(c);
  }
  {
    BandCase c = pagesCase("three copies, Repeat Header", 48, 4.0, "", kGroupRepeatHeader);
    c.layout.copies = 3;
    runCase(c);
  }
  for (const bool headFoot : {true, false}) {
    BandCase c = pagesCase(std::string("a summary over pages, Headers/Footers in Summary ") + (headFoot ? "on" : "off"),
                           48, 4.0, "");
    c.layout.headFootSummary = headFoot;
    c.layout.extra = numberedLines("Summary", "SN", 40);
    for (int i = 0; i < 40; ++i) c.layout.tags["SN"] = kBandSummary;
    c.check = [](const BandCase& k, const Printed& printed, const Truth& t) {
      checkBands(k, printed, t);
      for (const auto& page : printed.pages)
        for (const Segment& s : page)
          if (s.tag == "SN") {
            const Values v = valuesOf(s);
            EXPECT_TRUE(!v.numbers.empty() && v.numbers[0] == s.page + 1)
                << where(s) << ": page number " << (v.numbers.empty() ? -1 : v.numbers[0]);
          }
    };
    runCase(c);
  }
}

// Generated reports over generated rows, each printed by both programs
// and every page checked against the model of the page: `make bands
// SEEDS=N` runs N of them.
namespace {

// What a generated layout is made of, in the words of its settings.
std::string describe(const Layout& l) {
  std::string s = std::to_string(l.rows) + " rows, " + std::to_string(l.levels) + " levels";
  for (int g = 0; g < l.levels; ++g)
    for (const GroupSetting& k : kGroupSettings)
      if (l.options[g] & k.bit) s += std::string(", ") + k.name + " " + std::to_string(g + 1);
  char margins[64];
  std::snprintf(margins, sizeof margins, ", margins %.2f/%.2f", l.top, l.bottom);
  s += margins;
  if (l.title) s += ", title";
  if (l.summary) s += l.summaryNewPage ? ", summary on a new page" : ", summary";
  if (l.headFootSummary) s += ", headers/footers in summary";
  if (l.copies > 1) s += ", " + std::to_string(l.copies) + " copies";
  if (!l.recordFormat.empty()) s += ", record format [" + l.recordFormat + "]";
  if (!l.recordExtra.empty()) s += ", record lines [" + l.recordExtra + "]";
  for (const ExtraLine& x : l.lines)
    s += ", " + x.tag + " on " + sectionOf(x.kind) + (x.field.empty() ? "" : " under " + x.field);
  if (l.tags.count("SN")) s += ", numbered summary lines";
  if (l.varcharNotes) s += ", notes VARCHAR(300)";
  if (l.runningSums) s += ", running sums on the footers";
  if (l.footerStats) s += ", averages, least and greatest on the footers";
  if (!l.pageHeader) s += ", no page header";
  if (!l.pageFooter) s += ", no page footer";
  if (l.drawnRows || l.dataSeed != 2024) s += ", " + rowsDescribed(l);
  if (l.noAmounts) s += ", no amount on " + std::to_string(l.noAmounts) + "% of the rows";
  if (l.downWidth > 0) s += ", Down order";
  if (l.tags.count("RW")) s += ", a wrapped name";
  for (const auto& [tag, blanks] : l.blanksAfter) s += ", " + std::to_string(blanks) + " empty lines after " + tag;
  for (const auto& [tag, points] : l.heights) s += ", " + tag + " " + std::to_string(int(points)) + " points high";
  if (l.deviations) s += ", deviations and variances";
  if (l.tags.count("RW") && (l.wrapColumn != "NAME" || l.wrapWidth != 6 || l.wrapAlign != 3))
    s += ", " + l.wrapColumn + " wrapped (" + std::to_string(l.wrapAlign) + ") at " + std::to_string(l.wrapWidth);
  for (int g = 0; g < l.levels; ++g) {
    if (!l.groups.columns[g].empty()) s += ", level " + std::to_string(g + 1) + " grouped by " + l.groups.columns[g];
    if (l.groups.descending[g]) s += ", level " + std::to_string(g + 1) + " sorted down";
  }
  if (l.paper || l.landscape || l.left != 0.5 || l.right != 0.5) {
    char paper[96];
    std::snprintf(paper, sizeof paper, ", paper %d%s, left and right margins %.2f/%.2f", l.paper,
                  l.landscape ? " in landscape" : "", l.left, l.right);
    s += paper;
  }
  if (l.titleNewPage && l.title) s += ", a New Page Line in the title";
  if (l.titleWhenEmpty && l.title) s += ", a title line printed only when no records are found";
  if (l.noneFound) s += ", a selection that finds no records";
  if (l.copiesField) s += ", each record's copies from a field";
  if (l.reportCopies > 1) s += ", " + std::to_string(l.reportCopies) + " copies of the report";
  if (l.fromPage > 0) s += ", pages " + std::to_string(l.fromPage) + " to " + std::to_string(l.toPage);
  if (l.suppress) s += ", record lines suppressed";
  if (l.trimmed) s += ", a record line of trimmed items";
  if (!l.labelStock.empty()) s += ", labels of the stock " + l.labelStock;
  if (l.summaryBreak && l.summary) s += ", a New Page Line between the summary's lines";
  if (l.evaluated) s += ", totals taken where the next level begins";
  for (char& ch : s)
    if (ch == '\n') ch = ' ';
  return s;
}

// Whether a case fails, its failures kept from the test's record.
bool failsQuietly(const BandCase& c) {
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter quiet(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    runCase(c);
  }
  for (int i = 0; i < results.size(); ++i)
    if (results.GetTestPartResult(i).failed()) return true;
  return false;
}

// The smallest layout that still fails, found a step at a time: fewer
// rows, fewer levels, each setting, line and option taken away while the
// report goes on failing.
BandCase shrink(BandCase c) {
  auto without = [](std::string text, const std::string& part) {
    for (size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
    return text;
  };
  for (bool smaller = true; smaller;) {
    smaller = false;
    std::vector<Layout> tries;
    const Layout& l = c.layout;
    // (Drawn rows keep their seed and shape: fewer of them are the first
    // ones of the same draw.)
    std::set<int> counts = {1, 7, 48};
    if (l.drawnRows) counts.insert(l.rows / 2);
    for (int rows : counts)
      if (rows > 0 && rows < l.rows) tries.push_back(l), tries.back().rows = rows;
    if (l.noAmounts) tries.push_back(l), tries.back().noAmounts = 0;
    if (l.levels > 0) {
      Layout t = l;
      t.options[--t.levels] = 0;
      std::erase_if(t.lines, [&](const ExtraLine& x) {
        return x.kind == kBandGroupHeader1 + t.levels || x.kind == kBandGroupFooter1 + t.levels;
      });
      tries.push_back(t);
    }
    for (int g = 0; g < l.levels; ++g)
      for (const GroupSetting& k : kGroupSettings)
        if (l.options[g] & k.bit) tries.push_back(l), tries.back().options[g] &= uint8_t(~k.bit);
    for (size_t i = 0; i < l.lines.size(); ++i) tries.push_back(l), tries.back().lines.erase(tries.back().lines.begin() + long(i));
    if (l.tags.count("SN")) {
      tries.push_back(l), tries.back().extra = l.tags.count("RW") ? wrappedLine(l) : "", tries.back().tags.erase("SN");
    }
    // (A band taken away takes its extra lines: a line alone prints its band.)
    auto withoutBand = [&l](int kind) {
      Layout t = l;
      std::erase_if(t.lines, [kind](const ExtraLine& x) { return x.kind == kind; });
      return t;
    };
    if (l.title) tries.push_back(withoutBand(kBandTitle)), tries.back().title = false;
    if (l.summaryNewPage) tries.push_back(l), tries.back().summaryNewPage = false;
    if (l.summary && !l.tags.count("SN"))
      tries.push_back(withoutBand(kBandSummary)), tries.back().summary = false, tries.back().summaryNewPage = false;
    if (l.headFootSummary) tries.push_back(l), tries.back().headFootSummary = false;
    if (l.copies > 1) tries.push_back(l), tries.back().copies = 1;
    if (l.varcharNotes) tries.push_back(l), tries.back().varcharNotes = false;
    if (l.runningSums) tries.push_back(l), tries.back().runningSums = false;
    if (l.footerStats) tries.push_back(l), tries.back().footerStats = false;
    if (!l.pageHeader) tries.push_back(l), tries.back().pageHeader = true;
    if (!l.pageFooter) tries.push_back(l), tries.back().pageFooter = true;
    if (l.tags.count("RW")) {
      Layout t = l;
      t.extra = without(t.extra, wrappedLine(l));
      t.tags.erase("RW");
      tries.push_back(t);
    }
    for (const auto& [tag, blanks] : l.blanksAfter) tries.push_back(l), tries.back().blanksAfter.erase(tag);
    for (const auto& [tag, points] : l.heights) tries.push_back(l), tries.back().heights.erase(tag);
    if (l.deviations) tries.push_back(l), tries.back().deviations = false;
    for (int g = 0; g < l.levels; ++g) {
      if (!l.groups.columns[g].empty()) tries.push_back(l), tries.back().groups.columns[g].clear();
      if (l.groups.descending[g]) tries.push_back(l), tries.back().groups.descending[g] = false;
    }
    if (l.paper || l.landscape || l.left != 0.5 || l.right != 0.5) {
      Layout t = l;
      t.paper = 0, t.landscape = false, t.left = t.right = 0.5;
      tries.push_back(t);
    }
    if (l.titleNewPage) tries.push_back(l), tries.back().titleNewPage = false;
    if (l.titleWhenEmpty && !l.noneFound) tries.push_back(l), tries.back().titleWhenEmpty = false;
    if (l.copiesField) tries.push_back(l), tries.back().copiesField = false;
    if (l.reportCopies > 1) tries.push_back(l), tries.back().reportCopies = 1;
    if (l.fromPage > 0) tries.push_back(l), tries.back().fromPage = tries.back().toPage = 0;
    if (l.suppress) tries.push_back(l), tries.back().suppress = false;
    if (l.trimmed) tries.push_back(l), tries.back().trimmed = false;
    if (!l.labelStock.empty()) {
      Layout t = l;
      t.labelStock.clear();
      t.recordFormat.clear();
      t.top = t.bottom = t.left = t.right = 0.5;
      tries.push_back(t);
    }
    if (l.summaryBreak) tries.push_back(l), tries.back().summaryBreak = false;
    if (l.evaluated) tries.push_back(l), tries.back().evaluated = false;
    if (l.tags.count("RW") && (l.wrapColumn != "NAME" || l.wrapWidth != 6 || l.wrapAlign != 3)) {
      Layout t = l;
      t.wrapColumn = "NAME", t.wrapWidth = 6, t.wrapAlign = 3;
      t.extra.replace(t.extra.find(wrappedLine(l)), wrappedLine(l).size(), wrappedLine(t));
      tries.push_back(t);
    }
    if (l.recordExtra.find("NewPage=T") != std::string::npos)
      tries.push_back(l), tries.back().recordExtra = without(l.recordExtra, "[Record]\nNewPage=T\n");
    if (!l.recordFormat.empty()) {
      Layout t = l;
      t.recordFormat.clear();
      t.labelStock.clear();
      t.recordExtra = without(t.recordExtra, "[Record]\nTextField=\"RB\",F,0\n[Record]\nTextField=\"RC\",F,0\n");
      t.tags.erase("RB"), t.tags.erase("RC");
      t.downWidth = 0;
      tries.push_back(t);
    }
    // (A label stock sets the margins.)
    if ((l.top != 1.0 || l.bottom != 1.0) && l.labelStock.empty())
      tries.push_back(l), tries.back().top = tries.back().bottom = 1.0;
    for (Layout& t : tries) {
      // Burst files need Reset Page on level 1, and no running sums.
      if (c.burst && (t.levels == 0 || !(t.options[0] & kGroupResetPage) || t.runningSums)) continue;
      // A run that finds no records refuses the report unless its title has
      // a line for it.
      if (t.noneFound && (t.title && t.titleWhenEmpty) != c.refusal.empty()) continue;
      dropWhatIsTakenOut(t);
      BandCase k = c;
      k.layout = t;
      k.name = "shrunk: " + describe(t) + (c.pageExports ? ", exported to text and HTML" : "") +
               (c.rtfExport ? ", exported to RTF" : "") +
               (c.burst ? c.htmlBurst ? ", HTML burst files of level 1" : ", burst files of level 1" : "");
      if (failsQuietly(k)) {
        c = k;
        smaller = true;
        break;
      }
    }
  }
  return c;
}

// A generated report that fails is shrunk to the smallest report that
// still fails, which runs again to say on which page, band and value.
void runSeeds(uint32_t from, uint32_t count) {
  for (uint32_t seed = from; seed < from + count; ++seed) {
    const BandCase c = generatedCase(seed);
    // What each seed made, for the run's log.
    std::printf("%s\n", c.name.c_str());
    std::fflush(stdout);
    const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    const int before = result.total_part_count();
    runCase(c);
    bool failed = false;
    for (int i = before; i < result.total_part_count(); ++i) failed = failed || result.GetTestPartResult(i).failed();
    if (!failed) continue;
    // (KES_BAND_SHRINK=0: a long sweep names its failing seeds only, to be
    // shrunk one by one afterwards.)
    if (const char* e = std::getenv("KES_BAND_SHRINK"); e && std::string(e) == "0") continue;
    const BandCase small = shrink(c);
    ADD_FAILURE() << c.name << " shrinks to " << small.name;
    runCase(small);
  }
}

}  // namespace

// A die that takes a line out takes its fixed height and its empty lines
// with it: the window's steps give heights to lines that are there (seed
// 418392: three Down-order columns took out F4V, which an earlier die had
// made 18 points high). Made, not printed, over a thousand seeds of the
// last long sweep, 418392 among them.
TEST(BandGenerated, HeightsAndEmptyLinesGoWithLinesThatPrint) {
  for (uint32_t seed = 418001; seed <= 419000; ++seed) {
    const BandCase c = generatedCase(seed);
    for (const auto& [tag, points] : c.layout.heights)
      EXPECT_TRUE(tagPrints(c.layout, tag)) << c.name << ": " << tag << " " << points << " points high prints no line";
    for (const auto& [tag, blanks] : c.layout.blanksAfter)
      EXPECT_TRUE(tagPrints(c.layout, tag)) << c.name << ": empty lines after " << tag << ", which prints no line";
    // (Its name says no more than it holds.)
    if (c.layout.heights.empty()) EXPECT_EQ(c.name.find(" points high"), std::string::npos) << c.name;
    if (c.layout.blanksAfter.empty()) EXPECT_EQ(c.name.find(" empty lines after "), std::string::npos) << c.name;
  }
}

// The seeds KES_BAND_SEEDS and KES_BAND_SEED_FROM name (`tools/bands`),
// else seeds 1 and 2; seeds 3 to 6 in two tests of their own, so that
// none of them runs long.
TEST(BandGenerated, EveryPageHoldsTheModel) {
  const auto [from, count] = seedRange();
  runSeeds(from, count);
}
TEST(BandGenerated, SeedsThreeAndFourHoldTheModel) { runSeeds(3, 2); }
TEST(BandGenerated, SeedsFiveAndSixHoldTheModel) { runSeeds(5, 2); }

// The model misses no band: a print that holds the model fails it once
// a line is taken out of what was read of its pages (the line's segment
// and its words): the summary, the title, a record's second line, a
// numbered summary line, a header's or a footer's second line, a
// record's note line, a wrapped name's line, a deviation's line; and
// once a line is cut out of the PDF file itself (the summary, the title,
// a record's second or third line, a numbered summary line).
namespace {

// Writes a copy of a PDF (argv 1) to argv 2 with the line of the nth
// (argv 4, from 0) text shown that is the tag (argv 3) cut out: every
// text shown at that line's height on its page. Prints the texts cut.
const char* const kPlantPdf = R"(
import re, sys, zlib
src, dst, tag, nth = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
pdf = open(src, 'rb').read()
# The objects by the classic cross-reference table the file ends with.
sx = int(pdf[pdf.rindex(b'startxref') + 9:].split()[0])
rows = pdf[sx:].split(b'\n')
count = int(rows[1].split()[1])
offsets = {i: int(rows[2 + i][:10]) for i in range(1, count) if rows[2 + i][17:18] == b'n'}
trailer = re.search(rb'trailer\s*(<<.*?>>)', pdf[sx:], re.S).group(1)
objects = {}
for i, off in offsets.items():
    m = re.compile(rb'\d+ 0 obj\n').match(pdf, off)
    k, e = pdf.find(b'>>\nstream\n', m.end()), pdf.find(b'endobj', m.end())
    if k != -1 and k < e:
        d = pdf[m.end():k + 2]
        n = int(re.search(rb'/Length (\d+)', d).group(1))
        data = pdf[k + 10:k + 10 + n]
        end = pdf.index(b'endobj\n', k + 10 + n) + 7
        objects[i] = (d, data, pdf[off:end])
    else:
        objects[i] = (pdf[m.end():e], None, pdf[off:e + 7])
def stream(i):
    d, data, _ = objects[i]
    return zlib.decompress(data) if b'/FlateDecode' in d else data
# Each font's glyphs as its ToUnicode map gives their characters.
cmaps = {}
for d, data, _ in objects.values():
    if b'/ProcSet' in d:
        for name, ref in re.findall(rb'/(F\d+) (\d+) 0 R', d):
            tu = re.search(rb'/ToUnicode (\d+) 0 R', objects[int(ref)][0])
            pairs = re.findall(rb'<([0-9A-Fa-f]{4})> <([0-9A-Fa-f]+)>', stream(int(tu.group(1))))
            cmaps[b'/' + name] = {int(g, 16): bytes.fromhex(u.decode()).decode('utf-16-be') for g, u in pairs}
pages = []
for d, data, _ in objects.values():
    if re.search(rb'/Type /Pages\b', d):
        kids = [int(k) for k in re.findall(rb'(\d+) 0 R', re.search(rb'/Kids \[(.*?)\]', d, re.S).group(1))]
        pages = [int(re.search(rb'/Contents (\d+) 0 R', objects[k][0]).group(1)) for k in kids]
def tokens(c):
    i = 0
    while i < len(c):
        ch = c[i]
        if ch in b' \n\r\t':
            i += 1
        elif ch == 0x28:
            j, s = i + 1, bytearray()
            while c[j] != 0x29:
                if c[j] == 0x5C:
                    s.append({0x6E: 10, 0x72: 13, 0x74: 9, 0x62: 8, 0x66: 12}.get(c[j + 1], c[j + 1]))
                    j += 2
                else:
                    s.append(c[j])
                    j += 1
            yield ('s', bytes(s), i, j + 1)
            i = j + 1
        else:
            j = i + 1
            while j < len(c) and c[j] not in b' \n\r\t()[]<>/':
                j += 1
            yield ('w', c[i:j], i, j)
            i = j
# Every text shown on each page: its characters, the text line's height
# (the text matrix's vertical place) and its bytes in the content.
shown = []
for p, ref in enumerate(pages):
    c = stream(ref)
    args, font, y, line = [], None, 0.0, 0.0
    for kind, v, a, b in tokens(c):
        if kind == 's':
            args.append((v, a))
            continue
        if v[:1] == b'/' or re.fullmatch(rb'-?[0-9.]+', v):
            args.append((v, a))
            continue
        if v == b'Tf':
            font = args[-2][0]
        elif v == b'Tm':
            line = float(args[-1][0])
        elif v == b'Td':
            line -= float(args[-1][0])
        elif v == b'BT':
            line = 0.0
        elif v == b'Tj':
            g = args[-1][0]
            text = ''.join(cmaps[font].get(g[k] << 8 | g[k + 1], '?') for k in range(0, len(g) - 1, 2))
            shown.append((p, line, text, args[-1][1], b))
        args = []
# The nth text that is the tag, and every text of its line on its page,
# cut out of the content.
at = [s for s in shown if s[2] == tag][nth]
cut = [s for s in shown if s[0] == at[0] and abs(s[1] - at[1]) < 0.01]
ref = pages[at[0]]
c = stream(ref)
for s in sorted(cut, key=lambda s: -s[3]):
    c = c[:s[3]] + c[s[4]:]
d = re.sub(rb' /Filter /FlateDecode', b'', objects[ref][0])
d = re.sub(rb'/Length \d+', b'/Length %d' % len(c), d)
objects[ref] = (d, c, b'%d 0 obj\n' % ref + d + b'\nstream\n' + c + b'\nendstream\nendobj\n')
out = bytearray(pdf[:min(offsets.values())])
where = {}
for i in sorted(objects):
    where[i] = len(out)
    out += objects[i][2]
xref = len(out)
out += b'xref\n0 %d\n0000000000 65535 f \n' % count
for i in range(1, count):
    out += b'%010d 00000 n \n' % where[i] if i in where else b'0000000000 65535 f \n'
out += b'trailer\n' + trailer + b'\nstartxref\n%d\n%%%%EOF\n' % xref
open(dst, 'wb').write(bytes(out))
print(' '.join(s[2] for s in sorted(cut, key=lambda s: s[3])))
)";

bool checkFails(const BandCase& c, const Printed& printed, const Truth& t) {
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter quiet(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    c.check(c, printed, t);
  }
  for (int i = 0; i < results.size(); ++i)
    if (results.GetTestPartResult(i).failed()) return true;
  return false;
}

// A report of every band: a title, three-line records, three numbered
// summary lines, a two-line header and footer, deviations.
BandCase everyBandCase(const std::string& name) {
  BandCase c{name, {}, {}, checkModel};
  Layout& l = c.layout;
  l.title = true;
  l.recordExtra = "[Record]\nTextField=\"RB\",F,0\n[Record]\nTextField=\"RC\",F,0\n";
  l.tags = {{"RB", kBandRecord}, {"RC", kBandRecord}, {"SN", kBandSummary}};
  l.extra = numberedLines("Summary", "SN", 3);
  l.lines = {{kBandGroupHeader1, "H1A", "", false}, {kBandGroupFooter1 + 1, "F2A", "", false}};
  l.deviations = true;
  return c;
}

// The pages with the nth segment of the tag taken out, its words too
// (false: no such segment).
bool withoutLine(Printed& printed, const std::string& tag, int nth) {
  for (auto& page : printed.pages)
    for (size_t i = 0; i < page.size(); ++i) {
      if (page[i].tag != tag || nth-- > 0) continue;
      const Segment s = page[i];
      double next = 1e9;
      for (const Segment& o : page)
        if (std::fabs(o.top - s.top) < 2.0 && o.left > s.left + 0.5) next = std::min(next, o.left);
      auto& words = printed.words[size_t(s.page)];
      std::erase_if(words, [&](const PdfWord& w) {
        return std::fabs(w.yMin - s.top) < 2.0 && w.xMin >= s.left - 0.5 && w.xMin < next - 0.5;
      });
      page.erase(page.begin() + long(i));
      return true;
    }
  return false;
}

}  // namespace

TEST(BandModel, ALineTakenOutFailsTheModel) {
  BandCase c = everyBandCase("every band's every line");
  Layout& l = c.layout;
  l.lines.push_back(noteLine(kBandRecord));
  addWrappedName(l);
  const Truth truth = truthOf(dataSet(l), l.levels, l.where, l.groups);
  const Outputs out = printCase(c, Edition::Xbase);
  ASSERT_FALSE(out.print.pages.empty());
  // As printed, the pages hold the model.
  c.check(c, out.print, truth);
  // ("?": a wrapped name's second line.)
  const std::pair<const char*, int> planted[] = {{"S", 0},   {"T", 0},   {"RB", 5}, {"RC", 0},  {"SN", 1},  {"H1A", 1},
                                                 {"F2A", 2}, {"RM", 1},  {"RW", 3}, {"?", 4},   {"F1W", 1}, {"SW", 0}};
  for (const auto& [tag, nth] : planted) {
    Printed p = out.print;
    ASSERT_TRUE(withoutLine(p, tag, nth)) << tag;
    EXPECT_TRUE(checkFails(c, p, truth)) << "the model misses a " << tag << " line taken out";
  }
  // And a word printed over another.
  Printed over = out.print;
  PdfWord moved = over.words[0].back();
  moved.text = "X";
  moved.xMin += 1.5, moved.xMax += 1.5;
  over.words[0].push_back(moved);
  EXPECT_TRUE(checkFails(c, over, truth)) << "the model misses text over text";

  // Planted files: copies of the printed PDF with a line cut out of the
  // page itself (every text shown on the line's height), read back as
  // `make bands` reads a print. The copy is written by Python from the
  // file's own objects: its content streams inflated with zlib, each
  // text's characters by its font's ToUnicode map, the cut page's content
  // left uncompressed, and a new cross-reference table.
  const std::string dir = scratchDir("band_planted");
  const std::set<std::string> tags = tagsOf(l);
  auto countOf = [](const Printed& p, const std::string& tag) {
    int n = 0;
    for (const auto& page : p.pages)
      for (const Segment& s : page) n += s.tag == tag;
    return n;
  };
  for (const auto& [tag, nth] : {std::pair<std::string, int>{"S", 0}, {"T", 0}, {"RB", 5}, {"RC", 3}, {"SN", 2}}) {
    SCOPED_TRACE(tag);
    Command python;
    python.program = "/usr/bin/python3";
    python.args = {"-c", kPlantPdf, out.pdf, dir + "/planted.pdf", tag, std::to_string(nth)};
    python.out = dir + "/cut.txt";
    python.err = dir + "/python.err";
    ASSERT_EQ(run(python), 0) << readFile(python.err);
    const Printed planted = readPrinted(dir + "/planted.pdf", tags);
    // The file lost that line and nothing else.
    for (const std::string& other : tags)
      EXPECT_EQ(countOf(planted, other), countOf(out.print, other) - (other == tag ? 1 : 0))
          << other << " lines, the cut: " << readFile(python.out);
    EXPECT_TRUE(checkFails(c, planted, truth)) << "the model misses a " << tag << " line cut out of the PDF";
  }
}

// The model sees where things stand and how often: a print that holds
// it fails it once, in the words read from its pages, a figure is moved
// 50 points along its own line (to where no other word stands), two lines
// of a band change places, the page header prints a second time on a
// page (where the page has room), a line stands a few points lower, or a
// deviation or variance is a cent off.
namespace {

// The words of a page that make up a segment: on its line, from its tag
// to the next tag of the line.
std::vector<PdfWord*> wordsOfSegment(Printed& printed, const Segment& s) {
  double next = 1e9;
  for (const Segment& o : printed.pages[size_t(s.page)])
    if (std::fabs(o.top - s.top) < 2.0 && o.left > s.left + 0.5) next = std::min(next, o.left);
  std::vector<PdfWord*> words;
  for (PdfWord& w : printed.words[size_t(s.page)])
    if (std::fabs(w.yMin - s.top) < 2.0 && w.xMin >= s.left - 0.5 && w.xMin < next - 0.5) words.push_back(&w);
  return words;
}

// The pages read again from their words, as a print is read.
Printed readAgain(const Printed& printed, const std::set<std::string>& tags) {
  Printed out = printedOfWords(printed.words, tags);
  out.messages = printed.messages;
  return out;
}

const Segment* nthSegment(const Printed& printed, const std::string& tag, int nth) {
  for (const auto& page : printed.pages)
    for (const Segment& s : page)
      if (s.tag == tag && nth-- == 0) return &s;
  return nullptr;
}

}  // namespace

TEST(BandModel, PlantedPlacesOrdersAndCountsFailTheModel) {
  BandCase c = everyBandCase("figures, lines and headers");
  const Layout& l = c.layout;
  const std::set<std::string> tags = tagsOf(l);
  const Truth truth = truthOf(dataSet(l), l.levels, l.where, l.groups);
  const Outputs out = printCase(c, Edition::Xbase);
  ASSERT_FALSE(out.print.pages.empty());
  // As printed, the pages hold the model.
  c.check(c, out.print, truth);

  // A figure moved 50 points right (left where it would meet a word; on
  // the first line of the tag where it meets none): the record's amount,
  // a footer's page number and count, the page header's page number, the
  // page footer's sum, the summary's page count, a numbered line's and
  // the title's page number, a header's page number, a variance.
  const std::pair<const char*, size_t> figures[] = {{"R", 3},  {"F2", 4}, {"F1", 1}, {"PH", 0}, {"PF", 6},
                                                    {"S", 4},  {"SN", 0}, {"T", 2},  {"H2", 2}, {"F1W", 1}};
  for (const auto& [tag, k] : figures) {
    bool moved = false;
    for (int nth = 0; !moved; ++nth) {
      Printed p = out.print;
      const Segment* s = nthSegment(p, tag, nth);
      if (!s) break;
      if (k >= s->words.size()) continue;
      PdfWord* w = nullptr;
      for (PdfWord* x : wordsOfSegment(p, *s))
        if (std::fabs(x->xMin - s->lefts[k]) < 0.01) w = x;
      if (!w) continue;
      for (const double by : {50.0, -50.0}) {
        const double from = w->xMin + by, to = w->xMax + by;
        const bool meets = std::any_of(p.words[size_t(s->page)].begin(), p.words[size_t(s->page)].end(),
                                       [&](const PdfWord& o) {
                                         return &o != w && std::fabs(o.yMin - w->yMin) < 2.0 && o.xMin < to + 3 &&
                                                o.xMax > from - 3;
                                       });
        if (meets) continue;
        w->xMin = from, w->xMax = to;
        moved = true;
        break;
      }
      if (moved)
        EXPECT_TRUE(checkFails(c, readAgain(p, tags), truth))
            << "the model misses " << tag << "'s " << w->text << " moved 50 points";
    }
    EXPECT_TRUE(moved) << tag << ": no line with room to move its figure";
  }

  // Two lines of a band in each other's place: the first of the pair and
  // the line of the other tag after it, on the same page.
  const std::pair<const char*, const char*> swapped[] = {{"F2", "F2A"}, {"RB", "RC"}, {"H1", "H1A"}, {"S", "SW"}};
  for (const auto& [first, second] : swapped) {
    Printed p = out.print;
    const Segment *a = nullptr, *b = nullptr;
    for (const auto& page : p.pages)
      for (size_t i = 0; i < page.size() && !b; ++i)
        if (page[i].tag == first)
          for (size_t j = i + 1; j < page.size() && !b; ++j)
            if (page[j].tag == second) a = &page[i], b = &page[j];
    ASSERT_TRUE(a && b) << first << " " << second;
    const double shift = b->top - a->top;
    const std::vector<PdfWord*> upper = wordsOfSegment(p, *a), lower = wordsOfSegment(p, *b);
    for (PdfWord* w : upper) w->yMin += shift, w->yMax += shift;
    for (PdfWord* w : lower) w->yMin -= shift, w->yMax -= shift;
    EXPECT_TRUE(checkFails(c, readAgain(p, tags), truth)) << "the model misses " << first << " and " << second
                                                          << " in each other's place";
  }

  // The page header again, in the widest gap between two lines of a page.
  {
    Printed p = out.print;
    double widest = 0, at = 0;
    int onPage = -1;
    for (size_t page = 0; page < p.pages.size(); ++page) {
      std::vector<double> tops;
      for (const Segment& s : p.pages[page]) tops.push_back(s.top);
      std::sort(tops.begin(), tops.end());
      for (size_t i = 1; i < tops.size(); ++i)
        if (tops[i] - tops[i - 1] > widest) widest = tops[i] - tops[i - 1], at = tops[i - 1], onPage = int(page);
    }
    ASSERT_GT(widest, 40.0) << "no page has room for a second page header";
    const Segment* header = nullptr;
    for (const Segment& s : p.pages[size_t(onPage)])
      if (s.tag == "PH") header = &s;
    ASSERT_NE(header, nullptr);
    const double down = at + widest / 2 - header->top;
    std::vector<PdfWord> again;
    for (const PdfWord* w : wordsOfSegment(p, *header)) again.push_back(*w);
    for (PdfWord& w : again) {
      w.yMin += down, w.yMax += down;
      p.words[size_t(onPage)].push_back(w);
    }
    EXPECT_TRUE(checkFails(c, readAgain(p, tags), truth)) << "the model misses a second page header";
  }

  // A line moved 5 or 9 points down its page, its words only: a record's
  // first and second line, a header, footers, the page header and
  // footer, the summary, a numbered summary line, the title.
  const std::pair<const char*, int> lowered[] = {{"R", 2}, {"RB", 1}, {"H1", 1}, {"F2", 0}, {"F2A", 0}, {"PH", 1},
                                                 {"PF", 0}, {"S", 0},  {"SN", 1}, {"T", 0}};
  for (const auto& [tag, nth] : lowered)
    for (const double by : {5.0, 9.0}) {
      Printed p = out.print;
      const Segment* s = nthSegment(p, tag, nth);
      ASSERT_NE(s, nullptr) << tag;
      for (PdfWord* w : wordsOfSegment(p, *s)) w->yMin += by, w->yMax += by;
      EXPECT_TRUE(checkFails(c, readAgain(p, tags), truth)) << "the model misses " << tag << " moved " << by
                                                            << " points down";
    }

  // A deviation, and a variance, a cent more than printed.
  for (const size_t figure : {size_t(0), size_t(1)}) {
    Printed p = out.print;
    const Segment* s = nthSegment(p, "F1W", 0);
    ASSERT_TRUE(s && s->words.size() >= 2);
    for (PdfWord* w : wordsOfSegment(p, *s))
      if (std::fabs(w->xMin - s->lefts[figure]) < 0.01) {
        const long cents = std::lround(std::atof(w->text.c_str()) * 100) + 1;
        char text[32];
        std::snprintf(text, sizeof text, "%ld.%02ld", cents / 100, cents % 100);
        w->text = text;
      }
    EXPECT_TRUE(checkFails(c, readAgain(p, tags), truth))
        << "the model misses a " << (figure ? "variance" : "deviation") << " a cent off";
  }
}

// Faults the generated reports found, each as the smallest report that
// showed it:
// - the swapped footers of one break that do not all fit: the first at
//   this page's bottom, the rest at the next page's bottom (not its top);
// - records across with a New Page Line and a record line after it: the
//   page that ends a group shows the row's records at its bottom and the
//   next page's top, and a header repeated after the last row;
// - Down order with Swap Footer on two levels: the footers stand below
//   the first column, not over its records;
// - record copies kept together where the next page has room for them;
// - a burst file that begins a group of a Swap Header level: its headers
//   stand at the file's top; footers the file's first record ends that
//   spill onto a page of their own: its page footer shows that record;
//   the file's first record prints with its copies;
// - Down order: a Print Once field shows again at a column's top, and
//   a swapped footer under the first column closes the page's last one
//   (in burst files too).
TEST(BandGenerated, FoundFaultsHoldTheModel) {
  const Check model = checkModel;
  {
    BandCase c{"swapped footers 1 and 4 of one record", {}, {}, model};
    c.layout.rows = 1;
    c.layout.levels = 5;
    c.layout.options[0] = c.layout.options[3] = kGroupSwapFooter;
    for (const char* tag : {"F1A", "F1B", "F1C", "F1D", "F1E"}) c.layout.lines.push_back({kBandGroupFooter1, tag, "", false});
    for (const char* tag : {"F4A", "F4B", "F4C"}) c.layout.lines.push_back({kBandGroupFooter1 + 3, tag, "", false});
    c.layout.top = 2.0, c.layout.bottom = 6.0;
    runCase(c);
  }
  for (const uint8_t level1 : {uint8_t(0), uint8_t(kGroupRepeatHeader)}) {
    BandCase c{level1 ? "across, a New Page Line and a line after it, Repeat Header"
                      : "across, a New Page Line and a line after it",
               {}, {}, model};
    c.layout.levels = 1;
    c.layout.options[0] = level1;
    c.layout.recordFormat = "RecordsAcross=3\nRecordWidth=2.50\nPrintColsAcross=T\n";
    c.layout.recordExtra = "[Record]\nNewPage=T\n";
    c.layout.lines = {{kBandRecord, "CY", "SHIPPED", false}};
    runCase(c);
  }
  {
    BandCase c{"down, Swap Footer on two levels", {}, {}, {}};
    c.layout.rows = 120;
    c.layout.recordFormat = "RecordsAcross=2\nRecordWidth=3.50\nPrintColsAcross=F\n";
    c.layout.downWidth = 3.5;
    c.layout.options[0] = c.layout.options[1] = kGroupSwapFooter;
    c.check = model;
    runCase(c);
  }
  {
    BandCase c{"copies of each record kept together", {}, {}, model};
    c.layout.copies = 2;
    c.layout.levels = 3;
    runCase(c);
  }
}

// (The found faults in three tests, none of them long.)
TEST(BandGenerated, FoundFaultsInBurstFilesHoldTheModel) {
  const Check model = checkModel;
  struct Burst {
    const char* name;
    int rows, levels;
    uint8_t deepest;
    int copies;
    bool html = false, down = false;
  } const bursts[] = {{"burst files, Swap Header on level 5", 7, 5, kGroupSwapHeader, 1},
                      {"burst files, Swap Footer on level 3", 48, 3, kGroupSwapFooter, 1},
                      {"burst files, three copies", 7, 1, 0, 3},
                      {"HTML burst files", 48, 1, 0, 1, true},
                      // (A file's last page ends whole, not its column.)
                      {"HTML burst files in Down order", 7, 1, 0, 1, true, true}};
  for (const Burst& b : bursts) {
    BandCase c{b.name, {}, {}, model};
    c.layout.rows = b.rows;
    c.layout.levels = b.levels;
    c.layout.copies = b.copies;
    if (b.down) {
      c.layout.recordFormat = "RecordsAcross=2\nRecordWidth=3.50\nPrintColsAcross=F\n";
      c.layout.downWidth = 3.5;
      c.layout.top = c.layout.bottom = 1.0;
    }
    c.layout.options[size_t(b.levels - 1)] = b.deepest;
    c.layout.options[0] |= kGroupResetPage;
    c.burst = true;
    c.htmlBurst = b.html;
    runCase(c);
  }
}

TEST(BandGenerated, FoundFaultsInColumnsHoldTheModel) {
  const Check model = checkModel;
  const std::string down = "RecordsAcross=2\nRecordWidth=3.50\nPrintColsAcross=F\n";
  {
    BandCase c{"down, Print Once", {}, {}, model};
    c.layout.rows = 120;
    c.layout.levels = 1;
    c.layout.options[0] = kGroupPrintOnce;
    c.layout.recordFormat = down;
    c.layout.downWidth = 3.5;
    runCase(c);
  }
  {
    // A row's line is as high as its text: the empty line after it starts
    // below the text, not in it.
    BandCase c{"across, an empty line after the record", {}, {}, model};
    c.layout.rows = 1;
    c.layout.levels = 0;
    c.layout.top = c.layout.bottom = 1.0;
    c.layout.recordFormat = "RecordsAcross=3\nRecordWidth=2.50\nPrintColsAcross=T\n";
    c.layout.blanksAfter = {{"R", 1}};
    runCase(c);
  }
  {
    // The wrapped name's last line below the page's last record, the line
    // after the record band a summary line of a fixed height.
    BandCase c{"a wrapped name on the page's last record, no page footer", {}, {}, model};
    c.layout.rows = 7;
    c.layout.levels = 0;
    c.layout.top = 2.0, c.layout.bottom = 2.25;
    c.layout.pageFooter = false;
    c.layout.heights = {{"S", 34.0}};
    addWrappedName(c.layout);
    runCase(c);
  }
  {
    // The swapped headers at the page's top go on in the next column.
    BandCase c{"down, swapped headers of eight levels past the first column", {}, {}, model};
    c.layout.rows = 1;
    c.layout.levels = 8;
    c.layout.options[1] = kGroupSwapFooter;
    c.layout.options[7] = kGroupSwapHeader | kGroupSwapFooter;
    c.layout.top = 1.5, c.layout.bottom = 3.25;
    c.layout.recordFormat = down;
    c.layout.downWidth = 3.5;
    c.layout.deviations = true;
    c.layout.lines.push_back({kBandGroupHeader1, "H1C", "", false});
    for (const char* tag : {"F2A", "F2B", "F2C", "F2D", "F2E"})
      c.layout.lines.push_back({kBandGroupFooter1 + 1, tag, "", false});
    runCase(c);
  }
  {
    BandCase c{"down, Swap Footer 1, burst files", {}, {}, model};
    c.layout.rows = 48;
    c.layout.levels = 1;
    c.layout.options[0] = kGroupResetPage | kGroupSwapFooter;
    c.layout.recordFormat = down;
    c.layout.recordExtra = "[Record]\nTextField=\"RB\",F,0\n[Record]\nTextField=\"RC\",F,0\n";
    c.layout.tags["RB"] = c.layout.tags["RC"] = kBandRecord;
    c.layout.downWidth = 3.5;
    c.layout.lines.push_back({kBandGroupFooter1, "F1C", "", false});
    c.burst = true;
    runCase(c);
  }
}

// The shapes the generated reports draw, each in a report of its own:
// records in Down order with group footers of averages, deviations and
// variances, a word-wrapped name, empty lines and a line of a fixed
// height; records across, in copies, and breaking across pages, and
// labels across and in Down order, with the same lines.
TEST(BandGenerated, ItsShapesHoldTheModel) {
  struct Shape {
    const char* name;
    std::string recordFormat;
    double downWidth;
    int copies;
  } shapes[] = {{"two columns in Down order", "RecordsAcross=2\nRecordWidth=3.50\nPrintColsAcross=F\n", 3.5, 1},
                {"three across, two copies", "RecordsAcross=3\nRecordWidth=2.50\nPrintColsAcross=T\n", 0, 2},
                {"records breaking across pages", "BreakRecordArea=T\n", 0, 1},
                {"labels 1.25 inches high, three across",
                 "RecordsAcross=3\nRecordWidth=2.50\nPrintColsAcross=T\nRecordHeight=1.25\n", 0, 1},
                {"labels 1.25 inches high in Down order",
                 "RecordsAcross=2\nRecordWidth=3.50\nPrintColsAcross=F\nRecordHeight=1.25\n", 3.5, 2}};
  for (const Shape& k : shapes) {
    BandCase c{k.name, {}, {}, checkModel};
    Layout& l = c.layout;
    l.top = l.bottom = 1.0;
    l.title = l.footerStats = l.deviations = true;
    l.recordFormat = k.recordFormat;
    l.downWidth = k.downWidth;
    l.copies = k.copies;
    l.extra = numberedLines("Summary", "SN", 3, 1.0);
    l.tags["SN"] = kBandSummary;
    addWrappedName(l);
    l.blanksAfter = {{"H1", 2}, {"R", 1}, {"PH", 1}};
    l.heights = {{"F2", 30.0}, {"R", 24.0}};
    runCase(c);
  }
}

// Records laid across with a word-wrapped field: each record's name
// wrapped over the lines below its own, in its column, every word of it
// (as sqlite3 reads the name), two across and in one column; two across
// in the pages the preview shows and in the text and HTML exports too.
TEST(BandRecordsAcross, AWrappedFieldPrintsEveryLine) {
  for (const int across : {2, 1}) {
    BandCase c{across == 2 ? "two across, a wrapped name" : "one column, a wrapped name", {}, {}, {}};
    c.previewed = c.pageExports = across == 2;
    Layout& l = c.layout;
    l.levels = 0;
    l.summary = false;
    if (across == 2) l.recordFormat = "RecordsAcross=2\nRecordWidth=3.50\nPrintColsAcross=T\n";
    l.recordExtra = "[Record]\nTextField=\"RW\",F,0\nCharField=NAME,F,0.3,3,,6\n";
    l.tags = {{"RW", kBandRecord}};
    c.check = [across](const BandCase&, const Printed& printed, const Truth& t) {
      std::map<std::string, std::vector<std::string>> names;
      for (const auto& r : ask(t, "select ordno, name")) names[r[0]] = wordsOf(r[1]);
      checkNoTextOverText(printed);
      std::vector<std::string> order;
      int shown = 0;
      // A row's later lines may go on over the next page: each column's
      // record and the name read so far carry over the page's end.
      struct Reading {
        std::string ordno;
        std::vector<std::string>* words = nullptr;
      };
      std::map<long, Reading> reading;
      std::map<std::string, std::vector<std::string>> got;
      for (const auto& page : printed.pages) {
        // Each column's segments top to bottom; an untagged line's words
        // (a wrapped field's later lines) each in its own column.
        auto columnOf = [across](double left) { return across == 2 ? long((left - 36.0) / (3.5 * 72.0)) : 0L; };
        std::map<long, std::vector<Segment>> split;
        for (const Segment& s : page) {
          if (s.tag != "?") {
            split[columnOf(s.left)].push_back(s);
            continue;
          }
          for (size_t w = 0; w < s.words.size(); ++w) {
            auto& column = split[columnOf(s.lefts[w])];
            if (column.empty() || column.back().tag != "?" || column.back().top != s.top)
              column.push_back({"?", {}, {}, s.lefts[w], s.top, s.bottom, s.page, {}});
            column.back().words.push_back(s.words[w]);
          }
        }
        std::map<long, std::vector<const Segment*>> columns;
        for (auto& [column, segments] : split) {
          std::stable_sort(segments.begin(), segments.end(),
                           [](const Segment& a, const Segment& b) { return a.top < b.top; });
          for (const Segment& s : segments) columns[column].push_back(&s);
        }
        std::vector<std::pair<double, std::string>> records;
        for (auto& [column, segments] : columns) {
          auto& [ordno, words] = reading[column];
          for (const Segment* s : segments) {
            if (s->tag == "R") {
              ordno = valuesOf(*s).ordno, records.push_back({s->top * 10 + double(column), ordno});
              words = nullptr;
            }
            if (s->tag == "PH" || s->tag == "PF" || s->tag == "R") continue;
            if (s->tag == "RW") words = &got[ordno], ++shown;
            if (words) words->insert(words->end(), s->words.begin(), s->words.end());
            else if (s->tag == "?") ADD_FAILURE() << where(*s) << ": words of no record";
          }
        }
        std::sort(records.begin(), records.end());
        for (const auto& r : records) order.push_back(r.second);
      }
      for (const auto& [no, w] : got)
        if (w != names[no]) {
          std::string a, b;
          for (const std::string& x : w) a += " " + x;
          for (const std::string& x : names[no]) b += " " + x;
          ADD_FAILURE() << no << ": the name reads" << a << ", sqlite3 has" << b;
        }
      std::vector<std::string> expected;
      for (const Record& r : t.records) expected.push_back(r.ordno);
      EXPECT_EQ(order, expected) << "the records in order";
      EXPECT_EQ(shown, int(t.records.size())) << "RW lines";
    };
    runCase(c);
  }
}

// Records across with a word-wrapped note (a memo) and a New Page Line
// after it: each row's notes print whole, each in its record's column
// beside the row's other records, whose notes take fewer lines or none,
// before the row's page ends; a line after the New Page Line begins the
// next page in its record's column. Three across and two.
TEST(BandRecordsAcross, AWrappedNoteBeforeANewPageLinePrintsWhole) {
  struct Row {
    const char* name;
    int across;
    bool lineAfter;
  } const rows[] = {{"three across", 3, false}, {"three across, a line after", 3, true}, {"two across", 2, false}};
  for (const Row& k : rows) {
    BandCase c{std::string(k.name) + ", a wrapped note and a New Page Line", {}, {}, checkModel};
    Layout& l = c.layout;
    l.levels = 1;
    l.top = l.bottom = 1.0;
    l.recordFormat = "RecordsAcross=" + std::to_string(k.across) + "\nRecordWidth=" + (k.across == 3 ? "2.50" : "3.50") +
                     "\nPrintColsAcross=T\n";
    l.wrapColumn = "NOTES";
    l.wrapWidth = 6;
    addWrappedName(l);
    l.extra += "[Record]\nNewPage=T\n";
    if (k.lineAfter) {
      l.extra += "[Record]\nTextField=\"R2\",F,0\nCharField=ORDNO,F,0.3\n";
      l.tags["R2"] = kBandRecord;
    }
    runCase(c);
  }
}

// The page exports and burst files hold the model as the print does:
// the text file and HTML of a report whose statuses each begin at page 1
// (Reset Page), with a title, a two-line status header and a summary,
// and its text burst files, one a status, each numbered 1 to its own
// page count; records three across, exported to text and HTML.
TEST(BandPageExports, TextHtmlAndBurstFilesHoldTheModel) {
  {
    BandCase c{"Reset Page, exported and burst", {}, {}, checkModel};
    c.layout.rows = 120;
    c.layout.title = true;
    c.layout.options[0] = kGroupResetPage;
    c.layout.lines = {{kBandGroupHeader1, "H1A", "", false}};
    c.pageExports = c.burst = true;
    runCase(c);
  }
  {
    BandCase c{"three across, exported", {}, {}, checkModel};
    c.layout.recordFormat = "RecordsAcross=3\nRecordWidth=2.50\nPrintColsAcross=T\n";
    c.pageExports = true;
    runCase(c);
  }
}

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
  runCase(columnsCase("three across", {across, 2.5, false, true, 3, false}));
  runCase(columnsCase("three across, a line after", {across, 2.5, false, true, 3, true}));
  runCase(columnsCase("one column", {"", 0, false, true, 1, false}));
  runCase(columnsCase("three down",
                      {"RecordsAcross=3\nRecordWidth=2.50\nPrintColsAcross=F\n", 2.5, true, true, 1, false}));
  runCase(columnsCase("three across, the New Page Line first", {across, 2.5, false, true, 3, false, true}));
}

// Records across without a record width share the width between the
// margins (7.5 in by three), across and down, with a New Page Line or
// without: no column prints over another.
TEST(BandRecordsAcross, ColumnsWithoutAWidthShareThePage) {
  runCase(columnsCase("three across, no width", {"RecordsAcross=3\nPrintColsAcross=T\n", 2.5, false, false}));
  runCase(columnsCase("three down, no width", {"RecordsAcross=3\nPrintColsAcross=F\n", 2.5, true, false}));
  runCase(columnsCase("three across, no width, a line after",
                      {"RecordsAcross=3\nPrintColsAcross=T\n", 2.5, false, true, 3, true}));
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
// one, and none at all. Without a setting and with each that starts or
// repeats bands on level 1 the report is exported to the viewer file as
// well: its pages are the print's, numbered "n of N" by its own count.
TEST(BandGroupSettings, EachAloneOnEitherLevel) {
  runCase(groupCase("none", 0, 0, true));
  for (const GroupSetting& s : kGroupSettings) {
    const bool exported = s.bit & (kGroupSwapHeader | kGroupSwapFooter | kGroupRepeatHeader);
    runCase(groupCase(std::string(s.name) + " on level 1", s.bit, 0, exported));
  }
}
// (The inner level's in a test of its own, so that neither runs long.)
TEST(BandGroupSettings, EachAloneOnTheInnerLevel) {
  for (const GroupSetting& s : kGroupSettings) runCase(groupCase(std::string(s.name) + " on level 2", 0, s.bit));
}

// Every pair of settings on the two levels, the same one on both too.
TEST(BandGroupPairs, PrintOnceOuter) { runPairsFrom(0); }
TEST(BandGroupPairs, ResetPageOuter) { runPairsFrom(1); }
TEST(BandGroupPairs, SwapHeaderOuter) { runPairsFrom(2); }
TEST(BandGroupPairs, SwapFooterOuter) { runPairsFrom(3); }
TEST(BandGroupPairs, RepeatHeaderOuter) { runPairsFrom(4); }


// A memo (a long text in SQLite) prints in every band that shows it: on
// the headers, the record line and the footers together; on a header and
// the record line; on the record line and a footer; on the footers alone,
// of TEXT and of VARCHAR(300).
TEST(BandNotes, EveryBandPrintsItsRecordsNote) {
  const int h1 = kBandGroupHeader1, h2 = kBandGroupHeader1 + 1, f1 = kBandGroupFooter1, f2 = kBandGroupFooter1 + 1;
  runCase(notesCase("notes in every band", {kBandPageHeader, h1, h2, kBandRecord, f2, f1, kBandPageFooter}));
  runCase(notesCase("notes on a header and the records", {h1, kBandRecord}));
}
// (The rest in a test of its own, so that neither runs long.)
TEST(BandNotes, OnARecordAndFooterOrTheFootersAlone) {
  const int f1 = kBandGroupFooter1, f2 = kBandGroupFooter1 + 1;
  runCase(notesCase("notes on the records and a footer", {kBandRecord, f1}));
  runCase(notesCase("notes on the footers alone", {f2, f1}));
  // A column declared VARCHAR(300) is a long text too (SQLite and
  // PostgreSQL).
  BandCase varchars = notesCase("notes VARCHAR(300) on the footers alone", {f2, f1});
  varchars.layout.varcharNotes = true;
  runCase(varchars);
}

// Charts of a level-1 total, a level-2 total, the report's total and a
// record field in the title, the status's header and footer and the
// summary: each draws its own group's bars, a repeated header's chart
// too, a footer's chart of its own level's total that total. A chart a
// report holds on its page footer (as an older build let it be placed)
// is refused by the run, its reason said once.
TEST(BandCharts, EveryBandDrawsItsOwnGroupsBars) {
  runCase(chartsCase("charts", false));
  runCase(chartsCase("charts, repeated header", true));
}
TEST(BandCharts, AChartOnThePageFooterIsRefused) {
  BandCase footer{"a chart on the page footer", {}, {}, {}};
  for (int i = 0; i < kChartLines; ++i) footer.layout.extra += "[GroupFooter1]\n";
  footer.steps = {chart({"OnFooter", "F1", 0.1, 2.4, "F1Sum", "STATUS"}), [](ProgramStart& p) {
                    // Moved onto the page footer's line as an older report
                    // stored it: the layout no longer lets a user put it there.
                    CKesDoc& doc = p.doc();
                    ASSERT_EQ(doc.m_charts.size(), 1u);
                    ChartEntry& e = *doc.m_charts.front();
                    const int line = lineOfTag(doc, "PF");
                    ASSERT_GE(line, 0);
                    const BandLine& b = doc.bandLine(line);
                    e.top = b.bottom - b.pixelHeight + 1;
                    e.bottom = b.bottom - 1;
                    e.bandLine = uint8_t(line);
                  }};
  footer.refusal = "Chart must be edited: Cannot anchor a chart in a page header or page footer";
  runCase(footer);
}

// Totals over totals counted once per group and once per page, printed
// and pre-processed, on pages broken where the report breaks them and at
// each status, printed and exported; a total over a total counted
// automatically is refused.
TEST(BandTotalsOverTotals, CountedOncePerGroupAndPage) {
  runCase(totalsCase("totals over totals", 0));
  runCase(totalsCase("totals over totals, a page a status", kGroupSwapFooter));
  BandCase refused = totalsCase("a total over a total counted automatically", 0);
  refused.layout.extra = totalsOverTotals("A");
  refused.refusal = "Total 'Sums' must be edited.  Unable to determine evaluation order";
  runCase(refused);
}

// Totals of a logical field, and of large values with a small spread.
TEST(BandTotalKinds, TheirFiguresAsTheRowsGiveThem) {
  runCase(logicalExtremesCase("least and greatest of a logical field"));
  runCase(deviationsCase("deviation and variance of large values"));
}

// Rows without an amount (NULL in SQLite and PostgreSQL, blanks in the
// dBASE table) count in no total: not in the footers' and the summary's
// counts and sums, the page footer's, the running sums, nor in a group's
// average, least and greatest; such a record prints no amount, and a
// group without any amount shows the average 0.00 and no least or
// greatest.
TEST(BandTotals, RowsWithoutAnAmountCountInNoTotal) {
  for (const int share : {20, 100}) {
    BandCase c{"no amount on " + std::to_string(share) + "% of the rows", {}, {}, {}};
    c.layout.noAmounts = share;
    c.layout.runningSums = c.layout.footerStats = true;
    c.postgres = share < 100;
    c.check = [share](const BandCase& k, const Printed& printed, const Truth& t) {
      checkModel(k, printed, t);
      const long without =
          std::count_if(t.records.begin(), t.records.end(), [](const Record& r) { return !r.hasAmount; });
      EXPECT_TRUE(without > 0 && (share == 100) == (without == long(t.records.size()))) << without << " without";
    };
    runCase(c);
  }
}

// A character parameter after the save, in a new process: printed and
// selecting as typed.
TEST(BandParameters, ACharacterParameterPrintsAndSelectsAfterTheSave) {
  runCase(parameterCase("a character parameter"));
}

// Selections of texts: a pattern as it is written (case counts), a
// calculation in the capitals of the code page, and with a sort
// definition file that combines case a text and a pattern compared
// without case, accented letters too.
TEST(BandSelections, TextsSelectAsTheRuleGives) {
  runCase(selectionCase("a pattern as it is written", recordSelection("NAME", "like", "a*"), "name glob 'a*'"));
  runCase(selectionCase("not that pattern", recordSelection("NAME", "not like", "a*"), "name not glob 'a*'"));
  BandCase upper = selectionCase("a calculation in the capitals of the code page",
                                 recordSelection("Up", "equal to", "ZO\xCB BAKER"),
                                 "name in ('Zo\xC3\xAB Baker', 'ZO\xC3\x8B BAKER')");
  upper.layout.recordExtra = "[Record]\nTextField=\"RU\",F,0\nCalcChar=Up,F,0.5,0,,14,\"UPPER(NAME)\"\n";
  upper.layout.tags = {{"RU", kBandRecord}};
  runCase(upper);
  const std::string combined = "CASE=COMBINED\n";
  const std::string emile = "name in ('\xC3\x89mile Dupont', '\xC3\xA9mile dupont')";
  runCase(selectionCase("equal but for case", recordSelection("NAME", "equal to", "\xE9mile dupont"), emile, combined));
  runCase(selectionCase("a pattern but for case", recordSelection("NAME", "like", "\xE9*"), emile, combined));
}

}  // namespace kes::test::bands
