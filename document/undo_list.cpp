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

int CKesDoc::RunUndoListDialog() { return m_reportDialogs.undoList ? m_reportDialogs.undoList(*this) : kIdCancel; }

}  // namespace kes
