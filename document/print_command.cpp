/*
** The document's front door to every run that produces pages: File >
** Print, Print, printing at start-up and Print Preview. It decides
** whether a run may start (printers, new-page lines, the report's
** validity, the print file), asks what must be asked, starts the print
** job, shows the progress dialog, lets the report run, ends the job
** through the driver and turns the spooler's answer into a message.
**
** Whatever happens, the run mode returns to 0, the busy flag is cleared
** and the layout view gets its cursor back.
*/
#include <QCoreApplication>
#include <QFile>
#include <QWidget>

#include "charts/kes_chart.h"
#include "document/kes_doc.h"
#include "document/linked_indexes.h"
#include "resources/message_format.h"
#include "document/print_job.h"
#include "expr/user_function.h"
#include "model/table_slot.h"
#include "composite/run_abort.h"
#include "platform/edition.h"
#include "platform/paths.h"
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
  kStrNewPageLine = 612,
  kStrJoinCalc = 928,
  kStrJoinField = 2553,
  kStrJoinEdit = 2551,
  kStrSelectionDeleted = 607,
  kStrUserFunction = 605,
  kStrCalcField = 728,
  kStrTotalCondition = 778,
  kStrChartEdit = 356,
  kStrChartTitle = 357,
  kStrDefaultTitle = 107,
};

constexpr int32_t kSpoolerBit = 0x4000;
constexpr uint32_t kOptBrokenJoin = 0x100;


class RunPump {
 public:
  explicit RunPump(CKesDoc& doc) { setRunAbortPump(&pumpDocumentRun, &doc); }
  ~RunPump() { setRunAbortPump(nullptr, nullptr); }
  RunPump(const RunPump&) = delete;
  RunPump& operator=(const RunPump&) = delete;
};

}  // namespace

bool pumpDocumentRun(void* document) {
  pumpOneMessage();
  return static_cast<CKesDoc*>(document)->output().m_RunState != kRunGoOn;
}

uint32_t spoolerMessage(int32_t jobResult, int32_t runState) {
  if (jobResult >= 0 || !(jobResult & kSpoolerBit)) return 0;
  if (jobResult == -5) return kStrSpoolerMemory;
  if (jobResult == -4) return kStrSpoolerDisk;
  return runState == kRunCancelled ? 0u : uint32_t(kStrSpoolerError);
}

// ---- Checks before a run ----

int CKesDoc::CheckNewPageLineObjects(int asError) {
  CKesComposite* c = composite();
  if (!c) return 0;
  for (LayoutItem* item = c->readingHead(); item; item = item->nextInReading) {
    if (item->bandLine > lastBandLine() || !(bandLine(item->bandLine).flags & kLineNewPage)) continue;
    if (asError)
      messages().ShowError(resourceString(kStrNewPageLine));
    else
      messages().ShowWarning(resourceString(kStrNewPageLine));
    return 1;
  }
  return 0;
}

FieldRecord* CKesDoc::FindBrokenJoinInTable(int slot) {
  CKesComposite* c = composite();
  if (!c || slot < 0 || slot >= int(c->m_slots.size()) || !c->m_slots[size_t(slot)]) return nullptr;
  TableSlot& s = *c->m_slots[size_t(slot)];
  if (isXbase()) {
    FieldRecord* link = s.keyField >= 0 ? c->FieldByIndex(uint32_t(s.keyField)) : nullptr;
    return link && (link->options & kOptBrokenJoin) ? link : nullptr;
  }
  FieldRecord* broken = nullptr;
  forEachJoinPair(s, [&](JoinPair& p) {
    if (p.parentKey < 0 && p.ownKey < 0) return 0;
    FieldRecord* left = p.parentKey >= 0 ? c->FieldByIndex(uint32_t(p.parentKey)) : nullptr;
    if (left && ((left->options & kOptBrokenJoin) || (left->isCalculated() && left->sqlText.empty()))) {
      broken = left;
      return 1;
    }
    FieldRecord* right = p.ownKey >= 0 ? c->FieldByIndex(uint32_t(p.ownKey)) : nullptr;
    if (right && (right->options & kOptBrokenJoin)) {
      broken = right;
      return 1;
    }
    return 0;
  });
  return broken;
}

FieldRecord* CKesDoc::FindBrokenJoin() {
  for (int slot = 1; slot < 100; ++slot)
    if (FieldRecord* f = FindBrokenJoinInTable(slot)) return f;
  return nullptr;
}

void CKesDoc::ShowChartError(int code, ChartEntry* chart) {
  const std::string reason = code >= 1 && code <= 11 ? std::string(resourceString(uint32_t(357 + code))) : "";
  std::string title;
  if (chart && chart->chart) chart->chart->GetTitles(&title, nullptr, nullptr, nullptr, nullptr);
  messages().ShowError(formatMessageText("%s %s\n%s %s", {FormatArg(resourceString(kStrChartEdit)), FormatArg(reason),
                                                          FormatArg(resourceString(kStrChartTitle)), FormatArg(title)}));
}

int CKesDoc::ValidateBeforeRun() {
  CKesComposite* c = composite();
  if (!c) return 0;
  KesDocMessages& msg = messages();
  if (FieldRecord* f = FindBrokenJoin()) {
    std::string text;
    if (!isXbase() && f->isCalculated() && f->sqlText.empty()) {
      text = formatMessageText(resourceString(kStrJoinCalc), {FormatArg(f->name)});
    } else {
      const TableSlot* slot = f->tableSlot < c->m_slots.size() ? c->m_slots[f->tableSlot] : nullptr;
      if (!slot) slot = c->m_slots[0];
      text = formatMessageText(resourceString(kStrJoinField),
                               {FormatArg(std::string(resourceString(GetTypeNameId(*f)))), FormatArg(f->name),
                                FormatArg(slot ? slot->path : "")});
    }
    text += "\n";
    text += resourceString(kStrJoinEdit);
    msg.ShowError(text);
    return 0;
  }
  // The charted marks are set afresh by the charts' validation, so they
  // mark exactly the fields the charts plot.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->options &= ~kOptFeedsChart;
  if (!ValidateCharts()) return 0;
  if (m_selectionFieldsDeleted) {
    msg.ShowError(resourceString(kStrSelectionDeleted));
    return 0;
  }
  int ok = 1;
  if (!isXbase()) {
    const int compiled = c->criteria().CompileCriteria();
    if (compiled != 0) {
      msg.ShowError(resourceString(selectionCompileMessageId(compiled)));
      return 0;
    }
  }
  if (UserFunctionRecord* fn = c->expr().FindUncompiledFunction()) {
    msg.ShowErrorFormat(resourceString(kStrUserFunction), fn->name);
    ok = 0;
  } else if (FieldRecord* f = c->expr().FindUncompiledField()) {
    msg.ShowErrorFormat(resourceString(f->isCalculated() ? kStrCalcField : kStrTotalCondition), f->name);
    ok = 0;
  } else if (int code = c->ValidateForRun(dialogs().MainWindow(), false)) {
    c->ReportEngineError(code);
    ok = 0;
  }
  if (!ok && !isXbase()) c->criteria().FreeCriteriaTree();
  return ok;
}

// ---- The print session ----

int CKesDoc::BeginPrintSession() {
  // The Insert Field window takes no input while a report runs, and is
  // out of the way of a preview.
  if (Dialog* insertField = dialogs().InsertFieldWindow(); insertField && insertField->isOpen()) {
    insertField->enableWindow(false);
    if (m_bPreviewOpen) insertField->showWindow(false);
  }
  m_output.m_RunState = kRunGoOn;
  m_output.m_jobResult = 0;
  m_runSettings.pageRepeat = m_page.downColumns >= 2 && m_runMode != 2 ? m_page.downColumns : 0;
  m_runRecordsProcessed = 0;
  m_nPageNo = 1;
  if (m_runMode != 0) return 1;
  // Pictures are drawn in true colour on every output here, so there is
  // no palette to choose.
  const int prepared = PrepareReportRun();
  // The status dialog goes; the final counts stay on the status line.
  CloseStatusDialog();
  if (CKesComposite* c = composite()) c->ShowFinalCounts();
  return prepared;
}

void CKesDoc::EndPrintSession() {
  m_jobDevMode.reset();
  if (CKesComposite* c = composite(); c && !isXbase()) c->criteria().FreeCriteriaTree();
  if (Dialog* insertField = dialogs().InsertFieldWindow(); insertField && insertField->isOpen()) {
    insertField->enableWindow(true);
    if (m_bPreviewOpen) insertField->showWindow(true);
  }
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

void syncLayoutCursor(CKesDoc& doc) {
  if (doc.dialogs().UiLinks().syncCursor) doc.dialogs().UiLinks().syncCursor(0);
}

void enableMain(CKesDoc& doc, bool on) {
  if (QWidget* w = doc.dialogs().MainWindow()) w->setEnabled(on);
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

int CKesDoc::PrintReport(int showDialog, int promptForParameters) {
  const bool hasEndDoc = m_output.DriverEntry(kOrdEndDoc) != nullptr;
  if (!checkPrinters(*this)) return 0;
  KesDocMessages& msg = messages();
  const int choice = showDialog ? RunPrintDialog() : 1;
  if (choice == 0) return 0;
  if (m_runMode == 0) {
    RefreshRunState(0, 0);
    if (promptForParameters) {
      const int asked = PromptForParameters();
      if (asked == -1) {
        msg.ShowError(resourceString(kStrReportCanceled));
        return 0;
      }
      if (asked == 1) return 0;
    }
    // The Xbase edition builds the related tables' indexes before a run;
    // a failed build ends the command.
    if (promptForParameters && isXbase() && !BuildLinkedIndexes(*this)) {
      msg.ShowError(resourceString(kStrReportCanceled));
      m_busy = 0;
      return 0;
    }
    RunCountingPass();
  }
  if (choice == 3) return 1;
  // A run refused from here on leaves nothing busy: the layout view would
  // swallow every command while the flag stays set.
  auto refuse = [this] {
    m_busy = 0;
    return 0;
  };
  if (CheckNewPageLineObjects(1) || (m_runMode == 0 && !ValidateBeforeRun())) return refuse();

  if (m_page.printDestination == 2 && !m_printFileName.empty()) {
    // The whole path is named: a path the report supplies may point
    // anywhere.
    if (pathExists(m_printFileName) &&
        msg.ShowMessageDialog(nullptr, formatMessageText(resourceString(kStrOverwrite), {FormatArg(m_printFileName)}),
                              resourceString(kStrPrintToFile), kMsgYesNoNo) != kIdYes)
      return refuse();
    QFile probe(QString::fromLocal8Bit(m_printFileName.c_str()));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      msg.ShowErrorFormat(resourceString(kStrCannotOpenFile), m_printFileName);
      return refuse();
    }
    probe.close();
    probe.remove();
  }
  // The PDF printer's file, unless print to file named one or an
  // unattended run found it already.
  if (m_printerDevice == gdi::kPdfPrinterName && !(m_page.printDestination == 2 && !m_printFileName.empty()) &&
      m_pdfOutputFile.empty()) {
    m_pdfOutputFile = resolvePdfOutputFile(*this, m_scriptPath);
    if (m_pdfOutputFile.empty()) return refuse();
  }

  m_jobDevMode.reset();
  m_bPreviewOpen = false;
  m_busy = 1;
  dialogs().SetWaitCursor(true);
  OutputJobRecord& job = *m_output.m_pJobRecord;
  if (BeginPrintSession() && StartPrintJob(0) && m_output.m_RunState == kRunGoOn) {
    if (!OpenProgressDialog(0)) {
      dialogs().SetWaitCursor(false);
      EndPrintSession();
      if (job.get(kJobPrinterDC)) {
        gdi::deleteDC(uint32_t(job.get(kJobPrinterDC)));
        job.set(kJobPrinterDC, 0);
      }
      syncLayoutCursor(*this);
      m_pdfOutputFile.clear();
      m_busy = 0;
      m_runMode = 0;
      msg.ShowError(resourceString(kStrCannotStartJob));
      return 0;
    }
    m_printingProcessId = QCoreApplication::applicationPid();
    enableMain(*this, false);
    runByMode(*this);
    if (hasEndDoc) m_output.CallDriver<kOrdEndDoc>(m_output.m_jobResult);
    enableMain(*this, true);
    if (uint32_t id = spoolerMessage(m_output.m_jobResult, m_output.m_RunState)) msg.ShowError(resourceString(id));
    if (m_output.m_RunState == kRunNoMemory)
      msg.ShowErrorOwned(dialogs().MainWindow(), resourceString(kStrNoPrintMemory));
    EndProgressDialog();
  }
  if (job.get(kJobPrinterDC) && hasEndDoc) m_output.CallDriver<kOrdEndDoc>(m_output.m_jobResult);
  dialogs().SetWaitCursor(false);
  EndPrintSession();
  syncLayoutCursor(*this);
  m_pdfOutputFile.clear();
  m_runMode = 0;
  m_busy = 0;
  return 0;
}

// ---- Preview ----

int CKesDoc::RunPreview(int countingPass) {
  const bool hasEndDoc = m_output.DriverEntry(kOrdEndDoc) != nullptr;
  if (!checkPrinters(*this)) return 0;
  if (countingPass) m_runMode = 0;
  m_output.m_RunState = kRunGoOn;
  dialogs().SetWaitCursor(true);
  m_runStatusText.clear();
  OutputJobRecord& job = *m_output.m_pJobRecord;
  job.set(kJobPreviewFlag, 0);
  job.set(kJobPreviewDC, 0);
  int result = 0;
  const bool refused = CheckNewPageLineObjects(1) || (m_runMode == 0 && !ValidateBeforeRun()) || !StartPrintJob(1);
  if (!refused) {
    m_runSettings.copies = 1;
    m_bPreviewOpen = true;
    if (m_output.m_RunState == kRunGoOn && BeginPrintSession()) {
      if (m_runMode == 2) m_savedPreviewZoom = 1;
      job.set(kJobZoomLevel, m_savedPreviewZoom);
      job.set(kJobZoomState, m_savedPreviewZoom == 2 ? kJobZoomDouble : kJobZoomFitWidth);
      if (OpenPreviewWindow()) {
        job.set(kJobPreviewFlag, 1);
        job.set(kJobRunToEnd, 0);
        job.set(kJobDriverBusy, 0);
        m_nPageNo = 1;
        if (m_output.m_RunState == kRunGoOn) {
          job.set(kJobFirstShownPage, 0);
          if (m_runMode == 2) m_output.m_RunState = kRunGoOn;
          runByMode(*this);
        }
        result = ClosePreviewWindow();
      }
      if (hasEndDoc) m_output.CallDriver<kOrdEndDoc>(0);
      EndPrintSession();
      if (m_output.m_RunState == kRunNoMemory) messages().ShowError(resourceString(kStrNoPrintMemory));
    }
  }
  m_bPreviewOpen = false;
  dialogs().SetWaitCursor(false);
  syncLayoutCursor(*this);
  if (QWidget* main = dialogs().MainWindow()) {
    std::string caption;
    if (!isXbase() && composite()) {
      const std::string source = composite()->dataAccess().DataSourceName(-1);
      if (!source.empty()) caption = source + " - ";
    }
    caption += title() + " - " + std::string(resourceString(kStrDefaultTitle));
    main->setWindowTitle(QString::fromLocal8Bit(caption.c_str()));
  }
  return result;
}

// ---- The commands ----

void CKesDoc::OnFilePrint() {
  if (PrintReport(1, 1) == 1) {
    for (;;) {
      m_busy = 1;
      if (RunPreview(0) == 1) {
        PrintReport(0, 0);
        break;
      }
      if (m_output.m_RunState != kRunRestart) break;
      RefreshRunState(0, 0);
      if (PromptForParameters() != 0) break;
      if (isXbase() && !BuildLinkedIndexes(*this)) break;
      RunCountingPass();
    }
  }
  // Nothing is left busy: the layout view swallows every command while
  // the flag stands.
  m_busy = 0;
}

void CKesDoc::OnFilePrintPreview() {
  for (;;) {
    m_busy = 0;
    RefreshRunState(0, 0);
    const int asked = PromptForParameters();
    if (asked == -1) messages().ShowError(resourceString(kStrReportCanceled));
    if (asked != 0) return;
    if (isXbase() && !BuildLinkedIndexes(*this)) {
      messages().ShowError(resourceString(kStrReportCanceled));
      return;
    }
    m_busy = 1;
    RunCountingPass();
    if (RunPreview(1) == 1) {
      PrintReport(0, 0);
      break;
    }
    if (m_output.m_RunState != kRunRestart) break;
  }
  m_busy = 0;
}

void CKesDoc::RunCountingPass() {
  CKesComposite* c = composite();
  if (!c || !c->HasFlaggedField()) return;
  // Every page is laid out and none is output: the pages counted are the
  // report's page total for the real run.
  const int32_t start = m_runSettings.startPage, end = m_runSettings.endPage;
  m_runSettings.startPage = m_runSettings.endPage = kNoEndingPage;
  RunPreview(1);
  m_runSettings.startPage = start;
  m_runSettings.endPage = end;
  m_busy = 1;
  m_totalPageCount = m_nPageNo;
}

}  // namespace kes
