// Charts in every band, printed by both programs and read back from the
// PDF: in the title, a group header, a group footer and the summary, each
// band a bar chart of a group total and one of a record field (duplicates
// combined by their label), over rows given as a dBASE table (kxb) and as
// a SQLite table (ksq). The bars a chart drew are its category labels with
// the value texts above them; they are compared with what sqlite3 sums
// over the same rows: a header chart draws its own group's bars (those the
// footer chart of that group draws), a title chart the whole report's.
// Each report prints from the window's File > Print and page by page from
// its preview (the band suite prints such charts unattended, /G).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/preview.h"
#include "charts/chart_data.h"
#include "charts/kes_chart.h"
#include "dialogs/charts/chart_entries.h"
#include "layout/band_view.h"
#include "document/chart_editor.h"
#include "model/band_line.h"
#include "output/group_totals.h"
#include "output/job_record.h"
#include "platform/gdi/dc.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/ui/property_sheet.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/chart_bars.h"
#include "tests/app/program_start.h"
#include "tests/support/axis_labels.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/printed_words.h"
#include "tests/support/program_run.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;

namespace {

struct Row {
  std::string group;
  int year;
  std::string category;
  int cents;
  bool null = false;  // no amount: a blank dBASE number, a NULL in SQLite
};

// The rows as a dBASE table and as the table of the test data source,
// the categories (UTF-8) that many characters wide: the dBASE table marked
// as Windows-1252 (byte 29, 0x03) and its texts in that code page, the
// SQLite table through sqlite3's shell in UTF-8.
void writeTables(const std::string& dir, const std::string& table, const std::vector<Row>& rows, int catWidth = 4) {
  ixw::DbfLayout layout{0x03, {{"GRP", 'C', 4}, {"YR", 'N', 4}, {"CAT", 'C', catWidth}, {"AMT", 'N', 10, 2}}};
  std::vector<std::string> records;
  std::string values;
  for (const Row& r : rows) {
    records.push_back(ixw::recordBytes(false, {ixw::charValue(r.group, 4), ixw::numberValue(r.year, 4, 0),
                                               ixw::charValue(utf8ToCp1252(r.category), catWidth),
                                               r.null ? ixw::charValue("", 10)
                                                      : ixw::numberValue(r.cents / 100.0, 10, 2)}));
    char amount[24];
    std::snprintf(amount, sizeof amount, "%.2f", r.cents / 100.0);
    if (r.null) std::snprintf(amount, sizeof amount, "NULL");
    values += std::string(values.empty() ? "" : ",") + "('" + r.group + "'," + std::to_string(r.year) + ",'" +
              r.category + "'," + amount + ")";
  }
  std::string dbf = ixw::dbfFile(layout, records);
  dbf[29] = '\x03';
  test::writeFile(dir + "/ROWS.DBF", dbf);
  const std::string sql = "drop table if exists " + table + "; create table " + table +
                          " (grp varchar(4), yr integer, cat varchar(" + std::to_string(catWidth) +
                          "), amt double); insert into " + table +
                          " values " + values + ";";
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql", sql));
}

// Lines of a band kept empty for each chart it holds.
constexpr int kChartLines = 14;

std::string blankLines(const char* band, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string("[") + band + "]\n";
  return s;
}

// Grouped by GRP then YR; the year's and the group's running sums; "Page
// n of N" in the page footer. The bands' texts stay left of 2.3 inches,
// the charts right of it.
std::string reportBands() {
  return "[Title]\nTextField=\"Charted\",F,0\n" + blankLines("Title", 4 * kChartLines) +
         "[GroupHeader1]\nTextField=\"Head\",F,0\nCharField=GRP,F,0.5\n" + blankLines("GroupHeader1", 2 * kChartLines) +
         "[Record]\nCharField=CAT,F,0.3\nNumField=AMT,F,0.8,2,,9,2,0\n"
         "[GroupFooter2]\nTextField=\"Year\",F,0.1\nNumField=YR,F,0.5,2,,4,0,0\n"
         "CalcNum=YrSum,F,1.1,2,,10,2,0,1,AMT,2,E,T\n" + blankLines("GroupFooter2", kChartLines) +
         "[GroupFooter1]\nTextField=\"Foot\",F,0\nCharField=GRP,F,0.5\n"
         "CalcNum=GrpSum,F,1.1,2,,10,2,0,1,AMT,1,E,T\n" +
         blankLines("GroupFooter1", 4 * kChartLines) +
         "[Summary]\nTextField=\"Summary\",F,0\nCalcNum=AllSum,F,1.1,2,,10,2,0,1,AMT,G,E,T\n" +
         blankLines("Summary", 2 * kChartLines) +
         "[PageFooter]\nTextField=\"Page\",F,0\nCalcNum=PageNo,F,+0.1,0,,4,0,0,\"PAGENO()\"\n"
         "TextField=\"of\",F,+0.1\nCalcNum=LastPg,F,+0.1,0,,4,0,0,\"LASTPAGE()\"\n"
         "[Sort]\nGroupField1=GRP\nGroupField2=YR\nSortField1=GRP\nSortField2=YR\n";
}

// One chart: its band, its place among the band's charts, its title (a
// word the PDF is searched for) and the fields it plots and labels by.
struct PlacedChart {
  int band;
  int slot;
  const char* title;
  const char* value;
  const char* label;
};

// The footers' charts of a total that restarts at their own level (the
// group's sum, the year's sum) and of the running grand total draw what
// their footer line prints.
constexpr PlacedChart kCharts[] = {
    {kBandTitle, 0, "TitleYears", "YrSum", "YR"},     {kBandTitle, 1, "TitleCats", "AMT", "CAT"},
    {kBandTitle, 2, "TitleGroups", "GrpSum", "GRP"},   {kBandTitle, 3, "TitleAll", "AllSum", "GRP"},
    {kBandGroupHeader1, 0, "HeadYears", "YrSum", "YR"}, {kBandGroupHeader1, 1, "HeadCats", "AMT", "CAT"},
    {kBandGroupFooter1, 0, "FootYears", "YrSum", "YR"}, {kBandGroupFooter1, 1, "FootCats", "AMT", "CAT"},
    {kBandGroupFooter1, 2, "FootOwn", "GrpSum", "GRP"}, {kBandGroupFooter1, 3, "FootRunning", "AllSum", "GRP"},
    {kBandGroupFooter1 + 1, 0, "YearOwn", "YrSum", "YR"},
    {kBandSummary, 0, "SumGroups", "GrpSum", "GRP"},   {kBandSummary, 1, "SumCats", "AMT", "CAT"},
};

int fieldIndex(CKesDoc& doc, const char* name) {
  CKesComposite& c = *doc.composite();
  for (int i = 0; i < c.fieldCount(); ++i)
    if (equalNoCaseAscii(c.FieldByIndex(uint32_t(i))->name, name)) return i;
  return -1;
}

// The chart editor's answers: a bar chart of one field labelled and
// sorted by another, duplicates combined, each bar's value written on it.
// (Pies instead where asked: each slice labelled with its share.)
bool g_pies = false;
class BarEditor : public ChartEditor {
 public:
  BarEditor(const char* title, int value, int label) : m_title(title), m_value(value), m_label(label) {}
  bool EditChart(CKesDoc&, ChartEntry&, CChartData& model, bool) override {
    model.m_chartType = g_pies ? kChartPie : kChartBar;
    if (g_pies) model.m_pieLabels = kPiePercentages;
    model.m_typeIndex = 0;
    model.m_title = m_title;
    model.m_seriesFields = {m_value};
    model.m_labelField = model.m_sortField = m_label;
    model.m_combineDuplicates = 1;
    model.m_labelPoints = 1;
    model.m_legend = 0;
    model.m_modified = 1;
    return true;
  }

 private:
  const char* m_title;
  int m_value, m_label;
};

// The report's script over the rows of writeTables, for the program of e.
std::string chartedScript(Edition e, const std::string& dir, const std::string& table,
                          const std::string& bands = reportBands()) {
  const std::string script = dir + "/" + (e == Edition::Sql ? "ksq" : "kxb") + ".kss";
  test::writeFile(script, "[Report]\n" +
                              (e == Edition::Sql ? "DataSource=KesTest\nMasterTable=" + table + "\n"
                                                 : "MasterTable=" + dir + "/ROWS.DBF\n") +
                              bands);
  return script;
}

// Places a chart the editor answers for over its slot of the band's empty
// lines (slots of `tall` lines), 2.5 to 7 inches across: the charts placed
// (1), or 0.
int placeChart(CKesDoc& doc, int band, int slot, ChartEditor& editor, int tall = kChartLines) {
  std::vector<int> lines;
  for (int i = 0; i <= doc.lastBandLine(); ++i)
    if (doc.bandLine(i).kind == band) lines.push_back(i);
  const size_t first = size_t(1 + slot * tall), last = first + size_t(tall) - 2;
  if (last >= lines.size()) return 0;
  const BandLine& top = doc.bandLine(lines[first]);
  const int inch = doc.m_pixelsPerInchX;
  ChartEditor* installed = doc.m_chartEditor;
  doc.m_chartEditor = &editor;
  const int placed = InsertChart(doc, 0, inch * 5 / 2, top.bottom - top.pixelHeight + 1, inch * 7,
                                 doc.bandLine(lines[last]).bottom - 2);
  doc.m_chartEditor = installed;
  return placed;
}

// Places each chart of the table.
void placeCharts(CKesDoc& doc) {
  for (const PlacedChart& chart : kCharts) {
    BarEditor editor(chart.title, fieldIndex(doc, chart.value), fieldIndex(doc, chart.label));
    ASSERT_EQ(placeChart(doc, chart.band, chart.slot, editor), 1) << chart.title;
  }
  ASSERT_TRUE(doc.ValidateCharts());
}

// ---- The bars read back ----

using test::Bar;
using test::Bars;

// One drawing of a chart: its page, the group whose band it is in (the
// word after the nearest "Head" or "Foot" above it, on its page or an
// earlier one; for a year's footer that group, a slash and the year after
// the nearest "Year"; none in the title and the summary) and its bars
// from left to right.
struct Drawing {
  int page;
  std::string group;
  Bars bars;
};

// The drawings of each chart, in the order printed. A chart's words lie
// right of the bands' texts, from its title down to the next chart's
// title or the page's end; a bar is a value text and the category label
// below it (the nearest across).
std::map<std::string, std::vector<Drawing>> drawings(const std::string& pdf) {
  std::map<std::string, std::vector<Drawing>> out;
  constexpr double kChartsFrom = (0.75 + 2.4) * 72;  // points: the margin and 2.4 inches
  const auto pages = test::pdfWords(pdf);
  std::string lastGroup, lastYear;  // of the last bands above, on an earlier page
  for (size_t n = 0; n < pages.size(); ++n) {
    const auto& page = pages[n];
    std::vector<const test::PdfWord*> titles;
    for (const test::PdfWord& w : page)
      for (const PlacedChart& c : kCharts)
        if (w.text == c.title) titles.push_back(&w);
    std::sort(titles.begin(), titles.end(), [](auto* a, auto* b) { return a->yMin < b->yMin; });
    // The word right of the nearest word of marks above the title.
    auto besideNearest = [&page](const test::PdfWord* title, std::initializer_list<const char*> marks) {
      const test::PdfWord* band = nullptr;
      for (const test::PdfWord& w : page)
        for (const char* mark : marks)
          if (w.text == mark && w.yMin < title->yMin && (!band || w.yMin > band->yMin)) band = &w;
      const test::PdfWord* word = nullptr;
      for (const test::PdfWord& w : page)
        if (band && &w != band && std::abs(w.yMin - band->yMin) < 2 && w.xMin > band->xMin + 1 &&
            (!word || w.xMin < word->xMin))
          word = &w;
      return word;
    };
    for (size_t t = 0; t < titles.size(); ++t) {
      Drawing d{int(n) + 1, "", {}};
      const std::string title = titles[t]->text;
      const bool year = title.rfind("Year", 0) == 0;
      const bool grouped = year || title.rfind("Head", 0) == 0 || title.rfind("Foot", 0) == 0;
      const test::PdfWord* group = grouped ? besideNearest(titles[t], {"Head", "Foot"}) : nullptr;
      if (group) d.group = group->text;
      else if (grouped) d.group = lastGroup;
      if (year) {
        const test::PdfWord* yr = besideNearest(titles[t], {"Year"});
        d.group += "/" + (yr ? yr->text : lastYear);
      }
      const double top = titles[t]->yMin - 2, bottom = t + 1 < titles.size() ? titles[t + 1]->yMin - 2 : 1e9;
      std::vector<const test::PdfWord*> words;
      for (const test::PdfWord& w : page)
        if (&w != titles[t] && w.xMin >= kChartsFrom && w.yMin >= top && w.yMin < bottom) words.push_back(&w);
      d.bars = test::barsOf(words);
      out[titles[t]->text].push_back(d);
    }
    // The group of the page's last band, for charts its band carries over.
    const test::PdfWord* last = nullptr;
    for (const test::PdfWord& w : page)
      if ((w.text == "Head" || w.text == "Foot") && (!last || w.yMin > last->yMin)) last = &w;
    const test::PdfWord* group = nullptr;
    for (const test::PdfWord& w : page)
      if (last && std::abs(w.yMin - last->yMin) < 2 && w.xMin > last->xMax && (!group || w.xMin < group->xMin))
        group = &w;
    if (group) lastGroup = group->text;
    const test::PdfWord* lastYearMark = nullptr;
    for (const test::PdfWord& w : page)
      if (w.text == "Year" && (!lastYearMark || w.yMin > lastYearMark->yMin)) lastYearMark = &w;
    const test::PdfWord* year = nullptr;
    for (const test::PdfWord& w : page)
      if (lastYearMark && &w != lastYearMark && std::abs(w.yMin - lastYearMark->yMin) < 2 &&
          w.xMin > lastYearMark->xMin + 1 &&
          (!year || w.xMin < year->xMin))
        year = &w;
    if (year) lastYear = year->text;
  }
  return out;
}

// sqlite3's sums over the rows: label and sum, by label. A label whose
// rows sum to 0 or hold no amount has no value text on its bar, or no
// bar: it is not read.
Bars sums(const std::string& table, const std::string& label, const std::string& where = "") {
  Bars bars;
  for (const auto& r : test::sqliteColumns(test::odbcSandbox().testDb,
                                           "select " + label + ", printf('%.2f', sum(amt)) from " + table + where +
                                               " group by " + label + " having sum(amt) <> 0 order by " + label))
    bars.push_back({r[0], r[1]});
  return bars;
}

// The bars each chart must draw for each group ("" in the title and the
// summary: all the rows).
std::map<std::string, std::map<std::string, Bars>> expectedBars(const std::string& table) {
  std::map<std::string, std::map<std::string, Bars>> want;
  want["TitleYears"][""] = sums(table, "yr");
  want["TitleCats"][""] = sums(table, "cat");
  want["TitleGroups"][""] = sums(table, "grp");
  // The report's total, one bar labelled by the last record's group.
  for (const auto& r : test::sqliteColumns(test::odbcSandbox().testDb,
                                           "select max(grp), printf('%.2f', sum(amt)) from " + table))
    want["TitleAll"][""].push_back({r[0], r[1]});
  for (const auto& g : test::sqliteColumns(test::odbcSandbox().testDb,
                                           "select distinct grp from " + table + " order by grp")) {
    const std::string where = " where grp = '" + g[0] + "'";
    for (const char* c : {"HeadYears", "FootYears"}) want[c][g[0]] = sums(table, "yr", where);
    for (const char* c : {"HeadCats", "FootCats"}) want[c][g[0]] = sums(table, "cat", where);
    want["FootOwn"][g[0]] = sums(table, "grp", where);
    // The running grand total at the group's end, labelled by the group.
    for (const auto& r : test::sqliteColumns(test::odbcSandbox().testDb, "select printf('%.2f', sum(amt)) from " +
                                                                             table + " where grp <= '" + g[0] + "'"))
      want["FootRunning"][g[0]].push_back({g[0], r[0]});
    for (const auto& y : test::sqliteColumns(test::odbcSandbox().testDb,
                                             "select distinct yr from " + table + where + " order by yr"))
      want["YearOwn"][g[0] + "/" + y[0]] = sums(table, "yr", where + " and yr = " + y[0]);
  }
  want["SumGroups"][""] = sums(table, "grp");
  want["SumCats"][""] = sums(table, "cat");
  return want;
}

// Every drawing against sqlite3: each group's chart drawn (a header chart
// once more on each page its repeated header starts), each with its own
// group's bars; a failure names the chart, the page and the group.
void expectBars(const std::string& pdf, const std::string& table, bool repeatedHeaders, const std::string& how) {
  const auto drawn = drawings(pdf);
  for (const auto& [chart, groups] : expectedBars(table)) {
    const auto found = drawn.find(chart);
    ASSERT_NE(found, drawn.end()) << how << ": the chart " << chart << " was not printed";
    std::map<std::string, int> times;
    for (const Drawing& d : found->second) {
      ++times[d.group];
      const auto want = groups.find(d.group);
      if (want == groups.end()) {
        ADD_FAILURE() << how << ": " << chart << " on page " << d.page << " in no group's band (" << d.group << ")";
        continue;
      }
      EXPECT_EQ(d.bars, want->second) << how << ": " << chart << " on page " << d.page << ", group '" << d.group
                                      << "'";
    }
    const bool repeats = repeatedHeaders && chart.rfind("Head", 0) == 0;
    int most = 0;
    for (const auto& [group, bars] : groups) {
      EXPECT_GE(times[group], 1) << how << ": " << chart << " not drawn for group '" << group << "'";
      if (!repeats) EXPECT_LE(times[group], 1) << how << ": " << chart << " drawn again for group '" << group << "'";
      most = std::max(most, times[group]);
    }
    if (repeats) EXPECT_GE(most, 2) << how << ": no header of " << chart << " was repeated";
  }
}

// Rows of generated data: three groups over three years and four
// categories, amounts from 10.00 to 999.99, in no order.
std::vector<Row> generatedRows() {
  std::mt19937 random(20240611);
  std::vector<Row> rows;
  for (int i = 0; i < 40; ++i) {
    rows.push_back({"G" + std::to_string(1 + random() % 3), 2022 + int(random() % 3),
                    std::string(1, char('A' + random() % 4)), 1000 + int(random() % 99000)});
  }
  return rows;
}

// File > Print Preview, each page printed from the preview as it shows
// (Print Page, on a printer of the system, whose device context writes
// the page into a PDF), then the next page, to the last; the pages united
// into one PDF.
void previewEachPage(test::ProgramStart& p, const std::string& stem, const std::string& united) {
  CKesDoc& doc = p.doc();
  const std::string printerFile = stem + "-printer.pdf";
  std::vector<std::string> pages;
  doc.m_printerDevice = "Office";
  doc.m_printerPort = "lp0";
  doc.m_printerExists = [](const std::string& name) { return name == "Office"; };
  doc.m_createPrinterDC = [&](const std::string&, const gdi::PrinterSettings& s, const std::string&) {
    return gdi::DeviceContext::forPdf(printerFile, s);
  };
  int printed = -1;
  bool closed = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    CPreview* v = dynamic_cast<CPreview*>(p.frame().previewView());
    // The counting pass lays its pages out before the preview shows any.
    if (!v || !v->m_waiting || v->m_busy || closed || doc.m_runSettings.startPage != 1) return;
    const int shown = doc.output().m_pJobRecord->get(kJobPreviewPage);
    if (shown > printed) {
      printed = shown;
      std::remove(printerFile.c_str());
      v->OnCommand(kCmdPreviewPrintPage);
      pages.push_back(stem + "-" + std::to_string(shown + 1) + ".pdf");
      std::rename(printerFile.c_str(), pages.back().c_str());
    } else if (v->commandState(kCmdPreviewNext).enabled()) {
      v->OnCommand(kCmdPreviewNext);
    } else {
      closed = true;
      v->OnCommand(kCmdPreviewClose);
    }
  });
  user.start(10);
  ASSERT_TRUE(p.choose(CKesView::kCmdFilePrintPreview));
  ASSERT_TRUE(test::waitUntil([&] { return closed && !doc.m_bPreviewOpen; }));
  user.stop();
  doc.m_createPrinterDC = nullptr;
  doc.m_printerExists = nullptr;
  ASSERT_GT(pages.size(), 1u);
  std::string command = "pdfunite";
  for (const std::string& page : pages) command += " '" + page + "'";
  ASSERT_EQ(std::system((command + " '" + united + "'").c_str()), 0);
}

struct ChartsCase {
  const char* name;
  std::vector<Row> rows;
  uint8_t groupSettings;  // of group 1
};

}  // namespace

// Five rows (group A: A 2 and B 4 once combined; all of them: A 22, B 4,
// C 10), and generated rows whose group headers repeat on the pages their
// groups go on to; each printed by both programs from the window and from
// the preview. The page footer's "of" count makes each run lay the report
// out twice: the second pass draws the same.
TEST(ChartBands, EveryBandDrawsItsOwnGroupsBars) {
  const ChartsCase cases[] = {
      {"five rows",
       {{"A", 2022, "B", 100}, {"A", 2022, "A", 200}, {"A", 2023, "B", 300}, {"B", 2023, "A", 2000},
        {"B", 2024, "C", 1000}},
       0},
      {"generated rows, Repeat Header", generatedRows(), kGroupRepeatHeader},
      // A missing amount leaves out its own point only: x draws 7.50 in
      // group A and the summary; in group B, whose only x has none, no x.
      {"amounts missing",
       {{"A", 2022, "x", 500}, {"A", 2022, "x", 250}, {"A", 2023, "x", 0, true}, {"A", 2023, "x", 0},
        {"A", 2023, "y", 300}, {"B", 2024, "x", 0, true}, {"B", 2024, "y", 150}},
       0},
  };
  for (const ChartsCase& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string dir = test::scratchDir("chart_bands");
    const std::string table = "charted";
    writeTables(dir, table, k.rows);
    for (Edition e : {Edition::Xbase, Edition::Sql}) {
      const std::string program = e == Edition::Sql ? "ksq" : "kxb";
      SCOPED_TRACE(program);
      test::ProgramStart p(e, {}, chartedScript(e, dir, table));
      ASSERT_TRUE(p.started);
      p.doc().m_groups[0].settings |= k.groupSettings;
      placeCharts(p.doc());
      const std::string pdf = dir + "/window-" + program + ".pdf";
      ASSERT_FALSE(p.printToPdf(pdf).empty());
      expectBars(pdf, table, k.groupSettings & kGroupRepeatHeader, program + " from the window");
      const std::string previewed = dir + "/preview-" + program + ".pdf";
      previewEachPage(p, dir + "/preview-" + program, previewed);
      expectBars(previewed, table, k.groupSettings & kGroupRepeatHeader, program + " in the preview");
      for (const auto& m : p.host.messages()) EXPECT_EQ(m.text.find("leaves out"), std::string::npos) << m.text;
    }
  }
}

// The same charts as pies, each slice labelled with its share: a missing
// amount leaves out its own point, so the summary's pie of AMT by CAT and
// group A's footer pie show each category's share of the amounts there,
// as sqlite3 sums them.
TEST(ChartBands, APieShowsTheTrueSharesWhereAmountsAreMissing) {
  const std::vector<Row> rows = {{"A", 2022, "x", 500},       {"A", 2022, "x", 250}, {"A", 2023, "x", 0, true},
                                 {"A", 2023, "x", 0},         {"A", 2023, "y", 300}, {"B", 2024, "x", 0, true},
                                 {"B", 2024, "y", 150}};
  const std::string dir = test::scratchDir("chart_pies");
  const std::string table = "pied";
  writeTables(dir, table, rows);
  // The slices' labels and shares after a chart's title, up to the next
  // title named.
  auto shares = [](const std::vector<std::string>& words, const std::string& title, const std::string& until) {
    std::map<std::string, std::string> out;
    auto at = std::find(words.begin(), words.end(), title);
    for (auto w = at == words.end() ? at : at + 1; w != words.end() && *w != until; ++w)
      if (w->size() > 1 && w->back() == '%' && w != at + 1) out[*(w - 1)] = *w;
    return out;
  };
  auto expected = [&](const std::string& where) {
    std::map<std::string, std::string> out;
    for (const auto& r : test::sqliteColumns(test::odbcSandbox().testDb,
                                             "select cat, printf('%.1f%%', 100.0 * sum(amt) / (select sum(amt) from " +
                                                 table + where + ")) from " + table + where +
                                                 " group by cat having count(amt) > 0"))
      out[r[0]] = r[1];
    return out;
  };
  g_pies = true;
  for (Edition e : {Edition::Xbase, Edition::Sql}) {
    const std::string program = e == Edition::Sql ? "ksq" : "kxb";
    SCOPED_TRACE(program);
    test::ProgramStart p(e, {}, chartedScript(e, dir, table));
    ASSERT_TRUE(p.started);
    placeCharts(p.doc());
    const std::string pdf = dir + "/pies-" + program + ".pdf";
    ASSERT_FALSE(p.printToPdf(pdf).empty());
    // Read by position: each slice's label stands before its share.
    const std::vector<std::string> words = test::wordsOf(test::popplerOutput("pdftotext", {"-layout", pdf}));
    EXPECT_EQ(shares(words, "SumCats", ""), expected(""));
    EXPECT_EQ(shares(words, "FootCats", "FootOwn"), expected(" where grp = 'A'"));
  }
  g_pies = false;
}

// A chart placed at the top of a title line of a Freeform height (two
// inches, made in Band Line Properties), between two texts: printed from
// the window, and from the saved report by another run of the program
// (/G), its title stands at the same place below "Above", and so it
// does in the layout of the report opened again; a chart on an automatic
// line likewise.
TEST(ChartsInBands, AChartOnAFreeformLineStaysWhereItWasPlacedAfterAReopen) {
  const std::string dir = test::scratchDir("chart_freeform");
  writeTables(dir, "charted", {{"A", 2022, "B", 100}, {"A", 2023, "C", 300}});
  const std::string script = dir + "/freeform.kss";
  test::writeFile(script, "[Report]\nMasterTable=" + dir + "/ROWS.DBF\n[Title]\nTextField=\"Above\",F,0\n[Title]\n" +
                              blankLines("Title", kChartLines) + "[Title]\nTextField=\"Below\",F,0\n" +
                              "[Record]\nCharField=CAT,F,0.3\nNumField=AMT,F,0.8,2,,9,2,0\n");
  const std::string report = dir + "/freeform.kxb", before = dir + "/before.pdf";
  std::map<std::string, double> placedAt;  // the chart title's top below "Above", points
  auto titleBelowAbove = [](const std::string& pdf, const char* title) {
    const auto pages = test::pdfWords(pdf);
    double above = -1, chart = -1;
    if (!pages.empty())
      for (const test::PdfWord& w : pages[0]) {
        if (w.text == "Above") above = w.yMin;
        if (w.text == title) chart = w.yMin;
      }
    return above >= 0 && chart >= 0 ? chart - above : -1.0;
  };
  int layoutOffset[2] = {0, 0};  // the charts' tops below their lines' tops, pixels
  {
    test::ProgramStart p(Edition::Xbase, {}, script);
    ASSERT_TRUE(p.started) << p.firstMessage();
    CKesDoc& doc = p.doc();
    // Line 1 two inches tall, Freeform: clicked in the band pane, then
    // Format > Properties.
    p.frame().resize(1100, 800);
    p.frame().show();
    QApplication::processEvents();
    CBandView* pane = p.frame().bandPane();
    const BandLine& one = doc.bandLine(1);
    QTest::mouseClick(pane, Qt::LeftButton, {},
                      QPoint(pane->width() / 2, one.bottom - one.pixelHeight / 2 - doc.m_cursor.scrollY +
                                                    pane->GetRulerOffset()));
    ASSERT_TRUE(one.flags & kBandLineSelected);
    p.host.onSheet("Band Line Properties", [](PropertySheet& s) {
      ASSERT_TRUE(s.userSelectPage(1));
      Dialog& height = *s.page(1);
      height.userClick(61);  // Freeform
      height.userClick(62);  // inches
      height.userType(1264, "2.00");
      s.userOk();
    });
    ASSERT_TRUE(p.choose(30504));
    ASSERT_EQ(doc.bandLine(1).heightMode, 2);
    const int inch = doc.m_pixelsPerInchX;
    struct Placing {
      int line;
      const char* title;
    } placings[] = {{1, "OnFreeform"}, {2, "OnAutomatic"}};
    for (const Placing& k : placings) {
      const BandLine& top = doc.bandLine(k.line);
      BarEditor editor(k.title, fieldIndex(doc, "AMT"), fieldIndex(doc, "CAT"));
      ChartEditor* installed = doc.m_chartEditor;
      doc.m_chartEditor = &editor;
      const int left = k.line == 1 ? inch * 5 / 2 : inch * 11 / 2;
      ASSERT_EQ(InsertChart(doc, 0, left, top.bottom - top.pixelHeight + 1, left + inch * 2,
                            top.bottom - top.pixelHeight + 1 + inch * 3 / 2),
                1)
          << k.title;
      doc.m_chartEditor = installed;
    }
    for (size_t n = 0; n < doc.m_charts.size(); ++n) {
      const BandLine& b = doc.bandLine(doc.m_charts[n]->bandLine);
      layoutOffset[n] = doc.m_charts[n]->top - (b.bottom - b.pixelHeight + 1);
    }
    ASSERT_FALSE(p.printToPdf(before).empty()) << p.firstMessage();
    for (const char* title : {"OnFreeform", "OnAutomatic"}) placedAt[title] = titleBelowAbove(before, title);
    p.host.answerFile(report);
    ASSERT_TRUE(p.choose(30020)) << p.firstMessage();
    ASSERT_TRUE(test::fileExists(report));
  }
  // Printed by another run.
  const std::string home = dir + "/print-home";
  std::filesystem::create_directories(home);
  ASSERT_EQ(test::run(test::buildProgram("kxb", home, {"/G", report}, dir + "/stdout", dir + "/stderr")), 0)
      << test::readFile(dir + "/stderr");
  const std::string after = dir + "/freeform.pdf";
  for (const char* title : {"OnFreeform", "OnAutomatic"}) {
    SCOPED_TRACE(title);
    ASSERT_GT(placedAt[title], 0) << before;
    EXPECT_NEAR(titleBelowAbove(after, title), placedAt[title], 2.0) << after;
  }
  // Opened again: each chart as far below its line's top.
  test::ProgramStart again(Edition::Xbase, {}, report);
  ASSERT_TRUE(again.doc().m_bReportLoaded) << again.firstMessage();
  ASSERT_EQ(again.doc().m_charts.size(), 2u);
  for (size_t n = 0; n < 2; ++n) {
    const ChartEntry& c = *again.doc().m_charts[n];
    const BandLine& b = again.doc().bandLine(c.bandLine);
    EXPECT_EQ(c.top - (b.bottom - b.pixelHeight + 1), layoutOffset[n]) << n;
  }
}

// A stacked-percentage chart in group 1's footer: the group's own sum (a
// total that restarts at its level) labelled by the group is the
// category, the years' sums of the group the sub-categories; under each
// footer its own group, its years in the legend, and each year's value
// in the middle of its share of the stack, as sqlite3 sums them, in both
// programs.
TEST(ChartBands, APercentageChartWithASubCategoryDrawsItsOwnGroup) {
  const std::vector<Row> rows = {{"A", 2022, "x", 30000}, {"A", 2023, "x", 10000}, {"A", 2023, "y", 60000},
                                 {"B", 2022, "x", 5000},  {"B", 2024, "y", 15000}};
  const std::string dir = test::scratchDir("chart_percent");
  const std::string table = "percented";
  writeTables(dir, table, rows);
  class PercentEditor : public ChartEditor {
   public:
    PercentEditor(int value, int label, int subValue, int subLabel)
        : m_value(value), m_label(label), m_subValue(subValue), m_subLabel(subLabel) {}
    bool EditChart(CKesDoc&, ChartEntry&, CChartData& model, bool) override {
      model.m_chartType = kChartBar;
      model.m_chartStyle = kStyleStackedPercent;
      model.m_typeIndex = 0;
      model.m_title = "FootShares";
      model.m_seriesFields = {m_value};
      model.m_labelField = model.m_sortField = m_label;
      model.m_subValueField = m_subValue;
      model.m_subLabelField = model.m_subSortField = m_subLabel;
      model.m_combineDuplicates = model.m_combineSubDuplicates = 1;
      model.m_labelPoints = 1;
      model.m_legend = 1;
      model.m_modified = 1;
      return true;
    }

   private:
    int m_value, m_label, m_subValue, m_subLabel;
  };
  for (Edition e : {Edition::Xbase, Edition::Sql}) {
    const std::string program = e == Edition::Sql ? "ksq" : "kxb";
    SCOPED_TRACE(program);
    test::ProgramStart p(e, {}, chartedScript(e, dir, table));
    ASSERT_TRUE(p.started);
    CKesDoc& doc = p.doc();
    PercentEditor editor(fieldIndex(doc, "GrpSum"), fieldIndex(doc, "GRP"), fieldIndex(doc, "YrSum"),
                         fieldIndex(doc, "YR"));
    const int placed = placeChart(doc, kBandGroupFooter1, 0, editor);
    ASSERT_EQ(placed, 1) << p.firstMessage();
    ASSERT_TRUE(doc.ValidateCharts());
    const std::string pdf = dir + "/percent-" + program + ".pdf";
    ASSERT_FALSE(p.printToPdf(pdf).empty());
    // Each drawing read from the page: its category below the bars, its
    // legend's years, and each value text's height on the axis from 0 to
    // 100.
    std::vector<std::string> groups;
    for (const auto& page : test::pdfWords(pdf)) {
      const auto title = std::find_if(page.begin(), page.end(), [](auto& w) { return w.text == "FootShares"; });
      if (title == page.end()) continue;
      std::vector<const test::PdfWord*> area;
      for (const test::PdfWord& w : page)
        if (&w != &*title && w.xMin >= (0.5 + 2.35) * 72 && w.yMin > title->yMin) area.push_back(&w);
      const test::PdfWord *zero = nullptr, *hundred = nullptr, *category = nullptr;
      std::vector<std::string> years;
      std::map<std::string, double> heights;
      for (const test::PdfWord* w : area) {
        if (w->text == "0") zero = w;
        else if (w->text == "100") hundred = w;
        else if (w->text == "A" || w->text == "B") category = w;
        else if (w->text.size() == 4 && w->text.rfind("20", 0) == 0) years.push_back(w->text);
      }
      std::string seen;
      for (const test::PdfWord* w : area) seen += " " + w->text;
      ASSERT_TRUE(zero && hundred && category) << "drawing " << groups.size() + 1 << ":" << seen;
      const double y0 = (zero->yMin + zero->yMax) / 2, y100 = (hundred->yMin + hundred->yMax) / 2;
      for (const test::PdfWord* w : area)
        if (w->text.find('.') != std::string::npos)
          heights[w->text] = 100 * (y0 - (w->yMin + w->yMax) / 2) / (y0 - y100);
      const std::string g = category->text;
      groups.push_back(g);
      const std::string where = " from " + table + " where grp = '" + g + "'";
      std::vector<std::string> wantYears;
      for (const auto& r : test::sqliteColumns(test::odbcSandbox().testDb, "select distinct yr" + where + " order by yr"))
        wantYears.push_back(r[0]);
      std::sort(years.begin(), years.end());
      EXPECT_EQ(years, wantYears) << g;
      // A year's value stands in the middle of its share of the stack.
      const auto shares = test::sqliteColumns(
          test::odbcSandbox().testDb,
          "select printf('%.2f', sum(amt)), 100.0 * (sum(sum(amt)) over (order by yr) - sum(amt) / 2) / "
          "(select sum(amt)" + where + ")" + where + " group by yr order by yr");
      ASSERT_EQ(heights.size(), shares.size()) << g;
      for (const auto& r : shares) {
        ASSERT_TRUE(heights.count(r[0])) << g << ": no " << r[0];
        EXPECT_NEAR(heights[r[0]], std::atof(r[1].c_str()), 4.0) << g << " " << r[0];
      }
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"A", "B"}));
  }
}

// ---- Texts, value axes and colours of charts read off the page ----

namespace {

// Points from the page's left edge where the charts' area starts: the
// half-inch margin and 2.35 inches, left of a chart's value axis.
constexpr double kChartsLeft = (0.5 + 2.35) * 72;

// Charts in the summary, `charts` slots of `tall` lines; the record band
// prints the category left of 2.3 inches.
std::string summaryBands(int charts, int tall) {
  return "[Record]\nCharField=CAT,F,0.3\nNumField=AMT,F,1.5,2,,9,2,0\n[Summary]\nTextField=\"Summary\",F,0\n" +
         blankLines("Summary", charts * tall);
}

// The chart editor's answers: AMT by CAT, duplicates combined, no legend,
// then the settings given.
class SettingsEditor : public ChartEditor {
 public:
  SettingsEditor(CKesDoc& doc, std::function<void(CChartData&)> settings)
      : m_value(fieldIndex(doc, "AMT")), m_label(fieldIndex(doc, "CAT")), m_settings(std::move(settings)) {}
  bool EditChart(CKesDoc&, ChartEntry&, CChartData& model, bool) override {
    model.m_seriesFields = {m_value};
    model.m_labelField = model.m_sortField = m_label;
    model.m_combineDuplicates = 1;
    model.m_legend = 0;
    model.m_modified = 1;
    m_settings(model);
    return true;
  }

 private:
  int m_value, m_label;
  std::function<void(CChartData&)> m_settings;
};

// The words of each chart by the first word of its title: those right of
// the bands' texts, from the title down to the next title on its page.
std::map<std::string, std::vector<test::PdfWord>> chartWords(const std::string& pdf,
                                                             const std::vector<std::string>& titles) {
  std::map<std::string, std::vector<test::PdfWord>> out;
  for (const auto& page : test::pdfWords(pdf)) {
    std::vector<const test::PdfWord*> found;
    for (const test::PdfWord& w : page)
      if (w.xMin >= kChartsLeft && std::find(titles.begin(), titles.end(), w.text) != titles.end())
        found.push_back(&w);
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->yMin < b->yMin; });
    for (size_t t = 0; t < found.size(); ++t) {
      const double top = found[t]->yMin - 2, bottom = t + 1 < found.size() ? found[t + 1]->yMin - 2 : 1e9;
      for (const test::PdfWord& w : page)
        if (w.xMin >= kChartsLeft && w.yMin >= top && w.yMin < bottom) out[found[t]->text].push_back(w);
    }
  }
  return out;
}

test::Bars sortedBars(test::Bars bars) {
  std::sort(bars.begin(), bars.end(), [](auto& a, auto& b) { return a.label < b.label; });
  return bars;
}

}  // namespace

// Categories with the Windows-1252 letters of 0x80-0x9F (and, over ksq's
// UTF-8 rows, Cyrillic ones, kept as escapes inside), a Cyrillic title and
// a category title with Œ and ™: the bar chart's labels under their
// values and the pie's legend show each letter as sqlite3 holds it, in
// both programs (pdftotext reads the page).
TEST(ChartBands, ChartTextsShowEveryLetterOfTheirValues) {
  const std::vector<Row> letters = {{"A", 2022, "€uro", 1250}, {"A", 2022, "Šaš", 2000}, {"A", 2023, "Œil", 3050},
                                    {"A", 2023, "Žal", 475},   {"A", 2024, "™tm", 990},  {"A", 2024, "“q”", 1500},
                                    {"A", 2024, "€uro", 100}};
  std::vector<Row> cyrillic = letters;
  cyrillic.push_back({"A", 2022, "Щи", 700});
  cyrillic.push_back({"A", 2023, "Ёж", 820});
  for (Edition e : {Edition::Xbase, Edition::Sql}) {
    const std::string program = e == Edition::Sql ? "ksq" : "kxb";
    SCOPED_TRACE(program);
    const std::string dir = test::scratchDir("chart_letters_" + program), table = "letters_" + program;
    writeTables(dir, table, e == Edition::Sql ? cyrillic : letters, 12);
    test::ProgramStart p(e, {}, chartedScript(e, dir, table, summaryBands(2, 20)));
    ASSERT_TRUE(p.started) << p.firstMessage();
    CKesDoc& doc = p.doc();
    SettingsEditor bars(doc, [](CChartData& m) {
      m.m_chartType = kChartBar;
      m.m_title = utf8ToCp1252("Прибыль €");
      m.m_categoryTitle = utf8ToCp1252("Œuvre™");
      m.m_labelPoints = 1;
    });
    SettingsEditor pie(doc, [](CChartData& m) {
      m.m_chartType = kChartPie;
      m.m_typeIndex = 1;
      m.m_title = utf8ToCp1252("Доли");
      m.m_legend = 1;
      m.m_labelPoints = 0;
      m.m_pieLabels = kPieNoLabels;
    });
    ASSERT_EQ(placeChart(doc, kBandSummary, 0, bars, 20), 1) << p.firstMessage();
    ASSERT_EQ(placeChart(doc, kBandSummary, 1, pie, 20), 1) << p.firstMessage();
    const std::string pdf = dir + "/letters.pdf";
    ASSERT_FALSE(p.printToPdf(pdf).empty()) << p.firstMessage();
    auto words = chartWords(pdf, {"Прибыль", "Доли"});
    std::vector<const test::PdfWord*> barWords;
    std::vector<std::string> barTexts, legend;
    for (const test::PdfWord& w : words["Прибыль"]) {
      barWords.push_back(&w);
      barTexts.push_back(w.text);
    }
    for (const test::PdfWord& w : words["Доли"])
      if (w.text != "Доли") legend.push_back(w.text);
    for (const char* title : {"€", "Œuvre™"})
      EXPECT_NE(std::find(barTexts.begin(), barTexts.end(), title), barTexts.end())
          << title << " in " << ::testing::PrintToString(barTexts);
    // The category title stands under the labels: not a bar's label.
    std::vector<const test::PdfWord*> labelled;
    for (const test::PdfWord* w : barWords)
      if (w->text != "Œuvre™") labelled.push_back(w);
    EXPECT_EQ(sortedBars(test::barsOf(labelled)), sortedBars(sums(table, "cat")));
    std::vector<std::string> categories;
    for (const auto& r : test::sqliteColumns(test::odbcSandbox().testDb, "select distinct cat from " + table))
      categories.push_back(r[0]);
    std::sort(categories.begin(), categories.end());
    std::sort(legend.begin(), legend.end());
    EXPECT_EQ(legend, categories);
  }
}

// Bars, horizontal bars, a line and an area of 4, -7.5 and 10 with their
// value texts, in both programs: each value axis read off the page steps
// by a round number (1, 2, 2.5 or 5 times a power of ten) through 0, from
// below -7.5 to above 10, with the decimals its step needs; the bars
// stand at sqlite3's sums.
TEST(ChartBands, ValueAxesStepRoundlyThroughZero) {
  const std::vector<Row> rows = {{"A", 2022, "a", 400}, {"A", 2022, "b", -750}, {"A", 2022, "c", 1000}};
  struct Kind {
    const char* title;
    int type, style, typeIndex, orientation;
  } const kinds[] = {{"BarAxis", kChartBar, kStyleSimple, 0, 0},
                     {"SideAxis", kChartBar, kStyleSimple, 0, 1},
                     {"LineAxis", kChartLine, kStyleAbsolute, 2, 0},
                     {"AreaAxis", kChartArea, kStyleAbsolute, 3, 0}};
  const std::string dir = test::scratchDir("chart_axes"), table = "axes";
  writeTables(dir, table, rows);
  for (Edition e : {Edition::Xbase, Edition::Sql}) {
    const std::string program = e == Edition::Sql ? "ksq" : "kxb";
    SCOPED_TRACE(program);
    test::ProgramStart p(e, {}, chartedScript(e, dir, table, summaryBands(4, kChartLines)));
    ASSERT_TRUE(p.started) << p.firstMessage();
    std::vector<std::string> titles;
    for (int slot = 0; slot < 4; ++slot) {
      const Kind& k = kinds[slot];
      titles.push_back(k.title);
      SettingsEditor editor(p.doc(), [&k](CChartData& m) {
        m.m_chartType = k.type;
        m.m_chartStyle = k.style;
        m.m_typeIndex = k.typeIndex;
        m.m_barOrientation = k.orientation;
        m.m_title = k.title;
        m.m_labelPoints = 1;
      });
      ASSERT_EQ(placeChart(p.doc(), kBandSummary, slot, editor), 1) << p.firstMessage();
    }
    const std::string pdf = dir + "/axes-" + program + ".pdf";
    ASSERT_FALSE(p.printToPdf(pdf).empty()) << p.firstMessage();
    auto words = chartWords(pdf, titles);
    for (const Kind& k : kinds) {
      SCOPED_TRACE(k.title);
      std::vector<const test::PdfWord*> all;
      std::vector<std::string> ticks;
      for (const test::PdfWord& w : words[k.title]) {
        all.push_back(&w);
        const bool number = std::isdigit(static_cast<unsigned char>(w.text.back()));
        if (number && !test::isValueText(w.text)) ticks.push_back(w.text);
      }
      if (k.type == kChartBar && !k.orientation) EXPECT_EQ(test::barsOf(all), sums(table, "cat"));
      EXPECT_TRUE(test::roundStepsThroughZero(ticks, -7.5, 10));
    }
  }
}

namespace {

// CIE L*a*b* of a screen colour (sRGB, D65) and the distance of two.
std::array<double, 3> lab(QRgb c) {
  auto linear = [](int v) {
    const double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  const double r = linear(qRed(c)), g = linear(qGreen(c)), b = linear(qBlue(c));
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, y = 0.2126 * r + 0.7152 * g + 0.0722 * b,
               z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}
double colourDistance(QRgb a, QRgb b) {
  const auto p = lab(a), q = lab(b);
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

}  // namespace

// A pie of sixteen equal categories in the 16-colour palette and of twelve
// in the rainbow palette, legend beside it, printed by both programs and
// the page rendered by pdftoppm: every legend box is a colour far from the
// paper's white, the first twelve far from each other, and the pie,
// sampled on a circle inside it, shows only the legend's colours, none of
// them white.
TEST(ChartBands, PieColoursAreDistinctAndNoneIsThePaper) {
  constexpr double kFromPaper = 20, kApart = 15;
  constexpr int kTall = 30, kDpi = 100;
  struct Case {
    int palette, categories;
  } const cases[] = {{0, 16}, {4, 12}};
  for (const Case& k : cases) {
    std::vector<Row> rows;
    for (int i = 1; i <= k.categories; ++i)
      rows.push_back({"A", 2022, (i < 10 ? "c0" : "c") + std::to_string(i), 1000});
    const std::string dir = test::scratchDir("chart_palette_" + std::to_string(k.palette)), table = "palette";
    writeTables(dir, table, rows);
    for (Edition e : {Edition::Xbase, Edition::Sql}) {
      const std::string program = e == Edition::Sql ? "ksq" : "kxb";
      SCOPED_TRACE(program + ", palette " + std::to_string(k.palette));
      test::ProgramStart p(e, {}, chartedScript(e, dir, table, summaryBands(1, kTall + 1)));
      ASSERT_TRUE(p.started) << p.firstMessage();
      SettingsEditor pie(p.doc(), [&k](CChartData& m) {
        m.m_chartType = kChartPie;
        m.m_typeIndex = 1;
        m.m_title.clear();
        m.m_legend = 1;
        m.m_labelPoints = 0;
        m.m_pieLabels = kPieNoLabels;
        m.m_palette = k.palette;
      });
      ASSERT_EQ(placeChart(p.doc(), kBandSummary, 0, pie, kTall), 1) << p.firstMessage();
      const std::string pdf = dir + "/pie-" + program + ".pdf";
      ASSERT_FALSE(p.printToPdf(pdf).empty()) << p.firstMessage();
      // The page of the legend: the categories right of the bands' texts.
      const auto pages = test::pdfWords(pdf);
      int page = -1;
      std::vector<test::PdfWord> legend;
      for (size_t n = 0; n < pages.size() && page < 0; ++n)
        for (const test::PdfWord& w : pages[n])
          if (w.xMin >= kChartsLeft && w.text.size() == 3 && w.text[0] == 'c') {
            legend.push_back(w);
            page = int(n);
          }
      ASSERT_EQ(legend.size(), size_t(k.categories));
      std::sort(legend.begin(), legend.end(), [](auto& a, auto& b) { return a.text < b.text; });
      const std::string png = dir + "/pie-" + program;
      const std::string command = "pdftoppm -r " + std::to_string(kDpi) + " -aa no -aaVector no -png -singlefile -f " +
                                  std::to_string(page + 1) + " -l " + std::to_string(page + 1) + " '" + pdf + "' '" +
                                  png + "'";
      ASSERT_EQ(std::system(command.c_str()), 0);
      const QImage image(QString::fromStdString(png + ".png"));
      ASSERT_FALSE(image.isNull());
      auto pixel = [&](double xPoints, double yPoints) {
        return image.pixel(int(xPoints * kDpi / 72), int(yPoints * kDpi / 72));
      };
      const QRgb white = qRgb(255, 255, 255);
      // Each entry's box: the first ink left of its text, two pixels in.
      std::vector<QRgb> boxes;
      double legendLeft = 1e9;
      for (const test::PdfWord& w : legend) {
        const double y = (w.yMin + w.yMax) / 2;
        double x = w.xMin - 2;  // past the glyph's own edge
        while (x > w.xMin - 20 && colourDistance(pixel(x, y), white) < 10) x -= 72.0 / kDpi;
        boxes.push_back(pixel(x - 2 * 72.0 / kDpi, y));
        legendLeft = std::min(legendLeft, x - 20);
      }
      for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_GE(colourDistance(boxes[i], white), kFromPaper) << legend[i].text << " " << std::hex << boxes[i];
        for (size_t j = 0; j < i && i < 12; ++j)
          EXPECT_GE(colourDistance(boxes[i], boxes[j]), kApart)
              << legend[i].text << " " << std::hex << boxes[i] << " and " << legend[j].text << " " << boxes[j];
      }
      // The pie: the ink between the bands' texts and the legend.
      int left = image.width(), right = -1, top = image.height(), bottom = -1;
      for (int y = 0; y < image.height(); ++y)
        for (int x = int(kChartsLeft * kDpi / 72); x < int(legendLeft * kDpi / 72); ++x)
          if (colourDistance(image.pixel(x, y), white) >= 10) {
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
      ASSERT_GT(right, left);
      const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
      const double radius = std::min(right - left, bottom - top) / 2.0 * 0.6;
      std::vector<bool> seen(boxes.size(), false);
      for (int step = 0; step < 720; ++step) {
        const double a = step * M_PI / 360;
        const QRgb c = image.pixel(int(cx + radius * std::cos(a)), int(cy + radius * std::sin(a)));
        size_t nearest = 0;
        for (size_t i = 1; i < boxes.size(); ++i)
          if (colourDistance(c, boxes[i]) < colourDistance(c, boxes[nearest])) nearest = i;
        ASSERT_LT(colourDistance(c, boxes[nearest]), 3) << "a pie colour " << std::hex << c << " not in the legend";
        seen[nearest] = true;
      }
      for (size_t i = 0; i < std::min<size_t>(boxes.size(), 12); ++i) EXPECT_TRUE(seen[i]) << legend[i].text;
    }
  }
}

// A saved report whose summary charts the groups' sums (GrpSum, which
// Twice uses too) by a calculation only the chart uses (Label), opened
// again: deleting either in its Calculations list warns that the chart
// will require corrections and names it; Cancel keeps both.
TEST(ChartBands, DeletingAFieldAChartUsesNamesTheChart) {
  const std::string dir = test::scratchDir("chart_dependents");
  writeTables(dir, "chart_deps", {{"A", 2022, "x", 100}, {"B", 2023, "y", 250}});
  const std::string report = dir + "/charted.ksq";
  {
    test::ProgramStart p(Edition::Sql, {},
                         chartedScript(Edition::Sql, dir, "chart_deps",
                                       "[Record]\nCharField=CAT,F,0.3\n"
                                       "[GroupFooter1]\nCharField=GRP,F,0.5\nCalcChar=Label,F,0.9,0,,6,\"GRP+'!'\"\n"
                                       "CalcNum=GrpSum,F,1.5,2,,10,2,0,1,AMT,1,E,T\n"
                                       "CalcNum=Twice,F,2.5,2,,10,2,0,\"GrpSum*2\"\n"
                                       "[Summary]\nTextField=\"Summary\",F,0\n" +
                                           blankLines("Summary", 2 * kChartLines) +
                                           "[Sort]\nGroupField1=GRP\nSortField1=GRP\n"));
    ASSERT_TRUE(p.started && p.doc().m_bReportLoaded) << p.firstMessage();
    BarEditor editor("GroupSums", fieldIndex(p.doc(), "GrpSum"), fieldIndex(p.doc(), "Label"));
    ASSERT_EQ(placeChart(p.doc(), kBandSummary, 0, editor), 1);
    p.host.answerFile(report);
    ASSERT_TRUE(p.choose(30020));  // Save As
    ASSERT_TRUE(test::fileExists(report)) << p.firstMessage();
  }
  test::ProgramStart p(Edition::Sql, {}, report);
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  struct Deletion {
    uint32_t command;
    const char* list;
    const char* field;
    std::vector<std::string> listed;
  } deletions[] = {
      {30710, "#10092", "GrpSum", {"GrpSum() / Total", "Twice() / Calculation"}},
      {30700, "#10091", "Label", {"Label() / Calculation"}},
  };
  for (const Deletion& d : deletions) {
    SCOPED_TRACE(d.field);
    std::string message = "no warning";
    std::vector<std::string> listed, charts;
    p.host.onDialog("DDelCon", [&](Dialog& box) {
      message = box.text(201);
      for (int i = 0; i < box.count(200); ++i) listed.push_back(box.itemText(200, i));
      for (int i = 0; i < box.count(203); ++i) charts.push_back(box.itemText(203, i));
      box.userClick(kIdCancel);
    });
    const char* field = d.field;
    p.host.onDialog(d.list, [field](Dialog& list) {
      for (int row = 0; row < list.rowCount(1241); ++row)
        if (list.rowText(1241, row, 0).find(field) != std::string::npos) list.userSelectRow(1241, row);
      list.userClick(203);  // Delete
      list.userClick(kIdCancel);
    });
    ASSERT_TRUE(p.choose(d.command));
    EXPECT_EQ(message, "WARNING: The following will be removed when '" + std::string(d.field) +
                           "' is deleted.  The indicated charts will require corrections.");
    EXPECT_EQ(listed, d.listed);
    EXPECT_EQ(charts, std::vector<std::string>{"GroupSums"});
    EXPECT_GE(fieldIndex(p.doc(), d.field), 0);
  }
}
