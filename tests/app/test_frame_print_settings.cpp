// A report's print settings in the program's window: what the print
// dialog chooses (printer, copies, collate, print to a named file) is what
// the print job uses, what the report file keeps and, in a new process,
// what the dialog opens with, the report's listing shows and the
// unattended print uses. A page range is the report's own: a new report
// prints all pages, and a preview of a range says so and walks it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/preview.h"
#include "app/start_dialog.h"
#include "app/status_bar.h"
#include "dialogs/report/print_dialog.h"
#include "layout/layout_views.h"
#include "platform/gdi/devmode.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/program_start.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/private_cups.h"
#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

using namespace kes;
using namespace kes::test;
using P = CommonPrintDialog;

namespace {

constexpr uint32_t kPrintSettingsSaveAs = 30020;
// Set for the process that reopens the report: the report's path.
constexpr const char* kReopenedReport = "KES_TEST_REOPENED_REPORT";
// Set for the process that chooses the print queue: the report script, and
// the report it saves.
constexpr const char* kQueueScript = "KES_TEST_QUEUE_SCRIPT";
constexpr const char* kQueueReport = "KES_TEST_QUEUE_REPORT";

// How many times part stands in text.
int copiesOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// ORDERS.DBF of rows numbered from 1 and a script over it: "Orders" in
// the page header, the row's name on the record line.
std::string printedOrdersScript(const std::string& dir, int rows) {
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 20, 0}};
  std::vector<std::string> records;
  for (int i = 1; i <= rows; ++i) records.push_back(ixw::recordBytes(false, {ixw::charValue("Row" + std::to_string(i), 20)}));
  writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, records));
  const std::string script = dir + "/orders.kss";
  writeFile(script, "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[PageHeader]\nTextField=\"Orders\",F,0,0,B\n"
                    "[Record]\nCharField=NAME,F,0.5\n");
  return script;
}

// The file the print settings name, beside the report.
std::string printFileOf(const std::string& report) { return std::string(folderPart(report)) + "copies.pdf"; }

// Chooses File > Print and waits for the run to end.
void printFromFrame(ProgramStart& p) {
  ASSERT_TRUE(p.choose(CKesView::kCmdFilePrint));
  ASSERT_TRUE(ProgramStart::waitFor([&] { return p.doc().m_busy == 0 && !p.doc().m_bRunActive; }));
}

// Runs the cases of suite in a new process of this test program, with the
// environment's changes env; they must all pass, none skipped.
void runInNewProcess(const std::string& suite, const std::vector<std::string>& env, const std::string& dir) {
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  Command c;
  c.program = self;
  c.args = {"--gtest_filter=" + suite + ".*"};
  c.env = {"DISPLAY", "WAYLAND_DISPLAY"};
  c.env.insert(c.env.end(), env.begin(), env.end());
  c.out = dir + "/" + suite + ".out";
  c.err = dir + "/" + suite + ".err";
  EXPECT_EQ(run(c), 0) << readFile(c.out) << readFile(c.err);
  EXPECT_NE(readFile(c.out).find("[  PASSED  ] 1 test."), std::string::npos) << readFile(c.out);
  EXPECT_EQ(readFile(c.out).find("SKIPPED"), std::string::npos) << readFile(c.out);
}

// WIN.INI of a settings folder naming the PDF printer as the default.
void pdfPrinterAsDefault(const std::string& home) {
  mkdir(home.c_str(), 0700);
  writeFile(home + "/win.ini", "[windows]\ndevice=Kestrin PDF Export,PDF,FILE:\n");
}

}  // namespace

// The choice made in the print dialog and saved with the report comes back
// whole in a process of its own (below), and the program printing the
// report unattended prints three copies into the named file, on a machine
// whose default printer is another.
TEST(FramePrintSettings, ChosenSettingsComeBackInANewProcess) {
  const std::string dir = scratchDir("print_settings");
  const std::string script = printedOrdersScript(dir, 3), report = dir + "/orders.kxb", out = printFileOf(report);
  {
    ProgramStart p(Edition::Xbase, {}, script);
    ASSERT_TRUE(p.started) << p.firstMessage();
    p.host.onDialog("CommonPrintDlg", [&](Dialog& d) {
      d.userSelect(P::kIdPrinter, d.findStringExact(P::kIdPrinter, -1, std::string(gdi::kPdfPrinterName)));
      d.userType(P::kIdCopies, "3");
      ASSERT_EQ(d.isChecked(P::kIdCollate), 1);
      d.userClick(P::kIdCollate);
      d.userClick(P::kIdPrintToFile);
      d.userType(P::kIdFileName, out);
      d.userClick(kIdOk);
    });
    ASSERT_NO_FATAL_FAILURE(printFromFrame(p));
    ASSERT_TRUE(fileExists(out)) << p.firstMessage();
    EXPECT_EQ(copiesOf(pdfText(out), "Orders"), 3);
    p.host.answerFile(report);
    ASSERT_TRUE(p.choose(kPrintSettingsSaveAs));
    ASSERT_EQ(p.doc().pathName(), report) << p.firstMessage();
  }

  // The machine of the new process has a print queue as its default
  // printer, where one can run.
  PrivateCups cups;
  std::vector<std::string> env = {std::string(kReopenedReport) + "=" + report};
  if (cups.started()) env.push_back("CUPS_SERVER=" + cups.socket);
  std::remove(out.c_str());
  runInNewProcess("FramePrintSettingsReopened", env, dir);

  std::remove(out.c_str());
  Command print = buildProgram("kxb", dir + "/home", {"/G", report}, dir + "/g.out", dir + "/g.err");
  if (cups.started()) print.env.push_back("CUPS_SERVER=" + cups.socket);
  EXPECT_EQ(run(print), 0) << readFile(print.err);
  EXPECT_EQ(readFile(print.err), "");
  ASSERT_TRUE(fileExists(out));
  EXPECT_EQ(copiesOf(pdfText(out), "Orders"), 3);
  if (cups.started()) EXPECT_FALSE(fileExists(cups.output));
}

// The report reopened in this process of its own (started by the test
// above): the print dialog opens with the five settings, and the report
// listing they print shows them.
TEST(FramePrintSettingsReopened, InANewProcess) {
  const char* report = std::getenv(kReopenedReport);
  if (!report) GTEST_SKIP() << "run by FramePrintSettings.ChosenSettingsComeBackInANewProcess";
  const std::string out = printFileOf(report);
  ProgramStart p(Edition::Xbase, {}, report);
  ASSERT_TRUE(p.started) << p.firstMessage();
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
  p.host.onDialog("CommonPrintDlg", [&](Dialog& d) {
    EXPECT_EQ(d.itemText(P::kIdPrinter, d.curSel(P::kIdPrinter)), std::string(gdi::kPdfPrinterName));
    EXPECT_EQ(d.text(P::kIdCopies), "3");
    EXPECT_EQ(d.isChecked(P::kIdCollate), 0);
    EXPECT_EQ(d.isChecked(P::kIdPrintToFile), 1);
    EXPECT_EQ(d.text(P::kIdFileName), out);
    d.userSelect(P::kIdPrintWhat, 2);  // Report Specification
    d.userClick(kIdOk);
  });
  ASSERT_NO_FATAL_FAILURE(printFromFrame(p));
  ASSERT_TRUE(fileExists(out)) << p.firstMessage();
  const std::vector<std::string> listing = wordsByLine(pdfText(out));
  for (const std::string& line : {std::string("Current printer: Kestrin PDF Export on FILE: (PDF.DRV)"),
                                  std::string("Number of report copies: 3"), "Print to File: " + out,
                                  std::string("Collate copies: No")})
    EXPECT_NE(std::find(listing.begin(), listing.end(), line), listing.end()) << line;
}

// Pages 2 to 3 chosen for a report print those two pages; a preview of the
// report then opens on page 2 and says that it shows pages 2 to 3, Last
// Page takes it to page 3, and Print in it prints the same two pages. A new
// report prints all its pages.
TEST(FramePrintSettings, APageRangeIsTheReportsAndThePreviewSaysSo) {
  const std::string dir = scratchDir("page_range");
  const std::string out = dir + "/range.pdf";
  ProgramStart p(Edition::Xbase, {}, printedOrdersScript(dir, 200));
  ASSERT_TRUE(p.started) << p.firstMessage();
  p.host.onDialog("CommonPrintDlg", [&](Dialog& d) {
    d.userClick(P::kIdPages);
    d.userType(P::kIdFrom, "2");
    d.userType(P::kIdTo, "3");
    d.userClick(P::kIdPrintToFile);
    d.userType(P::kIdFileName, out);
    d.userClick(kIdOk);
  });
  ASSERT_NO_FATAL_FAILURE(printFromFrame(p));
  const std::string printed = pdfText(out);
  ASSERT_EQ(copiesOf(printed, "Orders"), 2) << p.firstMessage();
  EXPECT_EQ(copiesOf(printed, "Row1\n"), 0);

  // The preview walks the range: Last Page runs to page 3; back at the
  // first, Last Page shows page 3 again.
  struct Seen {
    std::string indicator;
    bool first = false, previous = false, next = false;
  };
  std::vector<Seen> seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    CPreview* v = dynamic_cast<CPreview*>(p.frame().previewView());
    if (!v || !v->m_waiting || v->m_busy) return;
    auto look = [&] {
      seen.push_back({p.frame().statusBar()->paneText(1), v->commandState(kCmdPreviewFirst).enabled(),
                      v->commandState(kCmdPreviewPrevious).enabled(), v->commandState(kCmdPreviewNext).enabled()});
    };
    look();
    if (seen.size() == 1) {
      v->OnCommand(kCmdPreviewLast);
      return;
    }
    v->OnCommand(kCmdPreviewFirst);
    look();
    v->OnCommand(kCmdPreviewLast);
    look();
    v->OnCommand(kCmdPreviewClose);
  });
  watch.start(10);
  ASSERT_TRUE(p.choose(CKesView::kCmdFilePrintPreview));
  ProgramStart::waitFor([&] { return !p.doc().m_bPreviewOpen; });
  watch.stop();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].indicator, "Page:  2  (pages 2 to 3)");
  EXPECT_FALSE(seen[0].first);
  EXPECT_FALSE(seen[0].previous);
  EXPECT_EQ(seen[1].indicator, "Page:  3  (pages 2 to 3)");
  EXPECT_TRUE(seen[1].previous);
  EXPECT_FALSE(seen[1].next);
  EXPECT_EQ(seen[2].indicator, "Page:  2  (pages 2 to 3)");
  EXPECT_EQ(seen[3].indicator, "Page:  3  (pages 2 to 3)");

  // A new report over the same table (the changes of this one not
  // saved): all pages.
  p.host.answer(kIdNo);
  p.host.onDialog("DFileNew", [](Dialog& d) { d.userClick(StartDialog::kIdBlank); });
  p.host.answerFile(dir + "/ORDERS.DBF");
  ASSERT_TRUE(p.choose(32000));
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  EXPECT_FALSE(p.doc().PrintsPageRange());
  p.host.onDialog("CommonPrintDlg", [&](Dialog& d) {
    EXPECT_EQ(d.isChecked(P::kIdAll), 1);
    EXPECT_EQ(d.isChecked(P::kIdPrintToFile), 0);
    d.userClick(kIdCancel);
  });
  EXPECT_TRUE(p.choose(CKesView::kCmdFilePrint));
}

// A report of one page saved with pages 5 to 6 (File > Print, the range,
// Close) prints nothing unattended: it says "Starting page too large",
// ends with 3 and leaves the PDF of its name as it was (an earlier one
// kept; none where there was none), where it wrote a blank page and
// ended with 0.
TEST(FramePrintSettings, ARangePastTheReportsEndPrintsNothing) {
  const std::string dir = scratchDir("range_past_end");
  const std::string report = dir + "/ranged.kxb", pdf = dir + "/ranged.pdf", home = dir + "/home";
  {
    ProgramStart p(Edition::Xbase, {}, printedOrdersScript(dir, 3));
    ASSERT_TRUE(p.started) << p.firstMessage();
    p.host.onDialog("CommonPrintDlg", [&](Dialog& d) {
      d.userClick(P::kIdPages);
      d.userType(P::kIdFrom, "5");
      d.userType(P::kIdTo, "6");
      d.userClick(kIdCancel);
    });
    ASSERT_TRUE(p.choose(CKesView::kCmdFilePrint));
    p.host.answerFile(report);
    ASSERT_TRUE(p.choose(kPrintSettingsSaveAs));
    ASSERT_EQ(p.doc().pathName(), report) << p.firstMessage();
  }
  pdfPrinterAsDefault(home);
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier PDF" : "no PDF before");
    std::remove(pdf.c_str());
    if (earlier) writeFile(pdf, "the earlier PDF");
    Command print = buildProgram("kxb", home, {"/G", report}, dir + "/g.out", dir + "/g.err");
    EXPECT_EQ(run(print), 3);
    EXPECT_EQ(readFile(print.err), "kxb: Starting page too large\n");
    EXPECT_EQ(fileExists(pdf), earlier);
    if (earlier) EXPECT_EQ(readFile(pdf), "the earlier PDF");
  }
}

// A print queue chosen for a report and saved with it (in a process that
// reaches the queue's print server, below) is the printer an unattended
// run prints the report on, where the default printer is the PDF printer.
// Where that server cannot be reached the run says that the queue is not
// there and prints on the default printer.
TEST(FramePrintSettings, TheReportsPrinterIsTheOneItPrintsOn) {
  PrivateCups cups;
  if (!cups.started()) GTEST_SKIP() << "no print server can run here";
  const std::string dir = scratchDir("report_printer");
  const std::string script = printedOrdersScript(dir, 3), report = dir + "/orders.kxb", pdf = dir + "/orders.pdf";
  runInNewProcess("FramePrintSettingsOnAQueue",
                  {"CUPS_SERVER=" + cups.socket, std::string(kQueueScript) + "=" + script,
                   std::string(kQueueReport) + "=" + report},
                  dir);
  ASSERT_TRUE(fileExists(report));

  pdfPrinterAsDefault(dir + "/home");
  Command queued = buildProgram("kxb", dir + "/home", {"/G", report}, dir + "/g.out", dir + "/g.err");
  queued.env.push_back("CUPS_SERVER=" + cups.socket);
  EXPECT_EQ(run(queued), 0) << readFile(queued.err);
  EXPECT_EQ(readFile(queued.err), "");
  EXPECT_TRUE(waitUntil([&] { return fileExists(cups.output); }));
  EXPECT_FALSE(fileExists(pdf));

  Command elsewhere = buildProgram("kxb", dir + "/home", {"/G", report}, dir + "/g.out", dir + "/g.err");
  elsewhere.env.push_back("CUPS_SERVER=" + dir + "/no-cups.sock");
  EXPECT_EQ(run(elsewhere), 0) << readFile(elsewhere.err);
  EXPECT_EQ(readFile(elsewhere.err),
            "kxb: The printer KesQueue is not available: the report prints on Kestrin PDF Export\n");
  EXPECT_TRUE(fileExists(pdf));
}

// The queue chosen in the print dialog of a report and the report saved
// (run by the test above, in a process that reaches the queue).
TEST(FramePrintSettingsOnAQueue, ChooseTheQueueAndSave) {
  const char* script = std::getenv(kQueueScript);
  const char* report = std::getenv(kQueueReport);
  if (!script || !report) GTEST_SKIP() << "run by FramePrintSettings.TheReportsPrinterIsTheOneItPrintsOn";
  pdfPrinterAsDefault(std::getenv("KES_HOME"));
  ProgramStart p(Edition::Xbase, {}, script);
  ASSERT_TRUE(p.started) << p.firstMessage();
  ASSERT_EQ(p.doc().m_printerDevice, std::string(gdi::kPdfPrinterName));
  p.host.onDialog("CommonPrintDlg", [&](Dialog& d) {
    const int queue = d.findStringExact(P::kIdPrinter, -1, PrivateCups::kQueue);
    ASSERT_GE(queue, 0);
    d.userSelect(P::kIdPrinter, queue);
    d.userClick(kIdCancel);  // Close: kept, nothing printed
  });
  ASSERT_TRUE(p.choose(CKesView::kCmdFilePrint));
  EXPECT_EQ(p.doc().m_printerDevice, PrivateCups::kQueue);
  p.host.answerFile(report);
  ASSERT_TRUE(p.choose(kPrintSettingsSaveAs));
  ASSERT_EQ(p.doc().pathName(), report) << p.firstMessage();
}
