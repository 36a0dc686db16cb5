// Where the programs print what a report places, read back from their PDFs
// (pdftotext's word boxes, in points) and compared with the inches and
// millimetres of the report's own settings: its margins, the positions
// its script gives its items, the sizes of its label stock, its record
// width. Each report is printed unattended by both programs over the same
// rows (kxb over the sample's dBASE tables, ksq over the sample database
// through ODBC), in an inch report and a metric one where it matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/report_script.h"
#include "layout/line_box_tool.h"
#include "tests/app/program_print.h"
#include "tests/data/sql/sample_report_fixture.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;
using test::PdfWord;

namespace {

// Half a point: a position stands within half a screen pixel (0.375 pt)
// of its place.
constexpr double kNear = 0.5;
constexpr double kPointsPerInch = 72.0;
constexpr double kPointsPerMm = 72.0 / 25.4;

struct Printed {
  std::vector<std::vector<PdfWord>> pages;
  std::vector<std::pair<double, double>> sizes;  // each page's width and height
};

// A script (its sections after [Report], which names the master table) as
// the program prints it over the sample data; a metric report when the
// settings' measure is metric.
Printed printScript(const std::string& program, const std::string& name, const std::string& table,
                    const std::string& sections, bool metric) {
  EXPECT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("printed_positions");
  std::filesystem::create_directories(dir + "/home-" + program);
  test::writeFile(dir + "/home-" + program + "/win.ini", metric ? "[intl]\niMeasure=0\n" : "[intl]\niMeasure=1\n");
  const std::string script = "[Report]\nMasterTable=dbase3/" + table + "\n" + sections;
  test::writeFile(dir + "/" + name + ".kss",
                  test::scriptForProgram(script, program, test::odbcSandbox().dir + "/samples"));
  const std::string pdf = test::printPdfWithProgram(program, dir, name + ".kss");
  if (!test::fileExists(pdf)) return {};
  return {test::pdfWords(pdf), test::pdfPageSizes(pdf)};
}

std::vector<PdfWord> wordsMatching(const std::vector<PdfWord>& page, const std::string& pattern) {
  const std::regex re(pattern);
  std::vector<PdfWord> out;
  for (const PdfWord& w : page)
    if (std::regex_match(w.text, re)) out.push_back(w);
  return out;
}

// The distinct values of a word edge, to within half a point, in order.
std::vector<double> distinct(const std::vector<PdfWord>& words, double PdfWord::*edge) {
  std::vector<double> out;
  for (const PdfWord& w : words) out.push_back(w.*edge);
  std::sort(out.begin(), out.end());
  std::vector<double> kept;
  for (double v : out)
    if (kept.empty() || v - kept.back() > kNear) kept.push_back(v);
  return kept;
}

std::vector<std::vector<std::string>> query(const std::string& sql) {
  EXPECT_TRUE(test::sampleDatabase());
  return test::sqliteColumns(test::odbcSandbox().samplesDb, sql);
}

}  // namespace

// Text, field and number items, left-aligned, right-aligned and centred,
// in the page header and the record band: each prints where the script
// puts it from the 1.00 in left margin (the first two at 144 and 252 pt),
// in both programs, the same in an inch and in a metric report.
TEST(PrintedPositions, ItemsStandWhereTheScriptPlacesThem) {
  const std::string sections =
      "[PageFormat]\nTopMargin=0.50\nLeftMargin=1.00\nRightMargin=0.50\n"
      "[PageHeader]\nTextField=\"AtOne\",F,1.0\nTextField=\"AtTwoFive\",F,2.5\n"
      "TextField=\"EndsFive\",F,5.0,2\nTextField=\"MidSix\",F,6.0,1\n"
      "[Record]\nCharField=ORDNO,F,0\nNumField=CUSTNO,F,1.0,0,,6,0,0\nNumField=TOTAL,F,4.4,2,,9,2,0\n"
      "DateField=ORDDATE,F,6.0,1,,17\n"
      "[Sort]\nSortField1=ORDNO\n";
  const double margin = 1.00 * kPointsPerInch;
  auto at = [&](double inches) { return margin + inches * kPointsPerInch; };
  const auto orders = query("select count(*) from orders");
  ASSERT_EQ(orders.size(), 1u);
  for (const char* program : {"kxb", "ksq"})
    for (bool metric : {false, true}) {
      SCOPED_TRACE(std::string(program) + (metric ? " metric" : " inches"));
      const Printed p = printScript(program, "items", "ORDERS.DBF", sections, metric);
      ASSERT_FALSE(p.pages.empty());
      std::map<std::string, PdfWord> header;
      for (const PdfWord& w : p.pages[0]) header.emplace(w.text, w);
      for (const char* word : {"AtOne", "AtTwoFive", "EndsFive", "MidSix"}) ASSERT_EQ(header.count(word), 1u) << word;
      EXPECT_NEAR(header["AtOne"].xMin, 144.0, kNear);
      EXPECT_NEAR(header["AtTwoFive"].xMin, 252.0, kNear);
      EXPECT_NEAR(header["EndsFive"].xMax, at(5.0), kNear);
      EXPECT_NEAR((header["MidSix"].xMin + header["MidSix"].xMax) / 2, at(6.0), kNear);
      // Every record's items, on every page: the order number from the
      // margin, the customer number from 1 in, the total ending at 4.4 in,
      // the date centred on 6 in.
      size_t records = 0;
      for (const auto& page : p.pages) {
        const auto numbers = wordsMatching(page, "[0-9]{7}");
        records += numbers.size();
        for (const PdfWord& w : numbers) EXPECT_NEAR(w.xMin, margin, kNear) << w.text;
        for (const PdfWord& w : wordsMatching(page, "[0-9]{1,6}")) EXPECT_NEAR(w.xMin, at(1.0), kNear) << w.text;
        for (const PdfWord& w : wordsMatching(page, "[0-9]+\\.[0-9]{2}")) EXPECT_NEAR(w.xMax, at(4.4), kNear) << w.text;
        for (const PdfWord& w : wordsMatching(page, "[0-9]{4}-[0-9]{2}-[0-9]{2}"))
          EXPECT_NEAR((w.xMin + w.xMax) / 2, at(6.0), kNear) << w.text;
      }
      EXPECT_EQ(std::to_string(records), orders[0][0]);
    }
}

// An item placed at "+0" after a field starts where the field ends on the
// layout, and a date is as wide there as the widest date it prints (a long
// month name): each record prints on one line, its order number, "A", its
// date, "B", its total and "C" in that order, no word over the next.
TEST(PrintedPositions, AnItemAtPlusZeroStandsClearOfTheFieldBeforeIt) {
  const std::string sections =
      "[Record]\nCharField=ORDNO,F,0\nTextField=\"A\",F,+0\nDateField=ORDDATE,F,+0,0,,5\nTextField=\"B\",F,+0\n"
      "NumField=TOTAL,F,+0,0,,9,2,0\nTextField=\"C\",F,+0\n";
  const auto orders = query("select count(*) from orders");
  ASSERT_EQ(orders.size(), 1u);
  for (const char* program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    const Printed p = printScript(program, "plus", "ORDERS.DBF", sections, false);
    ASSERT_FALSE(p.pages.empty());
    size_t records = 0;
    for (const auto& page : p.pages) {
      std::map<long, std::vector<PdfWord>> lines;
      for (const PdfWord& w : page) lines[std::lround(w.yMin * 10)].push_back(w);
      for (auto& [y, words] : lines) {
        std::sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; });
        std::string text;
        for (const PdfWord& w : words) text += w.text + " ";
        EXPECT_TRUE(std::regex_match(text, std::regex("[0-9]{7} A [A-Z][a-z]+ [0-9]{1,2}, [0-9]{4} B [0-9]+\\.[0-9]{2} C ")))
            << text;
        for (size_t i = 1; i < words.size(); ++i) EXPECT_LE(words[i - 1].xMax, words[i].xMin + 0.01) << text;
        ++records;
      }
    }
    EXPECT_EQ(std::to_string(records), orders[0][0]);
  }
}

// Each kind of label stock: its labels stand at its margins and pitches,
// as many to a page as it holds, on its paper (an A4 stock on A4, also in
// an inch report), in both programs. The expected sizes are the stock's
// own, in its unit; a Pin stock centres its labels on its form, its
// margins and pitch whole hundredths of an inch.
TEST(PrintedPositions, LabelStocksPrintAtTheirPitchOnTheirPaper) {
  struct Stock {
    const char* name;
    bool metric;
    double unit;  // points per unit of the sizes below
    double left, top, across, down;  // margins and pitches
    int columns, perPage;
    double width, height;  // the paper, points
    bool placesChecked;    // an A4 stock in an inch report: its sizes in hundredths of an inch
  } stocks[] = {
      // Address 1x2-5/8: 3 x 10, margins 0.1875 and 0.5 in, pitches 2.75 and 1 in.
      {"Address 1x2-5/8", false, kPointsPerInch, 0.1875, 0.5, 2.75, 1.0, 3, 30, 612, 792, true},
      // A4 38x64: 3 x 7, margins 7.2 and 15.1 mm, pitches 66 and 38.1 mm.
      {"A4 38x64", true, kPointsPerMm, 7.2, 15.1, 66, 38.1, 3, 21, 595.28, 841.89, true},
      // A4 37x105: 2 x 8, margins 0 and 0.5 mm, pitches 105 and 37 mm.
      {"A4 37x105", true, kPointsPerMm, 0, 0.5, 105, 37, 2, 16, 595.28, 841.89, true},
      {"A4 37x105", false, kPointsPerMm, 0, 0.5, 105, 37, 2, 16, 595.28, 841.89, false},
      // Pin 3-up 3-1/2: labels 3.5 x 0.9375 in (0.94 kept) at 3.625 in
      // (3.63 kept) across an 11 in form: margins (11 - 2 x 3.63 - 3.5) / 2
      // = 0.12 and (1 - 0.94) / 2 = 0.03 in.
      {"Pin 3-up 3-1/2", false, kPointsPerInch, 0.12, 0.03, 3.63, 1.0, 3, 30, 612, 792, true},
  };
  const auto customers = query("select count(*) from customer");
  ASSERT_EQ(customers.size(), 1u);
  const int count = std::stoi(customers[0][0]);
  for (const char* program : {"kxb", "ksq"})
    for (const Stock& k : stocks) {
      SCOPED_TRACE(std::string(program) + " " + k.name + (k.metric ? " metric" : " inches"));
      const Printed p = printScript(program, "labels", "CUSTOMER.DBF",
                                    std::string("[RecordFormat]\nAveryLabel=") + k.name +
                                        "\n[Record]\nTextField=\"No.\",F,0\nNumField=CUSTNO,F,0.4,0,,6,0,0\n"
                                        "[Record]\nCharField=NAME,F,0,0,,20\n",
                                    k.metric);
      ASSERT_FALSE(p.pages.empty());
      EXPECT_EQ(int(p.pages.size()), (count + k.perPage - 1) / k.perPage);
      for (const auto& [width, height] : p.sizes) {
        EXPECT_NEAR(width, k.width, 1.0);
        EXPECT_NEAR(height, k.height, 1.0);
      }
      const std::vector<PdfWord> labels = wordsMatching(p.pages[0], "No\\.");
      EXPECT_EQ(int(labels.size()), k.perPage);
      if (!k.placesChecked) continue;
      const std::vector<double> xs = distinct(labels, &PdfWord::xMin), ys = distinct(labels, &PdfWord::yMin);
      ASSERT_EQ(int(xs.size()), k.columns);
      for (int c = 0; c < k.columns; ++c) EXPECT_NEAR(xs[size_t(c)], (k.left + c * k.across) * k.unit, kNear) << c;
      ASSERT_EQ(int(ys.size()), k.perPage / k.columns);
      // A row's text stands at its label's top (its box a little above).
      EXPECT_NEAR(ys[0], k.top * k.unit, 1.5);
      for (size_t r = 1; r < ys.size(); ++r) EXPECT_NEAR(ys[r] - ys[0], double(r) * k.down * k.unit, kNear) << r;
    }
}

// Records laid across step right by the record width, in Across and in
// Down order (the orders, more than a column holds), their word-wrapped
// order numbers with them. (The band suite prints columns without a
// record width, which share the printable width.)
TEST(PrintedPositions, RecordColumnsStepByTheRecordWidth) {
  struct Case {
    const char* recordFormat;
    double width;  // inches
  } cases[] = {
      {"RecordsAcross=3\nRecordWidth=2.30\n", 2.30},
      {"RecordsAcross=3\nRecordWidth=2.30\nPrintColsAcross=F\n", 2.30},
  };
  for (const char* program : {"kxb", "ksq"})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(program) + " " + k.recordFormat);
      const Printed p = printScript(program, "across", "ORDERS.DBF",
                                    std::string("[PageFormat]\nLeftMargin=0.50\nRightMargin=0.50\n[RecordFormat]\n") +
                                        k.recordFormat + "[Record]\nTextField=\"No.\",F,0.2\nCharField=ORDNO,F,0.6,3\n",
                                    false);
      ASSERT_FALSE(p.pages.empty());
      const std::vector<PdfWord> labels = wordsMatching(p.pages[0], "No\\."), numbers = wordsMatching(p.pages[0], "[0-9]{7}");
      EXPECT_EQ(numbers.size(), labels.size());
      const std::vector<double> xs = distinct(labels, &PdfWord::xMin), ns = distinct(numbers, &PdfWord::xMin);
      ASSERT_EQ(xs.size(), 3u);
      ASSERT_EQ(ns.size(), 3u);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(xs[size_t(c)], (0.5 + 0.2 + c * k.width) * kPointsPerInch, kNear) << c;
        EXPECT_NEAR(ns[size_t(c)], (0.5 + 0.6 + c * k.width) * kPointsPerInch, kNear) << c;
      }
    }
}

// The demo's orders report (grouped by shipping status and customer, a
// footer per customer, "Page n of N") printed by both programs over the
// demo's own rows (the sample generator's 3000 orders, as dBASE tables for
// kxb and copied into the test data source for ksq): as many pages, each
// ending on the same order, every word of every page at the same place.
// Each program prints its own script of the report (the shipping status
// is a logical column in dBASE, an integer in SQLite, so the status words
// themselves differ).
TEST(PrintedPositions, TheDemoOrdersPrintTheSamePagesInBothPrograms) {
  const std::string dir = test::scratchDir("demo_orders");
  test::Command generate = test::buildProgram("kes_samples", dir + "/home", {dir + "/samples"});
  generate.env = {};
  ASSERT_EQ(test::run(generate), 0);
  // The orders as the sample declares them (its dates DATE).
  const std::string db = test::odbcSandbox().testDb;
  const auto declared = test::sqliteColumns(dir + "/samples/sample.db", "select sql from sqlite_master where name = 'orders'");
  ASSERT_EQ(declared.size(), 1u);
  const std::string create = std::regex_replace(declared[0][0], std::regex("^CREATE TABLE orders"), "CREATE TABLE demo_orders");
  const std::string statements = "attach '" + dir + "/samples/sample.db' as demo;\n"
                                 "drop table if exists demo_orders;\n" + create + ";\n"
                                 "insert into demo_orders select * from demo.orders;\n";
  ASSERT_TRUE(test::sqliteScript(db, dir + "/copy.sql", statements));
  std::map<std::string, std::vector<std::vector<PdfWord>>> printed;
  for (const char* program : {"kxb", "ksq"}) {
    std::string script = test::readFile(std::string(KES_FIXTURES) + "/../../samples/reports/" + program + "/orders.kss");
    const std::string table = program == std::string("kxb") ? "MasterTable=" + dir + "/samples/dbase3/ORDERS.DBF"
                                                            : "DataSource=KesTest\nMasterTable=demo_orders";
    script = std::regex_replace(script, std::regex("\nDataSource=[^\n]*"), "");
    script = std::regex_replace(script, std::regex("\nMasterTable=[^\n]*"), "\n" + table);
    test::writeFile(dir + "/" + program + ".kss", script);
    const std::string pdf = test::printPdfWithProgram(program, dir, std::string(program) + ".kss");
    ASSERT_TRUE(test::fileExists(pdf)) << program;
    printed[program] = test::pdfWords(pdf);
  }
  const auto& kxb = printed["kxb"];
  const auto& ksq = printed["ksq"];
  ASSERT_GT(kxb.size(), 2u);
  ASSERT_EQ(kxb.size(), ksq.size());
  std::set<std::string> all;
  for (size_t n = 0; n < kxb.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    // The order numbers of the page, the last the one it ends on.
    std::vector<std::string> a, b;
    for (const PdfWord& w : wordsMatching(kxb[n], "[0-9]{7}")) a.push_back(w.text);
    for (const PdfWord& w : wordsMatching(ksq[n], "[0-9]{7}")) b.push_back(w.text);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    all.insert(a.begin(), a.end());
    // Every word of the page at the same place.
    ASSERT_EQ(kxb[n].size(), ksq[n].size());
    for (size_t i = 0; i < kxb[n].size(); ++i) {
      EXPECT_NEAR(kxb[n][i].xMin, ksq[n][i].xMin, 0.01) << kxb[n][i].text;
      EXPECT_NEAR(kxb[n][i].yMin, ksq[n][i].yMin, 0.01) << kxb[n][i].text;
    }
  }
  // Every order printed once.
  EXPECT_EQ(std::to_string(all.size()), test::sqliteColumns(db, "select count(*) from demo_orders")[0][0]);
}

namespace {

struct Rule {
  double left, top, right, bottom;  // points, from the page's top left
};

// The lines the printer library drew on a PDF's first page: thin filled
// rectangles (a device pixel across), as pdftocairo writes them in SVG.
std::vector<Rule> pdfRules(const std::string& pdf) {
  const std::string svg = test::popplerOutput("pdftocairo", {"-svg", "-f", "1", "-l", "1", pdf});
  const size_t page = svg.find("</defs>");  // the glyphs come before
  std::vector<Rule> out;
  const std::regex rect("d=\"M ([-0-9.]+) ([-0-9.]+) L ([-0-9.]+) ([-0-9.]+) L ([-0-9.]+) ([-0-9.]+) L ([-0-9.]+) "
                        "([-0-9.]+) Z");
  for (auto it = std::sregex_iterator(svg.begin() + std::ptrdiff_t(std::min(page, svg.size())), svg.end(), rect);
       it != std::sregex_iterator(); ++it) {
    double v[8];
    for (int k = 0; k < 8; ++k) v[k] = std::stod((*it)[k + 1]);
    const Rule r{std::min({v[0], v[2], v[4], v[6]}), std::min({v[1], v[3], v[5], v[7]}),
                 std::max({v[0], v[2], v[4], v[6]}), std::max({v[1], v[3], v[5], v[7]})};
    if (r.right - r.left < 1 || r.bottom - r.top < 1) out.push_back(r);
  }
  return out;
}

}  // namespace

// A box round the record line from the margin to 4 in, a line down it at
// 2 in, a line across the page header from 1 in to 3 in: each printed where
// the layout draws it from the report's left margin, the box round every
// record's text, in both editions.
class PrintedGraphics : public ::testing::TestWithParam<test::SampleSource> {};

TEST_P(PrintedGraphics, LinesAndBoxesStandWhereTheLayoutDrawsThem) {
  ASSERT_TRUE(test::sampleDatabase());
  test::SampleReport r(GetParam());
  ASSERT_EQ(r.attach("ORDERS"), 0);
  CKesDoc& doc = r.doc;
  doc.ApplyNewReportDefaults(false, false);  // as the new-report flow leaves it
  test::setScreenLayout(doc);
  const std::string dir = test::scratchDir("printed_graphics");
  test::writeFile(dir + "/boxes.kss", "[Report]\nMasterTable=orders\n[PageHeader]\nTextField=\"Orders\",F,0\n"
                                     "[PageHeader]\n[Record]\nCharField=ORDNO,F,0.2,0,,7\nNumField=TOTAL,F,3.0,2,,9,2,0\n");
  doc.m_scriptPath = dir + "/boxes.kss";
  ASSERT_TRUE(RunReportScript(doc)) << (r.host.messages().empty() ? "" : r.host.messages()[0].text);
  const int inch = doc.LayoutInchX();
  const BandLine& record = doc.bandLine(2);
  ASSERT_EQ(record.kind, kBandRecord);
  ASSERT_NE(CreateLineBox(doc, 0, record.topRow(), 4 * inch, record.bottom, kItemBox), nullptr);
  doc.m_lineStyleWord = uint16_t(doc.m_lineStyleWord | 0x40);
  ASSERT_NE(CreateLineBox(doc, 2 * inch, record.topRow(), 2 * inch, record.bottom, kItemLine), nullptr);
  doc.m_lineStyleWord = uint16_t(doc.m_lineStyleWord & ~0x40);
  const BandLine& header = doc.bandLine(1);
  ASSERT_NE(CreateLineBox(doc, inch, header.baseline, 3 * inch, header.baseline, kItemLine), nullptr);
  const std::string pdf = r.printPdf("boxes");
  EXPECT_TRUE(r.host.messages().empty()) << (r.host.messages().empty() ? "" : r.host.messages()[0].text);
  // The margin the report printed with, in points.
  ASSERT_EQ(doc.m_page.measureMode, 1);
  const double margin = doc.m_page.leftMargin * kPointsPerInch / 100;
  auto at = [&](double inches) { return margin + inches * kPointsPerInch; };
  std::vector<Rule> across, down;
  for (const Rule& rule : pdfRules(pdf)) (rule.right - rule.left < 1 ? down : across).push_back(rule);
  // The header's line, and each record's box: its sides at the margin and
  // at 4 in, its top and bottom from one to the other; the line down at 2 in.
  std::vector<Rule> left, right, middle, headerRule;
  for (const Rule& rule : down) {
    if (std::abs(rule.left - at(0)) <= kNear) left.push_back(rule);
    else if (std::abs(rule.left - at(4)) <= kNear) right.push_back(rule);
    else if (std::abs(rule.left - at(2)) <= kNear) middle.push_back(rule);
    else ADD_FAILURE() << "a line down at " << rule.left;
  }
  for (const Rule& rule : across) {
    if (std::abs(rule.left - at(1)) <= kNear) {
      EXPECT_NEAR(rule.right, at(3), kNear);
      headerRule.push_back(rule);
    } else {
      EXPECT_NEAR(rule.left, at(0), kNear);
      EXPECT_NEAR(rule.right, at(4), kNear);
    }
  }
  EXPECT_EQ(headerRule.size(), 1u);
  const std::vector<PdfWord> numbers = wordsMatching(test::pdfWords(pdf)[0], "[0-9]{7}");
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(left.size(), numbers.size());
  EXPECT_EQ(right.size(), numbers.size());
  EXPECT_EQ(middle.size(), numbers.size());
  // Each order number stands inside its box, at 0.2 in.
  for (const PdfWord& w : numbers) {
    EXPECT_NEAR(w.xMin, at(0.2), kNear) << w.text;
    const double y = (w.yMin + w.yMax) / 2;
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [&](const Rule& b) { return b.top < y && y < b.bottom; }), 1)
        << w.text;
    EXPECT_EQ(std::count_if(middle.begin(), middle.end(), [&](const Rule& b) { return b.top < y && y < b.bottom; }), 1)
        << w.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, PrintedGraphics, ::testing::Values(test::SampleSource::Sql, test::SampleSource::Dbase));
