// "BuildIndex" ("Vantry Build in Progress"): the modeless progress window
// of a key-index build before an Xbase run, naming the table and counting
// its records, with Cancel. The build pumps the window's events at most
// every 20 ms. One window is open at a time. The document reaches it
// through its report-dialog links (indexBuildWindow), which
// InstallXbaseDialogs sets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QElapsedTimer>

#include "document/report_dialogs.h"
#include "platform/ui/dialog.h"

namespace kes {

class CBuildIndexDlg final : public Dialog, public IndexBuildWindow {
 public:
  static constexpr int kIdFileName = 1064;
  static constexpr int kIdRecordCount = 1065;

  // The window over one build, shown (owner none: the main window); any
  // window still open is closed first. None when it cannot be shown.
  static std::unique_ptr<IndexBuildWindow> Open(CKesDoc& doc, QWidget* owner, const std::string& alias,
                                                const std::string& tablePath);
  // The open progress window (none between builds).
  static CBuildIndexDlg* window();

  ~CBuildIndexDlg() override;

  void showCount(uint32_t current, uint32_t total) override;
  bool pump() override;
  bool cancelled() const override { return m_cancel; }

  bool onInitDialog(intptr_t param) override;
  void onCancel() override;

 private:
  explicit CBuildIndexDlg(CKesDoc& doc);
  CKesDoc& m_doc;
  bool m_cancel = false;
  QElapsedTimer m_sincePump;
};

}  // namespace kes
