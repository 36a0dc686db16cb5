/*
 * Gives the Xbase dialogs their common handling of file names, refused input and the relations
 * list.
 */
#include "dialogs/xbase/xbase_dialog_common.h"

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "platform/helpers.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_host.h"

namespace kes {

std::string DisplayNamePart(CKesDoc& doc, const std::string& path) {
  const char* shown = doc.fileDialogs().DisplayFileName(path.c_str());
  // Falls back to the path itself when there is no display name.
  return std::string(fileNamePart(shown ? shown : path));
}

void RefuseInput(CKesDoc& doc, Dialog& dlg, const char* message, int focus) {
  doc.messages().ShowErrorOwned(dialogWindow(dlg), message);
  dlg.setFocus(focus);
}

int FillRelationList(CKesDoc& doc, Dialog* dlg, int listId) {
  if (dlg) dlg->resetContent(listId);
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  int n = 0;
  // Relations are numbered without gaps, so the first one that cannot be described ends the list,
  // and n is then the count.
  for (std::string line; c->DescribeRelation(n + 1, line) == 0; line.clear()) {
    ++n;
    if (dlg) dlg->addString(listId, CKesComposite::RelationTextOnScreen(line));
  }
  return n & 0xFFFF;
}

}  // namespace kes
