/*
** The document's side of the run's modeless dialogs: opening and closing
** the run status and progress dialogs the dialog layer makes, the lines
** and counts they show, and the run's status-bar text.
**
** The document owns the dialogs; its pointer is cleared before a dialog
** closes itself, so a later end call finds nothing to close. Without the
** dialog layer (a document outside the program) no status dialog opens
** and a run goes on without its progress dialog.
*/
#include <QGuiApplication>
#include <QWidget>
#include <string>

#include "document/kes_doc.h"
#include "platform/edition.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr size_t kRunStatusLimit = 100;

// Drops the run dialogs whose windows have closed, and keeps a new one.
RunWindow* keepRunDialog(std::vector<std::shared_ptr<RunWindow>>& list, std::shared_ptr<RunWindow> d) {
  std::erase_if(list, [](const std::shared_ptr<RunWindow>& w) { return !w->windowOpen(); });
  if (!d) return nullptr;
  list.push_back(std::move(d));
  return list.back().get();
}

void enableMainWindow(CKesDoc& doc) {
  if (QWidget* w = doc.dialogs().MainWindow()) {
    w->setEnabled(true);
    w->setFocus();
    w->update();
  }
}

}  // namespace

int CKesDoc::OpenStatusDialog() {
  if (!m_reportDialogs.statusDialog) return 0;
  QWidget* frame = dialogs().MainWindow();
  RunWindow* d = keepRunDialog(m_runDialogs, m_reportDialogs.statusDialog(*this));
  if (!d || !d->openModeless(frame)) return 0;
  m_statusDialog = d;
  dialogs().EnableMainWindow(false);
  return 1;
}

int CKesDoc::UpdateStatusDialog(int captionId, int label1, int label2, int label3, const char* value1,
                                const char* value2, const char* value3) {
  if (m_output.m_RunState != kRunGoOn) return 0;
  if (!m_statusDialog && !OpenStatusDialog()) return 0;
  RunStatusLines lines;
  lines.captionId = captionId;
  lines.labelIds[0] = label1;
  lines.labelIds[1] = label2;
  lines.labelIds[2] = label3;
  lines.values[0] = value1;
  lines.values[1] = value2;
  lines.values[2] = value3;
  m_statusDialog->send(kMsgStatusLines, 0, intptr_t(&lines));
  return 1;
}

int CKesDoc::ShowRunPhase(const char* text) {
  if (!UpdateStatusDialog(0, 0, 0, 0, nullptr, nullptr, nullptr)) return 0;
  RunStatusLines lines;
  lines.captionText = text;
  m_statusDialog->send(kMsgStatusLines, 0, intptr_t(&lines));
  return 1;
}

int CKesDoc::ShowRunStatusLine(int label, const char* text) {
  return text ? UpdateStatusDialog(0, 0, 0, label, nullptr, nullptr, text)
              : UpdateStatusDialog(0, 0, 0, -1, nullptr, nullptr, "");
}

void CKesDoc::CloseStatusDialog() {
  QWidget* frame = dialogs().MainWindow();
  const bool ours = !frame || !frame->window() || frame->isActiveWindow() || !QGuiApplication::focusWindow();
  if (m_bPreviewOpen || ours) enableMainWindow(*this);
  if (m_statusDialog) {
    RunWindow* d = m_statusDialog;
    m_statusDialog = nullptr;
    d->closeWindow();
  }
}

int CKesDoc::OpenProgressDialog(int exportFlag) {
  if (!m_reportDialogs.progressDialog) return 1;
  QWidget* frame = dialogs().MainWindow();
  RunWindow* d = keepRunDialog(m_runDialogs, m_reportDialogs.progressDialog(*this, exportFlag));
  if (!d || !d->openModeless(frame)) return 0;
  m_progressDialog = d;
  return 1;
}

void CKesDoc::EndProgressDialog() {
  enableMainWindow(*this);
  if (m_progressDialog) {
    RunWindow* d = m_progressDialog;
    m_progressDialog = nullptr;
    d->closeWindow();
  }
}

void CKesDoc::PostProgress(int force) {
  if (m_bPreviewOpen || !m_progressDialog) return;
  if (force)
    m_progressDialog->send(kMsgRecords, 0, intptr_t(m_runRecordsProcessed));
  else if (m_runRecordsProcessed % 10 == 0)
    m_progressDialog->post(kMsgRecords, 0, intptr_t(m_runRecordsProcessed));
}

void CKesDoc::UpdateRunProgress() {
  if (m_output.m_RunState != kRunGoOn) return;
  if (m_bPreviewOpen) return;  // the preview view shows its own status
  if (m_nReportPage >= m_runSettings.startPage && m_progressDialog)
    m_progressDialog->post(kMsgCurrentPage, 0, intptr_t(m_nReportPage));
}

void CKesDoc::PostRunProgress(int copyIndex) {
  if (m_runSettings.copies >= 2 && m_progressDialog) m_progressDialog->post(kMsgCopy, uintptr_t(copyIndex + 1), 0);
}

void CKesDoc::PostExportProgress(int force, long count) {
  if (!m_progressDialog) return;
  if (force)
    m_progressDialog->send(kMsgCurrentPage, 0, intptr_t(count));
  else if (count % 10 == 0)
    m_progressDialog->post(kMsgCurrentPage, 0, intptr_t(count));
}

void CKesDoc::SetRunStatusText(int label1, int label2, const char* value1, const char* value2, int prefixId) {
  if (m_output.m_RunState != kRunGoOn) return;
  const std::string prefix = prefixId && !isXbase() ? std::string(resourceString(uint32_t(prefixId))) : std::string();
  std::string line;
  auto str = [](int id) { return std::string(resourceString(uint32_t(id))); };
  if (isXbase())
    line = str(label1) + " " + (value1 ? value1 : "") + "   " + str(label2) + " " + (value2 ? value2 : "");
  else if (label1)
    line = prefix + str(label1) + " " + (value1 ? value1 : "") + "   " + str(label2) + " " + (value2 ? value2 : "");
  else
    line = prefix;
  if (m_bPreviewOpen)
    m_runStatusText = line.substr(0, kRunStatusLimit);
  else if (m_setStatusPrompt)
    m_setStatusPrompt(line);
}

}  // namespace kes
