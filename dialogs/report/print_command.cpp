/*
** The print command: File > Print, Print, printing at start-up and Print
** Preview over a document. It decides whether a run may start (printers,
** new-page lines, the report's validity, the print file), asks what must
** be asked, starts the print job, shows the progress dialog, lets the
** report run, ends the job through the driver and turns the spooler's
** answer into a message.
**
** Whatever happens, the run mode returns to 0, the busy flag is cleared
** and the layout view gets its cursor back.
*/
#include "dialogs/report/print_command.h"

#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "composite/run_abort.h"
#include "document/kes_doc.h"
#include "document/linked_indexes.h"
#include "document/print_job.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/ending.h"
#include "platform/helpers.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/ui/host.h"
#include "resources/message_format.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t {
  kStrNoPrinters = 635,
  kStrNoPrinterFonts = 633,
  kStrReportCanceled = 1023,
  kStrOverwrite = 181,
  kStrSpoolerMemory = 642,
  kStrSpoolerDisk = 639,
  kStrSpoolerError = 640,
  kStrDefaultTitle = 107,
  kStrUntitled = 120,
};

constexpr int32_t kSpoolerBit = 0x4000;

class RunPump {
 public:
  explicit RunPump(CKesDoc& doc) { setRunAbortPump(&pumpDocumentRun, &doc); }
  ~RunPump() { setRunAbortPump(nullptr, nullptr); }
  RunPump(const RunPump&) = delete;
  RunPump& operator=(const RunPump&) = delete;
};

}  // namespace

uint32_t spoolerMessage(int32_t jobResult, int32_t runState) {
  if (jobResult >= 0 || !(jobResult & kSpoolerBit)) return 0;
  if (jobResult == -5) return kStrSpoolerMemory;
  if (jobResult == -4) return kStrSpoolerDisk;
  return runState == kRunCancelled ? 0u : uint32_t(kStrSpoolerError);
}

// ---- Print ----

namespace {

// The two printer checks of print and preview: 1 when a run may go on.
int checkPrinters(CKesDoc& doc) {
  if (doc.m_printerDevice.empty()) {
    doc.messages().ShowError(resourceString(kStrNoPrinters));
    return 0;
  }
  if (doc.output().m_FontTable.count() == 0) {
    doc.messages().ShowError(resourceString(kStrNoPrinterFonts));
    return 0;
  }
  return 1;
}

// Runs the report, the test pattern or the report definition listing.
void runByMode(CKesDoc& doc) {
  RunPump pump(doc);
  switch (doc.m_runMode) {
    case 0:
      doc.RunReport();
      break;
    case 1:
      doc.RunTestPattern();
      break;
    default:
      if (doc.m_layoutViewLinks.writeReportSpecification) doc.m_layoutViewLinks.writeReportSpecification(0);
      break;
  }
}

}  // namespace

int PrintReport(CKesDoc& doc, int showDialog, int promptForParameters) {
  // A run that does not see a request to end the program is ended for it.
  EndWatch watched;
  const bool hasEndDoc = doc.output().DriverEntry(kOrdEndDoc) != nullptr;
  if (!checkPrinters(doc)) {
    doc.output().EndRun(kRunFailed);
    return 0;
  }
  KesDocMessages& msg = doc.messages();
  const int choice = showDialog ? doc.RunPrintDialog() : 1;
  if (choice == 0) return 0;
  if (doc.m_runMode == 0) {
    doc.RefreshRunState(0, 0);
    // A run that ends before it starts printed nothing: the run state
    // says so (an unattended run ends with 3).
    if (promptForParameters) {
      const int asked = doc.PromptForParameters();
      if (asked == -1) {
        msg.ShowError(resourceString(kStrReportCanceled));
        doc.output().EndRun(kRunCancelled);
        return 0;
      }
      if (asked == 1) {
        doc.output().EndRun(kRunFailed);
        return 0;
      }
    }
    // The Xbase edition builds the related tables' indexes before a run;
    // a failed build ends the command.
    if (promptForParameters && isXbase()) {
      if (const int state = BuildLinkedIndexesForRun(doc); state != kRunGoOn) {
        doc.m_busy = 0;
        doc.output().EndRun(state);
        return 0;
      }
    }
    // Printing asked from the preview prints the pages the preview
    // counted: the parameters were not asked again. A pass that ended
    // early or found no record has said why, which the run would say
    // again.
    if (promptForParameters && !RunCountingPass(doc)) {
      doc.m_busy = 0;
      if (doc.output().RunGoesOn()) doc.output().EndRun(kRunFailed);
      return 0;
    }
  }
  if (choice == 3) return 1;
  // A run refused from here on leaves nothing busy: the layout view would
  // swallow every command while the flag stays set.
  // A run refused is a run that failed: an unattended run ends with 3.
  auto refuse = [&doc] {
    doc.m_busy = 0;
    doc.m_pdfOutputFile.clear();
    doc.output().EndRun(kRunFailed);
    return 0;
  };
  if (doc.CheckNewPageLineObjects(1) || (doc.m_runMode == 0 && !doc.ValidateBeforeRun())) return refuse();

  // The file the run writes: the one print to file names, else the PDF
  // printer's.
  std::string outputFile;
  if (doc.m_page.printDestination == 2 && !doc.m_printFileName.empty()) {
    // The whole path is named: a path the report supplies may point
    // anywhere.
    outputFile = doc.m_printFileName;
    if (!doc.CheckOutputTarget(outputFile, OutputWriter::Program)) return refuse();
    // Nobody is there to ask in an unattended run: the file is replaced,
    // as the PDF printer's is.
    if (pathExists(outputFile) && !doc.UnattendedRun() &&
        msg.ShowMessageDialog(nullptr, formatMessageText(resourceString(kStrOverwrite), {FormatArg(outputFile)}),
                              resourceString(kStrPrintToFile), kMsgYesNoNo) != kIdYes)
      return refuse();
  } else if (doc.m_printerDevice == gdi::kPdfPrinterName) {
    // Unless an unattended run found it already.
    if (doc.m_pdfOutputFile.empty()) doc.m_pdfOutputFile = resolvePdfOutputFile(doc, doc.m_scriptPath);
    if (doc.m_pdfOutputFile.empty()) return refuse();
    outputFile = doc.m_pdfOutputFile;
  }
  // The run writes a temporary that replaces the file only once the run
  // is complete.
  doc.m_printOutput.reset();
  if (!outputFile.empty()) {
    doc.m_printOutput = std::make_shared<OutputFile>();
    // The PDF writer of the program writes it: any path the system takes.
    if (!doc.BeginOutputFile(*doc.m_printOutput, outputFile, OutputWriter::Program)) {
      doc.m_printOutput.reset();
      return refuse();
    }
  }

  doc.m_jobDevMode.reset();
  doc.m_bPreviewOpen = false;
  doc.m_busy = 1;
  doc.dialogs().SetWaitCursor(true);
  OutputJobRecord& job = *doc.output().m_pJobRecord;
  bool ran = false;
  if (doc.BeginPrintSession() && doc.StartPrintJob(0) && doc.output().m_RunState == kRunGoOn) {
    if (!doc.OpenProgressDialog(0)) {
      doc.dialogs().SetWaitCursor(false);
      doc.EndPrintSession();
      if (job.get(kJobPrinterDC)) {
        gdi::deleteDC(uint32_t(job.get(kJobPrinterDC)));
        job.set(kJobPrinterDC, 0);
      }
      doc.dialogs().SyncLayoutCursor();
      doc.m_pdfOutputFile.clear();
      doc.m_printOutput.reset();
      doc.m_busy = 0;
      doc.m_runMode = 0;
      msg.ShowError(resourceString(kStrCannotStartJob));
      doc.output().EndRun(kRunFailed);
      return 0;
    }
    doc.m_printingProcessId = QCoreApplication::applicationPid();
    doc.dialogs().EnableMainWindow(false);
    doc.m_runFoundNothing = false;
    runByMode(doc);
    ran = true;
    // A run that found no record and output nothing has said so: it
    // printed nothing, and the file it would write is left as it was.
    if (doc.m_runFoundNothing && doc.output().m_RunState == kRunGoOn) doc.output().EndRun(kRunFailed);
    // Pages that print a page total counted over other data would not
    // agree with it: the run fails, saying so.
    if (doc.m_runMode == 0 && doc.output().m_RunState == kRunGoOn && !doc.RunMatchesCount())
      doc.output().EndRun(kRunFailed);
    if (hasEndDoc) doc.output().CallDriver<kOrdEndDoc>(doc.output().m_jobResult);
    doc.dialogs().EnableMainWindow(true);
    if (uint32_t id = spoolerMessage(doc.output().m_jobResult, doc.output().m_RunState))
      msg.ShowError(resourceString(id));
    if (doc.output().m_RunState == kRunNoMemory)
      msg.ShowErrorOwned(doc.dialogs().MainWindow(), resourceString(kStrNoPrintMemory));
    doc.EndProgressDialog();
  }
  if (job.get(kJobPrinterDC) && hasEndDoc) doc.output().CallDriver<kOrdEndDoc>(doc.output().m_jobResult);
  // The printer library has finished the file: it replaces the old one
  // only when the run went through.
  if (doc.m_printOutput) {
    const bool complete = ran && doc.output().m_RunState == kRunGoOn;
    if (!doc.EndOutputFile(*doc.m_printOutput, complete)) doc.output().EndRun(kRunFailed);
    doc.m_printOutput.reset();
  }
  // A job that could not start printed nothing.
  if (!ran) doc.output().EndRun(kRunFailed);
  doc.dialogs().SetWaitCursor(false);
  doc.EndPrintSession();
  doc.dialogs().SyncLayoutCursor();
  doc.m_pdfOutputFile.clear();
  doc.m_runMode = 0;
  doc.m_busy = 0;
  return 0;
}

// ---- Preview ----

int RunPreview(CKesDoc& doc, int countingPass) {
  EndWatch watched;
  const bool hasEndDoc = doc.output().DriverEntry(kOrdEndDoc) != nullptr;
  if (!checkPrinters(doc)) return 0;
  if (countingPass) doc.m_runMode = 0;
  doc.output().m_RunState = kRunGoOn;
  doc.dialogs().SetWaitCursor(true);
  doc.m_runStatusText.clear();
  OutputJobRecord& job = *doc.output().m_pJobRecord;
  job.set(kJobPreviewFlag, 0);
  job.set(kJobPreviewDC, 0);
  int result = 0;
  const bool refused = doc.CheckNewPageLineObjects(1) || (doc.m_runMode == 0 && !doc.ValidateBeforeRun()) ||
                       !doc.StartPrintJob(1);
  // A refused run has failed: the print a counting pass comes before
  // neither runs nor says the reason again.
  if (refused) doc.output().EndRun(kRunFailed);
  if (!refused) {
    doc.m_runSettings.copies = 1;
    doc.m_bPreviewOpen = true;
    if (doc.output().m_RunState == kRunGoOn && doc.BeginPrintSession()) {
      if (doc.m_runMode == 2) doc.m_savedPreviewZoom = 1;
      job.set(kJobZoomLevel, doc.m_savedPreviewZoom);
      job.set(kJobZoomState, doc.m_savedPreviewZoom == 2 ? kJobZoomDouble : kJobZoomFitWidth);
      if (doc.OpenPreviewWindow()) {
        job.set(kJobPreviewFlag, 1);
        job.set(kJobRunToEnd, 0);
        job.set(kJobDriverBusy, 0);
        doc.m_nReportPage = 1;
        if (doc.output().m_RunState == kRunGoOn) {
          job.set(kJobFirstShownPage, 0);
          if (doc.m_runMode == 2) doc.output().m_RunState = kRunGoOn;
          runByMode(doc);
        }
        result = doc.ClosePreviewWindow();
      }
      if (hasEndDoc) doc.output().CallDriver<kOrdEndDoc>(0);
      doc.EndPrintSession();
      if (doc.output().m_RunState == kRunNoMemory) doc.messages().ShowError(resourceString(kStrNoPrintMemory));
    }
  }
  doc.m_bPreviewOpen = false;
  doc.dialogs().SetWaitCursor(false);
  doc.dialogs().SyncLayoutCursor();
  if (QWidget* main = doc.dialogs().MainWindow()) {
    std::string caption;
    if (!isXbase() && doc.composite()) {
      const std::string source = doc.composite()->dataAccess().DataSourceName(-1);
      if (!source.empty()) caption = source + " - ";
    }
    caption += doc.title() + " - " + std::string(resourceString(kStrDefaultTitle));
    main->setWindowTitle(QString::fromLocal8Bit(caption.c_str()));
  }
  return result;
}

// ---- The commands ----

void OnFilePrint(CKesDoc& doc) {
  if (PrintReport(doc, 1, 1) == 1) {
    for (;;) {
      doc.m_busy = 1;
      if (RunPreview(doc, 0) == 1) {
        PrintReport(doc, 0, 0);
        break;
      }
      if (doc.output().m_RunState != kRunRestart) break;
      doc.RefreshRunState(0, 0);
      if (doc.PromptForParameters() != 0) break;
      if (isXbase() && BuildLinkedIndexesForRun(doc) != kRunGoOn) break;
      if (!RunCountingPass(doc)) break;
    }
  }
  // Nothing is left busy: the layout view swallows every command while
  // the flag stands.
  doc.m_busy = 0;
}

void OnFilePrintPreview(CKesDoc& doc) {
  for (;;) {
    doc.m_busy = 0;
    doc.RefreshRunState(0, 0);
    const int asked = doc.PromptForParameters();
    if (asked == -1) doc.messages().ShowError(resourceString(kStrReportCanceled));
    if (asked != 0) return;
    if (isXbase() && BuildLinkedIndexesForRun(doc) != kRunGoOn) return;
    doc.m_busy = 1;
    if (!RunCountingPass(doc)) break;
    if (RunPreview(doc, 1) == 1) {
      PrintReport(doc, 0, 0);
      break;
    }
    if (doc.output().m_RunState != kRunRestart) break;
  }
  doc.m_busy = 0;
}

bool RunCountingPass(CKesDoc& doc) {
  CKesComposite* c = doc.composite();
  doc.m_countedData = {};
  if (!c || !c->HasFlaggedField()) return true;
  // Every page is laid out and none is output: the pages counted are the
  // report's page total for the real run, which must run over the same
  // data.
  const int32_t start = doc.m_runSettings.startPage, end = doc.m_runSettings.endPage;
  doc.m_runSettings.startPage = doc.m_runSettings.endPage = kNoEndingPage;
  doc.m_runFoundNothing = false;
  doc.NoteCountedData(true);
  RunPreview(doc, 1);
  doc.NoteCountedData(false);
  doc.m_runSettings.startPage = start;
  doc.m_runSettings.endPage = end;
  doc.m_busy = 1;
  doc.m_nLastPage = doc.m_nReportPage;
  return doc.output().RunGoesOn() && !doc.m_runFoundNothing;
}

// ---- The PDF printer's file ----

namespace {

// A port that is a file's name: not empty and not a device such as FILE:
// or LPT1:.
bool portNamesFile(const std::string& port) { return !port.empty() && port.back() != ':'; }

}  // namespace

std::string resolvePdfOutputFile(CKesDoc& doc, const std::string& source) {
  const std::string printer(gdi::kPdfPrinterName);
  // Entries read whole: a port cut short would name another file.
  auto entry = [](const char* section, std::string_view key) {
    return profileValue(kWinIni, section, key).value_or(std::string());
  };
  std::string port = printerEntryField(entry("PrinterPorts", printer), 1);
  if (!portNamesFile(port)) port = printerEntryField(entry("devices", printer), 1);
  if (!portNamesFile(port)) {
    const std::string device = entry("windows", "device");
    port = equalNoCaseAscii(printerEntryField(device, 0), printer) ? printerEntryField(device, 2) : std::string();
  }
  std::string file = port;
  if (!portNamesFile(port)) {
    // The report's name with ".pdf", in the report's folder.
    std::string base = !doc.pathName().empty() ? doc.pathName() : source;
    // A library's report is named by its entry: it prints beside the library.
    if (!base.empty() && base[0] != '/') base = std::string(folderPart(doc.m_settings.libraryPath)) + base;
    if (base.empty()) {
      doc.fileDialogs().GetReportFolder(base);
      if (!base.empty() && base.back() != '/') base += '/';
      base += doc.title().empty() ? std::string(resourceString(kStrUntitled)) : doc.title();
    }
    file = std::string(withoutExtension(base)) + ".pdf";
    if (!doc.UnattendedRun()) {
      FileDialogRequest r;
      r.save = true;
      r.flags = kOfnPathMustExist | kOfnHideReadOnly | kOfnOverwritePrompt | kOfnExplorer;
      r.title = std::string(resourceString(kStrPrintToFile));
      r.filters = {{"PDF (*.pdf)", "*.pdf"}};
      r.defaultExt = "pdf";
      r.initialDir = std::string(file.substr(0, file.size() - fileNamePart(file).size()));
      r.fileName = file;
      if (!dialogHost().runFileDialog(r, doc.dialogs().MainWindow())) return {};
      file = r.fileName;
    }
  }
  // The file is written by the run (PrintReport); a file that may not
  // take the output is refused here, before any question.
  if (!doc.CheckOutputTarget(file, OutputWriter::Program)) return {};
  return file;
}

}  // namespace kes
