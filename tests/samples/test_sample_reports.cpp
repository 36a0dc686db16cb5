// The main job end to end: tools/demo, run on this build over a 200-order
// sample, builds the three sample reports with each program and saves
// them; each program opens its saved reports again and prints them to
// PDF. The printed figures are checked against what SQLite itself computes
// over the sample database.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/program_run.h"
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

// The charted report: each status's footer holds a bar chart of its
// customers' totals and the summary a pie of every customer's. The
// printer library draws each chart into its page as paths and text: each
// chart's title is text on its page and no page holds an image. The pages
// drawn at 50 dpi show the blue bars once on each status footer's page,
// inside the chart's box 4.5 inches wide, and the red pie on the last.
TEST_P(SampleReports, ChartsDrawnInTheFootersAndTheSummary) {
  const std::string pdf = folder() + "/charts.pdf";
  const Rows statuses = query(database(), "select count(distinct shipped) from orders");
  const int statusCount = std::stoi(statuses[0][0]);
  struct Hue {
    bool (*is)(QRgb);
  } blue{[](QRgb p) { return qBlue(p) > 90 && qBlue(p) > 2 * qRed(p) && qBlue(p) > 2 * qGreen(p); }},
      red{[](QRgb p) { return qRed(p) > 90 && qRed(p) > 2 * qGreen(p) && qRed(p) > 2 * qBlue(p); }};
  // The count of a hue's pixels within a box of an image.
  auto countIn = [](const QImage& image, const Hue& hue, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) n += hue.is(image.pixel(x, y));
    return n;
  };
  auto run = [](const std::string& tool, const std::vector<std::string>& args) {
    Process p;
    EXPECT_TRUE(p.start(tool, args)) << p.error();
    EXPECT_TRUE(p.wait(test::kHangBoundMs));
    EXPECT_EQ(p.exitCode(), 0) << tool;
  };

  // The titles, page by page.
  const std::string text = popplerOutput("pdftotext", {"-layout", pdf});
  std::vector<std::string> pageTexts;
  for (size_t at = 0, end; (end = text.find('\f', at)) != std::string::npos; at = end + 1)
    pageTexts.push_back(text.substr(at, end - at));
  ASSERT_FALSE(pageTexts.empty());
  int barTitles = 0;
  for (const std::string& page : pageTexts) barTitles += page.find("Customer totals") != std::string::npos;
  EXPECT_EQ(barTitles, statusCount);
  EXPECT_NE(pageTexts.back().find("Share of each customer"), std::string::npos);
  // No pictures.
  const std::string images = scratchDir("chartimages") + "/image";
  run("pdfimages", {"-png", pdf, images});
  EXPECT_TRUE(QImage(QString::fromStdString(images + "-000.png")).isNull());

  const std::string pages = scratchDir("chartpages") + "/page";
  run("pdftoppm", {"-r", "50", "-png", pdf, pages});
  std::vector<QImage> drawn;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "-%d.png", n);
    QImage page(QString::fromStdString(pages + name));
    if (page.isNull()) break;
    drawn.push_back(page);
  }
  ASSERT_FALSE(drawn.empty());
  int bluePages = 0;
  for (const QImage& page : drawn) {
    if (countIn(page, blue, page.rect()) <= 300) continue;
    ++bluePages;
    QRect bars;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (blue.is(page.pixel(x, y))) bars |= QRect(x, y, 1, 1);
    EXPECT_LE(bars.width(), 225);
    EXPECT_GT(bars.width(), 150);
  }
  EXPECT_EQ(bluePages, statusCount);
  EXPECT_GT(countIn(drawn.back(), red, drawn.back().rect()), 300);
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
