// The print command end to end: the report of the in-memory table printed
// through the printer library to the PDF printer, the copies rule, the
// spooler's answers, Cancel in the progress dialog, the checks before a
// run and the run dialogs' texts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dialogs/report/print_command.h"
#include "document/print_job.h"
#include "dialogs/report/install_report_dialogs.h"
#include "dialogs/report/run_dialogs.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/paths.h"
#include "tests/document/doc_run_fixture.h"
#include "tests/support/file_size_limit.h"

using namespace kes;
using namespace kes::test;

namespace {

const std::vector<std::string> kReportLines = {"Amounts",          "Page 101",          "Row 1 1.50 3.00",
                                               "Row 2 3.00 6.00",  "Row 3 4.50 9.00",   "Row 4 6.00 12.00",
                                               "Row 5 7.50 15.00", "End",               "Footer"};

struct PrintRun : DocRun {
  std::unique_ptr<DriverModule> driver;
  std::unique_ptr<QWidget> frame;
  std::string pdf;
  int printDialogs = 0;

  void SetUp() override {
    DocRun::SetUp();
    // Error boxes stand over the main frame.
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
    doc.dialogs().SetMainWindow(frame.get());
    use("libkespd.so");
    pdf = scratchDir("print_command") + "/amounts.pdf";
    setUpPdfPrint(doc, pdf);
    InstallReportDialogs(doc);
    doc.m_runPrintDialog = [this](CKesDoc&) {
      ++printDialogs;
      return 1;
    };
  }
  void TearDown() override {
    OutputJobRecord& job = *doc.output().m_pJobRecord;
    if (job.get(kJobPrinterDC)) gdi::deleteDC(uint32_t(job.get(kJobPrinterDC)));
    job.set(kJobPrinterDC, 0);
    doc.output().m_hOutputDriver = nullptr;
    driver.reset();
    doc.dialogs().SetFrameWindow(nullptr);
    doc.dialogs().SetMainWindow(nullptr);
    DocRun::TearDown();
  }
  void use(const char* file) {
    doc.output().m_hOutputDriver = nullptr;
    driver = std::make_unique<DriverModule>(file);
    doc.output().m_hOutputDriver = driver->handle();
  }
  void rows(int n) {
    table.rows.clear();
    for (int i = 1; i <= n; ++i)
      table.rows.push_back({{0, "Row " + std::to_string(i), false}, {1.5 * i, "", false}});
  }
  std::string firstShown() const { return host->messages().empty() ? "" : host->messages()[0].text; }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& m : host->messages()) out.push_back(m.text);
    return out;
  }
};

}  // namespace

// File > Print to the PDF printer: the report's lines stand in the file in
// order, nothing is said, and the run leaves no dialog, mode or busy flag.
TEST_F(PrintRun, FilePrintToPdfHoldsTheReportLines) {
  EXPECT_EQ(PrintReport(doc, 1, 1), 0);
  EXPECT_EQ(printDialogs, 1);
  EXPECT_TRUE(shown().empty()) << firstShown();
  EXPECT_EQ(wordsByLine(pdfText(pdf)), kReportLines);
  EXPECT_EQ(host->modeless("#10016"), nullptr);
  EXPECT_EQ(doc.m_progressDialog, nullptr);
  EXPECT_EQ(doc.m_busy, 0);
  EXPECT_EQ(doc.m_runMode, 0);
  EXPECT_EQ(doc.output().m_pJobRecord->get(kJobPrinterDC), 0);
}

// The copies rule: the report runs once per copy (collated, fewer than
// two, a file, or COPY() in use), else the printer makes uncollated copies
// of one run.
TEST_F(PrintRun, CopiesAreMadeByTheRunOrByThePrinter) {
  struct Case {
    uint8_t collate;
    int16_t copies;
    bool toFile;
    bool copyFunction;
    int runs;           // the document's copies count
    int printerCopies;  // dmCopies
    bool uncollated;    // uncollated printer copies asked
  };
  const Case cases[] = {
      {0, 3, false, false, 1, 3, true}, {1, 3, false, false, 3, 1, false}, {0, 1, false, false, 1, 1, false},
      {0, 3, true, false, 3, 1, false}, {0, 3, false, true, 3, 1, false},
  };
  FieldRecord* copy = nullptr;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.collate) << " " << k.copies << " " << k.toFile << " " << k.copyFunction);
    if (k.copyFunction && !copy) {
      copy = calc("COPYNO", "COPY()");
      copy->kind |= kKindNeeded;  // in use by the report
    }
    if (!k.copyFunction && copy) {
      c->DeleteField(copy);
      copy = nullptr;
    }
    // A system printer that prints into a PDF here.
    doc.m_printerDevice = k.toFile ? std::string(gdi::kPdfPrinterName) : "Office";
    doc.m_printerExists = [](const std::string& name) { return name == "Office" || name == gdi::kPdfPrinterName; };
    doc.m_page.printDestination = k.toFile ? 2 : 0;
    gdi::PrinterSettings made;
    doc.m_createPrinterDC = [&](const std::string&, const gdi::PrinterSettings& s, const std::string&) {
      made = s;
      return gdi::DeviceContext::forPdf(pdf, s);
    };
    doc.m_page.collate = k.collate;
    doc.m_page.copies = k.copies;
    ASSERT_EQ(doc.StartPrintJob(0), 1) << firstShown();
    const gdi::DevMode& dm = *doc.m_jobDevMode;
    EXPECT_EQ(doc.m_runSettings.copies, k.runs);
    EXPECT_EQ(dm.get(gdi::kDmCopies), k.printerCopies);
    if (k.uncollated) {
      EXPECT_EQ(dm.fields() & (gdi::DM_COPIES | gdi::DM_COLLATE), gdi::DM_COPIES | gdi::DM_COLLATE);
      EXPECT_EQ(dm.get(gdi::kDmCollate), 0);
    }
    EXPECT_EQ(made.copies, k.printerCopies);
    doc.output().CallDriver<kOrdEndDoc>(-1);
  }
}

// A report that shows the page count is laid out once more before it
// prints, and once per command: printing asked from the preview (the
// parameters not asked again) prints the count the preview's pass found.
// A report without the page count is laid out once.
TEST_F(PrintRun, ThePageCountIsCountedOncePerCommand) {
  int jobs = 0;
  doc.m_createPrinterDC = [&jobs](const std::string&, const gdi::PrinterSettings& s, const std::string& file) {
    ++jobs;
    return gdi::DeviceContext::forPdf(file, s);
  };
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  EXPECT_EQ(jobs, 1);
  rows(120);
  place(calc("LASTPG", "LASTPAGE()"), 4, 120, kNumGeneral | 0x1000, 4);
  c->FreeValueBuffers();
  prepare();
  struct Case {
    int promptForParameters, jobs;
  } cases[] = {{1, 2}, {0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.promptForParameters);
    jobs = 0;
    std::remove(pdf.c_str());
    EXPECT_EQ(PrintReport(doc, 0, k.promptForParameters), 0);
    EXPECT_EQ(jobs, k.jobs);
    EXPECT_TRUE(shown().empty()) << firstShown();
    const std::string text = pdfText(pdf);
    const int pages = int(std::count(text.begin(), text.end(), '\f'));
    ASSERT_GE(pages, 2) << text;
    const std::vector<std::string> lines = wordsByLine(text);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Footer " + std::to_string(pages)), pages) << text;
  }
}

// A report that prints its page total prints it over the data it was
// counted over. Rows that come between the counting pass and the printing
// (another program adding to the table), or a data file written
// meanwhile, end the run saying so; the file at the port stays as it was.
// The same report over data that stays prints (the test above).
TEST_F(PrintRun, DataChangedAfterItsPagesWereCountedFailsTheRun) {
  place(calc("LASTPG", "LASTPAGE()"), 4, 120, kNumGeneral | 0x1000, 4);
  c->FreeValueBuffers();
  prepare();
  const std::string data = scratchDir("counted") + "/table.dat";
  ASSERT_LT(data.size(), sizeof c->m_slots[0]->path);
  std::strcpy(c->m_slots[0]->path, data.c_str());
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string said;
  } const cases[] = {
      {"rows added", [&] { table.rows.push_back({{0, "Row late", false}, {1.0, "", false}}); },
       "120 records were counted and 121 printed"},
      {"its file written", [&] { writeFile(data, "the table, grown"); }, data + " was written"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    rows(120);
    writeFile(data, "the table");
    writeFile(pdf, "the old PDF");
    host->clearMessages();
    host->answer(kIdYes);  // replace the old PDF
    // The printing pass is the one with the progress dialog up.
    bool changed = false;
    table.onRow = [&](uint32_t) {
      if (changed || !host->modeless("#10016")) return;
      changed = true;
      k.change();
    };
    EXPECT_EQ(PrintReport(doc, 0, 1), 0);
    table.onRow = nullptr;
    EXPECT_TRUE(changed);
    EXPECT_EQ(doc.output().m_RunState, kRunFailed);
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Overwrite file " + pdf + "?",
                           "The report's data changed while it ran, so its page total does not hold: " + k.said}));
    EXPECT_EQ(readFile(pdf), "the old PDF");
  }
}

// Collated copies run the report once per copy into the one file.
TEST_F(PrintRun, CollatedCopiesPrintTheReportOncePerCopy) {
  doc.m_page.collate = 1;
  doc.m_page.copies = 3;
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  std::vector<std::string> three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), kReportLines.begin(), kReportLines.end());
  EXPECT_EQ(wordsByLine(pdfText(pdf)), three);
}

// The spooler's answer to a page eject becomes a message only with the
// spooler bit; after a user's cancel only lack of memory or disk is told.
TEST_F(PrintRun, SpoolerAnswersBecomeMessages) {
  use("libkesrecord.so");
  struct Case {
    int32_t eject;
    const char* text;  // null: nothing shown
  };
  const Case cases[] = {
      {-5, "Print spooler out of memory"}, {-4, "Print spooler out of disk space"},
      {-1, "General print spooler error"}, {-3, "General print spooler error"},
      {1, nullptr},                        {-0x4001, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.eject);
    host->clearMessages();
    std::remove(pdf.c_str());
    resetRecording(*driver);
    forceAnswer(*driver, kOrdEject, k.eject);
    EXPECT_EQ(PrintReport(doc, 0, 1), 0);
    if (k.text)
      EXPECT_EQ(shown(), std::vector<std::string>{k.text});
    else
      EXPECT_TRUE(shown().empty()) << firstShown();
    OutputJobRecord& job = *doc.output().m_pJobRecord;
    if (job.get(kJobPrinterDC)) gdi::deleteDC(uint32_t(job.get(kJobPrinterDC)));
    job.set(kJobPrinterDC, 0);
  }
  struct Cancelled {
    int32_t result;
    uint32_t text;
  };
  for (const Cancelled& k : {Cancelled{-3, 0}, Cancelled{-1, 0}, Cancelled{-4, 639}, Cancelled{-5, 642}})
    EXPECT_EQ(spoolerMessage(k.result, kRunCancelled), k.text) << k.result;
}

// Cancel in the progress dialog ends the run with -3: the job's abort flag
// is set, no page is ejected after it, the half-written file is removed
// and nothing is said.
TEST_F(PrintRun, CancelEndsWithMinusThreeAndNoFurtherPage) {
  use("libkesrecord.so");
  rows(200);
  size_t logAtCancel = 0;
  table.onRow = [&](uint32_t row) {
    if (row != 150) return;
    Dialog* progress = host->modeless("#10016");
    ASSERT_NE(progress, nullptr);
    logAtCancel = recordingLog(*driver).size();
    EXPECT_TRUE(progress->userClick(kIdCancel));
  };
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  EXPECT_EQ(doc.output().m_RunState, kRunCancelled);
  EXPECT_EQ(doc.output().m_pJobRecord->get(kJobAbort), 1);
  const std::string log = recordingLog(*driver);
  ASSERT_GT(logAtCancel, 0u);
  EXPECT_NE(log.substr(0, logAtCancel).find("\n7("), std::string::npos) << "a page before the cancel";
  EXPECT_EQ(log.find("\n7(", logAtCancel), std::string::npos) << log.substr(logAtCancel);
  EXPECT_TRUE(shown().empty()) << firstShown();
  EXPECT_EQ(host->modeless("#10016"), nullptr);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

// Without a printer, or without printer fonts, print and preview stop
// before any dialog; the printer is looked at first.
TEST_F(PrintRun, PrinterChecksComeBeforeAnyDialog) {
  struct Case {
    bool printer;
    bool fonts;
    const char* text;
  };
  const Case cases[] = {{false, false, "No printers installed or no default printer"},
                        {false, true, "No printers installed or no default printer"},
                        {true, false, "No printer fonts available"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    doc.m_printerDevice = k.printer ? std::string(gdi::kPdfPrinterName) : "";
    if (k.fonts) addTestFonts(doc.output());
    else doc.output().m_FontTable.clear();
    int prompts = 0;
    doc.m_promptForParameters = [&](CKesDoc&) { return ++prompts, 0; };
    host->clearMessages();
    EXPECT_EQ(PrintReport(doc, 1, 1), 0);
    EXPECT_EQ(RunPreview(doc, 1), 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{k.text, k.text}));
    EXPECT_EQ(printDialogs, 0);
    EXPECT_EQ(prompts, 0);
  }
}

// The print dialog's Preview button answers 1 after the parameter prompt,
// without running or checking the report; a cancelled prompt stops with
// "Report canceled", a prompt answering 1 stops silently.
TEST_F(PrintRun, PreviewButtonAndParameterAnswers) {
  doc.bandLine(2).flags |= kLineNewPage;  // would refuse a run
  doc.m_runPrintDialog = [](CKesDoc&) { return 3; };
  EXPECT_EQ(PrintReport(doc, 1, 1), 1);
  EXPECT_TRUE(shown().empty()) << firstShown();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));

  doc.m_runPrintDialog = [](CKesDoc&) { return 1; };
  doc.m_promptForParameters = [](CKesDoc&) { return -1; };
  EXPECT_EQ(PrintReport(doc, 1, 1), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{"Report canceled"});
  host->clearMessages();
  doc.m_promptForParameters = [](CKesDoc&) { return 1; };
  EXPECT_EQ(PrintReport(doc, 1, 1), 0);
  EXPECT_TRUE(shown().empty()) << firstShown();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

// Print Preview: a cancelled parameter prompt says "Report canceled", an
// answer of 1 ends silently; neither leaves the document busy.
TEST_F(PrintRun, PreviewCommandStopsAtTheParameterPrompt) {
  struct Case {
    int answer;
    std::vector<std::string> shown;
  } cases[] = {{-1, {"Report canceled"}}, {1, {}}};
  for (const Case& k : cases) {
    host->clearMessages();
    int previews = 0;
    doc.m_openPreviewWindow = [&](CKesDoc&) { return ++previews, 1; };
    doc.m_promptForParameters = [&](CKesDoc&) { return k.answer; };
    doc.m_busy = 1;
    OnFilePrintPreview(doc);
    EXPECT_EQ(shown(), k.shown) << k.answer;
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(doc.m_busy, 0);
  }
  doc.m_openPreviewWindow = nullptr;
  doc.m_promptForParameters = nullptr;
}

// An object on a new-page band line refuses both print and preview.
TEST_F(PrintRun, ObjectOnNewPageLineRefusesPrintAndPreview) {
  doc.bandLine(2).flags |= kLineNewPage;
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  EXPECT_EQ(RunPreview(doc, 1), 0);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Object is positioned on new page line",
                                               "Object is positioned on new page line"}));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

// Printing over an existing file asks first, naming the whole path; No
// prints nothing. A file that cannot be made stops with its path and the
// reason, and leaves nothing behind.
TEST_F(PrintRun, PrintFileIsAskedForAndMustBeCreatable) {
  {
    QFile old(QString::fromStdString(pdf));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  host->answer(kIdNo);
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  ASSERT_EQ(host->messages().size(), 1u);
  EXPECT_EQ(host->messages()[0].text, "Overwrite file " + pdf + "?");
  EXPECT_EQ(host->messages()[0].caption, "Print To File");
  EXPECT_EQ(readFile(pdf), "old");

  host->clearMessages();
  host->answer(kIdYes);
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  EXPECT_EQ(wordsByLine(pdfText(pdf)), kReportLines);

  host->clearMessages();
  const std::string missing = scratchDir("print_command") + "/no such folder/x.pdf";
  doc.m_printFileName = missing;
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{"Cannot open file: " + missing + " (No such file or directory)"});
  EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
}

// Print to file and the PDF printer write their file whole or not at
// all. A target that is the report, one of its tables, a FIFO or a folder
// is refused with a message naming it, the run counts as failed and the
// target stays as it was; a run that fails half way (the file may not
// grow past half its size) leaves the old file and no temporary, and says
// which file and why.
TEST_F(PrintRun, PrintFilesRefuseWhatTheyMayNotReplaceAndFailWithoutHarm) {
  const std::string dir = scratchDir("print_targets");
  const std::string report = dir + "/amounts.ksq", table = dir + "/AMOUNTS.DBF", folder = dir + "/folder.pdf",
                    fifo = dir + "/pipe.pdf";
  writeFile(report, "the report");
  writeFile(table, "the table");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Its reading end open: a writer would not block, and what it wrote
  // could be read.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  doc.SetPathName(report);
  // The print file names the file, else the PDF printer's file found before.
  auto aim = [&](bool printToFile, const std::string& target) {
    doc.m_page.printDestination = printToFile ? 2 : 0;
    doc.m_printFileName = printToFile ? target : std::string();
    doc.m_pdfOutputFile = printToFile ? std::string() : target;
  };
  for (bool printToFile : {true, false}) {
    SCOPED_TRACE(printToFile ? "print to file" : "PDF printer");
    for (const auto& [target, why] : {std::pair{report, "the report reads this file"},
                                      std::pair{table, "the report reads this file"},
                                      std::pair{fifo, "it is not a file"}, std::pair{folder, "it is not a file"}}) {
      SCOPED_TRACE(target);
      std::strcpy(c->m_slots[0]->path, table.c_str());
      host->clearMessages();
      aim(printToFile, target);
      doc.output().m_RunState = kRunGoOn;
      EXPECT_EQ(PrintReport(doc, 0, 1), 0);
      EXPECT_EQ(shown(), std::vector<std::string>{"Cannot write to " + target + ": " + why});
      EXPECT_EQ(doc.output().m_RunState, kRunFailed);
      EXPECT_EQ(doc.m_busy, 0);
    }
    EXPECT_EQ(readFile(report), "the report");
    EXPECT_EQ(readFile(table), "the table");
    struct stat st {};
    EXPECT_TRUE(::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO was written to";
    EXPECT_TRUE(isDirectory(folder));

    std::strcpy(c->m_slots[0]->path, "MEMORY");
    host->clearMessages();
    const std::string file = dir + "/amounts.pdf";
    aim(printToFile, file);
    std::remove(file.c_str());
    EXPECT_EQ(PrintReport(doc, 0, 1), 0);
    EXPECT_TRUE(shown().empty()) << firstShown();
    const size_t size = readFile(file).size();
    ASSERT_GT(size, 0u);
    writeFile(file, "the old file");
    aim(printToFile, file);
    if (printToFile) host->answer(kIdYes);  // to the question of replacing it
    {
      FileSizeLimit disk(size / 2);
      EXPECT_EQ(PrintReport(doc, 0, 1), 0);
    }
    EXPECT_EQ(readFile(file), "the old file");
    EXPECT_EQ(doc.output().m_RunState, kRunFailed);
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().filename().string()[0] == '.') hidden.push_back(entry.path().filename().string());
    EXPECT_EQ(hidden, std::vector<std::string>{});
    std::vector<std::string> said{"Error creating or writing to " + file + " (File too large)"};
    if (printToFile) said.insert(said.begin(), "Overwrite file " + file + "?");
    EXPECT_EQ(shown(), said);
  }
  ::close(reader);
}

// A join whose field has gone from its table refuses the run with the
// field's type, name and table.
TEST_F(PrintRun, BrokenJoinRefusesTheRun) {
  const int s = c->NewTableSlot();
  ASSERT_EQ(s, 1);
  std::strcpy(c->m_slots[1]->path, "ORDERS");
  FieldRecord* key = field("CUSTNO", kKindNumeric, 1);
  key->options |= 0x100;
  c->m_slots[1]->joinPairs[0] = {c->IndexOfField(name), c->IndexOfField(key)};
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{"Numeric join field 'CUSTNO' is no longer in table 'ORDERS'\n"
                                              "Join must be edited"});
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

// The progress dialog: what and where, the copy line, records every tenth
// unless forced, the page; Cancel stops the run with -3.
TEST_F(PrintRun, ProgressDialogTexts) {
  doc.m_runSettings.copies = 3;
  ASSERT_EQ(doc.OpenProgressDialog(0), 1);
  Dialog* d = host->modeless("#10016");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->caption(), "Printing");
  EXPECT_EQ(d->text(kRunCtl200), "Untitled");
  EXPECT_EQ(d->text(kRunCtl201), std::string(gdi::kPdfPrinterName) + " on File");
  doc.PostRunProgress(1);
  struct Case {
    long records;
    int force;
    const char* shown;
  };
  for (const Case& k : {Case{25, 0, ""}, Case{30, 0, "30"}, Case{25, 1, "25"}}) {
    doc.m_runRecordsProcessed = k.records;
    d->setText(kRunCtl202, "");
    doc.PostProgress(k.force);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->text(kRunCtl202), k.shown) << k.records;
  }
  EXPECT_EQ(d->text(kRunCtl206), "Now Printing Copy 2 of");
  doc.m_nReportPage = 4;
  doc.UpdateRunProgress();
  QCoreApplication::processEvents();
  EXPECT_EQ(d->text(kRunCtl203), "4");
  EXPECT_TRUE(d->userClick(kIdCancel));
  EXPECT_EQ(doc.output().m_RunState, kRunCancelled);
  EXPECT_EQ(doc.m_progressDialog, nullptr);
  EXPECT_EQ(host->modeless("#10016"), nullptr);
  doc.EndProgressDialog();  // finds nothing to close
}

// The run status dialog shows the stored lines; after its Cancel no
// further update is shown.
TEST_F(PrintRun, StatusDialogStopsTheRun) {
  ASSERT_EQ(doc.UpdateStatusDialog(117, 205, -1, 0, "12", nullptr, "7"), 1);
  Dialog* d = host->modeless("#10013");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->caption(), "Test Pattern");
  EXPECT_EQ(d->text(kRunCtl200), "Report Specification");
  EXPECT_EQ(d->text(kRunCtl201), "");
  EXPECT_EQ(d->text(kRunCtl203), "12");
  EXPECT_EQ(d->text(kRunCtl205), "7");
  EXPECT_TRUE(d->userClick(kIdCancel));
  EXPECT_EQ(doc.output().m_RunState, kRunCancelled);
  EXPECT_EQ(doc.UpdateStatusDialog(117, 205, -1, 0, "13", nullptr, nullptr), 0);
  EXPECT_EQ(host->modeless("#10013"), nullptr);
}

// Stored device settings that are short or out of range leave the
// printer's defaults in the job.
TEST_F(PrintRun, DamagedStoredSettingsFallBackToThePrinterDefaults) {
  doc.m_storedDevMode.assign(60, 0xFF);
  doc.m_page.copies = 1;
  ASSERT_EQ(doc.StartPrintJob(0), 1) << firstShown();
  EXPECT_EQ(doc.m_jobDevMode->get(gdi::kDmPrintQuality), 600);
  EXPECT_EQ(doc.m_jobDevMode->get(gdi::kDmCollate), 1);
  EXPECT_EQ(doc.output().m_pJobRecord->get(kJobPrintQuality), 600);
  doc.output().CallDriver<kOrdEndDoc>(-1);
}

// A loaded report's printer: one this machine has is taken; a vanished
// one leaves a current printer that is there and otherwise falls back to
// the default printer with paper source 1 and collating on, and either
// way says which printer was missing and which prints; "default" in any
// case takes the default printer; no name keeps a current printer that is
// there. The name read is taken once.
TEST_F(PrintRun, ReportPrinterIsCheckedWhenLoaded) {
  const std::string fallback = gdi::defaultPrinterOrPdf();
  doc.m_printerExists = [](const std::string& name) { return name == "Office" || name == "Lab" || name == gdi::kPdfPrinterName; };
  doc.m_bReportLoaded = true;
  struct Case {
    const char* report;
    const char* current;
    std::string device;
    bool defaults;  // paper source 1, collating on
    bool told;
  };
  const Case cases[] = {
      {"Gone", "AlsoGone", fallback, true, true}, {"DeFault", "Office", fallback, true, false},
      {"Lab", "Office", "Lab", false, false},     {"", "Office", "Office", false, false},
      {"Gone", "Office", "Office", false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.report);
    host->clearMessages();
    doc.m_reportPrinterName = k.report;
    doc.m_printerDevice = k.current;
    doc.m_page.paperSource = 4;
    doc.m_page.collate = 0;
    doc.CheckPrinterName();
    EXPECT_EQ(doc.m_printerDevice, k.device);
    EXPECT_EQ(doc.m_reportPrinterName, "");
    EXPECT_EQ(doc.m_page.paperSource, k.defaults ? 1 : 4);
    EXPECT_EQ(doc.m_page.collate, k.defaults ? 1 : 0);
    if (k.told)
      EXPECT_EQ(shown(), std::vector<std::string>{"The printer Gone is not available: the report prints on " + k.device});
    else
      EXPECT_TRUE(shown().empty()) << firstShown();
  }
}

// File > Print: the Preview button previews; a restart asked in the
// preview prompts again and previews again; Print Report in the preview
// prints the report with neither dialog nor prompt.
TEST_F(PrintRun, FilePrintPreviewsRestartsAndPrints) {
  doc.m_runPrintDialog = [this](CKesDoc&) {
    ++printDialogs;
    return 3;
  };
  int prompts = 0, previews = 0;
  doc.m_promptForParameters = [&](CKesDoc&) { return ++prompts, 0; };
  doc.m_closePreviewWindow = [&](CKesDoc& d) {
    EXPECT_TRUE(d.m_bPreviewOpen);
    EXPECT_EQ(d.output().m_pJobRecord->get(kJobPreviewFlag), 1);
    if (++previews == 1) {
      d.output().EndRun(kRunRestart);
      return 0;
    }
    return 1;
  };
  OnFilePrint(doc);
  EXPECT_EQ(printDialogs, 1);
  EXPECT_EQ(previews, 2);
  EXPECT_EQ(prompts, 2);
  EXPECT_TRUE(shown().empty()) << firstShown();
  EXPECT_FALSE(doc.m_bPreviewOpen);
  EXPECT_EQ(wordsByLine(pdfText(pdf)), kReportLines);
}

// A set-height record line raised to its 24-point name by the line
// positions prints its rows twice as far apart in the PDF. With the grid
// snap on (a new report's setting) the line is a whole number of rows: the
// name's screen font, widened with the 10-pixel columns of a 96-dpi
// screen, rises 31 pixels, which takes four rows of a tenth of an inch,
// 28.8 points; with the snap off the line is the name's 24 points.
TEST_F(PrintRun, TallerFontMakesATallerLineInThePdf) {
  doc.bandLine(2).heightMode = 1;
  doc.bandLine(2).height = 120;
  const int shortLine = doc.bandLine(2).pixelHeight;
  auto rowSpacing = [&] {
    std::remove(pdf.c_str());
    EXPECT_EQ(PrintReport(doc, 1, 1), 0);
    double first = 0, second = 0;
    const std::vector<std::vector<PdfWord>> pages = pdfWords(pdf);
    if (pages.empty()) return 0.0;
    for (const PdfWord& w : pages[0]) {
      if (w.text == "1") first = w.yMin;
      if (w.text == "2") second = w.yMin;
    }
    return second - first;
  };
  const double before = rowSpacing();
  EXPECT_NEAR(before, 12.0, 1.0);
  const struct {
    uint8_t snap;
    double points;
  } cases[] = {{1, 28.8}, {0, 24.0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(int(k.snap));
    doc.m_snapTo = k.snap;
    doc.bandLine(2).height = 120;
    doc.bandLine(2).pixelHeight = shortLine;
    name->pointSize = 240;
    doc.RecalcItemMetrics(0, 0, 0);
    EXPECT_NEAR(rowSpacing(), k.points, 0.5);
  }
}

namespace {
constexpr ControlDecl kInsertFieldControls[] = {{kIdOk, ControlKind::DefPushButton, "&Insert"}};
const DialogTemplate kInsertFieldTemplate{"TestInsertField", 0, "Insert Field", kInsertFieldControls};
}  // namespace

// An open Insert Field window takes no input while the report runs, is
// hidden during a preview, and is given back when the run ends.
TEST_F(PrintRun, TheInsertFieldWindowRestsDuringTheRun) {
  Dialog insertField(kInsertFieldTemplate);
  ASSERT_TRUE(insertField.createModeless(frame.get()));
  doc.dialogs().SetInsertFieldWindow(&insertField);
  int seen = 0;
  table.onRow = [&](uint32_t row) {
    if (row != 2) return;
    ++seen;
    EXPECT_FALSE(insertField.isWindowEnabled());
  };
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(insertField.isWindowEnabled());
  EXPECT_TRUE(insertField.isWindowShown());
  // A preview also hides it, and shows it again when the preview closes.
  int previews = 0;
  doc.m_closePreviewWindow = [&](CKesDoc&) {
    ++previews;
    EXPECT_FALSE(insertField.isWindowEnabled());
    EXPECT_FALSE(insertField.isWindowShown());
    return 0;
  };
  RunPreview(doc, 0);
  EXPECT_EQ(previews, 1);
  EXPECT_TRUE(insertField.isWindowEnabled());
  EXPECT_TRUE(insertField.isWindowShown());
  EXPECT_TRUE(shown().empty()) << firstShown();
  doc.dialogs().SetInsertFieldWindow(nullptr);
  insertField.destroyWindow();
}

// A picture on the record line reaches the PDF: the run hands the
// document's picture table to the printer library, which paints the
// picture record's entry. What the run loaded is freed when it ends.
TEST_F(PrintRun, PicturesPrintFromThePictureTable) {
  const std::string png = scratchDir("print_command") + "/red.png";
  QImage red(40, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(png)));
  auto picture = std::make_unique<PictureItem>();
  picture->itemFlags = kItemPicture;
  picture->path = png;
  picture->xinch = 40;
  picture->yinch = 20;
  at(picture.get(), 2, 400, 4);
  doc.m_pictures.push_back(std::move(picture));
  rows(2);
  EXPECT_EQ(PrintReport(doc, 1, 1), 0);
  EXPECT_NE(readFile(pdf).find("/Subtype /Image"), std::string::npos);
  EXPECT_FALSE(doc.pictures().GetPictureInfo(0, nullptr, nullptr, nullptr));
}

// A presentation picture of one colour over its whole frame.
std::shared_ptr<gdi::Metafile> filledPicture(int width, int height, Qt::GlobalColor colour) {
  auto picture = std::make_shared<gdi::Metafile>();
  picture->frame = QRect(0, 0, width, height);
  auto recording = gdi::recordMetafile(*picture, 96, 96);
  recording->painter()->fillRect(0, 0, width, height, colour);
  recording->finish();
  return picture;
}

// An OLE object on the record line prints its client item's presentation
// picture: the run hands the driver the item's painter, which draws the
// picture kept with the item into the object's place on each record's
// line (four columns by 16 pixels, 40 columns right of the line's start).
// Once the item is freed, its painter is gone from the handle table.
TEST_F(PrintRun, OleObjectsPrintTheirPresentationPicture) {
  auto picture = filledPicture(100, 40, Qt::red);
  auto client = std::make_unique<CKesCntrItem>();
  client->presentation = picture;
  client->scaling = 2;
  at(&client->item, 2, 400, 4);
  CKesCntrItem* held = doc.AddClientItem(std::move(client));
  const uint32_t painter = held->painterId;
  ASSERT_NE(handleTable().get<gdi::ItemPainter>(painter), nullptr);
  rows(2);
  EXPECT_EQ(PrintReport(doc, 1, 1), 0);
  EXPECT_TRUE(shown().empty()) << firstShown();

  // The first page at 72 dpi: a pixel is a point.
  const std::string png = scratchDir("print_command") + "/page";
  Process render;
  ASSERT_TRUE(render.start("pdftoppm", {"-r", "72", "-png", "-singlefile", "-f", "1", "-l", "1", pdf, png}));
  ASSERT_TRUE(render.wait(test::kHangBoundMs));
  QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());
  std::vector<QRect> boxes;  // one per run of rows holding red
  for (int y = 0; y < page.height(); ++y) {
    QRect row;
    for (int x = 0; x < page.width(); ++x) {
      const QColor p = page.pixelColor(x, y);
      if (p.red() > 200 && p.green() < 60 && p.blue() < 60) row |= QRect(x, y, 1, 1);
    }
    if (row.isNull()) continue;
    if (!boxes.empty() && boxes.back().bottom() == y - 1) boxes.back() |= row;
    else boxes.push_back(row);
  }
  ASSERT_EQ(boxes.size(), 2u);
  double rowLeft = -1;
  const std::vector<std::vector<PdfWord>> words = pdfWords(pdf);
  ASSERT_FALSE(words.empty());
  for (const PdfWord& w : words[0])
    if (w.text == "Row") rowLeft = w.xMin;
  for (const QRect& b : boxes) {
    EXPECT_NEAR(b.width(), 29, 2);   // four columns at pitch 10: 0.4 inch
    EXPECT_NEAR(b.height(), 12, 2);  // 16 pixels at 96 dpi
    EXPECT_NEAR(b.left() - rowLeft, 288, 3);  // 40 columns: 4 inches
  }
  EXPECT_GT(boxes[1].top() - boxes[0].top(), 5);

  c->UnlinkReadingOrder(&held->item);
  doc.DeleteAllClientItems();
  EXPECT_EQ(handleTable().get<gdi::ItemPainter>(painter), nullptr);
}

// Drawn for a driver, a stretched or zoomed object fills its place; a
// cropped one keeps its picture at the natural size (the displayed size
// being twice the natural one, the picture covers the top-left quarter).
TEST(ClientItemPainter, CropKeepsTheNaturalSize) {
  auto picture = filledPicture(100, 50, Qt::black);
  CKesCntrItem item;
  item.presentation = picture;
  item.natural[0] = 20, item.natural[1] = 10;
  item.display[0] = 40, item.display[1] = 20;
  CKesDoc::RegisterClientItem(item);
  auto* painter = handleTable().get<gdi::ItemPainter>(item.painterId);
  ASSERT_NE(painter, nullptr);
  for (uint16_t scaling : {0, 1, 2}) {
    SCOPED_TRACE(scaling);
    item.scaling = scaling;
    QImage image(80, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      EXPECT_TRUE(painter->paintItem(p, QRectF(0, 0, 80, 40), 1));
    }
    QRect black;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 100) black |= QRect(x, y, 1, 1);
    EXPECT_EQ(black, scaling == 1 ? QRect(0, 0, 40, 20) : QRect(0, 0, 80, 40));
  }
  item.scaling = 3;
  QImage image(8, 8, QImage::Format_RGB32);
  QPainter p(&image);
  EXPECT_FALSE(painter->paintItem(p, QRectF(0, 0, 8, 8), 1));
}

// A sorted report through the document's own wiring: the run status dialog
// says "Sorting" while the records are read for the sort, and once it has
// closed the status line keeps the final counts.
TEST_F(PrintRun, ASortedRunShowsSortingThenTheFinalCounts) {
  rows(25);
  doc.m_sortFields[0] = c->IndexOfField(amount);
  doc.m_sortDirections[0] = 0;
  std::vector<std::string> captions;
  table.onRow = [&](uint32_t) {
    if (Dialog* d = host->modeless("#10013")) captions.push_back(d->caption());
  };
  std::vector<std::string> lines;
  doc.m_setStatusPrompt = [&](const std::string& line) { lines.push_back(line); };
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  EXPECT_TRUE(shown().empty()) << firstShown();
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.front(), "Sorting");
  // The line emptied as the run starts (no counts of an earlier run),
  // then the counts as last shown while the sort read (every tenth record).
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].rfind("Records Read: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("   Selected: "), std::string::npos) << lines[1];
  EXPECT_EQ(host->modeless("#10013"), nullptr);
  doc.m_setStatusPrompt = nullptr;
  doc.m_sortFields[0] = -1;
}

// A run the data source orders reads its records as it prints them: its
// counts are shown once they are known, on the status line after a print
// and in the preview's status text by its last page.
TEST_F(PrintRun, AnUnsortedRunShowsItsCountsOnceKnown) {
  rows(25);
  std::vector<std::string> lines;
  doc.m_setStatusPrompt = [&](const std::string& line) { lines.push_back(line); };
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  EXPECT_TRUE(shown().empty()) << firstShown();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Records Read: 25   Selected: 25");
  doc.m_setStatusPrompt = nullptr;

  std::string atLastPage = "none";
  doc.m_openPreviewWindow = [](CKesDoc&) { return 1; };
  doc.m_previewWaitForPage = [&](CKesDoc& d, bool last) {
    if (last) atLastPage = d.m_runStatusText;
  };
  doc.m_closePreviewWindow = [](CKesDoc&) { return 0; };
  doc.m_promptForParameters = [](CKesDoc&) { return 0; };
  OnFilePrintPreview(doc);
  EXPECT_TRUE(shown().empty()) << firstShown();
  EXPECT_EQ(atLastPage, "Records Read: 25   Selected: 25");
  doc.m_openPreviewWindow = nullptr;
  doc.m_previewWaitForPage = nullptr;
  doc.m_closePreviewWindow = nullptr;
  doc.m_promptForParameters = nullptr;
}

// The search for calculations still without code (before every run) works
// on the run state the document brings up to date, not on needed marks
// left from before: a calculation just placed on the layout is asked for,
// one taken off the layout no longer is.
TEST_F(PrintRun, TheSearchForMissingCodeSeesTheLayoutAsItIs) {
  FieldRecord* later = calc("LATER", "AMOUNT + 1");
  place(later, 2, 360, kNumFixed | 0x3000, 8);
  later->code.clear();
  later->kind &= ~uint32_t(kKindNeeded);
  EXPECT_EQ(c->expr().FindUncompiledField(), later);
  EXPECT_TRUE(later->isNeeded());
  EXPECT_EQ(PrintReport(doc, 0, 1), 0);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_NE(shown()[0].find("LATER"), std::string::npos) << shown()[0];
  later->flags |= kFlagNewField;  // off the layout again
  EXPECT_EQ(c->expr().FindUncompiledField(), nullptr);
  EXPECT_FALSE(later->isNeeded());
  later->flags &= uint8_t(~kFlagNewField);
}

// The PDF printer's file on File > Print: the file its port names in
// win.ini ([devices], or the [windows] device= line), else a save dialog
// offering the report's name with .pdf; a file that cannot be written is
// named with the reason, and nothing is printed then or after a cancel.
TEST_F(PrintRun, PdfPrinterWritesThePortsFileOrTheOneAskedFor) {
  const std::string dir = scratchDir("pdf_port"), winIni = home() + "/win.ini";
  doc.m_page.printDestination = 0;
  doc.SetPathName(dir + "/amounts.kxb");
  struct Case {
    const char* name;
    std::string devices, windows;  // the ports
    int answer;                    // the save dialog: 0 none shown, 1 chosen, -1 cancelled
    std::string printed;           // the file written, empty: none
    std::string message;
  } cases[] = {
      {"devices", dir + "/devices.pdf", "FILE:", 0, dir + "/devices.pdf", ""},
      {"windows", "FILE:", dir + "/windows.pdf", 0, dir + "/windows.pdf", ""},
      {"asked", "FILE:", "FILE:", 1, dir + "/chosen.pdf", ""},
      {"cancelled", "FILE:", "FILE:", -1, "", ""},
      {"no folder", dir + "/none/x.pdf", "FILE:", 0, "",
       "Cannot open file: " + dir + "/none/x.pdf (No such file or directory)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    writeFile(winIni, "[windows]\ndevice=Kestrin PDF Export,PDF," + k.windows + "\n[devices]\nKestrin PDF Export=PDF," +
                          k.devices + "\n");
    host->clearMessages();
    const size_t asked = host->fileRequests().size();
    if (k.answer == 1) host->answerFile(k.printed);
    if (k.answer == -1) host->cancelFile();
    EXPECT_EQ(PrintReport(doc, 1, 1), 0);
    ASSERT_EQ(host->fileRequests().size(), asked + (k.answer ? 1 : 0));
    if (k.answer) {
      const FileDialogRequest& r = host->fileRequests().back();
      EXPECT_TRUE(r.save);
      EXPECT_EQ(r.fileName, dir + "/amounts.pdf");
    }
    if (k.printed.empty()) {
      EXPECT_EQ(firstShown(), k.message);
    } else {
      EXPECT_TRUE(shown().empty()) << firstShown();
      EXPECT_EQ(wordsByLine(pdfText(k.printed)), kReportLines);
    }
    EXPECT_FALSE(pathExists(dir + "/amounts.pdf"));
    EXPECT_EQ(doc.m_pdfOutputFile, "");
    EXPECT_EQ(doc.m_busy, 0);
  }
  std::remove(winIni.c_str());
}
