/*
** What the Xbase edition's Database dialogs share through the document:
** the relations list's lines, and the refresh after the master table or
** a relation changed.
*/
#include "composite/composite.h"
#include "document/kes_doc.h"

namespace kes {

int CKesDoc::FillRelationList(Dialog* dlg, int listId) {
  if (dlg) dlg->resetContent(listId);
  CKesComposite* c = composite();
  if (!c) return 0;
  int n = 0;
  for (std::string line; c->DescribeRelation(n + 1, line) == 0; line.clear()) {
    ++n;
    if (dlg) dlg->addString(listId, line);
  }
  return n & 0xFFFF;
}

void CKesDoc::RefreshAfterMasterChange(const std::string& oldAlias, const std::string& newAlias) {
  CKesComposite* c = composite();
  if (!c) return;
  FlagChangedFields();
  SetModifiedFlag(true);
  c->BuildReadingOrder(true);
  if (!oldAlias.empty() && !newAlias.empty() && oldAlias != newAlias) c->RenameInExportCommands(oldAlias, newAlias);
  UpdateViewsWithHint(0);
  dialogs().NotifyFieldList(-1);
  DeselectAllItems();
  FlushCutObjects();
}

}  // namespace kes
