/*
** The start dialogs: "DFileNew" (caption "New") and "DNewOpen" (the
** program's title as caption, one more choice: Open Existing Report)
** offer the ways to make a report as a column of icon buttons. A click on
** a button, or Enter on the current one, ends the dialog with the choice
** plus 1 (1 Report Wizards, 2 Instant Report, 3 Blank Report, 4 Template,
** 5 Open Existing Report); Cancel ends it with 0. Report Wizards is
** offered only when the wizard program is there and the report to make
** is no user-SQL report (the document's m_bNewUserSql).
**
** While it runs, a key filter of its own takes F1 (Help), Ctrl+F1 (About,
** "DNewOpen" only), Enter (OK unless Cancel or Help has the focus) and
** Alt+B, I, T, R and O, each of which chooses and ends the dialog.
*/
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

class StartDialog : public Dialog {
 public:
  enum : int {
    kIdWizards = 200, kIdInstant = 201, kIdBlank = 202, kIdTemplate = 203, kIdOpen = 204,
    kIdWizardsLabel = 205,
  };
  enum : int { kCmdAbout = 32032 };
  StartDialog(CKesDoc& doc, bool open);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onDrawItem(DrawItemInfo& draw) override;

  // The dialog's key filter: true when the key was taken.
  bool FilterKey(int key, unsigned modifiers);
  int choice() const { return m_choice; }

 private:
  void choose(int index);

  CKesDoc& m_doc;
  bool m_open;
  int m_choice = 0;
};

// Runs the dialog ("DNewOpen" when open) over the layout view: 0 after
// Cancel, else the chosen button's number plus 1.
int RunStartDialog(CKesDoc& doc, bool open);

}  // namespace kes
