/*
** The layout view's undo and redo stacks: entries of an action type, the
** number of objects it touched and the data that takes it back, owned by
** the entry (freed with it when it is popped or the stack is cleared).
**
** The layout view owns the stacks and installs them on the document
** (CKesDoc::m_pUndoStack); the document pushes the entries of its edits,
** pops and dispatches them by type (CKesDoc::UndoLastAction) and names
** them for the menu, the Undo List dialog and the drop-down list. A push
** adds the whole entry or leaves the stack as it was.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "model/band_line.h"

namespace kes {

struct LayoutItem;

// Action types of an entry; 10 and 11 are never pushed.
enum UndoType : int32_t {
  kUndoMove = 0,
  kUndoDelete = 1,
  kUndoDeleteLines = 2,
  kUndoInsert = 3,
  kUndoInsertLine = 4,
  kUndoFormat = 5,
  kUndoInsertLines = 6,
  kUndoAlign = 7,
  kUndoResize = 8,
  kUndoEditText = 9,
  kUndoInsertBox = 12,
};

// An item's place before an action: its band line and its rectangle in
// document pixels.
struct UndoPositionRecord {
  LayoutItem* item = nullptr;
  int32_t bandLine = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The objects deleted with band lines and the lines themselves.
struct UndoDeletedLines {
  std::vector<LayoutItem*> items;
  std::vector<HeldBandLine> lines;
};

// An item's font and style before a Format.
struct UndoFormatRecord {
  LayoutItem* item = nullptr;
  uint8_t style = 0;
  int32_t typeface = 0, pointSize = 0;
  uint32_t font = 0;
};

// The table position of the first of the inserted band lines.
struct UndoInsertedLines {
  int32_t firstLine = 0;
};

// A text item's text before an edit in place.
struct UndoTextRecord {
  LayoutItem* item = nullptr;
  std::string text;
};

struct UndoEntry {
  int32_t type = 0;
  // Objects, lines or fields the action touched.
  int32_t count = 0;
  int32_t reserved = 0;
  // Position records (Move, Insert Line, Align, Resize, Insert Box), the
  // objects (Delete, Insert), the deleted lines (Delete Lines; on the redo
  // stack the inserted lines an undo took out), the first inserted line,
  // the fonts before a Format or the texts before an edit; empty when the
  // action keeps nothing.
  std::variant<std::monostate, std::vector<UndoPositionRecord>, std::vector<LayoutItem*>, UndoDeletedLines,
               UndoInsertedLines, std::vector<UndoFormatRecord>, std::vector<UndoTextRecord>>
      data;

  // On the redo stack: the kinds of the band lines as the undo left them.
  // Lines added or taken away since make the recorded line numbers name
  // other lines (or put an item past the last), and the entry is refused.
  std::vector<uint8_t> lineKinds = {};

  // A Move that ended a Duplicate Fields: the copies it made. Taking the
  // move back takes them away, doing it again brings them back.
  std::vector<LayoutItem*> copies = {};

  // The object the entry's text names: the first of its data, or null.
  const LayoutItem* firstItem() const;
  const std::vector<UndoPositionRecord>* positions() const {
    return std::get_if<std::vector<UndoPositionRecord>>(&data);
  }
  // Whether the entry's data names an item the test picks.
  bool namesAny(const std::function<bool(const LayoutItem*)>& test) const;
};

// The undo and redo stacks, oldest first, and the layout view's Undo and
// Redo of the newest entry (the Undo List dialog and the drop-down list
// run them).
struct LayoutUndoStack {
  std::vector<UndoEntry> undo;
  std::vector<UndoEntry> redo;
  std::function<void()> undoLast;
  std::function<void()> redoLast;

  // Appends the entry to one stack: true when it is there; else the stack
  // is unchanged and the entry's data freed.
  bool Push(std::vector<UndoEntry>& stack, UndoEntry entry);
  void Clear() {
    undo.clear();
    redo.clear();
  }
};

// At most this many characters of an entry's text are shown.
inline constexpr size_t kUndoTextMax = 40;

// The text of an entry: the action word and, for the actions that name
// one, the object.
std::string DescribeUndoAction(const UndoEntry& entry, bool redo);

// The Undo menu item's text for the newest entry (null: the stack is
// empty), with its key name after the backspace character.
std::string UndoMenuText(const UndoEntry* top);

}  // namespace kes
