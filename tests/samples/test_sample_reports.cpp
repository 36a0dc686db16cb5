// The main job end to end: tools/demo, run on this build over a 200-order
// sample, builds the three sample reports with each program and saves
// them; each program opens its saved reports again and prints them to
// PDF. The printed figures are checked against what SQLite itself computes
// over the sample database.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/report_summary.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

namespace kes::test {
namespace {

// The demo's output folder: the test "sample_demo" runs tools/demo on
// this build before these tests (a ctest fixture).
std::string demoFolder() { return KES_DEMO_FOLDER; }

// Rows of a query over the sample database, each column as SQLite gives
// it as text.
using Rows = std::vector<std::vector<std::string>>;
Rows query(const std::string& database, const std::string& sql) {
  Rows rows = sqliteColumns(database, sql);
  EXPECT_FALSE(rows.empty()) << sql;
  return rows;
}

class SampleReports : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_TRUE(fileExists(database())) << "tools/demo has not run"; }
  std::string folder() const { return demoFolder() + "/" + GetParam(); }
  std::string database() const { return demoFolder() + "/samples/sample.db"; }
  // The printed lines of a report's PDF, blanks collapsed.
  std::vector<std::string> printed(const std::string& report) const {
    const std::string pdf = folder() + "/" + report + ".pdf";
    EXPECT_TRUE(fileExists(pdf)) << pdf;
    return wordsByLine(popplerOutput("pdftotext", {"-layout", pdf}));
  }
};

// Every customer group's count and sum of TOTAL within each shipping
// status, each status's, and the grand totals, to the cent and in order.
TEST_P(SampleReports, GroupedOrdersMatchTheDatabase) {
  const std::vector<std::string> lines = printed("orders");
  const std::string money = "(-?[0-9,]+\\.[0-9]{2})";
  EXPECT_EQ(lineFigures(lines, "Customer ([0-9]+) orders ([0-9]+) total " + money),
            query(database(), "select custno, count(*), printf('%.2f', sum(total)) from orders"
                              " group by shipped, custno order by shipped, custno"));
  EXPECT_EQ(lineFigures(lines, "Status \\S+ orders ([0-9]+) total " + money),
            query(database(), "select count(*), printf('%.2f', sum(total)) from orders"
                              " group by shipped order by shipped"));
  EXPECT_EQ(lineFigures(lines, "Grand total orders ([0-9]+) total " + money),
            query(database(), "select count(*), printf('%.2f', sum(total)) from orders"));
}

// The page footer's "Page n of N": each page its own number and the count
// of the pages the PDF has (the page that ends with the summary has no
// page footer).
TEST_P(SampleReports, GroupedOrdersPagesShowTheirNumberOfThePageCount) {
  const std::string text = popplerOutput("pdftotext", {"-layout", folder() + "/orders.pdf"});
  std::vector<std::vector<std::string>> pages;
  for (size_t at = 0, end; (end = text.find('\f', at)) != std::string::npos; at = end + 1)
    pages.push_back(wordsByLine(text.substr(at, end - at)));
  ASSERT_GE(pages.size(), 3u);
  const std::string count = std::to_string(pages.size());
  for (size_t n = 0; n < pages.size(); ++n) {
    SCOPED_TRACE(n + 1);
    const Rows footer = lineFigures(pages[n], "Page ([0-9]+) of ([0-9]+)");
    if (n + 1 == pages.size() && footer.empty()) continue;
    EXPECT_EQ(footer, (Rows{{std::to_string(n + 1), count}}));
  }
}

// The instant report's record count and the sum of CREDIT, the one
// numeric column with decimals, printed under its dashes.
TEST_P(SampleReports, InstantCustomerListMatchesTheDatabase) {
  const std::vector<std::string> lines = printed("customers");
  const Rows expected = query(database(), "select count(*), printf('%.2f', sum(credit)) from customer");
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(lineFigures(lines, "Records printed: ([0-9]+)"), Rows{{expected[0][0]}});
  Rows sums;
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i - 1].find_first_not_of('-') == std::string::npos)
      for (auto& row : lineFigures({lines[i]}, "(-?[0-9,]+\\.[0-9]{2})")) sums.push_back(row);
  EXPECT_EQ(sums, Rows{{expected[0][1]}});
}

// Every customer has one label, three to a line in customer order (the
// last line holds what is left).
TEST_P(SampleReports, LabelsThreeAcross) {
  const std::vector<std::string> lines = printed("labels");
  const std::regex number("No\\. ([0-9]+)");
  std::vector<std::string> labels;
  std::vector<size_t> perLine;
  for (const std::string& line : lines) {
    size_t n = 0;
    for (std::sregex_iterator i(line.begin(), line.end(), number), end; i != end; ++i, ++n)
      labels.push_back((*i)[1]);
    if (n) perLine.push_back(n);
  }
  Rows customers = query(database(), "select custno from customer order by custno");
  std::vector<std::string> expected;
  for (auto& row : customers) expected.push_back(row[0]);
  EXPECT_EQ(labels, expected);
  ASSERT_FALSE(perLine.empty());
  for (size_t i = 0; i + 1 < perLine.size(); ++i) EXPECT_EQ(perLine[i], 3u) << "label line " << i;
  EXPECT_EQ(perLine.back(), (expected.size() - 1) % 3 + 1);
}

// The charted report as a reader sees it. Each status's footer holds a bar
// chart of its order totals by month: drawn at 100 dpi, a bar per month of
// the status, in their order, each as high as its total on one scale (at
// least a pixel wherever the total is above 2% of the largest) and
// labelled under it with its month, whole. The summary's pie names each
// status's slice with its share of all the totals. The printer library
// draws the charts into the pages as paths and text: no page holds an
// image.
TEST_P(SampleReports, ChartsReadAsTheirData) {
  const std::string pdf = folder() + "/charts.pdf";
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct Bar {
    std::string month;  // as the chart labels it: Jan-2022
    double total;
  };
  std::vector<std::vector<Bar>> statuses;
  std::string status;
  for (const auto& row : query(database(), "select shipped, cast(strftime('%m', orddate) as integer), "
                                           "strftime('%Y', orddate), sum(total) from orders "
                                           "group by 1, 3, 2 order by 1, 3, 2")) {
    if (statuses.empty() || row[0] != status) statuses.emplace_back();
    status = row[0];
    statuses.back().push_back({std::string(kMonths[std::stoi(row[1]) - 1]) + "-" + row[2], std::stod(row[3])});
  }
  ASSERT_FALSE(statuses.empty());
  const Rows shares = query(database(), "select case shipped when 1 then 'Shipped' else 'Not shipped' end || ' ' || "
                                        "printf('%.1f%%', 100.0 * sum(total) / (select sum(total) from orders))"
                                        " from orders group by shipped order by shipped");
  auto run = [](const std::string& tool, const std::vector<std::string>& args) {
    Process p;
    EXPECT_TRUE(p.start(tool, args)) << p.error();
    EXPECT_TRUE(p.wait(test::kHangBoundMs));
    EXPECT_EQ(p.exitCode(), 0) << tool;
  };
  // No pictures.
  const std::string images = scratchDir("chartimages") + "/image";
  run("pdfimages", {"-png", pdf, images});
  EXPECT_TRUE(QImage(QString::fromStdString(images + "-000.png")).isNull());

  const auto pages = pdfWords(pdf);
  ASSERT_FALSE(pages.empty());
  std::string all;
  for (const auto& page : pages)
    for (const PdfWord& w : page) all += w.text + " ";
  EXPECT_EQ(all.find("\xE2\x80\xA6"), std::string::npos) << "an elided text";
  EXPECT_EQ(all.find("..."), std::string::npos) << "an elided text";
  auto blue = [](QRgb p) { return qBlue(p) > 90 && qBlue(p) > 2 * qRed(p) && qBlue(p) > 2 * qGreen(p); };
  constexpr double kDpi = 100, kPoint = 72 / kDpi;
  size_t charted = 0;
  for (size_t n = 0; n < pages.size(); ++n) {
    const auto& words = pages[n];
    bool titled = false;
    for (size_t i = 0; i + 1 < words.size(); ++i) titled = titled || (words[i].text == "Order" && words[i + 1].text == "totals");
    if (!titled) continue;
    SCOPED_TRACE("the chart on page " + std::to_string(n + 1));
    ASSERT_LT(charted, statuses.size());
    const std::vector<Bar>& bars = statuses[charted++];
    const std::string png = scratchDir("chartpages") + "/page" + std::to_string(n + 1);
    run("pdftoppm", {"-r", "100", "-f", std::to_string(n + 1), "-l", std::to_string(n + 1), "-singlefile", "-png", pdf,
                     png});
    const QImage page(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(page.isNull());
    // The bars: runs of columns in the bars' blue, each as high as its
    // tallest column.
    struct Drawn {
      int left, right, height;
    };
    std::vector<Drawn> drawn;
    int bottom = 0;
    for (int x = 0; x < page.width(); ++x) {
      int top = -1, low = -1;
      for (int y = 0; y < page.height(); ++y)
        if (blue(page.pixel(x, y))) {
          if (top < 0) top = y;
          low = y;
        }
      if (top < 0) continue;
      if (drawn.empty() || drawn.back().right != x - 1) drawn.push_back({x, x, 0});
      drawn.back().right = x;
      drawn.back().height = std::max(drawn.back().height, low - top + 1);
      bottom = std::max(bottom, low);
    }
    ASSERT_EQ(drawn.size(), bars.size());
    double largest = 0;
    size_t tallest = 0;
    for (size_t i = 0; i < bars.size(); ++i)
      if (bars[i].total > largest) largest = bars[i].total, tallest = i;
    for (size_t i = 0; i < bars.size(); ++i) {
      SCOPED_TRACE(bars[i].month);
      EXPECT_NEAR(drawn[i].height, drawn[tallest].height * bars[i].total / largest, 2.0);
      if (bars[i].total > 0.02 * largest) EXPECT_GE(drawn[i].height, 1);
      // Its label under it.
      const double middle = (drawn[i].left + drawn[i].right + 1) / 2.0 * kPoint;
      bool labelled = false;
      for (const PdfWord& w : words)
        labelled = labelled || (w.text == bars[i].month && w.yMin > bottom * kPoint && w.yMin < bottom * kPoint + 40 &&
                                std::fabs((w.xMin + w.xMax) / 2 - middle) < 6);
      EXPECT_TRUE(labelled);
    }
  }
  EXPECT_EQ(charted, statuses.size());
  // The pie on the last page: each status's share at its slice.
  std::string last;
  for (const PdfWord& w : pages.back()) last += w.text + " ";
  EXPECT_NE(last.find("Share of each status"), std::string::npos) << last;
  for (const auto& share : shares) EXPECT_NE(last.find(share[0]), std::string::npos) << share[0] << " in " << last;
}

// Every saved report is a new report's, those built from scripts as the
// instant one: the title "Untitled" and, the demo naming no user, the
// login name as author, as libgsf reads the files.
TEST_P(SampleReports, SavedReportsCarryANewReportsSummary) {
  const passwd* login = getpwuid(getuid());
  ASSERT_NE(login, nullptr);
  for (const char* report : {"orders", "labels", "charts", "customers"})
    EXPECT_EQ(reportSummaryText(folder() + "/" + report + "." + GetParam()),
              std::string("dc:title=Untitled\ndc:creator=") + login->pw_name +
                  "\ndc:subject=\ndc:keywords=\ndc:description=\n")
        << report;
}

INSTANTIATE_TEST_SUITE_P(Programs, SampleReports, ::testing::Values("kxb", "ksq"));

}  // namespace

// A run whose saves fail keeps the reports of the earlier run and says
// why: kes_samples replaces a report only with a complete new one. The
// file-size limit of 2 KB stands for a full disk: the scripts as run and
// the labels fit, the grouped orders' report does not.
TEST(SampleReportsSave, AFailedSaveKeepsTheEarlierReport) {
  const std::string out = scratchDir("samplesave");
  const std::string old = readFile(demoFolder() + "/kxb/orders.kxb");
  ASSERT_FALSE(old.empty()) << "tools/demo has not run";
  ASSERT_EQ(std::system(("mkdir -p '" + out + "/kxb' '" + out + "/home'").c_str()), 0);
  writeFile(out + "/kxb/orders.kxb", old);
  Command command = buildProgram("kes_samples", out + "/home", {"--reports", demoFolder() + "/samples", out});
  command.env = {"KES_HOME=" + out + "/home", "ODBCSYSINI=" + out + "/home", "ODBCINI=" + out + "/home/odbc.ini"};
  command.err = out + "/stderr";
  command.fileSizeLimit = 2048;
  EXPECT_GT(run(command), 0);
  const std::string err = command.err;
  EXPECT_EQ(readFile(out + "/kxb/orders.kxb"), old);
  const std::string shown = readFile(err);
  EXPECT_NE(shown.find("kes_samples: " + out + "/kxb/orders.kxb (File too large) writing report\n"), std::string::npos)
      << shown;
}

}  // namespace kes::test
