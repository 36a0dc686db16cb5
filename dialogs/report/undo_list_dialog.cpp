/*
 * Lists the document's undo entries and undoes a run of them from the newest back. The selection
 * always starts at the top line, because an entry can be undone only after those newer than it.
 * selectThrough enforces this on each click and keeps the last selected line in m_caret, from
 * which onOK takes its number of undoLast calls.
 */
#include "dialogs/report/undo_list_dialog.h"

#include "document/kes_doc.h"
#include "document/undo_list.h"

namespace kes {

namespace {

constexpr ControlDecl kControls[] = {
    {UndoListDialog::kIdList, ControlKind::MultiListBox, ""},
    {UndoListDialog::kIdCount, ControlKind::Static, ""},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
};
const DialogTemplate kTemplate{"", 10103, "Undo List", kControls};
const DialogTemplateRegistration kRegistration(kTemplate);

}  // namespace

UndoListDialog::UndoListDialog(CKesDoc& doc) : Dialog(kTemplate), m_doc(doc) {}

bool UndoListDialog::onInitDialog(intptr_t) {
  int n = m_doc.m_pUndoStack ? int(m_doc.m_pUndoStack->undo.size()) : 0;
  for (int i = n - 1; i >= 0; --i) addString(kIdList, m_doc.DescribeUndoEntry(i));
  setText(kIdCount, "1 action to undo");
  m_caret = 0;
  setItemSel(kIdList, -1, false);
  setItemSel(kIdList, 0, true);
  setCurSel(kIdList, 0);
  return true;
}

void UndoListDialog::selectThrough(int line) {
  if (line < 0) return;
  m_caret = line;
  // Index -1 addresses the whole list; clearing it first drops lines below the new end.
  setItemSel(kIdList, -1, false);
  for (int i = 0; i <= line; ++i) setItemSel(kIdList, i, true);
  setText(kIdCount, std::to_string(line + 1) + " actions to undo");
}

void UndoListDialog::onCommand(int id, Notify code) {
  if (id == kIdList && (code == Notify::SelChange || code == Notify::DoubleClick)) {
    selectThrough(curSel(kIdList));
    return;
  }
  Dialog::onCommand(id, code);
}

void UndoListDialog::onOK() {
  // Lines count from 0, so m_caret 2 makes three calls.
  if (m_doc.m_pUndoStack && m_doc.m_pUndoStack->undoLast && count(kIdList) > 0)
    for (int i = 0; i <= m_caret; ++i) m_doc.m_pUndoStack->undoLast();
  endDialog(kIdOk);
}

int RunUndoListDialog(CKesDoc& doc) {
  UndoListDialog dlg(doc);
  KesDocDialogs& dialogs = doc.dialogs();
  dialogs.BeginModalDialog();
  QWidget* owner = dialogs.GetFrameWindowHandle() ? dialogs.GetFrameWindowHandle() : dialogs.MainWindow();
  int result = dlg.doModal(owner);
  dialogs.EndModalDialog();
  return result;
}

}  // namespace kes
