// The key-index build's progress window (see build_index_dialog.h).
#include "dialogs/xbase/build_index_dialog.h"

#include <QCoreApplication>
#include <QWidget>
#include <cstdio>

#include "document/kes_doc.h"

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

// The one open progress window of the program.
CBuildIndexDlg* g_window = nullptr;

// The table path's file name: after its last slash or backslash, else
// after a drive's colon.
std::string tableFileName(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  if (at == std::string::npos) at = path.find_last_of(':');
  return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

CBuildIndexDlg::CBuildIndexDlg(CKesDoc& doc) : Dialog(kBuildIndex), m_doc(doc) {}

CBuildIndexDlg::~CBuildIndexDlg() {
  if (g_window == this) g_window = nullptr;
  destroyWindow();
}

CBuildIndexDlg* CBuildIndexDlg::window() { return g_window; }

bool CBuildIndexDlg::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  return true;
}

void CBuildIndexDlg::onCancel() { m_cancel = true; }

std::unique_ptr<IndexBuildWindow> CBuildIndexDlg::Open(CKesDoc& doc, QWidget* owner, const std::string& alias,
                                                       const std::string& tablePath) {
  if (g_window) g_window->destroyWindow();
  g_window = nullptr;
  // Owned by the main window, which is not brought up for it: an
  // unattended run keeps its window hidden.
  if (!owner) owner = doc.dialogs().GetFrameWindowHandle();
  std::unique_ptr<CBuildIndexDlg> w(new CBuildIndexDlg(doc));
  if (!w->createModeless(owner)) return nullptr;
  g_window = w.get();
  char text[600];
  std::snprintf(text, sizeof text, "Building Vantry Index for table %s to %s.kesx. Please wait...",
                tableFileName(tablePath).c_str(), alias.c_str());
  w->setText(kIdFileName, text);
  w->setText(kIdRecordCount, "");
  w->pump();
  return w;
}

void CBuildIndexDlg::showCount(uint32_t current, uint32_t total) {
  char text[48];
  std::snprintf(text, sizeof text, "%u of %u", current, total);
  setText(kIdRecordCount, text);
}

// The window's events, at most every 20 ms: a Cancel click sets the flag.
bool CBuildIndexDlg::pump() {
  if (!m_sincePump.isValid() || m_sincePump.elapsed() >= kPumpMilliseconds) {
    m_sincePump.restart();
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
  }
  return m_cancel;
}

}  // namespace kes
