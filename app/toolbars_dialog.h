/*
** View > Toolbars ("DToolBar"): shows or hides the main frame's two bars,
** "Standard" (the main toolbar) and "Formatting" (the format bar), and
** switches their tool tips and status-bar prompts. The bars are a list
** that draws its own check boxes: a click anywhere in a row toggles that
** bar and selects the row, the space bar toggles the selected row and a
** first letter selects a row without toggling it. OK writes [Preferences]
** ToolHelp (a failed write is shown; the rest still applies) and shows or
** hides the bars whose state changed; Cancel changes nothing.
*/
#pragma once

#include <array>

#include "platform/ui/dialog.h"

namespace kes {

class CMainFrame;

class ToolbarsDialog : public Dialog {
 public:
  enum : int { kIdBars = 200, kIdToolTips = 201 };
  enum : int { kItemStandard = 0, kItemFormatting = 1 };
  explicit ToolbarsDialog(CMainFrame& frame);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onDrawItem(DrawItemInfo& draw) override;
  void onOK() override;

  bool checked(int item) const { return m_checks[size_t(item)]; }

 private:
  static bool barListInput(Dialog& dlg, int id, const DialogControl::ListInput& input);
  void toggle(int item);

  CMainFrame& m_frame;
  std::array<bool, 2> m_checks{};
};

// Runs the dialog over the frame: 1 after OK, 0 after Cancel.
int RunToolbarsDialog(CMainFrame& frame);

}  // namespace kes
