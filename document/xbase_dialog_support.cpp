/*
** What the Xbase edition's Database dialogs share through the document:
** the choice of an index tag, and the refresh after the master table or
** a relation changed (the SQL edition's master table and joins too).
*/
#include <cstring>

#include "composite/composite.h"
#include "document/kes_doc.h"

namespace kes {

bool CKesDoc::ChooseIndexTag(const char* indexPath, char* tag) {
  char chosen[kIndexTagBufferSize] = {};
  if (!m_reportDialogs.indexTag || m_reportDialogs.indexTag(*this, indexPath ? indexPath : "", chosen, false) <= 0)
    return false;
  std::memcpy(tag, chosen, std::strlen(chosen) + 1);
  return true;
}

void CKesDoc::BeforeTableChange() {
  if (CKesComposite* c = composite())
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->keepPrevious = 0;
}

void CKesDoc::AfterTableChange(const std::string& oldAlias, const std::string& newAlias) {
  CKesComposite* c = composite();
  if (!c) return;
  FlagChangedFields();
  SetModifiedFlag(true);
  c->BuildReadingOrder(true);
  if (!oldAlias.empty() && !newAlias.empty() && oldAlias != newAlias) c->RenameInExportCommands(oldAlias, newAlias);
  UpdateViewsWithHint(0);
  dialogs().NotifyFieldList(-1);
}

void CKesDoc::RefreshAfterMasterChange(const std::string& oldAlias, const std::string& newAlias) {
  if (!composite()) return;
  AfterTableChange(oldAlias, newAlias);
  DeselectAllItems();
  FlushCutObjects();
}

}  // namespace kes
