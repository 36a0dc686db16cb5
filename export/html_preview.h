/*
** The read-only text preview (template 10057, "Preview HTML Document"):
** export shows the HTML text it generated in a multi-line box the user
** can select and copy from, and closes it with Close. The text is kept
** by the dialog and put in the box when the dialog starts.
*/
#pragma once

#include <string>

#include "platform/ui/dialog.h"

class QWidget;

namespace kes {

class HtmlPreviewDialog : public Dialog {
 public:
  static constexpr int kTemplate = 10057;
  static constexpr int kIdText = 26465;
  static constexpr int kIdTip = 26466;

  HtmlPreviewDialog(std::string text, QWidget* parent);
  // Shows the dialog modally: the button that ended it.
  int DoModal();

  bool onInitDialog(intptr_t param) override;

 private:
  std::string m_text;
  QWidget* m_parent;
};

}  // namespace kes
