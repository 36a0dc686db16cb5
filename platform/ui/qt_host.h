/*
** The Qt back end: real windows built from a dialog's declared controls.
**
** Each control becomes a widget named "ctl<id>" (so a test can find it),
** laid out automatically (group boxes hold the controls that name them,
** a label and the field after it share a row, an up-down stands beside
** its buddy, the dialog's closing buttons form the bottom row) or placed
** where the dialog put it. The model stays the one truth: program changes
** are mirrored into the widgets, and the user's input reaches the model
** through the same user* calls the scripted back end uses. Escape,
** Enter and F1 go through the model too (F1 to the message filters first).
*/
#pragma once

#include "platform/ui/host.h"

namespace kes {

class QtDialogHost : public DialogHost {
 public:
  int runModal(Dialog& dlg, QWidget* owner, intptr_t initParam) override;
  bool showModeless(Dialog& dlg, QWidget* owner, intptr_t initParam) override;
  void closeModeless(Dialog& dlg) override;
  int runSheet(PropertySheet& sheet, QWidget* owner) override;
  int systemMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                       unsigned style) override;
  bool runFileDialog(FileDialogRequest& request, QWidget* owner) override;
  bool runFolderDialog(FolderRequest& request, QWidget* owner) override;
  void beep() override;
  void openPage(const std::string& path) override;
  QRect desktopRect() override;
  QMargins dialogFrame(const Dialog& dlg) override;
};

// The window that shows a dialog now (modal or modeless), null when the
// dialog is not shown by the Qt back end.
QWidget* dialogWindow(const Dialog& dlg);
// The widget of a control, null when none.
QWidget* controlWidget(const Dialog& dlg, int id);

}  // namespace kes
