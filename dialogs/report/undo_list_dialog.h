/*
** The Undo List dialog (template 10103): the layout view's undo entries,
** newest first; choosing a line selects it and every newer one, and OK
** undoes them all.
*/
#pragma once

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

class UndoListDialog : public Dialog {
 public:
  enum : int { kIdList = 20217, kIdCount = 1171 };
  explicit UndoListDialog(CKesDoc& doc);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onOK() override;

 private:
  void selectThrough(int line);
  CKesDoc& m_doc;
  int m_caret = 0;
};

// Runs the dialog as a modal one (the document's undo-list link): the
// button that ended it.
int RunUndoListDialog(CKesDoc& doc);

}  // namespace kes
