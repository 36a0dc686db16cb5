/*
 * Lets the user pick a table from a container's linked list and hands back its path, though the
 * list shows names. onInitDialog adds the names in chain order, and onOK walks the same chain to
 * the selected row, so the two orders must stay equal. The result goes straight into the string
 * that RunContainerTableDialog owns, which must outlive the dialog.
 */
#include "dialogs/xbase/container_table_dialog.h"

#include "data/xbase/doc_xbase.h"
#include "document/kes_doc.h"

namespace kes {

namespace {

constexpr int kIdHelp = 9;

constexpr ControlDecl kControls[] = {
    {-1, ControlKind::Static, "Select a Table:"},
    {DbcTableDialog::kIdList, ControlKind::ListBox, ""},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kTemplate{"DBCTable", 0, "DBC Table List", kControls};
const DialogTemplateRegistration kRegistration(kTemplate);

}  // namespace

DbcTableDialog::DbcTableDialog(const KesDocXbase& container, std::string& chosen)
    : Dialog(kTemplate), m_container(container), m_chosen(chosen) {}

bool DbcTableDialog::onInitDialog(intptr_t) {
  for (const ContainerTable* t = m_container.m_containerTables; t; t = t->next) addString(kIdList, t->name);
  setCurSel(kIdList, 0);
  return true;
}

void DbcTableDialog::onCommand(int id, Notify code) {
  if (id == kIdList && code == Notify::DoubleClick) {
    onOK();
    return;
  }
  // Help shows nothing more here.
  if (id == kIdHelp) return;
  Dialog::onCommand(id, code);
}

// Row 2 takes the path of the third table. With no selection the row is negative and matches
// nothing, so m_chosen stays empty, just as on Cancel.
void DbcTableDialog::onOK() {
  const int n = curSel(kIdList);
  int i = 0;
  for (const ContainerTable* t = m_container.m_containerTables; t; t = t->next, ++i)
    if (i == n) m_chosen = t->path;
  endDialog(kIdOk);
}

std::string RunContainerTableDialog(CKesDoc& doc, const KesDocXbase& container) {
  std::string chosen;
  DbcTableDialog dlg(container, chosen);
  doc.dialogs().BeginModalDialog();
  dlg.doModal(doc.dialogs().MainWindow());
  doc.dialogs().EndModalDialog();
  return chosen;
}

}  // namespace kes
