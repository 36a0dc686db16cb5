// The export run end to end over the in-memory report: the refusals
// and failures before and around the driver, a text export through the
// text driver into its file, the overwrite question, unwritable targets,
// the DBF name warning (dialog 10088, scripted and on screen) and the
// record driver's begin with the columns it is given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <regex>
#include <sstream>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/item_fonts.h"
#include "document/kes_export.h"
#include "export/export_plugins.h"
#include "export/export_run.h"
#include "export/export_sheet.h"
#include "dialogs/report/print_command.h"
#include "dialogs/report/run_dialogs.h"
#include "document/rep_io.h"
#include "outside/mail/mail.h"
#include "output/group_totals.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/gdi/metafile.h"
#include "platform/helpers.h"
#include "platform/tempfiles.h"
#include "tests/document/doc_run_fixture.h"
#include "tests/drivers/record_driver_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/recording_program.h"
#include "tests/document/text_run.h"
#include "tests/support/file_size_limit.h"

using namespace kes;
using namespace kes::test;

namespace {

struct ExportRun : DocRun {
  std::unique_ptr<DriverModule> printer, recorder;
  std::unique_ptr<QWidget> frame;
  std::string dir;
  // The driver the export loads, and the paths it was asked for.
  std::string driverFile = "libkesrecexport.so";
  bool refuseLoad = false;
  // Set: the program's loader takes the driver, with its version check.
  LoaderHost* realLoader = nullptr;
  std::vector<std::string> loads;
  CKesExport* e = nullptr;

  // "n of N" on the record line: the page number and the page count.
  void placePageOfPagesAndPrepare() {
    FieldRecord* pageNo = calc("PAGENUM", "PAGENO()");
    FieldRecord* lastPage = calc("LASTPG", "LASTPAGE()");
    place(pageNo, 4, 80, kNumGeneral | 0x1000, 4);
    place(lastPage, 4, 140, kNumGeneral | 0x1000, 4);
    c->FreeValueBuffers();
    prepare();
  }

  void SetUp() override {
    DocRun::SetUp();
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
    doc.dialogs().SetMainWindow(frame.get());
    printer = std::make_unique<DriverModule>("libkespd.so");
    doc.output().m_hOutputDriver = printer->handle();
    recorder = std::make_unique<DriverModule>("libkesrecexport.so");
    recorder->symbol<void (*)()>("kesRecordReset")();
    dir = scratchDir("export_run");
    e = doc.exportSettings();
    InstallExportRun(doc, [this](const std::string& path, int version) -> ModuleHandle {
      loads.push_back(path.substr(path.rfind('/') + 1) + " v" + std::to_string(version));
      if (refuseLoad) return nullptr;
      if (realLoader) return OutputDriverLoader(*realLoader).LoadOutputDriver(binaryPath(driverFile), version);
      ModuleHandle m = loadModule(binaryPath(driverFile));
      AttachDriverToProcess(m);
      return m;
    });
  }
  void TearDown() override {
    doc.output().m_hOutputDriver = nullptr;
    recorder.reset();
    printer.reset();
    doc.dialogs().SetFrameWindow(nullptr);
    doc.dialogs().SetMainWindow(nullptr);
    DocRun::TearDown();
  }
  // The driver's log; the temporary it is handed (".NAME.XXXXXX.EXT"
  // beside the file) read as the file it becomes.
  std::string recordLog() const {
    static const std::regex temporary(R"(/\.([^/ ]+)\.[A-Za-z0-9]{6}(\.[A-Za-z]+)? )");
    return std::regex_replace(recorder->symbol<const char* (*)()>("kesRecordLog")(), temporary, "/$1$2 ");
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& m : host->messages()) out.push_back(m.text);
    return out;
  }
  // Burst files of the outermost group, each auto-sent to the address
  // the field gives.
  ReportMailSettings& burstMailTo(const FieldRecord* field) {
    ReportMailSettings& mail = doc.repIO()->m_kept.mail;
    mail = ReportMailSettings();
    mail.autoSend = mail.burst = 1;
    mail.burstLevel = 10;
    mail.recipientField = c->IndexOfField(field);
    doc.m_bMailExport = true;
    return mail;
  }
  // Burst mail: group 1 on BIG, group 2 on the send-to field MAILTO,
  // which the five rows fill with three addresses.
  ReportMailSettings& burstOnMailTo() {
    FieldRecord* mailTo = column("MAILTO", 0, 20);
    const char* const addresses[] = {"ann@example.org", "ann@example.org", "bob@example.org", "bob@example.org",
                                     "cy@example.org"};
    for (size_t i = 0; i < table.rows.size(); ++i) table.rows[i].push_back({0, addresses[i], false});
    c->FreeValueBuffers();
    prepare();
    doc.m_groups[0] = {c->IndexOfField(big), kGroupResetPage, 0};
    doc.m_groups[1] = {c->IndexOfField(mailTo), kGroupResetPage, 0};
    ReportMailSettings& mail = doc.repIO()->m_kept.mail;
    mail = ReportMailSettings();
    mail.autoSend = mail.burst = 1;
    mail.recipientField = c->IndexOfField(mailTo);
    mail.subject = "Your rows";
    doc.m_bMailExport = true;
    return mail;
  }
  // A page export of a type through its driver into dir + name, which
  // the run writes without a word: the file's path.
  struct PageExport {
    const char* driver;
    int type;
    const char* name;
  };
  std::string exportPages(const PageExport& k) {
    driverFile = k.driver;
    e->m_exportType = uint8_t(k.type);
    const std::string file = dir + k.name;
    e->FileOfType(k.type) = file;
    EXPECT_EQ(e->Export(0, 0), 1);
    EXPECT_TRUE(shown().empty()) << (shown().empty() ? "" : shown()[0]);
    expectPutBack();
    return file;
  }
  // The run left nothing behind: the printer library in the slot, not
  // busy, no export mark.
  void expectPutBack() {
    EXPECT_EQ(doc.output().m_hOutputDriver, printer->handle());
    EXPECT_EQ(doc.m_busy, 0);
    EXPECT_FALSE(doc.m_bExportRun);
    EXPECT_EQ(e->m_recordOutputStarted, 0);
  }
};

// A number as the plain form writes it: the shortest text that reads back.
std::string fmtShortest(double x) {
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, x);
  return std::string(b, r.ptr);
}

// Every row of a worksheet's first sheet, its cells' values joined by "|".
const char* kExportXlsDump = R"(
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
with open(sys.argv[2], 'w') as out:
    for r in range(sh.nrows):
        out.write('|'.join(str(c.value) for c in sh.row(r)) + '\n')
)";

void writeText(const std::string& path, const std::string& text) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.data(), qint64(text.size()));
}

}  // namespace

// Record exports to the recording driver: what stops the run before the
// driver is loaded, what the driver's begin answers, and the columns it
// is handed when all goes well.
TEST_F(ExportRun, RecordExportRefusalsAndFailures) {
  const std::string out = dir + "/orders";
  int ask = 1;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int result;
    std::vector<std::string> messages;
    std::vector<std::string> loaded;
    std::string log;
  };
  const std::string columns = "1 file=" + out + ".DBF NAME:C10.0 AMOUNT:N8.2 DOUBLED:N8.2\n";
  const std::vector<std::string> dbf{"libkesdbfx.so v1"};
  std::string recordsPlain;
  for (int i = 1; i <= 5; ++i)
    recordsPlain += "2 Row " + std::to_string(i) + "\n2 " + fmtShortest(1.5 * i) + "\n2 " + fmtShortest(3.0 * i) + "\n";
  const Case cases[] = {
      {"no master table", [&] { c->m_slots[0]->path[0] = 0; }, 0,
       {"There is no master table, so no data to export"}, {}, ""},
      {"export file is the master table", [&] { e->FileOfType(1) = "memory.dbf", std::strcpy(c->m_slots[0]->path, "MEMORY.DBF"); },
       0, {"Cannot export to master or related file"}, {}, ""},
      {"driver not loadable", [&] { refuseLoad = true; }, 0, {"Error retrieving printer information"}, dbf, ""},
      {"driver without put field", [&] { driverFile = "libkesrecnoput.so"; }, 0, {"Unable to start print job"}, dbf,
       ""},
      {"begin: no field", [&] { recorder->symbol<void (*)(int32_t)>("kesRecordFailBegin")(1); }, 0,
       {"No fields to export on selected line"}, dbf, columns},
      {"begin: cannot write", [&] { recorder->symbol<void (*)(int32_t)>("kesRecordFailBegin")(4); }, 0,
       {"Error creating or writing to " + out + ".DBF (No space left on device)"}, dbf, columns},
      {"begin: no memory", [&] { recorder->symbol<void (*)(int32_t)>("kesRecordFailBegin")(3); }, 0,
       {"Insufficient memory for print/preview"}, dbf, columns},
      {"begin: other status", [&] { recorder->symbol<void (*)(int32_t)>("kesRecordFailBegin")(9); }, 0,
       {"Unable to start print job"}, dbf, columns},
      // The columns are begun, then each record's fields in the plain
      // form a DBF takes.
      {"records", [] {}, 1, {}, dbf, columns + recordsPlain + "3\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::strcpy(c->m_slots[0]->path, "MEMORY");
    e->m_exportType = kExportTypeXbase;
    e->FileOfType(kExportTypeXbase) = out;
    refuseLoad = false;
    driverFile = "libkesrecexport.so";
    loads.clear();
    host->clearMessages();
    recorder->symbol<void (*)()>("kesRecordReset")();
    ask = 1;
    k.arrange();
    EXPECT_EQ(e->Export(0, ask), k.result);
    EXPECT_EQ(shown(), k.messages);
    EXPECT_EQ(loads, k.loaded);
    EXPECT_EQ(recordLog(), k.log);
    expectPutBack();
  }
}

// A text export: the extension is added, the report's lines stand in the
// file, an existing file is replaced without a question by Export(0, 0)
// and only after Yes with the question; No leaves it as it was.
TEST_F(ExportRun, TextExportWritesTheReportIntoItsFile) {
  driverFile = "libkestxtx.so";
  e->m_exportType = kExportTypeText;
  e->FileOfType(kExportTypeText) = dir + "/amounts";
  const std::string file = dir + "/amounts.TXT";
  writeText(file, "old contents");

  // The progress dialog says which file the report goes to.
  std::shared_ptr<RunWindow> progress;
  doc.m_reportDialogs.progressDialog = [&progress](CKesDoc& d, int exportFlag) {
    return progress = MakeProgressDialog(d, exportFlag);
  };
  EXPECT_EQ(e->Export(0, 0), 1);
  doc.m_reportDialogs.progressDialog = nullptr;
  ASSERT_NE(progress, nullptr);
  const std::string named = dynamic_cast<Dialog&>(*progress).text(kRunCtl201);
  EXPECT_TRUE(named == file || named == "amounts.TXT") << named;
  EXPECT_EQ(e->FileOfType(kExportTypeText), file);
  EXPECT_EQ(loads, std::vector<std::string>{"libkestxtx.so v1"});
  EXPECT_TRUE(shown().empty());
  expectPutBack();
  const std::string text = readFile(file);
  EXPECT_EQ(text.find("old contents"), std::string::npos);
  for (const char* line : {"Amounts", "Row 1", "Row 5", "7.50", "15.00", "End", "Footer"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

  writeText(file, "kept");
  host->answer(kIdNo);
  EXPECT_EQ(e->Export(0, 1), 0);
  ASSERT_EQ(host->messages().size(), 1u);
  EXPECT_EQ(host->messages()[0].text, "Overwrite file " + file + "?");
  EXPECT_EQ(host->messages()[0].caption, "Export");
  EXPECT_EQ(readFile(file), "kept");
  expectPutBack();

  host->clearMessages();
  host->answer(kIdYes);
  EXPECT_EQ(e->Export(0, 1), 1);
  EXPECT_NE(readFile(file).find("Row 3"), std::string::npos);
}

// RTF and HTML exports started by the export command: the job tells each
// driver its file, fonts and page, so the report's lines stand in the
// file (RTF read back by unrtf; HTML with the report's name as title).
TEST_F(ExportRun, RtfAndHtmlExportsWriteTheReportIntoTheirFiles) {
  doc.SetTitle("Amounts report");
  for (const PageExport& k : {PageExport{"libkesrtfx.so", kExportTypeRtf, "/amounts.rtf"},
                              PageExport{"libkeshtml.so", kExportTypeHtml, "/amounts.htm"}}) {
    SCOPED_TRACE(k.name);
    const std::string file = exportPages(k);
    EXPECT_EQ(e->m_jobHandles[0], 0u);
    const std::string text = k.type == kExportTypeRtf ? rtfPlainText(file) : readFile(file);
    for (const char* line : {"Amounts", "Row 1", "Row 5", "7.50", "Footer"})
      EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    if (k.type == kExportTypeHtml) EXPECT_NE(text.find("<title>Amounts report</title>"), std::string::npos);
  }

  // The HTML job's values lie where the printer's job keeps the screen's
  // resolution and the page height: a text export after it pages as one
  // over a fresh job.
  auto textExport = [&](const char* name) {
    driverFile = "libkestxtx.so";
    e->m_exportType = kExportTypeText;
    e->FileOfType(kExportTypeText) = dir + name;
    EXPECT_EQ(e->Export(0, 0), 1);
    return readFile(dir + name);
  };
  const std::string afterHtml = textExport("/after_html.txt");
  EXPECT_NE(afterHtml.find("Row 5"), std::string::npos);
  doc.output().m_pJobRecord->clear();
  EXPECT_EQ(textExport("/fresh.txt"), afterHtml);
}

// Over the system's fonts, where several foundries offer one family, the
// RTF font table and the HTML font-family name each face as other programs
// know it: "Nimbus Sans", not "Nimbus Sans [urw]".
TEST_F(ExportRun, ExportsNameFacesWithoutTheirFoundry) {
  doc.m_docFonts.printerFonts = [] { return PrinterFonts{true, 300, 300, SystemPrinterFamilies()}; };
  doc.ResetFontTable(true);
  ASSERT_GT(doc.output().m_FontTable.count(), 0u);
  struct Case {
    const char* driver;
    int type;
    const char* name;
    const char* face;  // the pattern that names a face
  } cases[] = {{"libkesrtfx.so", kExportTypeRtf, "/faces.rtf", "\\\\fprq\\d+ ([^;]*);"},
               {"libkeshtml.so", kExportTypeHtml, "/faces.htm", "font-family:&quot;([^&]*)&quot;"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    driverFile = k.driver;
    e->m_exportType = uint8_t(k.type);
    e->FileOfType(k.type) = dir + k.name;
    ASSERT_EQ(e->Export(0, 0), 1);
    const std::string text = readFile(dir + k.name);
    const std::regex named(k.face);
    int faces = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m, ++faces)
      EXPECT_EQ(std::string(plainFontFamily((*m)[1].str())), (*m)[1].str());
    EXPECT_GT(faces, 0);
  }
  doc.DeleteAllFontObjects(true);
}

// The viewer file holds the report's pages as PDF, once, whatever the
// printer prints to and however many copies it would print: the
// print-to-file name is left alone.
TEST_F(ExportRun, ViewerExportWritesThePagesIntoTheViewerFile) {
  const std::string elsewhere = dir + "/printed.pdf";
  setUpPdfPrint(doc, elsewhere);
  doc.m_page.copies = 3;
  driverFile = "libkesviewx.so";
  e->m_exportType = kExportTypeViewer;
  e->FileOfType(kExportTypeViewer) = dir + "/amounts";
  const std::string file = dir + "/amounts.pdi";
  std::remove(file.c_str());
  EXPECT_EQ(e->Export(0, 0), 1);
  EXPECT_TRUE(shown().empty()) << (shown().empty() ? "" : shown()[0]);
  EXPECT_EQ(loads, std::vector<std::string>{"libkesviewx.so v1"});
  expectPutBack();
  EXPECT_EQ(e->m_hPDIFile, 0u);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(elsewhere)));
  ASSERT_EQ(readFile(file).substr(0, 5), "%PDF-");
  ASSERT_EQ(std::system(("pdftotext -layout '" + file + "' '" + dir + "/amounts.txt'").c_str()), 0);
  const std::string text = readFile(dir + "/amounts.txt");
  for (const char* line : {"Amounts", "Row 1", "Row 5", "7.50", "Footer"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  EXPECT_EQ(text.find("Row 1"), text.rfind("Row 1")) << "one copy";
}

// An RTF export of a report of many pages: Letter paper is 8.5 by 11
// inches in the file, and the file holds as many pages (page headers) as
// the report printed to PDF has; margins of 0 take the default margins,
// which the page settings keep; the run makes the copies a printer would
// not make.
TEST_F(ExportRun, RtfPagesAreThePrintedPages) {
  for (int i = 6; i <= 300; ++i) table.rows.push_back({{0, "Row " + std::to_string(i), false}, {1.5 * i, "", false}});
  const std::string pdf = dir + "/printed.pdf";
  setUpPdfPrint(doc, pdf);
  doc.m_page.paperCode = 1;
  doc.m_page.paperWidth = 2159;
  doc.m_page.paperLength = 2794;
  doc.m_page.topMargin = doc.m_page.bottomMargin = doc.m_page.leftMargin = doc.m_page.rightMargin = 0;
  doc.RefreshPageMetrics();
  driverFile = "libkesrtfx.so";
  e->m_exportType = kExportTypeRtf;
  // Page headers ("Page") and summaries ("End") in an export.
  auto exported = [&](const std::string& name, int* headers, int* summaries) {
    e->FileOfType(kExportTypeRtf) = dir + name;
    EXPECT_EQ(e->Export(0, 0), 1);
    EXPECT_TRUE(shown().empty()) << (shown().empty() ? "" : shown()[0]);
    expectPutBack();
    *headers = *summaries = 0;
    for (const std::string& line : wordsByLine(rtfPlainText(dir + name))) {
      if (line == "Page") ++*headers;
      if (line == "End") ++*summaries;
    }
    return readFile(dir + name);
  };
  int headers = 0, summaries = 0;
  const std::string rtf = exported("/pages.rtf", &headers, &summaries);
  EXPECT_NE(rtf.find("\\paperw12240\\paperh15840\\margl720\\margr720"), std::string::npos) << rtf.substr(0, 600);
  for (int32_t margin : {doc.m_page.topMargin, doc.m_page.bottomMargin, doc.m_page.leftMargin, doc.m_page.rightMargin})
    EXPECT_EQ(margin, 50);

  // The same report printed.
  EXPECT_EQ(PrintReport(doc, 0, 0), 0);
  OutputJobRecord& job = *doc.output().m_pJobRecord;
  if (job.get(kJobPrinterDC)) gdi::deleteDC(uint32_t(job.get(kJobPrinterDC)));
  job.set(kJobPrinterDC, 0);
  QProcess info;
  info.start("pdfinfo", {QString::fromStdString(pdf)});
  ASSERT_TRUE(info.waitForFinished(test::kHangBoundMs));
  const std::string infoText = info.readAllStandardOutput().toStdString();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(infoText, m, std::regex("Pages:\\s+([0-9]+)"))) << infoText;
  const int printedPages = std::stoi(m[1]);
  EXPECT_GT(printedPages, 3);
  EXPECT_EQ(headers, printedPages);
  EXPECT_EQ(summaries, 1);

  // Copies: collated, printed to a file or a single copy, the run makes
  // them; otherwise the printer would, and the file holds one.
  struct Copies {
    uint8_t collate, destination;
    int16_t copies;
    int expected;
  } const copies[] = {{1, 0, 2, 2}, {0, 2, 2, 2}, {0, 0, 2, 1}, {0, 0, 1, 1}};
  for (const Copies& k : copies) {
    SCOPED_TRACE(std::to_string(k.collate) + " " + std::to_string(k.destination) + " " + std::to_string(k.copies));
    doc.m_page.collate = k.collate;
    doc.m_page.printDestination = k.destination;
    doc.m_page.copies = k.copies;
    exported("/copies.rtf", &headers, &summaries);
    EXPECT_EQ(summaries, k.expected);
    EXPECT_EQ(headers, printedPages * k.expected);
  }
}

// A page footer of "Footer", PAGENO() and LASTPAGE() over 300 rows: each
// page export (text, RTF, HTML, viewer file) numbers its pages 1 to N and
// prints N, the number of pages the file holds (page headers in the text,
// RTF and HTML files; the PDF's pages in the viewer file).
TEST_F(ExportRun, PageExportsPrintTheirOwnPageCount) {
  for (int i = 6; i <= 300; ++i) table.rows.push_back({{0, "Row " + std::to_string(i), false}, {1.5 * i, "", false}});
  placePageOfPagesAndPrepare();
  setUpPdfPrint(doc, dir + "/printed.pdf");
  const PageExport cases[] = {{"libkestxtx.so", kExportTypeText, "/paged.txt"},
                              {"libkesrtfx.so", kExportTypeRtf, "/paged.rtf"},
                              {"libkeshtml.so", kExportTypeHtml, "/paged.htm"},
                              {"libkesviewx.so", kExportTypeViewer, "/paged.pdi"}};
  for (const PageExport& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = exportPages(k);
    std::string text;
    int pages = 0;
    if (k.type == kExportTypeViewer) {
      ASSERT_EQ(std::system(("pdftotext -layout '" + file + "' '" + file + ".txt'").c_str()), 0);
      text = readFile(file + ".txt");
      pages = int(std::count(text.begin(), text.end(), '\f'));
    } else {
      text = k.type == kExportTypeRtf ? rtfPlainText(file) : readFile(file);
      if (k.type == kExportTypeHtml) text = std::regex_replace(text, std::regex("<[^>]*>"), " ");
      const std::regex header("Page\\s+1[0-9][0-9]\\b");
      for (std::sregex_iterator m(text.begin(), text.end(), header), end; m != end; ++m) ++pages;
    }
    EXPECT_GT(pages, 3);
    std::vector<std::string> footers, expected;
    const std::regex footer("Footer\\s+([0-9]+)\\s+([0-9]+)");
    for (std::sregex_iterator m(text.begin(), text.end(), footer), end; m != end; ++m)
      footers.push_back((*m)[1].str() + " of " + (*m)[2].str());
    for (int n = 1; n <= pages; ++n) expected.push_back(std::to_string(n) + " of " + std::to_string(pages));
    EXPECT_EQ(footers, expected);
  }
}

// The viewer file lays out its pages as the print does: over 300 rows,
// each of its pages holds the records the printed report's page holds
// (pdftotext's text of both files).
TEST_F(ExportRun, ViewerPagesAreThePrintedPages) {
  for (int i = 6; i <= 300; ++i) table.rows.push_back({{0, "Row " + std::to_string(i), false}, {1.5 * i, "", false}});
  const std::string pdf = dir + "/printed.pdf";
  setUpPdfPrint(doc, pdf);
  // The first and last record of each page of a PDF.
  auto pagesOf = [&](const std::string& file) {
    EXPECT_EQ(std::system(("pdftotext -layout '" + file + "' '" + file + ".txt'").c_str()), 0);
    const std::string text = readFile(file + ".txt");
    std::vector<std::string> pages;
    const std::regex row("Row ([0-9]+)");
    for (size_t at = 0, end; (end = text.find('\f', at)) != std::string::npos; at = end + 1) {
      const std::string page = text.substr(at, end - at);
      std::vector<std::string> rows;
      for (std::sregex_iterator m(page.begin(), page.end(), row), last; m != last; ++m) rows.push_back((*m)[1]);
      pages.push_back(rows.empty() ? "none" : rows.front() + "-" + rows.back());
    }
    return pages;
  };
  // Exported first, as the program's first run.
  const std::vector<std::string> viewer = pagesOf(exportPages({"libkesviewx.so", kExportTypeViewer, "/pages.pdi"}));
  EXPECT_EQ(PrintReport(doc, 0, 0), 0);
  OutputJobRecord& job = *doc.output().m_pJobRecord;
  if (job.get(kJobPrinterDC)) gdi::deleteDC(uint32_t(job.get(kJobPrinterDC)));
  job.set(kJobPrinterDC, 0);
  const std::vector<std::string> printed = pagesOf(pdf);
  EXPECT_GT(printed.size(), 3u);
  EXPECT_EQ(viewer, printed);
}

// Export to the viewer file through the sheet: accepted on the type page
// alone, or after its own tab was opened, the export runs once and the
// file holds the pages; the viewer tab's names carry the file's base name.
TEST_F(ExportRun, ViewerExportFromTheSheetWhateverTabShows) {
  setUpPdfPrint(doc, dir + "/printed.pdf");
  driverFile = "libkesviewx.so";
  InstallExportSheet(doc);
  for (bool openViewerTab : {false, true}) {
    SCOPED_TRACE(openViewerTab ? "viewer tab opened" : "type page only");
    exportSheetState() = ExportSheetState{};
    e->m_exportType = kExportTypeText;
    e->FileOfType(kExportTypeViewer).clear();
    const std::string base = openViewerTab ? "/tabbed" : "/plain";
    const std::string file = dir + base + ".pdi";
    std::remove(file.c_str());
    loads.clear();
    host->clearMessages();
    std::string inputUrl, documentName;
    host->onSheet("Export", [&](PropertySheet& sheet) {
      auto& s = static_cast<CExportSheet&>(sheet);
      s.page(0)->userClick(1195);
      s.page(0)->userType(1197, dir + base);
      if (openViewerTab) {
        ASSERT_TRUE(s.userSelectPage(2));
        inputUrl = s.viewerPage().text(201);
        documentName = s.viewerPage().text(203);
      }
      EXPECT_TRUE(s.userOk());
    });
    e->Export(1, 1);
    EXPECT_TRUE(shown().empty()) << (shown().empty() ? "" : shown()[0]);
    EXPECT_EQ(loads, std::vector<std::string>{"libkesviewx.so v1"});
    ASSERT_EQ(readFile(file).substr(0, 5), "%PDF-");
    expectPutBack();
    if (openViewerTab) {
      EXPECT_TRUE(inputUrl.size() >= 10 && inputUrl.compare(inputUrl.size() - 10, 10, "tabbed.pdi") == 0) << inputUrl;
      EXPECT_EQ(documentName, dir + "/tabbed.htm");
    }
  }
}

// An HTML export of a report whose record line holds a picture and an
// object: each is written once, as an image file of the export's format
// under the name its entry gives it, every record's line refers to it
// relative to the page, and the browser shows them; the background image
// is converted likewise.
TEST_F(ExportRun, HtmlExportWritesPicturesAndObjectsUnderTheirOwnNames) {
  QImage logo(60, 40, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  ASSERT_TRUE(logo.save(QString::fromStdString(dir + "/logo.png")));
  QImage back(8, 8, QImage::Format_RGB32);
  back.fill(Qt::yellow);
  ASSERT_TRUE(back.save(QString::fromStdString(dir + "/back.bmp")));
  PictureItem* logoItem = picture(dir + "/logo.png", 2, 400);
  const int pictureHeight = logoItem->bottom - logoItem->top + 1;
  CKesCntrItem* object = redObject(2, 560, 4);
  // Both stand on the record line's own rows, down to its bottom, as the
  // layout keeps a graphic of a line.
  for (LayoutItem* item : {static_cast<LayoutItem*>(logoItem), &object->item}) {
    const int height = item->bottom - item->top;
    item->bottom = doc.bandLine(2).bottom;
    item->top = item->bottom - height;
  }

  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir + "/web")));
  const std::string page = dir + "/web/sales.htm";
  driverFile = "libkeshtml.so";
  e->m_exportType = kExportTypeHtml;
  e->FileOfType(kExportTypeHtml) = page;
  e->m_html.imageDirectory = "images";
  e->m_html.imageFormat = "GIF";
  e->m_html.backgroundKind = 0;
  e->m_html.backgroundImage = dir + "/back.bmp";
  e->m_html.openInBrowser = 0;
  e->m_html.Apply();
  EXPECT_EQ(e->Export(0, 0), 1);
  EXPECT_TRUE(shown().empty()) << (shown().empty() ? "" : shown()[0]);
  expectPutBack();

  const std::string pictureName = "logo Zoom 120 x " + std::to_string(pictureHeight) + ".GIF";
  const std::string objectName = "Object " + std::to_string(object->itemNumber) + ".GIF";
  // Only the files the entries name: nothing drawn again per record.
  QStringList files = QDir(QString::fromStdString(dir + "/web/images")).entryList(QDir::Files);
  files.sort();
  EXPECT_EQ(files, QStringList({QString::fromStdString(objectName), "back.GIF", QString::fromStdString(pictureName)}));
  const std::string html = readFile(page);
  auto occurrences = [&](const std::string& what) {
    int n = 0;
    for (size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(occurrences("<img src=\"images/" + pictureName + "\""), 5) << html;
  EXPECT_EQ(occurrences("<img src=\"images/" + objectName + "\""), 5);
  EXPECT_EQ(occurrences("background-image:url(&quot;images/back.GIF&quot;)"), 1);

  // Each record's picture and object stand on that record's line: their
  // tops are its text's top (the driver writes positioned boxes).
  auto topsOf = [&](const std::string& pattern) {
    std::vector<double> tops;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
      tops.push_back(std::stod((*it)[1].str()));
    return tops;
  };
  const std::vector<double> rows = topsOf("<span class=\"t\" style=\"left:[0-9.]+px;top:([0-9.]+)px;[^\"]*\">"
                                          "<span[^>]*>Row [1-5]</span>");
  ASSERT_EQ(rows.size(), 5u) << html;
  for (const std::string& name : {pictureName, objectName}) {
    const std::vector<double> tops = topsOf("<img src=\"images/" + name + "\" alt=\"\" style=\"left:[0-9.]+px;top:([0-9.]+)px");
    ASSERT_EQ(tops.size(), rows.size()) << name;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(tops[i], rows[i], 1.5) << name << " on row " << i + 1 << "\n" << html;
  }

  // The browser finds every image by its relative path.
  const std::string shot = dir + "/shot.png";
  QProcess chromium;
  chromium.start("chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                              "--window-size=900,700", QString::fromStdString("--screenshot=" + shot),
                              QString::fromStdString("file://" + page)});
  ASSERT_TRUE(chromium.waitForFinished(test::kHangBoundMs));
  const QImage screen(QString::fromStdString(shot));
  ASSERT_FALSE(screen.isNull());
  int blue = 0, red = 0, yellow = 0;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x) {
      const QColor c = screen.pixelColor(x, y);
      blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
      red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
      yellow += c.red() > 200 && c.green() > 200 && c.blue() < 60;
    }
  EXPECT_GT(blue, 5 * 100);
  EXPECT_GT(red, 5 * 100);
  EXPECT_GT(yellow, 10000);
}

// Every picture and object of the page, in and outside the record band,
// is written in the picture type of the options: each file's bytes are
// that type's, whatever its name says.
TEST_F(ExportRun, HtmlPicturesOfEveryBandTakeTheChosenType) {
  QImage logo(60, 40, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  ASSERT_TRUE(logo.save(QString::fromStdString(dir + "/logo.png")));
  picture(dir + "/logo.png", 1, 400);  // page header
  picture(dir + "/logo.png", 3, 400);  // summary
  picture(dir + "/logo.png", 2, 400);  // record
  redObject(1, 600, 4);
  driverFile = "libkeshtml.so";
  e->m_exportType = kExportTypeHtml;
  e->m_html.openInBrowser = 0;
  struct Case {
    const char* type;
    std::string magic;
  } cases[] = {{"GIF", "GIF8"}, {"JPG", "\xFF\xD8\xFF"}, {"BMP", "BM"}, {"tif", "II*"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    const std::string page = dir + "/" + k.type + ".htm", images = dir + "/" + k.type;
    e->FileOfType(kExportTypeHtml) = page;
    e->m_html.imageFormat = k.type;
    host->clearMessages();
    ASSERT_EQ(e->Export(0, 0), 1) << testing::PrintToString(shown());
    const QStringList files = QDir(QString::fromStdString(images)).entryList(QDir::Files);
    // The record band's picture, the two others and the object.
    ASSERT_EQ(files.size(), 4) << files.join(",").toStdString();
    const std::string html = readFile(page);
    for (const QString& name : files) {
      EXPECT_TRUE(name.endsWith(QString(".") + k.type, Qt::CaseInsensitive)) << name.toStdString();
      EXPECT_EQ(readFile(images + "/" + name.toStdString()).substr(0, k.magic.size()), k.magic) << name.toStdString();
      EXPECT_NE(html.find(name.toStdString()), std::string::npos) << name.toStdString();
      EXPECT_FALSE(QImage(QString::fromStdString(images) + "/" + name).isNull()) << name.toStdString();
    }
  }
}

namespace {

// The hidden files of a folder: what an output run left of a temporary.
std::vector<std::string> hiddenFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Hidden | QDir::Files | QDir::System))
    if (name.startsWith('.')) names.push_back(name.toStdString());
  return names;
}

// What the temporary folder (TMPDIR) holds, with what the process's
// private folder inside it holds: an export that has ended has added
// nothing to either, whether it went through or failed.
std::vector<std::string> tempFolderNames() {
  const std::string own = privateTempFolder();
  std::vector<std::string> names;
  for (const std::string& folder : {tempFolder(), own})
    for (const QString& name : QDir(QString::fromStdString(folder))
                                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
      const std::string path = folder + name.toStdString();
      if (path + "/" != own) names.push_back(path);
    }
  std::sort(names.begin(), names.end());
  return names;
}

// A FIFO with its reading end open (no writer would block on it): bytes
// written into it can be found, and none were when unread() is empty.
struct Fifo {
  std::string path;
  int reader = -1;
  explicit Fifo(std::string p) : path(std::move(p)) {
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
    reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~Fifo() {
    if (reader >= 0) ::close(reader);
  }
  std::string unread() const {
    char buffer[4096];
    std::string all;
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) all.append(buffer, size_t(n));
    return all;
  }
  bool isFifo() const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }
};

}  // namespace

// Every export type writes its file whole or not at all. A target that is
// the report, one of its tables, a FIFO or a folder, or a name too long to
// hand to a driver, or a settings file or library the process read (by
// any path to it), is refused with a message that names it, before a
// driver is loaded, and stays as it was;
// a run that fails half way (the file may not grow past half its size)
// leaves the old file as it was and no temporary, and says which file
// and why.
TEST_F(ExportRun, EveryTypeRefusesWhatItMayNotReplaceAndFailsWithoutHarm) {
  setUpPdfPrint(doc, dir + "/printed.pdf");  // the viewer's pages are measured on the PDF printer
  const std::string report = dir + "/amounts.ksq", table = dir + "/AMOUNTS.DBF", folder = dir + "/folder.out";
  writeText(report, "the report");
  writeText(table, "the table");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  doc.SetPathName(report);
  Fifo fifo(dir + "/pipe.out");
  struct Type {
    const char* driver;
    int type;
    const char* name;
  } types[] = {
      {"libkestxtx.so", kExportTypeText, "text.txt"},       {"libkesdbfx.so", kExportTypeXbase, "table.dbf"},
      {"libkeswksx.so", kExportTypeWorksheet, "sheet.xls"}, {"libkesrtfx.so", kExportTypeRtf, "doc.rtf"},
      {"libkescsvx.so", kExportTypeTextData, "data.csv"},   {"libkescsvx.so", kExportTypeMerge, "merge.txt"},
      {"libkeshtml.so", kExportTypeHtml, "page.htm"},       {"libkesviewx.so", kExportTypeViewer, "view.pdi"},
  };
  // A name longer than a driver's path field holds is refused, not cut.
  const std::string longFolder = dir + "/" + std::string(150, 'f');
  ASSERT_EQ(::mkdir(longFolder.c_str(), 0755), 0);
  const std::string longName = longFolder + "/" + std::string(150, 'n') + ".out";
  const std::vector<std::string> temporaries = tempFolderNames();
  // The settings files the process read, and a library it loaded (a copy
  // of one, so that nothing of the system is at stake), by their names,
  // through a link, a chain of links, a linked folder and "..".
  const std::string winIni = profilePath("win.ini"), mainIni = profilePath(libraryManager().iniPath());
  ASSERT_TRUE(writePrivateProfileString("Intl", "sDecimal", ".", winIni));
  ASSERT_TRUE(writePrivateProfileString("Defaults", "Pts", "120", mainIni));
  ASSERT_EQ(profileString(winIni, "Intl", "sDecimal", ""), ".");
  ASSERT_EQ(profileString(mainIni, "Defaults", "Pts", ""), "120");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir + "/lib")));
  const std::string library = dir + "/lib/libcopy.so";
  ASSERT_TRUE(QFile::copy("/lib/x86_64-linux-gnu/libz.so.1", QString::fromStdString(library)));
  void* loaded = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(loaded, nullptr) << dlerror();
  const std::string settingsBytes = readFile(winIni) + readFile(mainIni), libraryBytes = readFile(library);
  ASSERT_EQ(::symlink(winIni.c_str(), (dir + "/win.link").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/win.link").c_str(), (dir + "/chain.link").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/lib").c_str(), (dir + "/linked").c_str()), 0);
  const std::string reads = ": the report reads this file";
  struct Refused {
    std::string target, message;
  } refused[] = {{report, "Cannot write to " + report + reads},
                 {table, "Cannot write to " + table + reads},
                 {fifo.path, "Cannot write to " + fifo.path + ": it is not a file"},
                 {folder, "Cannot write to " + folder + ": it is not a file"},
                 {longName, "The file name is too long: " + longName},
                 {winIni, "Cannot write to " + winIni + reads},
                 {mainIni, "Cannot write to " + mainIni + reads},
                 {dir + "/chain.link", "Cannot write to " + dir + "/chain.link" + reads},
                 {library, "Cannot write to " + library + reads},
                 {dir + "/linked/libcopy.so", "Cannot write to " + dir + "/linked/libcopy.so" + reads},
                 {dir + "/lib/../lib/libcopy.so", "Cannot write to " + dir + "/lib/../lib/libcopy.so" + reads}};
  for (const Type& t : types) {
    SCOPED_TRACE(t.name);
    driverFile = t.driver;
    e->m_exportType = uint8_t(t.type);
    for (const Refused& r : refused) {
      SCOPED_TRACE(r.target);
      std::strcpy(c->m_slots[0]->path, table.c_str());
      host->clearMessages();
      loads.clear();
      e->FileOfType(t.type) = r.target;
      EXPECT_EQ(e->Export(0, 0), 0);
      // Records bound for the report's own table are refused by its own
      // message.
      const bool toTable = r.target == table && !CKesExport::IsPageType(t.type);
      EXPECT_EQ(shown(), std::vector<std::string>{toTable ? "Cannot export to master or related file" : r.message});
      EXPECT_TRUE(loads.empty());
      expectPutBack();
    }
    EXPECT_EQ(readFile(report), "the report");
    EXPECT_EQ(readFile(table), "the table");
    EXPECT_EQ(readFile(winIni) + readFile(mainIni), settingsBytes);
    EXPECT_EQ(readFile(library), libraryBytes);
    EXPECT_TRUE(fifo.isFifo());
    EXPECT_EQ(fifo.unread(), "");
    EXPECT_TRUE(isDirectory(folder));
    EXPECT_TRUE(QDir(QString::fromStdString(longFolder)).isEmpty());

    // Written whole, then again over an old file on a disk too small.
    std::strcpy(c->m_slots[0]->path, "MEMORY");
    host->clearMessages();
    const std::string file = dir + "/" + t.name;
    e->FileOfType(t.type) = file;
    ASSERT_EQ(e->Export(0, 0), 1) << (shown().empty() ? "" : shown()[0]);
    const size_t size = readFile(file).size();
    ASSERT_GT(size, 0u);
    writeText(file, "the old file");
    host->clearMessages();
    {
      FileSizeLimit disk(size / 2);
      EXPECT_EQ(e->Export(0, 0), 0);
    }
    expectPutBack();
    EXPECT_EQ(readFile(file), "the old file");
    EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{});
    const std::string said = "Error creating or writing to " + file + " (File too large)";
    EXPECT_EQ(shown(), std::vector<std::string>{said});
    EXPECT_EQ(tempFolderNames(), temporaries);
  }
  dlclose(loaded);
}

// The record loop: each shown line of the chosen band is one record, its
// fields in reading order; the text data types take the values as the
// report formats them (numbers Fixed unless their own formats are kept),
// the others the plain form; a summary line carries the report's totals
// once, after the last record; a condition that is false writes nothing.
TEST_F(ExportRun, RecordExportHandsEachLineOfTheChosenBand) {
  int run = 0;
  auto runWith = [&](int type, uint8_t band) {
    recorder->symbol<void (*)()>("kesRecordReset")();
    host->clearMessages();
    std::strcpy(c->m_slots[0]->path, "MEMORY");
    e->m_exportType = uint8_t(type);
    // A new file each time: no question of replacing the last one.
    e->FileOfType(type) = dir + "/records" + std::to_string(++run);
    if (type == kExportTypeXbase) e->m_dbfBand = band;
    else e->DelimitedOf(type).band = band;
    EXPECT_EQ(e->Export(0, 1), 1);
    EXPECT_TRUE(shown().empty()) << (shown().empty() ? "" : shown()[0]);
    expectPutBack();
    std::string log = recordLog();
    return log.substr(log.find('\n') + 1);
  };
  std::string csv;
  for (int i = 1; i <= 5; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "2 Row %d\n2 %.2f\n2 %.2f\n", i, 1.5 * i, 3.0 * i);
    csv += line;
  }
  EXPECT_EQ(runWith(kExportTypeTextData, kBandRecord), csv + "3\n");
  doc.m_settings.csvKeepNumFormats = 1;
  amount->format = kNumGeneral | 0x3000;
  EXPECT_NE(runWith(kExportTypeTextData, kBandRecord).find("2 1.5\n"), std::string::npos);
  doc.m_settings.csvKeepNumFormats = 0;

  // The summary: the last record's values and a total of the amounts.
  FieldRecord* sum = field("SUMAMT", kKindNumeric | kKindNotColumn);
  sum->flags = kFlagTotal;
  sum->totalType = kTotalSum;
  sum->linkedField = c->IndexOfField(amount);
  place(sum, 3, 120, kNumFixed | 0x3000, 8)->decimals = 2;
  c->FreeValueBuffers();
  prepare();
  EXPECT_EQ(runWith(kExportTypeXbase, kBandSummary), "2 22.5\n3\n");

  // A record line whose condition is false for rows 2 and 4 writes no
  // record for them.
  FieldRecord* odd = calc("ODD", "MOD(AMOUNT * 2 / 3, 2) = 1");
  doc.bandLine(2).conditionField = c->IndexOfField(odd);
  c->FreeValueBuffers();
  prepare();
  const std::string rows = runWith(kExportTypeXbase, kBandRecord);
  EXPECT_NE(rows.find("2 Row 1\n"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("2 Row 2\n"), std::string::npos) << rows;
  EXPECT_NE(rows.find("2 Row 3\n"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("2 Row 4\n"), std::string::npos) << rows;
}

// A figure no numeric column of a dBASE table holds (a negative of 20
// digits, 21 characters) is written as asterisks by the real DBF driver,
// and the export names its field, and counts the others that cut one,
// once; python3-dbf reads every other figure as the report rounds it,
// one record a row.
TEST_F(ExportRun, DbfExportNamesTheFieldWhoseFigureItCut) {
  driverFile = "libkesdbfx.so";
  amount->width = 20;
  amount->decimals = 0;
  table.rows[2][1].number = -12345678901234567890.0;
  table.rows[3][1].number = -1234567890123456789.0;
  e->m_exportType = kExportTypeXbase;
  const std::string file = dir + "/figures.dbf";
  e->FileOfType(kExportTypeXbase) = file;
  EXPECT_EQ(e->Export(0, 1), 1);
  // DOUBLED, eight digits wide, cannot hold twice those figures either.
  EXPECT_EQ(shown(), std::vector<std::string>{"Figures of T.AMOUNT and of one other field are too wide for their "
                                              "columns of the dBASE table: they were rounded to fewer decimals, or "
                                              "written as asterisks."});
  expectPutBack();
  EXPECT_EQ(readerOutput("/usr/bin/python3", {"-c", R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open()
with open(sys.argv[2], 'w') as out:
    out.write(' '.join(str(r.amount) for r in t))
)", file}),
            "2 3 None -1234567890123460000 8");
}

// A CSV file through the real text data driver: a header of the names and
// one line per record.
TEST_F(ExportRun, CsvExportWritesEveryRecord) {
  driverFile = "libkescsvx.so";
  e->m_exportType = kExportTypeTextData;
  e->FileOfType(kExportTypeTextData) = dir + "/amounts";
  e->m_textData.options = kDelimNamesFirst | kDelimQuote;
  EXPECT_EQ(e->Export(0, 1), 1);
  EXPECT_TRUE(shown().empty());
  expectPutBack();
  const std::string text = readFile(dir + "/amounts.CSV");
  EXPECT_EQ(text, "\"NAME\",\"AMOUNT\",\"DOUBLED\"\r\n\"Row 1\",1.50,3.00\r\n\"Row 2\",3.00,6.00\r\n"
                  "\"Row 3\",4.50,9.00\r\n\"Row 4\",6.00,12.00\r\n\"Row 5\",7.50,15.00\r\n");
}

// HTML needs a driver of version 2: one that offers version 1 is refused
// by the loader with its message, then the export says 628; the printer
// library stays in the slot.
TEST_F(ExportRun, HtmlDriverOfVersionOneIsRefused) {
  LoaderHost loaderHost;
  loaderHost.output = &doc.output();
  realLoader = &loaderHost;
  driverFile = "libkes_ver1.so";
  e->m_exportType = kExportTypeHtml;
  e->FileOfType(kExportTypeHtml) = dir + "/page";
  EXPECT_EQ(e->Export(0, 0), 0);
  ASSERT_EQ(loads.size(), 1u);
  // The located driver, or its name when it is not installed here.
  EXPECT_TRUE(loads[0] == "libkeshtml.so v2" || equalNoCase1252(loads[0], "keshtml.dll v2")) << loads[0];
  ASSERT_EQ(loaderHost.errors.size(), 1u);
  EXPECT_NE(loaderHost.errors[0].find("libkes_ver1.so"), std::string::npos) << loaderHost.errors[0];
  EXPECT_EQ(shown(), std::vector<std::string>{"Error retrieving printer information"});
  EXPECT_EQ(host->beeps(), 2);  // the export's beep and the error box's
  expectPutBack();
  // The text export, whose driver the loader accepts, still runs.
  driverFile = "libkestxtx.so";
  e->m_exportType = kExportTypeText;
  e->FileOfType(kExportTypeText) = dir + "/after.txt";
  EXPECT_EQ(e->Export(0, 0), 1);
  EXPECT_NE(readFile(dir + "/after.txt").find("Row 2"), std::string::npos);
}

// A page export may not write over a table of the report either, and a
// target that cannot be written is named; the run then reports failure.
TEST_F(ExportRun, PageExportTargetsThatCannotBeWritten) {
  driverFile = "libkestxtx.so";
  e->m_exportType = kExportTypeText;
  const std::string customer = dir + "/CUSTOMER.DBF";
  writeText(customer, "table");
  std::strcpy(c->m_slots[0]->path, customer.c_str());
  e->FileOfType(kExportTypeText) = dir + "/./CUSTOMER.DBF";
  EXPECT_EQ(e->Export(0, 0), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{"Cannot write to " + dir + "/./CUSTOMER.DBF: the report reads this file"});
  EXPECT_EQ(readFile(customer), "table");
  EXPECT_TRUE(loads.empty());
  std::strcpy(c->m_slots[0]->path, "MEMORY");

  const std::string readOnly = dir + "/locked.txt";
  writeText(readOnly, "locked");
  ::chmod(readOnly.c_str(), 0444);
  struct Case {
    std::string target, message;
  };
  std::vector<Case> cases{
      {dir + "/missing/out.txt", "Cannot open file: " + dir + "/missing/out.txt (No such file or directory)"}};
  // A report without records writes no file: the run says so, and the
  // export did not happen.
  cases.push_back({"", "No records found"});
  // The superuser writes any file: read-only stops only others.
  if (::geteuid() != 0) cases.push_back({readOnly, "Cannot open file, file is read only: " + readOnly});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.target);
    host->clearMessages();
    e->FileOfType(kExportTypeText) = k.target.empty() ? dir + "/empty.txt" : k.target;
    if (k.target.empty()) table.rows.clear();
    EXPECT_EQ(e->Export(0, 0), 0);
    EXPECT_EQ(shown(), std::vector<std::string>{k.message});
    expectPutBack();
  }
  EXPECT_EQ(readFile(readOnly), "locked");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/empty.txt")));
  ::chmod(readOnly.c_str(), 0644);
}

// Fields whose first ten characters agree (letter case aside) cannot be
// told apart as DBF columns: the later ones are listed, each with the
// field kept in its place; OK exports, Cancel stops before the driver's
// begin without a message.
TEST_F(ExportRun, ClashingDbfColumnNamesAreListed) {
  name->name = "CUSTOMERNAME1";
  doubled->name = "customerNAME2";
  amount->name = "CustomernameX";
  e->m_exportType = kExportTypeXbase;
  e->FileOfType(kExportTypeXbase) = dir + "/names.dbf";
  struct Shown {
    std::string caption;
    std::vector<std::string> lines, kept;
    int icon = 0;
  };
  for (const Edition edition : {Edition::Sql, Edition::Xbase}) {
    const std::string dot = edition == Edition::Xbase ? "->" : ".";
    for (const int button : {kIdOk, kIdCancel}) {
      SCOPED_TRACE(testing::Message() << (edition == Edition::Xbase) << " " << button);
      setEdition(edition);
      Shown s;
      host->onDialog("#10088", [&s, button](Dialog& d) {
        s.caption = d.caption();
        s.icon = d.control(202)->iconId;
        for (int i = 0; i < d.count(1230); ++i) {
          s.lines.push_back(d.itemText(1230, i));
          if (i > 0) d.userSelect(1230, i);
          s.kept.push_back(d.text(1232));
        }
        d.userClick(button);
      });
      EXPECT_EQ(e->CheckDbfFieldNames(), button == kIdOk ? 1 : 0);
      EXPECT_EQ(s.caption, "Export to DBF");
      EXPECT_EQ(s.icon, kIconExclamation);
      // Reading order is NAME, AMOUNT, DOUBLED; the field list is NAME,
      // AMOUNT, DOUBLED too: both later ones clash with the first.
      EXPECT_EQ(s.lines, (std::vector<std::string>{"T" + dot + "CustomernameX", "T" + dot + "customerNAME2"}));
      EXPECT_EQ(s.kept, (std::vector<std::string>{"T" + dot + "CUSTOMERNAME1", "T" + dot + "CUSTOMERNAME1"}));
    }
  }
  setEdition(Edition::Sql);
  // Through the export: Cancel stops before the driver's begin, quietly;
  // OK goes on to it and the records.
  for (const int button : {kIdCancel, kIdOk}) {
    host->onDialog("#10088", [button](Dialog& d) { d.userClick(button); });
    recorder->symbol<void (*)()>("kesRecordReset")();
    host->clearMessages();
    EXPECT_EQ(e->Export(0, 0), button == kIdOk ? 1 : 0);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(recordLog().empty(), button == kIdCancel);
    expectPutBack();
  }
  // No clash: no dialog.
  doubled->name = "DOUBLED";
  amount->name = "AMOUNT";
  host->onDialog("#10088", [](Dialog& d) { ADD_FAILURE() << d.caption(); });
  EXPECT_EQ(e->CheckDbfFieldNames(), 1);
}

// A field placed twice is one column, not a clash of names: neither the
// DBF export nor the result set warns about it.
TEST_F(ExportRun, AFieldPlacedTwiceIsNoClash) {
  FieldRecord* again = c->CreateDuplicateField(name);
  ASSERT_NE(again, nullptr);
  place(again, 2, 360, 0x10, 10);
  c->FreeValueBuffers();
  prepare();
  host->onDialog("#10088", [](Dialog& d) { ADD_FAILURE() << d.caption(); });
  for (const int type : {kExportTypeXbase, kExportTypeResultSet}) {
    e->m_exportType = uint8_t(type);
    for (const int bandOnly : {1, 0}) {
      e->m_bandOnly = bandOnly;
      EXPECT_TRUE(e->FindDbfNameClashes().empty()) << type << " " << bandOnly;
      EXPECT_EQ(e->CheckDbfFieldNames(), 1);
    }
  }
  e->m_bandOnly = 1;
  // Another field of the same first ten letters still clashes.
  doubled->name = "NAME";
  EXPECT_EQ(e->FindDbfNameClashes().size(), 1u);
}

// Dialog 10088 on the Qt back end: grabbed to export_windows/ in the
// build folder, its lines and buttons as the model has them.
TEST_F(ExportRun, DbfNamesDialogOnScreen) {
  name->name = "CUSTOMERNAME1";
  doubled->name = "customerNAME2";
  e->m_exportType = kExportTypeXbase;
  host.reset();
  QDir().mkpath(QString(KES_BINARY_DIR) + "/export_windows");
  bool grabbed = false;
  test::whenModalShows([&grabbed](QWidget* w) {
    QImage image = w->grab().toImage();
    EXPECT_GT(image.width(), 300);
    image.save(QString(KES_BINARY_DIR) + "/export_windows/dbf_names.png");
    EXPECT_EQ(w->windowTitle(), "Export to DBF");
    bool kept = false;
    for (QWidget* child : w->findChildren<QWidget*>()) {
      const QVariant t = child->property("text");
      if (t.isValid() && t.toString() == "T.CUSTOMERNAME1") kept = true;
    }
    EXPECT_TRUE(kept);
    grabbed = true;
    w->close();
  });
  EXPECT_EQ(e->CheckDbfFieldNames(), 0);
  EXPECT_TRUE(grabbed);
}

// Mail into the user's mail program: subject, text and each file as a
// copy in the owner-only mail folder; a viewer file with its HTML page;
// recipients only with auto-send. The program's answers: 0 handed over,
// 3 (no mail tool) and a missing program "no mail program", others a
// failed send.
TEST_F(ExportRun, MailGoesToTheMailProgramWithCopiesOfTheFiles) {
  ReportMailSettings& mail = doc.repIO()->m_kept.mail;
  mail = ReportMailSettings();
  mail.subject = "Orders";
  mail.message = "The orders of the week";
  const std::string viewer = dir + "/week.pdi";
  writeText(viewer, "viewer pages");
  writeText(dir + "/week.html", "<html>page</html>");
  {
    RecordingProgram xdg("xdg-email", 0);
    EXPECT_EQ(e->MailExport(viewer), 1);
    const std::vector<std::string> args = xdg.args();
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 5),
              (std::vector<std::string>{"--utf8", "--subject", "Orders", "--body", "The orders of the week"}));
    EXPECT_EQ(args[5], "--attach");
    EXPECT_EQ(readFile(args[6]), "viewer pages");
    EXPECT_EQ(readFile(args[8]), "<html>page</html>");
    EXPECT_NE(args[6], viewer);
    struct stat st {};
    ASSERT_EQ(::stat(args[6].substr(0, args[6].rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(shown().empty());
  }
  const struct {
    int exitCode;
    int result;
    std::vector<std::string> messages;
  } answers[] = {{3, 0, {"No mail program could be started: the file was not mailed."}},
                 {1, 0, {"Sending the mail failed."}}};
  for (const auto& a : answers) {
    host->clearMessages();
    RecordingProgram xdg("xdg-email", a.exitCode);
    EXPECT_EQ(e->MailExport(viewer), a.result) << a.exitCode;
    EXPECT_EQ(shown(), a.messages);
  }
  EXPECT_EQ(e->MailExport(""), 0);

  // A viewer file whose HTML page no one made: the page is made beside it
  // as the viewer page makes it (the viewer control pointed at the file)
  // and goes with it; a page that cannot be made is named and nothing is
  // mailed.
  host->clearMessages();
  const std::string lone = dir + "/month.pdi";
  writeText(lone, "viewer pages");
  std::remove((dir + "/month.html").c_str());
  {
    RecordingProgram xdg("xdg-email", 0);
    EXPECT_EQ(e->MailExport(lone), 1);
    const std::vector<std::string> args = xdg.args();
    ASSERT_EQ(args.size(), 9u) << testing::PrintToString(args);
    EXPECT_EQ(readFile(args[8]), readFile(dir + "/month.html"));
    EXPECT_NE(readFile(args[8]).find("month.pdi\">"), std::string::npos)
        << readFile(args[8]);
    EXPECT_TRUE(shown().empty()) << testing::PrintToString(shown());
  }
  const std::string blocked = dir + "/blocked.pdi";
  writeText(blocked, "viewer pages");
  std::filesystem::create_directories(dir + "/blocked.html/inside");  // a folder where the page would go
  {
    RecordingProgram xdg("xdg-email", 0);
    EXPECT_EQ(e->MailExport(blocked), 0);
    EXPECT_TRUE(xdg.args().empty());
    EXPECT_EQ(shown(), std::vector<std::string>{"The viewer file's HTML page " + dir +
                                                "/blocked.html could not be made: the file was not mailed."});
  }
}

// Auto-send: the message goes as MIME to the sendmail the settings name,
// to each address of the text (blanks and commas separate, none empty),
// the file in base64; the message file is gone once sendmail took it.
TEST_F(ExportRun, AutoSendHandsAMimeMessageToSendmail) {
  ReportMailSettings& mail = doc.repIO()->m_kept.mail;
  mail = ReportMailSettings();
  mail.autoSend = 1;
  mail.address = "ann@example.org bob@example.org, cy@example.org";
  mail.subject = "Totals";
  const std::string file = dir + "/totals.csv";
  writeText(file, "a,b\r\n1,2\r\n");
  RecordingProgram sendmail("sendmail", 0);
  const std::string ini = libraryManager().iniPath();
  const std::optional<std::string> saved = profileValue(ini, "Mail", "Sendmail");
  ASSERT_TRUE(writePrivateProfileString("Mail", "Sendmail", sendmail.path().c_str(), ini));
  EXPECT_EQ(e->MailExport(file), 1);
  EXPECT_EQ(sendmail.args(), (std::vector<std::string>{"-t", "-i"}));
  const std::string mime = readFile(sendmail.input);
  EXPECT_NE(mime.find("To: ann@example.org, bob@example.org, cy@example.org\r\n"), std::string::npos) << mime;
  EXPECT_NE(mime.find("Subject: Totals\r\n"), std::string::npos);
  EXPECT_NE(mime.find("filename=\"totals.csv\""), std::string::npos);
  EXPECT_NE(mime.find("YSxiDQoxLDINCg=="), std::string::npos) << mime;  // "a,b\r\n1,2\r\n"
  EXPECT_EQ(QDir(QString::fromStdString(mail::MailFolder())).entryList({"*message.eml"}, QDir::Files).size(), 0);
  EXPECT_TRUE(shown().empty());
  writePrivateProfileString("Mail", "Sendmail", saved ? saved->c_str() : nullptr, ini);
}

// Sendmail refusing the message, or missing: the message copy made for it
// does not stay in the mail folder.
TEST_F(ExportRun, AMessageSendmailDidNotTakeIsRemoved) {
  ReportMailSettings& mail = doc.repIO()->m_kept.mail;
  mail = ReportMailSettings();
  mail.autoSend = 1;
  mail.address = "ann@example.org";
  const std::string file = dir + "/refused.csv";
  writeText(file, "a,b\r\n");
  const std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", scratchDir("refused_mail_folder").c_str(), 1);
  const std::string ini = libraryManager().iniPath();
  const std::optional<std::string> saved = profileValue(ini, "Mail", "Sendmail");
  {
    RecordingProgram sendmail("sendmail", 75);
    for (const std::string& program : {sendmail.path(), dir + "/no-such-sendmail"}) {
      SCOPED_TRACE(program);
      host->clearMessages();
      ASSERT_TRUE(writePrivateProfileString("Mail", "Sendmail", program.c_str(), ini));
      EXPECT_EQ(e->MailExport(file), 0);
      EXPECT_EQ(shown().size(), 1u);
      EXPECT_EQ(QDir(QString::fromStdString(mail::MailFolder())).entryList(QDir::Files), QStringList());
    }
    EXPECT_FALSE(readFile(sendmail.input).empty());
  }
  writePrivateProfileString("Mail", "Sendmail", saved ? saved->c_str() : nullptr, ini);
  if (savedTmp.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", savedTmp.c_str(), 1);
}

// The browser is started on the exported file's own path, as xdg-open
// takes a local file; what it writes does not reach the program's output.
TEST_F(ExportRun, TheBrowserOpensTheExportedFilesPath) {
  const std::string page = dir + "/my page.htm";
  writeText(page, "<html></html>");
  RecordingProgram browser("xdg-open", 0);
  const std::string script = browser.path();
  writeText(script, "#!/bin/sh\necho browser output\necho browser warning >&2\n" +
                        readFile(script).substr(readFile(script).find('\n') + 1));
  test::OutputCapture capture;
  e->OpenInBrowser(page);
  test::waitUntil([&] { return !browser.args().empty(); });
  EXPECT_EQ(capture.end(), "");
  EXPECT_EQ(browser.args(), std::vector<std::string>{page});
}

// The export mails only a file it wrote through: a text export mails its
// file; an export that failed mails nothing.
TEST_F(ExportRun, OnlyAWrittenExportIsMailed) {
  ReportMailSettings& mail = doc.repIO()->m_kept.mail;
  mail = ReportMailSettings();
  driverFile = "libkestxtx.so";
  e->m_exportType = kExportTypeText;
  e->FileOfType(kExportTypeText) = dir + "/mailed";
  doc.m_bMailExport = true;
  {
    RecordingProgram xdg("xdg-email", 0);
    EXPECT_EQ(e->Export(0, 0), 1);
    const std::vector<std::string> args = xdg.args();
    ASSERT_EQ(args.size(), 3u);
    EXPECT_NE(readFile(args[2]).find("Row 5"), std::string::npos);
  }
  {
    RecordingProgram xdg("xdg-email", 0);
    refuseLoad = true;
    EXPECT_EQ(e->Export(0, 0), 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(xdg.log)));
  }
  doc.m_bMailExport = false;
}

// The Export command end to end: the settings chosen in the scripted
// sheet are the ones the run writes its file with, as the format's own
// reader sees it.
TEST_F(ExportRun, SettingsChosenInTheSheetAreExported) {
  const std::string dbfDump = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open()
with open(sys.argv[2], 'w') as out:
    out.write('|'.join(t.field_names) + '\n')
    for r in t:
        out.write('|'.join(str(v).rstrip() for v in r) + '\n')
)";
  struct Case {
    const char* what;
    const char* driver;
    std::function<void(CExportSheet&)> choose;
    std::string file;  // what the run writes
    std::function<std::string(const std::string&)> read;
    std::string expected;
  };
  auto named = [](CExportSheet& s, int radio, const std::string& name) {
    s.page(0)->userClick(radio);
    s.page(0)->userType(1197, name);
  };
  const Case cases[] = {
      {"tab-delimited text data with names", "libkescsvx.so",
       [&](CExportSheet& s) {
         s.page(0)->userClick(1198);
         s.page(0)->userClick(1178);  // the delimiter first: it loads the kind's name
         s.page(0)->userType(1197, dir + "/tabbed");
         s.setActivePage(2);
         s.page(2)->userClick(1191);
       },
       dir + "/tabbed.TXT", [](const std::string& f) { return readFile(f); },
       "NAME\tAMOUNT\tDOUBLED\r\nRow 1\t1.50\t3.00\r\nRow 2\t3.00\t6.00\r\nRow 3\t4.50\t9.00\r\n"
       "Row 4\t6.00\t12.00\r\nRow 5\t7.50\t15.00\r\n"},
      {"Xbase table", "libkesdbfx.so", [&](CExportSheet& s) { named(s, 1196, dir + "/rows"); }, dir + "/rows.DBF",
       [&](const std::string& f) { return readerOutput("/usr/bin/python3", {"-c", dbfDump, f}); },
       "name|amount|doubled\nRow 1|1.5|3.0\nRow 2|3.0|6.0\nRow 3|4.5|9.0\nRow 4|6.0|12.0\nRow 5|7.5|15.0\n"},
      {"worksheet", "libkeswksx.so", [&](CExportSheet& s) { named(s, 1181, dir + "/book"); }, dir + "/book.XLS",
       [&](const std::string& f) { return readerOutput("/usr/bin/python3", {"-c", kExportXlsDump, f}); },
       "NAME|AMOUNT|DOUBLED\nRow 1|1.5|3.0\nRow 2|3.0|6.0\nRow 3|4.5|9.0\nRow 4|6.0|12.0\nRow 5|7.5|15.0\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    driverFile = k.driver;
    host->onSheet("Export", [&](PropertySheet& s) {
      k.choose(static_cast<CExportSheet&>(s));
      EXPECT_TRUE(s.userOk());
    });
    EXPECT_EQ(e->Export(1, 1), 1);
    EXPECT_TRUE(shown().empty()) << (shown().empty() ? "" : shown()[0]);
    expectPutBack();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(k.file)));
    EXPECT_EQ(k.read(k.file), k.expected);
  }
  // Cancelled, nothing runs.
  loads.clear();
  host->onSheet("Export", [](PropertySheet& s) { s.userCancel(); });
  EXPECT_EQ(e->Export(1, 1), 0);
  EXPECT_TRUE(loads.empty());
}

// An export plug-in: started by its line in the export list (the name after a tab), it takes
// the numeric fields through the callbacks (not the page counter) and runs its command, whose
// worksheet reads back; one without the entry, or one that does not load,
// is told once. The add-in commands start the slot their own
// registration got.
TEST_F(ExportRun, PluginsRunThroughTheCallbacks) {
  driverFile = "libkeswksx.so";
  DriverModule plugin("libkesplugintest.so");
  const std::string target = dir + "/plugin.xls";
  plugin.symbol<void (*)(const char*)>("kesPluginReset")(target.c_str());
  ASSERT_EQ(c->AddExportCommand("Mine", "Test\t  kesplugintest.dll"), 0);
  ModuleHandle m = RunExportPlugin(doc, 0, frame.get(), c->GetExportCommand(0)->source, nullptr);
  ASSERT_NE(m, nullptr);
  freeModule(m);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  EXPECT_EQ(std::string(plugin.symbol<const char* (*)()>("kesPluginLog")()),
            "slot 0 of 13\nfield AMOUNT\nfield DOUBLED\nunknown 1004\nrun 0\n");
  EXPECT_EQ(readerOutput("/usr/bin/python3", {"-c", kExportXlsDump, target}),
            "AMOUNT|DOUBLED\n1.5|3.0\n3.0|6.0\n4.5|9.0\n6.0|12.0\n7.5|15.0\n");
  // The report's layout is as before the command's run.
  expectPutBack();

  struct Failure {
    std::string pluginLine;
    std::vector<std::string> messages;
    bool returned;
  };
  const Failure failures[] = {
      {"kespluginnoentry.dll", {"Could not locate Designer entry point in export DLL"}, true},
      {"Missing\tkesnosuchplugin.dll", {"Error Loading DLL: Missing\tkesnosuchplugin.dll", "Error Loading Export DLL"},
       false},
      // Only a bare name from the program's or a plug-in folder.
      {binaryPath("libkesplugintest.so"), {"Error Loading DLL: " + binaryPath("libkesplugintest.so"),
                                            "Error Loading Export DLL"}, false},
      {"../bin/kesplugintest.dll", {"Error Loading DLL: ../bin/kesplugintest.dll", "Error Loading Export DLL"}, false},
  };
  for (const Failure& k : failures) {
    host->clearMessages();
    ModuleHandle h = RunExportPlugin(doc, 0, frame.get(), k.pluginLine, nullptr);
    EXPECT_EQ(h != nullptr, k.returned) << k.pluginLine;
    if (h) freeModule(h);
    EXPECT_EQ(shown(), k.messages) << k.pluginLine;
  }

  // The add-ins: each command starts its own add-in in the slot its
  // registration got, which other commands of the report have pushed on;
  // its dialog cancelled, nothing runs.
  ASSERT_EQ(c->AddExportCommand("Other", " kesother.dll"), 1);
  for (uint32_t command : {kCmdExportChart, kCmdExportPivot}) {
    host->clearMessages();
    QString asked;
    QTimer::singleShot(0, [&] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        asked = w->windowTitle();
        w->close();
      }
    });
    EXPECT_EQ(RunSpreadsheetAddIn(doc, command), 0);
    EXPECT_EQ(asked, command == kCmdExportChart ? "Excel Chart" : "Excel Pivot Table");
    EXPECT_TRUE(shown().empty());
  }
  EXPECT_STREQ(c->GetExportCommand(2)->name, "Excel Pivot Table");
  EXPECT_STREQ(c->GetExportCommand(3)->name, "Excel Chart");
  EXPECT_FALSE(c->GetExportCommandRan());
}

// What the add-ins are handed for a command of theirs without data: the
// first group field for the rows, the field the first total sums, the
// report's name with ".xls" beside it.
TEST_F(ExportRun, AddInsAreSuggestedTheGroupTheTotalAndAWorkbookBesideTheReport) {
  EXPECT_EQ(AddInSuggestions(doc), "\n\n\n\n");
  doc.SetPathName(dir + "/sales.v2.kxb");
  doc.m_groups[0] = {c->IndexOfField(name), 0, 0};
  ASSERT_NE(c->CreateAutoTotal(kTotalSum, 0, amount), nullptr);
  EXPECT_EQ(AddInSuggestions(doc), "NAME\n\nAMOUNT\n" + dir + "/sales.v2.xls\n");
}

// The Export sheet offers the report's export commands and the main ini
// file's after them; the one chosen becomes the export type (100 + its
// slot), has no file name of the sheet's and no options tab, and Export
// starts its plug-in, which defines and runs it. The next sheet shows it
// chosen.
TEST_F(ExportRun, TheSheetOffersAndStartsTheStoredExportCommands) {
  driverFile = "libkeswksx.so";
  DriverModule plugin("libkesplugintest.so");
  const std::string target = dir + "/command.xls";
  plugin.symbol<void (*)(const char*)>("kesPluginReset")(target.c_str());
  ASSERT_EQ(c->AddExportCommand("Report's own", " kesnosuchplugin.dll"), 0);
  const std::string ini = libraryManager().iniPath();
  ASSERT_TRUE(writePrivateProfileString("Export", "Export1", "Pivot Plus, kesplugintest.dll", ini));
  std::vector<std::string> listed;
  host->onSheet("Export", [&](PropertySheet& s) {
    auto& sheet = static_cast<CExportSheet&>(s);
    Dialog& page = *sheet.page(0);
    for (int i = 0; i < page.count(1199); ++i) listed.push_back(page.itemText(1199, i));
    EXPECT_EQ(page.curSel(1199), -1);
    page.userSelect(1199, page.findStringExact(1199, -1, "Pivot Plus"));
    EXPECT_EQ(sheet.typePage().type(), 101);
    EXPECT_FALSE(page.isEnabled(1197));
    EXPECT_EQ(page.isChecked(1192), 0);
    EXPECT_EQ(s.pageCount(), 2);
    EXPECT_TRUE(s.okEnabled());
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(e->Export(1, 1), 1);
  EXPECT_EQ(listed, (std::vector<std::string>{"Report's own", "Pivot Plus"}));
  EXPECT_EQ(e->m_exportType, 101);
  EXPECT_EQ(c->GetExportCommand(1)->value, 1);
  EXPECT_EQ(std::string(plugin.symbol<const char* (*)()>("kesPluginLog")()),
            "slot 1 of 13\nfield AMOUNT\nfield DOUBLED\nunknown 1004\nrun 0\n");
  EXPECT_EQ(readerOutput("/usr/bin/python3", {"-c", kExportXlsDump, target}),
            "AMOUNT|DOUBLED\n1.5|3.0\n3.0|6.0\n4.5|9.0\n6.0|12.0\n7.5|15.0\n");
  expectPutBack();

  // Chosen again in the next sheet; a type radio clicked leaves the list.
  host->onSheet("Export", [&](PropertySheet& s) {
    Dialog& page = *static_cast<CExportSheet&>(s).page(0);
    EXPECT_EQ(page.curSel(1199), 1);
    page.userClick(1192);
    EXPECT_EQ(page.curSel(1199), -1);
    EXPECT_EQ(s.pageCount(), 3);
    s.userCancel();
  });
  EXPECT_EQ(e->Export(1, 1), 0);
  writePrivateProfileString("Export", nullptr, nullptr, ini);

  // A stored type whose command the report does not hold is told.
  host->clearMessages();
  e->m_exportType = 120;
  EXPECT_EQ(e->Export(0, 1), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{"Incomplete parameter list or invalid export type for 120"});
}

// An [Export] command may name its library as the system's loader takes
// it: without an extension (a DLL's name), with ".dll", as the shared
// library itself, in any letter case. Each is started from the Export
// sheet and runs its command, without a word.
TEST_F(ExportRun, ExportCommandLibrariesLoadWhateverTheirSpelling) {
  driverFile = "libkeswksx.so";
  DriverModule plugin("libkesplugintest.so");
  const std::string ini = libraryManager().iniPath();
  const std::string target = dir + "/spelled.xls";
  for (const char* library : {"kesplugintest", "KesPluginTest", "kesplugintest.dll", "libkesplugintest.so"}) {
    SCOPED_TRACE(library);
    std::remove(target.c_str());
    plugin.symbol<void (*)(const char*)>("kesPluginReset")(target.c_str());
    host->clearMessages();
    ASSERT_TRUE(writePrivateProfileString("Export", "Export1", ("Pivot Plus, " + std::string(library)).c_str(), ini));
    host->onSheet("Export", [&](PropertySheet& s) {
      Dialog& page = *static_cast<CExportSheet&>(s).page(0);
      page.userSelect(1199, page.findStringExact(1199, -1, "Pivot Plus"));
      EXPECT_TRUE(s.userOk());
    });
    EXPECT_EQ(e->Export(1, 1), 1);
    EXPECT_EQ(shown(), std::vector<std::string>{});
    EXPECT_NE(std::string(plugin.symbol<const char* (*)()>("kesPluginLog")()).find("run 0"), std::string::npos);
    EXPECT_TRUE(fileExists(target));
  }
  writePrivateProfileString("Export", nullptr, nullptr, ini);
}

// The pivot add-in with a field for the columns: a workbook that cannot
// be written is told with the reason and leaves nothing behind; written,
// its pivot sheet holds each row value's sums by column value, its row
// totals and counts, as the records sheet beside it gives them.
TEST_F(ExportRun, PivotAddInSumsByColumnsAndTellsWhyAWorkbookIsNotWritten) {
  driverFile = "libkeswksx.so";
  auto answer = [](const std::string& target, QString* said) {
    test::whenModalShows([target, said](QWidget* w) {
      for (auto [box, field] : {std::pair{"rows", "BIG"}, {"columns", "NAME"}, {"values", "AMOUNT"}}) {
        auto* combo = w->findChild<QComboBox*>(box);
        ASSERT_NE(combo, nullptr) << box;
        combo->setCurrentIndex(combo->findData(QString(field)));
      }
      w->findChild<QLineEdit*>("target")->setText(QString::fromStdString(target));
      test::whenModalShows([said](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        *said = message ? message->text() : "not a message box: " + box->windowTitle();
        box->close();
      });
      w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
  };
  const std::string missing = dir + "/missing/book.xls";
  QString said;
  answer(missing, &said);
  RunSpreadsheetAddIn(doc, kCmdExportPivot);
  EXPECT_TRUE(said.startsWith("The workbook was not written.\n")) << said.toStdString();
  EXPECT_TRUE(said.contains(QString::fromStdString(missing))) << said.toStdString();
  EXPECT_FALSE(fileExists(dir + "/missing"));
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"kesaddin*"}, QDir::AllEntries).isEmpty());
  test::dropModalWaits();

  const std::string book = dir + "/columns.xls";
  said.clear();
  answer(book, &said);
  RunSpreadsheetAddIn(doc, kCmdExportPivot);
  EXPECT_TRUE(said.isEmpty()) << said.toStdString();
  test::dropModalWaits();
  // The pivot sheet's rows, and the same summed by the reader from the
  // records: row value, the sum for each column value ("-": none), the
  // row's sum and count.
  const char* dump = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sys.stdout = open(sys.argv[2], 'w')
pivot, records = book.sheet_by_name('Pivot Table'), book.sheet_by_name('Records')
head = [c.value for c in pivot.row(0)]
print('|'.join(str(v) for v in head))
columns = head[1:-2]
def line(key, sums, total, count):
    return '%s|%s|%.2f|%d' % (key, '|'.join('-' if s is None else '%.2f' % s for s in sums), total, count)
for r in range(1, pivot.nrows - 1):
    row = pivot.row(r)
    print(line(row[0].value, [None if c.ctype == xlrd.XL_CELL_EMPTY else c.value for c in row[1:-2]],
               row[-2].value, row[-1].value))
print('from the records')
keys = sorted(set(records.cell(r, 0).value for r in range(1, records.nrows)))
for k in keys:
    rows = [records.row(r) for r in range(1, records.nrows) if records.cell(r, 0).value == k]
    sums = [sum(x[2].value for x in rows if x[1].value == c) if any(x[1].value == c for x in rows) else None for c in columns]
    print(line(k, sums, sum(x[2].value for x in rows), len(rows)))
)";
  const std::string out = readerOutput("/usr/bin/python3", {"-c", dump, book});
  const size_t split = out.find("from the records\n");
  ASSERT_NE(split, std::string::npos) << out;
  const std::string head = out.substr(0, out.find('\n') + 1);
  EXPECT_EQ(head, "BIG|Row 1|Row 2|Row 3|Row 4|Row 5|Total Sum of AMOUNT|Count\n");
  EXPECT_EQ(out.substr(head.size(), split - head.size()), out.substr(split + 17)) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 2 + 1 + 2);
}

// The main ini file's export commands: read in order to the first missing
// key, a line without a comma skipped; the unattended start finds its
// command by name whatever the letter case, deletes a mode 2 output file
// first and calls the plug-in's runtime entry; an unknown name, a library
// without the entry and a program are told.
TEST_F(ExportRun, ExportCommandListAndTheUnattendedStart) {
  DriverModule plugin("libkesplugintest.so");
  plugin.symbol<void (*)(const char*)>("kesPluginReset")("");
  const std::string ini = libraryManager().iniPath();
  const char* lines[] = {"Pivot Plus, kesplugintest.dll", "no comma here", "Bare, kespluginnoentry.dll",
                         "Viewer, kesview.exe"};
  for (size_t i = 0; i < std::size(lines); ++i)
    ASSERT_TRUE(writePrivateProfileString("Export", ("Export" + std::to_string(i + 1)).c_str(), lines[i], ini));
  ASSERT_TRUE(writePrivateProfileString("Export", "Export6", "After, the gap", ini));
  int last = -2;
  EXPECT_EQ(LoadExportCommandList(doc, &last), 4);
  ASSERT_EQ(last, 2);
  EXPECT_STREQ(c->GetExportCommand(0)->name, "Pivot Plus");
  EXPECT_STREQ(c->GetExportCommand(0)->source, " kesplugintest.dll");
  EXPECT_STREQ(c->GetExportCommand(1)->name, "Bare");

  const std::string out = dir + "/unattended.out";
  writeFile(out, "old");
  int status = 0;
  EXPECT_EQ(RunExportCommandUnattended(doc, "PIVOT plus", 2, out, nullptr, &status), 5);
  EXPECT_EQ(status, 7);
  EXPECT_FALSE(fileExists(out));
  EXPECT_EQ(std::string(plugin.symbol<const char* (*)()>("kesPluginLog")()), "runtime slot 0 of 13 Pivot Plus mode 2\n");
  EXPECT_TRUE(shown().empty());

  const std::pair<const char*, std::string> refused[] = {
      {"Nothing", "Incomplete parameter list or invalid export type for Nothing"},
      {"bare", "Could not locate Viewer entry point in DLL: kespluginnoentry.dll"},
      {"Viewer", "Could not locate Viewer entry point in DLL: kesview.exe"},
  };
  for (const auto& [name, message] : refused) {
    host->clearMessages();
    writeFile(out, "kept");
    EXPECT_EQ(RunExportCommandUnattended(doc, name, 1, out, nullptr, &status), -1) << name;
    EXPECT_EQ(shown(), std::vector<std::string>{message}) << name;
    EXPECT_EQ(readFile(out), "kept");
  }
  writePrivateProfileString("Export", nullptr, nullptr, ini);
}

// Burst: a text export writes one file per group of the chosen level
// (group 1 on BIG, group 2 on the send-to field MAILTO), mails each
// through sendmail to the address of the last record written into it and
// deletes it; the last file stays. A file left from an earlier export is
// never mailed. A break of a level above the chosen one also starts a
// file. A mail that fails (sendmail refuses, or the mail program named
// cannot start) is said once; its file goes as a mailed one would, and
// every group is still written: the last file holds the last group.
TEST_F(ExportRun, BurstMailsOneFilePerGroupAndKeepsTheLast) {
  ReportMailSettings& mail = burstOnMailTo();
  const std::string ini = libraryManager().iniPath();
  const std::optional<std::string> savedSendmail = profileValue(ini, "Mail", "Sendmail");

  struct Case {
    int type;
    const char* driver;
    const char* name;
    int levelCode;
    std::vector<std::pair<std::string, std::vector<std::string>>> mails;  // recipient, rows of the file
  };
  const std::vector<std::pair<std::string, std::vector<std::string>>> byAddress = {
      {"ann@example.org", {"Row 1", "Row 2"}}, {"bob@example.org", {"Row 3", "Row 4"}}, {"cy@example.org", {"Row 5"}}};
  const Case cases[] = {
      {kExportTypeText, "libkestxtx.so", "/burst.TXT", 11, byAddress},
      // Only the outermost group's breaks: its last record names the address.
      {kExportTypeText, "libkestxtx.so", "/burst.TXT", 10,
       {{"ann@example.org", {"Row 1", "Row 2"}}, {"cy@example.org", {"Row 3", "Row 4", "Row 5"}}}},
      // The HTML driver opens and closes its file with each document.
      {kExportTypeHtml, "libkeshtml.so", "/burst.htm", 11, byAddress},
  };
  mail.burstLevel = 11;
  driverFile = "libkestxtx.so";
  e->m_exportType = kExportTypeText;
  std::string file = dir + "/burst.TXT";
  e->FileOfType(kExportTypeText) = file;
  const std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", scratchDir("burst_mail_folder").c_str(), 1);
  // sendmail refuses every file; then a mail program that is not there
  // (a path in the scratch folder that names nothing).
  struct Failing {
    int exitCode;
    const char* said;
  };
  for (const Failing& f : {Failing{1, "Sending the mail failed."},
                           Failing{-1, "No mail program could be started: the file was not mailed."}}) {
    SCOPED_TRACE(f.said);
    host->clearMessages();
    RecordingProgram sendmail("sendmail", std::max(f.exitCode, 0));
    const std::string program = f.exitCode < 0 ? dir + "/no-such-mailer" : sendmail.path();
    ASSERT_TRUE(writePrivateProfileString("Mail", "Sendmail", program.c_str(), ini));
    EXPECT_EQ(e->Export(0, 0), 1);
    EXPECT_EQ(shown(), std::vector<std::string>{f.said});
    EXPECT_EQ(mailsRecorded(readFile(sendmail.input)).size(), f.exitCode < 0 ? 0u : 3u);
    const std::string kept = readFile(file);
    EXPECT_NE(kept.find("Row 5"), std::string::npos) << kept;
    for (const char* earlier : {"Row 1", "Row 2", "Row 3", "Row 4"})
      EXPECT_EQ(kept.find(earlier), std::string::npos) << earlier << "\n" << kept;
    EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{});
    expectPutBack();
  }
  if (savedTmp.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", savedTmp.c_str(), 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name + std::to_string(k.levelCode));
    host->clearMessages();
    driverFile = k.driver;
    e->m_exportType = uint8_t(k.type);
    file = dir + k.name;
    e->FileOfType(k.type) = file;
    mail.burstLevel = k.levelCode;
    writeText(file, "stale rows");
    RecordingProgram sendmail("sendmail", 0);
    ASSERT_TRUE(writePrivateProfileString("Mail", "Sendmail", sendmail.path().c_str(), ini));
    EXPECT_EQ(e->Export(0, 0), 1);
    EXPECT_TRUE(shown().empty()) << shown()[0];
    expectPutBack();
    const std::vector<MailRecorded> seen = mailsRecorded(readFile(sendmail.input));
    ASSERT_EQ(seen.size(), k.mails.size());
    for (size_t m = 0; m < seen.size(); ++m) {
      EXPECT_EQ(seen[m].to, k.mails[m].first) << m;
      EXPECT_EQ(seen[m].attachment.find("stale"), std::string::npos);
      for (int row = 1; row <= 5; ++row) {
        const std::string text = "Row " + std::to_string(row);
        const bool in = std::count(k.mails[m].second.begin(), k.mails[m].second.end(), text) > 0;
        EXPECT_EQ(seen[m].attachment.find(text) != std::string::npos, in) << m << " " << text << "\n" << seen[m].attachment;
      }
    }
    // The last file stays, holding the last group.
    EXPECT_EQ(readFile(file), seen.back().attachment);
  }

  // A record type is not burst: one file, which no record of the run
  // addressed, opens unaddressed in the mail program.
  host->clearMessages();
  driverFile = "libkescsvx.so";
  e->m_exportType = kExportTypeTextData;
  e->FileOfType(kExportTypeTextData) = dir + "/burst";
  {
    RecordingProgram xdg("xdg-email", 0);
    EXPECT_EQ(e->Export(0, 0), 1);
    const std::vector<std::string> args = xdg.args();
    ASSERT_EQ(args.size(), 5u);  // --utf8, the subject, the file: no address
    EXPECT_EQ(args[3], "--attach");
    EXPECT_NE(readFile(args[4]).find("Row 5"), std::string::npos);
    EXPECT_TRUE(shown().empty());
  }
  writePrivateProfileString("Mail", "Sendmail", savedSendmail ? savedSendmail->c_str() : nullptr, ini);
  doc.m_bMailExport = false;
  mail = ReportMailSettings();
  for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry();
}

// Burst mail whose send-to field is on no band and groups nothing (the
// mail page offers any character field): the groups of BIG (rows 1-2,
// rows 3-5) each go to the address of their last record, read for the
// run. A group whose address is blank has its file kept, not mailed
// (one without an address would go to no one): an earlier file beside
// the export as "burst~~1.ext", the last under the export's name, and
// the run says which files it kept. Text, RTF and HTML alike.
TEST_F(ExportRun, BurstMailOfAFieldOnNoBandGoesToEachGroupsAddress) {
  FieldRecord* mailTo = column("MAILTO", 0, 20);
  mailTo->flags |= kFlagNewField;
  for (auto& row : table.rows) row.resize(3);
  c->FreeValueBuffers();
  prepare();
  doc.m_groups[0] = {c->IndexOfField(big), kGroupResetPage, 0};
  ReportMailSettings& mail = burstMailTo(mailTo);
  const std::string ini = libraryManager().iniPath();
  const std::optional<std::string> savedSendmail = profileValue(ini, "Mail", "Sendmail");
  // The file's extension in place of its name.
  const PageExport kinds[] = {{"libkestxtx.so", kExportTypeText, ".TXT"},
                              {"libkesrtfx.so", kExportTypeRtf, ".rtf"},
                              {"libkeshtml.so", kExportTypeHtml, ".htm"}};
  struct Case {
    std::vector<std::string> addresses;                             // of rows 1-5
    std::vector<std::pair<std::string, std::vector<int>>> mails;  // to whom, the rows of the file
    std::vector<int> kept;                                          // the groups whose files are kept (1, 2)
  };
  const Case cases[] = {
      {{"ann@example.org", "ann@example.org", "bob@example.org", "bob@example.org", "cy@example.org"},
       {{"ann@example.org", {1, 2}}, {"cy@example.org", {3, 4, 5}}}, {}},
      {{"", "", "bob@example.org", "bob@example.org", "bob@example.org"}, {{"bob@example.org", {3, 4, 5}}}, {1}},
      {{"ann@example.org", "ann@example.org", "", " ", ""}, {{"ann@example.org", {1, 2}}}, {2}},
      {{"", "", "", "", ""}, {}, {1, 2}},
  };
  for (const PageExport& kind : kinds) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(kind.driver) + " " + k.addresses[0] + "|" + k.addresses[4]);
      for (size_t i = 0; i < table.rows.size(); ++i) {
        table.rows[i].resize(3);
        table.rows[i][2] = {0, k.addresses[i], false};
      }
      const std::string folder = scratchDir("burst_no_band") + "/" + std::to_string(&k - cases) + "_" +
                                 std::to_string(kind.type);
      QDir().mkpath(QString::fromStdString(folder));
      const std::string file = folder + "/burst" + kind.name;
      const std::string first = folder + "/burst~~1" + kind.name;
      host->clearMessages();
      driverFile = kind.driver;
      e->m_exportType = uint8_t(kind.type);
      e->FileOfType(kind.type) = file;
      RecordingProgram sendmail("sendmail", 0);
      ASSERT_TRUE(writePrivateProfileString("Mail", "Sendmail", sendmail.path().c_str(), ini));
      EXPECT_EQ(e->Export(0, 0), 1);
      expectPutBack();
      const std::vector<MailRecorded> seen = mailsRecorded(readFile(sendmail.input));
      // Each file holds its group's rows, mailed or kept.
      auto holds = [](const std::string& text, std::vector<int> rows) {
        for (int row = 1; row <= 5; ++row)
          if ((text.find("Row " + std::to_string(row)) != std::string::npos) !=
              (std::find(rows.begin(), rows.end(), row) != rows.end()))
            return false;
        return true;
      };
      // An RTF file's text as unrtf reads it.
      auto textOf = [&](const std::string& bytes) {
        if (kind.type != kExportTypeRtf) return bytes;
        const std::string copy = folder + "/read.rtf";
        writeText(copy, bytes);
        const std::string text = rtfPlainText(copy);
        std::remove(copy.c_str());
        return text;
      };
      std::vector<std::string> keptNames;
      if (std::count(k.kept.begin(), k.kept.end(), 1)) {
        EXPECT_TRUE(holds(textOf(readFile(first)), {1, 2})) << readFile(first);
        keptNames.push_back(first);
      } else {
        EXPECT_FALSE(fileExists(first));
      }
      EXPECT_TRUE(holds(textOf(readFile(file)), {3, 4, 5})) << readFile(file);
      if (std::count(k.kept.begin(), k.kept.end(), 2)) keptNames.push_back(file);
      ASSERT_EQ(seen.size(), k.mails.size());
      for (size_t m = 0; m < seen.size(); ++m) {
        EXPECT_EQ(seen[m].to, k.mails[m].first) << m;
        EXPECT_TRUE(holds(textOf(seen[m].attachment), k.mails[m].second)) << m << "\n" << seen[m].attachment;
      }
      std::string said;
      for (size_t i = 0; i < keptNames.size(); ++i) said += (i ? ", " : "") + keptNames[i];
      const std::string kept = keptNames.size() == 1 ? "1 of the burst files: it was not mailed and is kept as "
                                                      : "2 of the burst files: they were not mailed and are kept as ";
      EXPECT_EQ(shown(), keptNames.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{"No address for " + kept + said + "."});
      EXPECT_EQ(hiddenFiles(folder), std::vector<std::string>{});
    }
  }
  writePrivateProfileString("Mail", "Sendmail", savedSendmail ? savedSendmail->c_str() : nullptr, ini);
  doc.m_bMailExport = false;
  mail = ReportMailSettings();
  for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry();
}

// Burst mail reads the send-to field as a mail header reads its mailboxes:
// a quoted name holding a comma or a semicolon is one recipient, and so
// is a name or a comment beside its <address>; plain addresses stand
// apart by blanks too; a line break ends the address, so what follows it
// neither adds recipients nor reaches the message as a header. Python's
// email parser (its RFC 5322 header policy) reads each message sendmail
// was given: its recipients (a comment is no name there) and its
// headers. The groups of BIG go to the address of rows 2 and 5.
TEST_F(ExportRun, BurstMailReadsTheSendToFieldAsAMailHeaderDoes) {
  FieldRecord* mailTo = column("MAILTO", 0, 80);
  mailTo->flags |= kFlagNewField;
  for (auto& row : table.rows) row.resize(3);
  c->FreeValueBuffers();
  prepare();
  doc.m_groups[0] = {c->IndexOfField(big), kGroupResetPage, 0};
  ReportMailSettings& mail = burstMailTo(mailTo);
  const std::string ini = libraryManager().iniPath();
  const std::optional<std::string> savedSendmail = profileValue(ini, "Mail", "Sendmail");
  struct Case {
    std::string first, second;  // the addresses of the two groups
    std::string mails;          // each mail's recipients and header names, as Python reads them
  };
  const std::string headers = " [To Subject MIME-Version Content-Type]\n";
  const Case cases[] = {
      {"\"Smith, John\" <js@example.org>", "cy@example.org\r\nBcc: eve@example.org",
       "Smith, John <js@example.org>" + headers + "<cy@example.org>" + headers},
      {"ann@example.org, \"Doe; Jane\" <jd@example.org>", "bob@example.org (Bob, B.)\nCc: x@example.org",
       "<ann@example.org>|Doe; Jane <jd@example.org>" + headers + "<bob@example.org>" + headers},
      {"John Smith <js@example.org>;", "a@example.org b@example.org\n\rc@example.org",
       "John Smith <js@example.org>" + headers + "<a@example.org>|<b@example.org>" + headers},
  };
  driverFile = "libkestxtx.so";
  e->m_exportType = kExportTypeText;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.first + " / " + k.second);
    for (size_t i = 0; i < table.rows.size(); ++i) table.rows[i][2] = {0, i < 2 ? k.first : k.second, false};
    e->FileOfType(kExportTypeText) = scratchDir("burst_header") + "/burst.txt";
    host->clearMessages();
    RecordingProgram sendmail("sendmail", 0);
    ASSERT_TRUE(writePrivateProfileString("Mail", "Sendmail", sendmail.path().c_str(), ini));
    EXPECT_EQ(e->Export(0, 0), 1);
    EXPECT_TRUE(shown().empty()) << testing::PrintToString(shown());
    EXPECT_EQ(sendmail.args(), (std::vector<std::string>{"-t", "-i"}));
    EXPECT_EQ(readerOutput("/usr/bin/python3", {"-c", R"(
import sys, email, email.policy
recorded = open(sys.argv[1], encoding='latin-1').read().split('--recorded message ends--\n')
with open(sys.argv[2], 'w') as out:
    for text in recorded[:-1]:
        m = email.message_from_string(text, policy=email.policy.default)
        to = [(a.display_name, a.addr_spec) for a in m['To'].addresses] if 'To' in m else []
        out.write('|'.join('%s <%s>' % (n, a) if n else '<%s>' % a for n, a in to) + ' [' + ' '.join(m.keys()) + ']\n')
)", sendmail.input}),
              k.mails);
  }
  writePrivateProfileString("Mail", "Sendmail", savedSendmail ? savedSendmail->c_str() : nullptr, ini);
  doc.m_bMailExport = false;
  mail = ReportMailSettings();
  for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry();
}

// Burst files count their own pages: three groups of the send-to field
// (Reset Page) of 1, 200 and 90 rows, "Footer", PAGENO() and LASTPAGE()
// on the page footer. Each mailed file of a text, RTF and HTML export
// numbers its pages 1 to N and prints N, the pages that file holds (its
// page headers, "Page 1nn").
TEST_F(ExportRun, BurstFilesPrintTheirOwnPageCount) {
  FieldRecord* mailTo = column("MAILTO", 0, 20);
  table.rows.clear();
  const std::pair<const char*, int> groups[] = {{"ann@example.org", 1}, {"bob@example.org", 200}, {"cy@example.org", 90}};
  int row = 0;
  for (const auto& [address, rows] : groups)
    for (int i = 0; i < rows; ++i, ++row)
      table.rows.push_back({{0, "Row " + std::to_string(row + 1), false}, {1.5 * row, "", false}, {0, address, false}});
  placePageOfPagesAndPrepare();
  doc.m_groups[0] = {c->IndexOfField(mailTo), kGroupResetPage, 0};
  ReportMailSettings& mail = burstMailTo(mailTo);
  const std::string ini = libraryManager().iniPath();
  const std::optional<std::string> savedSendmail = profileValue(ini, "Mail", "Sendmail");
  const PageExport cases[] = {{"libkestxtx.so", kExportTypeText, "/counted.txt"},
                              {"libkesrtfx.so", kExportTypeRtf, "/counted.rtf"},
                              {"libkeshtml.so", kExportTypeHtml, "/counted.htm"}};
  for (const PageExport& k : cases) {
    SCOPED_TRACE(k.name);
    host->clearMessages();
    RecordingProgram sendmail("sendmail", 0);
    ASSERT_TRUE(writePrivateProfileString("Mail", "Sendmail", sendmail.path().c_str(), ini));
    exportPages(k);
    const std::vector<MailRecorded> seen = mailsRecorded(readFile(sendmail.input));
    ASSERT_EQ(seen.size(), 3u);
    std::vector<int> pagesOfFiles;
    for (size_t m = 0; m < seen.size(); ++m) {
      std::string text = seen[m].attachment;
      if (k.type == kExportTypeRtf) {
        const std::string copy = dir + "/mailed.rtf";
        writeText(copy, text);
        text = rtfPlainText(copy);
      }
      if (k.type == kExportTypeHtml) text = std::regex_replace(text, std::regex("<[^>]*>"), " ");
      int pages = 0;
      const std::regex header("Page\\s+1[0-9][0-9]\\b");
      for (std::sregex_iterator h(text.begin(), text.end(), header), end; h != end; ++h) ++pages;
      pagesOfFiles.push_back(pages);
      std::vector<std::string> footers, expected;
      const std::regex footer("Footer\\s+([0-9]+)\\s+([0-9]+)");
      for (std::sregex_iterator f(text.begin(), text.end(), footer), end; f != end; ++f)
        footers.push_back((*f)[1].str() + " of " + (*f)[2].str());
      for (int n = 1; n <= pages; ++n) expected.push_back(std::to_string(n) + " of " + std::to_string(pages));
      EXPECT_EQ(footers, expected) << m;
    }
    // One page, several, and a few: the files differ.
    EXPECT_EQ(pagesOfFiles[0], 1);
    EXPECT_GT(pagesOfFiles[1], pagesOfFiles[2]);
    EXPECT_GT(pagesOfFiles[2], 1);
  }
  writePrivateProfileString("Mail", "Sendmail", savedSendmail ? savedSendmail->c_str() : nullptr, ini);
  doc.m_bMailExport = false;
  mail = ReportMailSettings();
  for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry();
}

// View Result Set: a temporary table of every field the run needs, also
// one only a calculation on the layout uses (QTY); a field nothing needs
// (BIG) stays out. Afterwards the layout, the export type and its file
// are as before; the browser that is not there is named, and the
// temporary table is gone with it.
TEST_F(ExportRun, ViewResultSetTakesEveryNeededField) {
  FieldRecord* qty = column("QTY", kKindNumeric);
  for (size_t i = 0; i < table.rows.size(); ++i) table.rows[i].push_back({double(i + 1), "", false});
  qty->flags |= kFlagNewField;  // in the field list, not on the layout
  FieldRecord* twice = calc("TWICE", "QTY * 2");
  place(twice, 2, 360, kNumGeneral | 0x1000, 4);
  c->FreeValueBuffers();
  prepare();
  e->m_exportType = kExportTypeText;
  e->FileOfType(kExportTypeResultSet) = "kept.dbf";
  std::vector<const LayoutItem*> before;
  for (const LayoutItem* item = c->readingHead(); item; item = item->nextInReading) before.push_back(item);
  const uint8_t qtyFlags = qty->flags;
  const uint32_t qtyItemFlags = qty->itemFlags;

  const std::vector<std::string> temporaries = tempFolderNames();
  ASSERT_TRUE(e->m_exportCommand);
  e->m_exportCommand(32787);
  const std::string log = recordLog();
  const std::string columns = log.substr(0, log.find('\n'));
  EXPECT_NE(columns.find("/QVT"), std::string::npos) << columns;
  for (const char* name : {" NAME:", " AMOUNT:", " TWICE:", " QTY:"})
    EXPECT_NE(columns.find(name), std::string::npos) << name << " in " << columns;
  EXPECT_EQ(columns.find(" BIG:"), std::string::npos) << columns;
  EXPECT_NE(log.find("\n2 5\n"), std::string::npos) << log;  // QTY of the fifth row
  // No browser is there to show the file: said, and the file is gone.
  EXPECT_EQ(shown(), std::vector<std::string>{"Cannot start the result set browser " + programFolder() +
                                              "kesbrowse: No such file or directory"});
  EXPECT_EQ(tempFolderNames(), temporaries);
  expectPutBack();

  std::vector<const LayoutItem*> after;
  for (const LayoutItem* item = c->readingHead(); item; item = item->nextInReading) after.push_back(item);
  EXPECT_EQ(after, before);
  EXPECT_EQ(qty->flags, qtyFlags);
  EXPECT_EQ(qty->itemFlags, qtyItemFlags);
  EXPECT_EQ(e->m_exportType, kExportTypeText);
  EXPECT_EQ(e->FileOfType(kExportTypeResultSet), "kept.dbf");
}

// Burst files are written as every other export file: a name the run may
// not write is refused before the run and mails nothing; a file that
// fails half way keeps the old file of its name, is not mailed, leaves no
// temporary and is named with the reason.
TEST_F(ExportRun, BurstFilesRefuseWhatTheyMayNotReplaceAndFailWithoutHarm) {
  ReportMailSettings& mail = burstOnMailTo();
  mail.burstLevel = 11;
  const std::string ini = libraryManager().iniPath();
  const std::optional<std::string> savedSendmail = profileValue(ini, "Mail", "Sendmail");
  RecordingProgram sendmail("sendmail", 0);
  ASSERT_TRUE(writePrivateProfileString("Mail", "Sendmail", sendmail.path().c_str(), ini));
  const std::string report = dir + "/amounts.ksq", folder = dir + "/folder.out";
  writeText(report, "the report");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  doc.SetPathName(report);
  Fifo fifo(dir + "/pipe.out");
  for (const auto& [driver, type] : {std::pair{"libkestxtx.so", int(kExportTypeText)},
                                     std::pair{"libkesrtfx.so", int(kExportTypeRtf)},
                                     std::pair{"libkeshtml.so", int(kExportTypeHtml)}}) {
    SCOPED_TRACE(driver);
    driverFile = driver;
    e->m_exportType = uint8_t(type);
    for (const auto& [target, why] : {std::pair{report, "the report reads this file"},
                                      std::pair{fifo.path, "it is not a file"}, std::pair{folder, "it is not a file"}}) {
      host->clearMessages();
      e->FileOfType(type) = target;
      EXPECT_EQ(e->Export(0, 0), 0);
      EXPECT_EQ(shown(), std::vector<std::string>{"Cannot write to " + target + ": " + why});
    }
    EXPECT_EQ(readFile(report), "the report");
    EXPECT_TRUE(fifo.isFifo());
    EXPECT_EQ(fifo.unread(), "");
    EXPECT_FALSE(fileExists(sendmail.input));

    const std::string file = dir + "/burst." + std::to_string(type);
    e->FileOfType(type) = file;
    host->clearMessages();
    ASSERT_EQ(e->Export(0, 0), 1) << testing::PrintToString(shown());
    const size_t size = readFile(file).size();
    std::remove(sendmail.input.c_str());
    writeText(file, "the old file");
    {
      FileSizeLimit disk(size / 2);
      EXPECT_EQ(e->Export(0, 0), 0);
    }
    expectPutBack();
    EXPECT_EQ(readFile(file), "the old file");
    EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{});
    EXPECT_FALSE(fileExists(sendmail.input));
    EXPECT_EQ(shown(), std::vector<std::string>{"Error creating or writing to " + file + " (File too large)"});
  }
  writePrivateProfileString("Mail", "Sendmail", savedSendmail ? savedSendmail->c_str() : nullptr, ini);
  doc.m_bMailExport = false;
  mail = ReportMailSettings();
  for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry();
}

// An HTML page's pictures go only into a folder: a file or a FIFO where
// the folder should stand is refused before the run. A picture file is
// replaced only by a run that went through, whether the driver writes it
// (a summary's picture) or the export writes it for the record band's
// entries before the driver begins: a picture whose name is taken by a
// FIFO fails the export, naming the picture and why, writes nothing into
// the FIFO and keeps the old page; a run that fails half way keeps the
// old page and the old pictures, and leaves no temporary anywhere.
TEST_F(ExportRun, HtmlPicturesReplaceTheirFilesOnlyWithACompletePage) {
  QImage logo(60, 40, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  ASSERT_TRUE(logo.save(QString::fromStdString(dir + "/logo.png")));
  driverFile = "libkeshtml.so";
  e->m_exportType = kExportTypeHtml;
  e->m_html.openInBrowser = 0;
  for (const auto& [line, name] : {std::pair{3, "summary"}, std::pair{2, "record"}}) {
    SCOPED_TRACE(name);
    PictureItem* shownPicture = picture(dir + "/logo.png", line, 400);
    const std::string page = dir + "/" + name + ".htm", images = dir + "/" + name;
    e->FileOfType(kExportTypeHtml) = page;
    host->clearMessages();

    writeText(images, "a file");
    EXPECT_EQ(e->Export(0, 0), 0);
    EXPECT_EQ(shown(), std::vector<std::string>{"Cannot write pictures into " + images + ": it is not a folder"});
    EXPECT_EQ(readFile(images), "a file");
    std::remove(images.c_str());
    {
      Fifo fifo(images);
      host->clearMessages();
      EXPECT_EQ(e->Export(0, 0), 0);
      EXPECT_EQ(shown(), std::vector<std::string>{"Cannot write pictures into " + images + ": it is not a folder"});
      EXPECT_TRUE(fifo.isFifo());
    }
    std::remove(images.c_str());
    EXPECT_FALSE(fileExists(page));

    host->clearMessages();
    ASSERT_EQ(e->Export(0, 0), 1) << testing::PrintToString(shown());
    const QStringList pictures = QDir(QString::fromStdString(images)).entryList(QDir::Files);
    ASSERT_EQ(pictures.size(), 1) << pictures.join(",").toStdString();
    const std::string pictureFile = images + "/" + pictures[0].toStdString();
    const std::string oldPage = readFile(page), oldPicture = readFile(pictureFile);
    EXPECT_NE(oldPage.find(pictures[0].toStdString()), std::string::npos);
    EXPECT_EQ(hiddenFiles(images), std::vector<std::string>{});

    std::remove(pictureFile.c_str());
    {
      Fifo fifo(pictureFile);
      host->clearMessages();
      EXPECT_EQ(e->Export(0, 0), 0);
      EXPECT_EQ(shown(), std::vector<std::string>{"Error creating or writing to " + pictureFile + " (it is not a file)"});
      EXPECT_EQ(fifo.unread(), "");
      EXPECT_EQ(readFile(page), oldPage);
    }
    std::remove(pictureFile.c_str());
    writeText(pictureFile, oldPicture);

    writeText(page, "the old page");
    writeText(pictureFile, "the old picture");
    host->clearMessages();
    {
      FileSizeLimit disk(oldPage.size() / 2);
      EXPECT_EQ(e->Export(0, 0), 0);
    }
    expectPutBack();
    EXPECT_EQ(readFile(page), "the old page");
    EXPECT_EQ(readFile(pictureFile), "the old picture");
    EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{});
    EXPECT_EQ(hiddenFiles(images), std::vector<std::string>{});
    EXPECT_EQ(shown(), std::vector<std::string>{"Error creating or writing to " + page + " (File too large)"});
    c->UnlinkReadingOrder(shownPicture);
    doc.m_pictures.pop_back();
  }
}

