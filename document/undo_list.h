/*
** The layout view's undo and redo stacks as the document sees them: the
** entries with their action type and objects, and the view's Undo. The
** layout view owns the stacks and installs itself here; the document
** only describes entries and runs the Undo List dialog (template 10103).
*/
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace kes {

struct LayoutItem;
class CKesDoc;

struct UndoEntry {
  int32_t action = 0;
  int32_t objectCount = 0;
  int32_t reserved = 0;
  LayoutItem** objects = nullptr;  // the first is the one named
};

// The undo and redo stacks (oldest first) and the view's Undo of the most
// recent entry.
struct LayoutUndoStack {
  std::vector<UndoEntry> undo;
  std::vector<UndoEntry> redo;
  std::function<void()> undoLast;
};

// At most this many characters of an entry's text are shown.
inline constexpr size_t kUndoTextMax = 40;

// The text of an entry: the action word and, for the actions that name
// one, the object.
std::string DescribeUndoAction(const UndoEntry& entry, bool redo);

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

}  // namespace kes
