/*
** The layout view's undo and redo stacks as the document sees them: the
** entries with their action type and objects, and the view's Undo. The
** layout view owns the stacks and installs itself here; the document
** only describes entries and runs the Undo List dialog, which the dialog
** layer installs (dialogs/report/undo_list_dialog.h).
*/
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kes {

struct LayoutItem;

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

}  // namespace kes
