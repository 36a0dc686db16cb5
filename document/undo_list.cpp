#include "document/undo_list.h"

#include <string_view>

#include "document/kes_doc.h"
#include "model/field_record.h"

namespace kes {

namespace {

struct ActionText {
  int32_t action;
  std::string_view undo, redo;
  bool namesObject;
};
constexpr ActionText kActions[] = {
    {0, "Move ", "Move ", true},
    {1, "Delete ", "Delete ", true},
    {2, "Delete Lines", "Delete Lines", false},
    {3, "Insert ", "Insert ", true},
    {4, "Insert Line", "?", false},
    {5, "Format ", "Format ", true},
    {6, "Insert Lines", "Insert Lines", false},
    {7, "Align Fields", "Align Fields", false},
    {8, "Resize ", "Resize ", true},
    {12, "Insert Box", "?", false},
};

std::string objectText(const UndoEntry& e) {
  if (e.objectCount >= 2) return "Fields";
  const LayoutItem* item = e.objects ? e.objects[0] : nullptr;
  if (!item) return {};
  if (item->itemFlags & kItemField) return "Field " + static_cast<const FieldRecord*>(item)->name;
  if (item->isText()) return "Text \"" + static_cast<const TextItem*>(item)->text + "\"";
  return "Text \"\"";
}

constexpr ControlDecl kControls[] = {
    {UndoListDialog::kIdList, ControlKind::MultiListBox, ""},
    {UndoListDialog::kIdCount, ControlKind::Static, ""},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
};
const DialogTemplate kTemplate{"", 10103, "Undo List", kControls};
const DialogTemplateRegistration kRegistration(kTemplate);

}  // namespace

std::string DescribeUndoAction(const UndoEntry& entry, bool redo) {
  std::string text = "?";
  for (const ActionText& a : kActions) {
    if (a.action != entry.action) continue;
    text = redo ? a.redo : a.undo;
    if (a.namesObject) text += objectText(entry);
  }
  if (text.size() > kUndoTextMax) text.resize(kUndoTextMax);
  return text;
}

std::string CKesDoc::DescribeUndoEntry(int index) const {
  if (!m_pUndoStack || index < 0 || size_t(index) >= m_pUndoStack->undo.size()) return {};
  return DescribeUndoAction(m_pUndoStack->undo[size_t(index)], false);
}

std::string CKesDoc::DescribeRedoEntry(int index) const {
  if (!m_pUndoStack || index < 0 || size_t(index) >= m_pUndoStack->redo.size()) return {};
  return DescribeUndoAction(m_pUndoStack->redo[size_t(index)], true);
}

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
  if (m_doc.m_pUndoStack && m_doc.m_pUndoStack->undoLast && count(kIdList) > 0)
    for (int i = 0; i <= m_caret; ++i) m_doc.m_pUndoStack->undoLast();
  endDialog(kIdOk);
}

int CKesDoc::RunUndoListDialog() {
  UndoListDialog dlg(*this);
  dialogs().BeginModalDialog();
  QWidget* owner = dialogs().GetFrameWindowHandle() ? dialogs().GetFrameWindowHandle() : dialogs().MainWindow();
  int result = dlg.doModal(owner);
  dialogs().EndModalDialog();
  return result;
}

}  // namespace kes
