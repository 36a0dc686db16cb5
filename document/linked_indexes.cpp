// The key-index build before an Xbase run and its progress window (see
// linked_indexes.h).
#include "document/linked_indexes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/link_key_index.h"
#include "document/kes_doc.h"
#include "platform/library_manager.h"

namespace kes {

namespace {

constexpr int kPumpMilliseconds = 20;

constexpr ControlDecl kBuildIndexControls[] = {
    {CBuildIndexDlg::kIdFileName, ControlKind::Static, "File name", 0, 0, 0, QRect(12, 12, 420, 36)},
    {CBuildIndexDlg::kIdRecordCount, ControlKind::Static, "Record Count", 0, 0, 0, QRect(12, 54, 420, 20)},
    {kIdCancel, ControlKind::DefPushButton, "Cancel", 0, 0, 0, QRect(182, 84, 80, 26)},
};
const DialogTemplate kBuildIndex("BuildIndex", 0, "Vantry Build in Progress", kBuildIndexControls,
                                 QSize(444, 120));
const DialogTemplateRegistration kBuildIndexRegistration(kBuildIndex);

// The one progress window of the program and its cancel flag.
std::unique_ptr<CBuildIndexDlg> g_window;
bool g_cancel = false;
QElapsedTimer g_sincePump;

// The window's events, at most every 20 ms: a Cancel click sets the flag.
bool pumpBuildWindow() {
  if (!g_window) return false;
  if (!g_sincePump.isValid() || g_sincePump.elapsed() >= kPumpMilliseconds) {
    g_sincePump.restart();
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
  }
  return g_cancel;
}

// The table path's file name: after its last slash or backslash, else
// after a drive's colon.
std::string tableFileName(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  if (at == std::string::npos) at = path.find_last_of(':');
  return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

CBuildIndexDlg::CBuildIndexDlg(CKesDoc& doc) : Dialog(kBuildIndex), m_doc(doc) {}

CBuildIndexDlg* CBuildIndexDlg::window() { return g_window.get(); }

bool CBuildIndexDlg::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  return true;
}

void CBuildIndexDlg::onCancel() { g_cancel = true; }

void CBuildIndexDlg::Show(CKesDoc& doc, QWidget* owner, const std::string& alias, const std::string& tablePath) {
  g_cancel = false;
  Close();
  // Owned by the main window, which is not brought up for it: an
  // unattended run keeps its window hidden.
  if (!owner) owner = doc.dialogs().GetFrameWindowHandle();
  g_window.reset(new CBuildIndexDlg(doc));
  if (!g_window->createModeless(owner)) {
    g_window.reset();
    return;
  }
  char text[600];
  std::snprintf(text, sizeof text, "Building Vantry Index for table %s to %s.kesx. Please wait...",
                tableFileName(tablePath).c_str(), alias.c_str());
  g_window->setText(kIdFileName, text);
  g_window->setText(kIdRecordCount, "");
  g_sincePump.invalidate();
  pumpBuildWindow();
}

void CBuildIndexDlg::Close() {
  if (!g_window) return;
  std::unique_ptr<CBuildIndexDlg> closing = std::move(g_window);
  closing->destroyWindow();
}

int CBuildIndexDlg::ReportProgress(uint32_t current, uint32_t total) {
  if (!g_window) return 0;
  char text[48];
  std::snprintf(text, sizeof text, "%u of %u", current, total);
  g_window->setText(kIdRecordCount, text);
  return pumpBuildWindow() ? 1 : 0;
}

bool CBuildIndexDlg::RunOutsideIndexBuilder(CKesDoc& doc, int slot) {
  CKesComposite* c = doc.composite();
  XbaseFileSlot* s = c ? c->xbase().fileSlot(slot) : nullptr;
  if (!s) return false;
  return BuildLinkIndexOutside(libraryManager().programDirectory(), s->indexName, s->path, s->keyExpression,
                               pumpBuildWindow);
}

bool CBuildIndexDlg::BuildLinkedIndex(CKesDoc& doc, int slot) {
  CKesComposite* c = doc.composite();
  XbaseFileSlot* s = c ? c->xbase().fileSlot(slot) : nullptr;
  if (!s || s->indexName.empty() || s->isRecordNumberLink()) return false;
  c->xbase().CloseLinkIndex(slot);
  Show(doc, nullptr, s->alias, s->path);
  bool built = RunOutsideIndexBuilder(doc, slot);
  if (!built && !g_cancel)
    built = BuildLinkKeyIndex(s->path, s->keyExpression, s->indexName,
                              [](uint32_t n, uint32_t count) { return ReportProgress(n, count) != 0; }) == 0;
  Close();
  return built;
}

bool CBuildIndexDlg::BuildLinkedIndexes(CKesDoc& doc) {
  CKesComposite* c = doc.composite();
  if (!c) return false;
  KesCompositeXbase& x = c->xbase();
  for (int slot = 1; slot < 100; ++slot) {
    XbaseFileSlot* s = x.fileSlot(slot);
    if (!s || !s->keyIndexFlag || s->indexName.empty() || s->isRecordNumberLink()) continue;
    const bool built = BuildLinkedIndex(doc, slot);
    // The slot's index is open again after a failure too.
    const int reopened = x.PrepareLinkKeyFromIndex(slot);
    if (!built || reopened != 0) return false;
  }
  return true;
}

}  // namespace kes
