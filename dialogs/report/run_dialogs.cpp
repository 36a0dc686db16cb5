/*
 * Shows how a run is going and lets the user cancel it. The run posts messages to the status or
 * progress dialog; RunMessageDialog::post queues them on the Qt event loop, and onMessage then
 * turns them into control texts. Cancel in either ends the run with kRunCancelled, while the
 * preview's small dialog aborts the printer job and gives the view back its focus. The Make
 * functions hand status and progress dialogs to the document as shared pointers whose deleter also
 * closes the window.
 */
#include "dialogs/report/run_dialogs.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QWidget>
#include <cstdio>
#include <optional>

#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "resources/message_format.h"
#include "output/job_record.h"
#include "platform/edition.h"
#include "platform/process.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrCopyOf = 25;
constexpr uint32_t kStrOnPort = 26;
constexpr uint32_t kStrFile = 63;
constexpr uint32_t kStrTestPattern = 117;
constexpr uint32_t kStrUntitled = 120;
constexpr uint32_t kStrSpecification = 205;
constexpr uint32_t kStrRecordsRead = 217;
constexpr uint32_t kStrNowExporting = 311;
constexpr uint32_t kStrExport = 315;
constexpr uint32_t kStrRecordsExported = 1126;

// The labels 200 to 202 stand left of their values 203 to 205. onMessage reaches row i as
// kRunCtl200 + i and kRunCtl203 + i, so both sets of numbers must run on without gaps.
constexpr ControlDecl kStatusControls[] = {
    {kRunCtl200, ControlKind::Static, "", 0, 0, 0, QRect(8, 8, 150, 12)},
    {kRunCtl203, ControlKind::Static, "", 0, 0, 0, QRect(160, 8, 80, 12)},
    {kRunCtl201, ControlKind::Static, "", 0, 0, 0, QRect(8, 24, 150, 12)},
    {kRunCtl204, ControlKind::Static, "", 0, 0, 0, QRect(160, 24, 80, 12)},
    {kRunCtl202, ControlKind::Static, "", 0, 0, 0, QRect(8, 40, 150, 12)},
    {kRunCtl205, ControlKind::Static, "", 0, 0, 0, QRect(160, 40, 80, 12)},
    {kIdCancel, ControlKind::DefPushButton, "Cancel", 0, 0, 0, QRect(90, 60, 64, 20)},
};
const DialogTemplate kStatusTemplate{"", 10013, "", kStatusControls, QSize(250, 88)};
const DialogTemplateRegistration kStatusRegistration(kStatusTemplate);

// Here 204 is the label of the value in 202, and 205 the label of the value in 203. The label
// texts are those of a report run; onInitDialog replaces or empties them for other runs.
constexpr ControlDecl kProgressControls[] = {
    {kRunCtl206, ControlKind::Static, "Printing", 0, 0, 0, QRect(8, 8, 260, 12)},
    {kRunCtl200, ControlKind::Static, "", 0, 0, 0, QRect(8, 22, 260, 12)},
    {-1, ControlKind::Static, "to", 0, 0, 0, QRect(8, 36, 260, 12)},
    {kRunCtl201, ControlKind::Static, "", 0, 0, 0, QRect(8, 50, 260, 12)},
    {kRunCtl204, ControlKind::Static, "Records Processed:", 0, 0, 0, QRect(8, 70, 150, 12)},
    {kRunCtl202, ControlKind::Static, "", 0, 0, 0, QRect(160, 70, 100, 12)},
    {kRunCtl205, ControlKind::Static, "Current Page:", 0, 0, 0, QRect(8, 84, 150, 12)},
    {kRunCtl203, ControlKind::Static, "", 0, 0, 0, QRect(160, 84, 100, 12)},
    {kIdCancel, ControlKind::DefPushButton, "Cancel", 0, 0, 0, QRect(104, 104, 64, 20)},
};
const DialogTemplate kProgressTemplate{"", 10016, "Printing", kProgressControls, QSize(276, 132)};
const DialogTemplateRegistration kProgressRegistration(kProgressTemplate);

constexpr ControlDecl kPreviewControls[] = {
    {-1, ControlKind::Static, "Printing current page...", 0, 0, 0, QRect(8, 8, 200, 12)},
    {kIdCancel, ControlKind::DefPushButton, "Cancel", 0, 0, 0, QRect(72, 28, 64, 20)},
};
const DialogTemplate kPreviewTemplate{"", 10015, "Preview", kPreviewControls, QSize(216, 56)};
const DialogTemplateRegistration kPreviewRegistration(kPreviewTemplate);

// Only a real name is put in quotes; the text for an untitled report is returned bare.
std::string quotedTitle(const CKesDoc& doc) {
  char name[260] = {};
  if (doc.GetReportDisplayName(name, sizeof name) && name[0]) return "\"" + std::string(name) + "\"";
  return std::string(resourceString(kStrUntitled));
}

// The part of a path after its last backslash or slash, else after its
// last colon; empty when it has neither.
std::string fileNamePart(const std::string& path) {
  // C:\out\a.txt gives a.txt, while LPT1: and a path ending in a slash give an empty text, just as
  // a bare a.txt does. The progress dialog then shows a general word instead.
  size_t at = path.find_last_of("\\/");
  if (at == std::string::npos) at = path.rfind(':');
  return at == std::string::npos ? std::string() : path.substr(at + 1);
}

// Needs a job record in place. The abort flag is set even when the handle leads to no device
// context, so the job is marked in both cases.
void abortPrinterJob(CKesDoc& doc) {
  OutputJobRecord& job = *doc.output().m_pJobRecord;
  if (gdi::DeviceContext* dc = gdi::dcFromHandle(uint32_t(job.get(kJobPrinterDC)))) dc->abortDoc();
  job.set(kJobAbort, 1);
}

}  // namespace

// Merges the frequent messages: each kind from kMsgStatusLines to kMsgCopy has one slot holding
// its latest values. If pages 5, 6 and 7 are posted before the event loop runs, onMessage is
// called once, with 7. Other messages are queued one by one, and without a Qt application the
// message is sent directly. A pointer in lParam is read only on delivery, so what it points to
// must last until then.
void RunMessageDialog::post(int message, uintptr_t wParam, intptr_t lParam) {
  if (!QCoreApplication::instance()) return send(message, wParam, lParam);
  if (message < kMsgStatusLines || message > kMsgCopy) {
    QMetaObject::invokeMethod(
        &m_receiver, [this, message, wParam, lParam] { onMessage(message, wParam, lParam); }, Qt::QueuedConnection);
    return;
  }
  Pending& slot = m_pending[message - kMsgStatusLines];
  slot.wParam = wParam;
  slot.lParam = lParam;
  if (slot.queued) return;
  slot.queued = true;
  // Qt drops queued calls whose receiver object is gone, so neither this nor the slot is used
  // after m_receiver has been destroyed.
  QMetaObject::invokeMethod(
      &m_receiver,
      [this, message, &slot] {
        // Cleared before onMessage, so that a message posted while this one is handled is queued
        // anew and not lost.
        slot.queued = false;
        onMessage(message, slot.wParam, slot.lParam);
      },
      Qt::QueuedConnection);
}

// ---- Run status dialog ----

PrintStatusDialog::PrintStatusDialog(CKesDoc& doc) : RunMessageDialog(kStatusTemplate), m_doc(doc) {}

bool PrintStatusDialog::onInitDialog(intptr_t) {
  setFocus(kIdCancel);
  // False goes with the focus having been set here, as is the custom for dialog set-up.
  return false;
}

void PrintStatusDialog::onMessage(int message, uintptr_t, intptr_t lParam) {
  if (message != kMsgStatusLines || !lParam) return;
  const RunStatusLines& lines = *reinterpret_cast<const RunStatusLines*>(lParam);
  // An id above 0 loads that string, one below 0 empties the text, and 0 leaves it as it is. Label
  // ids of 217, 0 and -1 thus set the first label, keep the second and blank the third.
  auto apply = [](int id) -> std::optional<std::string> {
    if (id > 0) return std::string(resourceString(uint32_t(id)));
    if (id < 0) return std::string();
    return std::nullopt;
  };
  if (auto t = apply(lines.captionId)) setCaption(*t);
  else if (lines.captionText) setCaption(lines.captionText);
  // A null value leaves its text standing, so the sender can update one row without repeating the
  // others.
  for (int i = 0; i < 3; ++i) {
    if (auto t = apply(lines.labelIds[i])) setText(kRunCtl200 + i, *t);
    if (lines.values[i]) setText(kRunCtl203 + i, lines.values[i]);
  }
}

void PrintStatusDialog::onCancel() {
  m_doc.m_statusDialog = nullptr;
  m_doc.output().EndRun(kRunCancelled);
  destroyWindow();
}

// ---- Progress dialog ----

PrintProgressDialog::PrintProgressDialog(CKesDoc& doc, int exportFlag)
    : RunMessageDialog(kProgressTemplate), m_doc(doc), m_export(exportFlag) {}

// Strictly narrower: a text exactly as wide as the control does not fit. Without a GUI application
// there are no font metrics, and a limit of 40 characters stands in for them.
bool PrintProgressDialog::TextFits(int id, const std::string& text) const {
  if (!QGuiApplication::instance()) return text.size() <= 40;
  const QRect r = controlRect(id);
  const int flags = Qt::AlignCenter | Qt::TextExpandTabs | (text.size() <= 80 ? Qt::TextSingleLine : 0);
  const QRect measured = QFontMetrics(QFont()).boundingRect(QRect(0, 0, 32767, 32767), flags,
                                                            QString::fromLatin1(text.data(), int(text.size())));
  return measured.width() < r.width();
}

bool PrintProgressDialog::onInitDialog(intptr_t) {
  const std::string title = quotedTitle(m_doc);
  if (m_export) {
    const int type = m_doc.exportSettings() ? m_doc.exportSettings()->m_exportType : 0;
    // Types 0, 5, 8 and 9 keep the template's labels for records and pages; the others count
    // records read and records exported. Missing export settings count as type 0.
    if (type != 0 && type != 5 && type != 8 && type != 9) {
      setText(kRunCtl204, resourceString(kStrRecordsRead));
      setText(kRunCtl205, resourceString(kStrRecordsExported));
    }
    std::string file = m_doc.m_exportFileName;
    // Falls back in steps: the whole path if it fits, else the file name, else the general word
    // for a file.
    if (!TextFits(kRunCtl201, file)) {
      file = fileNamePart(file);
      if (file.empty()) file = resourceString(kStrFile);
    }
    setCaption(resourceString(kStrExport));
    setText(kRunCtl200, title);
    setText(kRunCtl206, resourceString(kStrNowExporting));
    setText(kRunCtl201, file);
  } else {
    const int mode = m_doc.m_runMode;
    setText(kRunCtl200, mode == 1   ? std::string(resourceString(kStrTestPattern))
                        : mode == 2 ? std::string(resourceString(kStrSpecification))
                                    : title);
    // The port is replaced by the word for a file only when printing goes to a file and no preview
    // is open.
    const bool showPort = m_doc.m_bPreviewOpen || m_doc.m_page.printDestination != 2;
    const std::string port = showPort ? m_doc.m_printerPort : std::string(resourceString(kStrFile));
    setText(kRunCtl201, formatMessageText(resourceString(kStrOnPort), {FormatArg(m_doc.m_printerDevice), FormatArg(port)}));
    if (mode == 1 || mode == 2) {
      setText(kRunCtl204, "");
      setText(kRunCtl205, "");
    }
  }
  setFocus(kIdCancel);
  return false;
}

// The page and record counts come in lParam, the copy number in wParam. Page numbers go to 203 and
// records to 202, whatever the labels beside them say.
void PrintProgressDialog::onMessage(int message, uintptr_t wParam, intptr_t lParam) {
  char text[32];
  switch (message) {
    case kMsgCurrentPage:
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(lParam));
      setText(kRunCtl203, text);
      break;
    case kMsgRecords:
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(lParam));
      setText(kRunCtl202, text);
      break;
    case kMsgCopy:
      setText(kRunCtl206, formatMessageText(resourceString(kStrCopyOf), {FormatArg(int(wParam))}));
      break;
    default:
      break;
  }
}

void PrintProgressDialog::onCancel() {
  // An export has no printer document to abort, so it only sets the flag. Either way the flag is
  // set before EndRun is called.
  if (!m_export) abortPrinterJob(m_doc);
  else m_doc.output().m_pJobRecord->set(kJobAbort, 1);
  m_doc.output().EndRun(kRunCancelled);
  m_doc.m_progressDialog = nullptr;
  destroyWindow();
}

// ---- Preview dialog ----

PreviewPrintDialog::PreviewPrintDialog(CKesDoc& doc) : Dialog(kPreviewTemplate), m_doc(doc) {}

bool PreviewPrintDialog::onInitDialog(intptr_t) {
  // Without a printer name the template's caption stays.
  if (!m_doc.m_printerDevice.empty())
    setCaption(formatMessageText(resourceString(kStrOnPort), {FormatArg(m_doc.m_printerDevice), FormatArg(m_doc.m_printerPort)}));
  setFocus(kIdCancel);
  return false;
}

void PreviewPrintDialog::onCancel() {
  // The view is enabled first, because a disabled Qt widget cannot take the focus.
  if (QWidget* view = owner()) {
    view->setEnabled(true);
    view->setFocus();
  }
  abortPrinterJob(m_doc);
  destroyWindow();
}

// ---- Made for the document ----

namespace {

// A run dialog the document keeps: its window goes with it.
std::shared_ptr<RunWindow> keptByDocument(RunMessageDialog* d) {
  // The deleter captures d itself, so the object is deleted as a RunMessageDialog and not through
  // the RunWindow pointer that the document holds.
  return std::shared_ptr<RunWindow>(static_cast<RunWindow*>(d), [d](RunWindow*) {
    d->destroyWindow();
    delete d;
  });
}

}  // namespace

std::shared_ptr<RunWindow> MakeStatusDialog(CKesDoc& doc) { return keptByDocument(new PrintStatusDialog(doc)); }

std::shared_ptr<RunWindow> MakeProgressDialog(CKesDoc& doc, int exportFlag) {
  return keptByDocument(new PrintProgressDialog(doc, exportFlag));
}

}  // namespace kes
