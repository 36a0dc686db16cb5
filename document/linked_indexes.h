// The key indexes of the linked tables of an Xbase run, built afresh
// before each run: by the outside index builder when it is installed in
// the program's folder, else by the system's own build behind the
// "BuildIndex" progress window, which the user can cancel. The window is
// modeless; the build pumps the window's events at most every 20 ms. One
// window and one cancel flag serve the program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"

class QWidget;

namespace kes {

class CKesDoc;

class CBuildIndexDlg final : public Dialog {
 public:
  static constexpr int kIdFileName = 1064;
  static constexpr int kIdRecordCount = 1065;

  // Builds the key index of every linked table (slots 1-99), stopping at
  // the first failure; each slot's index is open again afterwards. True
  // when every build succeeded; false ends the run.
  static bool BuildLinkedIndexes(CKesDoc& doc);
  // Builds one linked table's key index under its slot's index name,
  // behind the progress window: true when it was built.
  static bool BuildLinkedIndex(CKesDoc& doc, int slot);
  // The outside builder over one slot: true when it built the index, the
  // slot's index name then ending in ".idx"; else the name keeps ".kesx".
  static bool RunOutsideIndexBuilder(CKesDoc& doc, int slot);

  // The progress window around one build (owner none: the main window).
  static void Show(CKesDoc& doc, QWidget* owner, const std::string& alias, const std::string& tablePath);
  static void Close();
  // Shows "current of total" and handles waiting events: the cancel flag.
  static int ReportProgress(uint32_t current, uint32_t total);
  // The open progress window (none between builds).
  static CBuildIndexDlg* window();

  bool onInitDialog(intptr_t param) override;
  void onCancel() override;

 private:
  explicit CBuildIndexDlg(CKesDoc& doc);
  CKesDoc& m_doc;
};

}  // namespace kes
