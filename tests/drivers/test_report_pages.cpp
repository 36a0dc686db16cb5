// A whole report run through the real drivers: the text driver, loaded by
// the output-driver loader, writes the pages of the golden file; the
// printer library prints the same lines in the same order to a PDF.
#include <gtest/gtest.h>

#include <QFile>
#include <map>
#include <regex>
#include <sstream>

#include "output/driver_loading.h"
#include "platform/handles.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/output/group_report.h"
#include "tests/output/sales_report.h"
#include "tests/output/wrapped_report.h"

using namespace kes;
using namespace kes::test;

namespace {

struct SalesHolder {
  SalesReport report;
};
struct ReportPages : SalesHolder, RunParts {
  ReportPages() : RunParts(report, report.engine()) {}
};
struct GroupedHolder {
  GroupedReport report;
};
struct GroupedPages : GroupedHolder, RunParts {
  GroupedPages() : RunParts(report, report.engine()) {}
};

struct SetHeightHolder {
  SetHeightReport report;
};
struct SetHeightPages : SetHeightHolder, RunParts {
  SetHeightPages() : RunParts(report, report.engine()) {}
};
struct WrappedHolder {
  WrappedReport report{40};
};
struct WrappedPages : WrappedHolder, RunParts {
  WrappedPages() : RunParts(report, report.engine()) {}
};

template <class Pages>
std::string runThroughTextDriver(Pages& r, const std::string& name = "sales") {
  ensureApp();
  LoaderHost host;
  host.output = &r.output;
  OutputDriverLoader loader(host);
  ModuleHandle driver = loader.LoadOutputDriver(binaryPath("libkestxtx.so"), 1);
  EXPECT_NE(driver, nullptr);
  EXPECT_TRUE(host.errors.empty());
  r.output.m_hOutputDriver = driver;
  const std::string path = scratchDir("report_pages") + "/" + name + ".txt";
  QFile file(QString::fromStdString(path));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const uint32_t fileId = handleTable().add(&file);
  uint8_t page[28] = {};
  setUpTextJob(r.output, fileId, page);
  char device[] = "printer", driverName[] = "driver";
  EXPECT_EQ(r.output.template CallDriver<kOrdBeginDoc>(static_cast<void*>(page), static_cast<void*>(device),
                                              static_cast<const void*>(driverName), 0)
                .result,
            0);
  r.run.m_settings.topMargin = 240;
  r.run.m_settings.bottomMargin = 3600;
  r.run.RunReport();
  EXPECT_EQ(r.output.m_RunState, kRunGoOn);
  r.output.template CallDriver<kOrdEndDoc>(0);
  file.close();
  handleTable().remove(fileId);
  r.output.m_hOutputDriver = nullptr;
  freeModule(driver);
  return readFile(path);
}

// Runs the report through the printer library to a PDF; its path. The
// viewer driver gets a context on its viewer file, as the viewer export's
// print job opens it.
template <class Pages>
std::string runThroughPrinterLibrary(Pages& r, const std::string& name, bool viewer = false) {
  ensureApp();
  DriverModule kespd(viewer ? "libkesviewx.so" : "libkespd.so");
  addTestFonts(r.output);
  r.output.m_hOutputDriver = kespd.handle();
  gdi::PrinterSettings s;
  s.paperSize = 1;
  const std::string pdf = scratchDir("report_pages_pdf") + "/" + name + (viewer ? ".pdi" : ".pdf");
  auto dc = viewer ? gdi::DeviceContext::forPdf(pdf, s) : gdi::DeviceContext::forPrinter("", s);
  EXPECT_NE(dc, nullptr);
  if (!dc) return "";
  uint32_t printer = gdi::registerDC(std::move(dc));
  setUpPrinterJob(r.output, printer, false);
  uint8_t scratch[64] = {}, title[260] = {};
  EXPECT_NE(r.output.template CallDriver<kOrdBeginDoc>(static_cast<void*>(scratch), static_cast<void*>(title),
                                                       static_cast<const void*>(nullptr), 0)
                .result,
            0);
  EXPECT_GT(gdi::dcFromHandle(printer)->startDoc(name, pdf), 0);
  r.run.m_settings.topMargin = 240;
  r.run.m_settings.bottomMargin = 3600;
  r.run.RunReport();
  EXPECT_EQ(r.output.m_RunState, kRunGoOn);
  r.output.template CallDriver<kOrdEndDoc>(0);
  r.output.m_hOutputDriver = nullptr;
  return pdf;
}

// Runs the report as an export through a page export driver that makes
// its own file from the job; the file's path.
template <class Pages>
std::string runThroughPageExport(Pages& r, const char* library, int type, const std::string& file) {
  ensureApp();
  addTestFonts(r.output);
  LoaderHost host;
  host.output = &r.output;
  OutputDriverLoader loader(host);
  ModuleHandle driver = loader.LoadOutputDriver(binaryPath(library), type == 8 ? 2 : 1);
  EXPECT_NE(driver, nullptr);
  EXPECT_TRUE(host.errors.empty());
  r.output.m_hOutputDriver = driver;
  const std::string path = scratchDir("report_pages_export") + "/" + file;
  if (type == 5) {
    setUpRtfJob(r.output, path);
    // The text driver's page: eleven inches from the top.
    r.output.m_pJobRecord->set(kJobRtfPrintableHeight, 7920);
    r.output.m_pJobRecord->set(kJobRtfTopOffset, 0);
  } else
    setUpHtmlJob(r.output, path, 0, 0);
  uint8_t page[28] = {};
  char device[] = "printer", driverName[] = "driver";
  EXPECT_EQ(r.output.template CallDriver<kOrdBeginDoc>(static_cast<void*>(page), static_cast<void*>(device),
                                                       static_cast<const void*>(driverName), 0)
                .result,
            0);
  r.run.m_settings.exporting = true;
  r.run.m_settings.exportType = type;
  r.run.m_settings.topMargin = 240;
  r.run.m_settings.bottomMargin = 3600;
  r.run.RunReport();
  EXPECT_EQ(r.output.m_RunState, kRunGoOn);
  EXPECT_EQ(r.output.template CallDriver<kOrdEndDoc>(0).result, 1);
  r.output.m_hOutputDriver = nullptr;
  freeModule(driver);
  return path;
}

}  // namespace

// The words of a text in order, markup and unrtf's notes left out.
std::vector<std::string> exportWords(std::string text) {
  text = std::regex_replace(text, std::regex("<[^>]*>|###[^\n]*|-{5,}"), " ");
  std::vector<std::string> words;
  for (const std::string& line : wordsByLine(text))
    for (size_t start = 0, end; start < line.size(); start = end + 1) {
      end = line.find(' ', start);
      if (end == std::string::npos) end = line.size();
      if (end > start) words.push_back(line.substr(start, end - start));
    }
  return words;
}

// Where two word lists part: the index and the words from there.
std::string whereTheyPart(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::string out = "at word " + std::to_string(i) + ":";
  for (size_t k = i; k < i + 8 && k < a.size(); ++k) out += " " + a[k];
  out += " | expected:";
  for (size_t k = i; k < i + 8 && k < b.size(); ++k) out += " " + b[k];
  return out;
}

// The RTF and HTML exports of a real run hold the text export's words in
// its order: the RTF as unrtf reads it, the HTML's text boxes in the page
// (a right-aligned figure's closing bracket is a box of its own; the
// driver's test reads its pages in Chromium).
TEST(ReportPages, ThePageExportDriversWriteTheReportsWords) {
  ReportPages textRun;
  const std::vector<std::string> expected = exportWords(runThroughTextDriver(textRun));
  ASSERT_GT(expected.size(), 100u);

  ReportPages rtfRun;
  const auto rtfWords = exportWords(rtfPlainText(runThroughPageExport(rtfRun, "libkesrtfx.so", 5, "sales.rtf")));
  EXPECT_EQ(rtfWords, expected) << whereTheyPart(rtfWords, expected);

  ReportPages htmlRun;
  std::string html = readFile(runThroughPageExport(htmlRun, "libkeshtml.so", 8, "sales.htm"));
  html = std::regex_replace(html, std::regex("</span></span><span class=\"t\"[^>]*><span[^>]*>\\)"), ")");
  std::vector<std::string> words = exportWords(html.substr(std::min(html.size(), html.find("<body"))));
  EXPECT_EQ(words, expected) << whereTheyPart(words, expected);
}

TEST(ReportPages, TheTextDriverWritesTheGoldenPages) {
  ReportPages r;
  std::string text = runThroughTextDriver(r);
  EXPECT_TRUE(r.report.messages.empty());
  EXPECT_EQ(r.run.m_recordsProcessed, 25);
  EXPECT_EQ(r.report.memoLoads(), 25);
  const std::string golden = readFile(std::string(KES_FIXTURES) + "/report_run/sales.txt");
  EXPECT_EQ(text, golden) << text;
}

TEST(ReportPages, ThePrinterLibraryPrintsTheSameLinesInOrder) {
  ReportPages textRun;
  const std::vector<std::string> expected = wordsByLine(runThroughTextDriver(textRun));

  ReportPages r;
  const std::string pdf = runThroughPrinterLibrary(r, "sales");
  EXPECT_EQ(wordsByLine(pdfText(pdf)), expected);

  // The viewer file holds the same pages as PDF.
  ReportPages viewerRun;
  EXPECT_EQ(wordsByLine(pdfText(runThroughPrinterLibrary(viewerRun, "sales", true))), expected);
}

// Three group levels with their totals: the regions restart the page
// number and put their footer at the page bottom, the cities repeat their
// header on a new page.
TEST(ReportPages, AGroupedReportWithTotalsToTheTextDriver) {
  GroupedPages r;
  GroupedReport& g = r.report;
  g.settings[0] = kGroupResetPage | kGroupSwapFooter;
  g.settings[1] = kGroupRepeatHeader;
  g.data.clear();
  const char* cities[4][2] = {{"North", "Oslo"}, {"North", "Bergen"}, {"South", "Rome"}, {"South", "Milan"}};
  int amount = 1;
  for (auto& c : cities)
    for (int shop = 0; shop < 6; ++shop, ++amount)
      g.data.push_back({c[0], c[1], std::string(1, char('A' + shop)), double(amount)});
  std::string text = runThroughTextDriver(r, "groups");
  EXPECT_TRUE(g.messages.empty());
  EXPECT_EQ(r.run.m_recordsProcessed, 24);
  const std::string golden = readFile(std::string(KES_FIXTURES) + "/report_run/groups.txt");
  EXPECT_EQ(text, golden) << text;
}

// A story that wraps over more lines than a page holds goes on under the
// next page's header; the text below it waits for its last line.
TEST(ReportPages, AWrappedFieldGoesOnUnderTheNextPagesHeader) {
  WrappedPages r;
  const std::string text = runThroughTextDriver(r, "wrapped");
  EXPECT_TRUE(r.report.messages.empty());
  std::vector<std::string> pages;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\f', at);
    if (end == std::string::npos) end = text.size();
    std::string page;
    for (const std::string& line : wordsByLine(text.substr(at, end - at))) page += line + "|";
    if (!page.empty()) pages.push_back(page);
  }
  // Lines w02 to w32 fill the first page, w33 to w40 go on under the
  // second page's header.
  auto words = [](int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += (i < 10 ? "w0" : "w") + std::to_string(i) + "|";
    return s;
  };
  EXPECT_EQ(pages, (std::vector<std::string>{"Head|w01 Beside|" + words(2, 32) + "Foot|",
                                              "Head|" + words(33, 40) + "Below|x1 Beside|Below|Foot|"}))
      << text;
}

// A band line of set height holding a wrapped story and a text on its
// bottom: the story's lines stand one below the other within the line, on
// rows of the text file and at their baselines in the PDF.
TEST(ReportPages, WrappedLinesWithinALineOfSetHeight) {
  SetHeightPages textRun;
  EXPECT_EQ(wordsByLine(runThroughTextDriver(textRun, "set_height")),
            (std::vector<std::string>{"alpha beta", "gamma", "delta Right", "Below"}));

  SetHeightPages r;
  const auto pages = pdfWords(runThroughPrinterLibrary(r, "set_height"));
  ASSERT_EQ(pages.size(), 1u);
  std::map<std::string, double> bottom;
  for (const PdfWord& w : pages[0]) bottom[w.text] = w.yMax;
  ASSERT_EQ(bottom.size(), 6u);
  EXPECT_EQ(bottom["alpha"], bottom["beta"]);
  // 11 screen pixels between the lines' baselines: 8.25 points.
  EXPECT_NEAR(bottom["gamma"] - bottom["alpha"], 8.25, 0.8);
  EXPECT_NEAR(bottom["delta"] - bottom["gamma"], 9.0, 0.8);
  EXPECT_NEAR(bottom["Right"] - bottom["delta"], 7.5, 0.8);
  EXPECT_GT(bottom["Below"], bottom["Right"]);
  EXPECT_EQ(bottom.count("epsilon"), 0u);
}
