/*
 * Keeps the undo and redo stacks, dispatches their entries and words them for the user. An entry
 * carries a type, a count and one of several data forms; the type picks the body that runs and the
 * form says which items it touches. Undoing pops the newest undo entry and runs its body, which
 * pushes the reversing entry onto the redo stack; redoing goes the other way. A redo entry is
 * stamped with the kinds of the band lines as the undo left them, and runs only while the layout
 * still matches that stamp.
 */
#include "document/undo_list.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string_view>

#include "document/kes_doc.h"
#include "model/field_record.h"
#include "resources/strings.h"

namespace kes {

namespace {

struct ActionText {
  int32_t action;
  std::string_view undo, redo;
  // When true, objectText is appended, which is why those rows end in a space: moving three items
  // gives "Move Fields", moving one field named Total gives "Move Field Total".
  bool namesObject;
};
constexpr ActionText kActions[] = {
    {kUndoMove, "Move ", "Move ", true},
    {kUndoDelete, "Delete ", "Delete ", true},
    {kUndoDeleteLines, "Delete Lines", "Delete Lines", false},
    {kUndoInsert, "Insert ", "Insert ", true},
    {kUndoInsertLine, "Insert Line", "Insert Line", false},
    {kUndoFormat, "Format ", "Format ", true},
    {kUndoInsertLines, "Insert Lines", "Insert Lines", false},
    {kUndoAlign, "Align Fields", "Align Fields", false},
    {kUndoResize, "Resize ", "Resize ", true},
    {kUndoEditText, "Edit ", "Edit ", true},
    {kUndoInsertBox, "Insert Box", "Insert Box", false},
};

// The Undo menu text of each type; withItems adds the item part (text 844
// or 845). A drawn line or box is named for what it is, and so is a text
// typed on the layout (858), which the Undo drop-down names a text too.
constexpr uint32_t kStrUndo = 119, kStrOneItem = 844, kStrItems = 845, kStrUndoInsertText = 858;
struct MenuTextOfType {
  int32_t type;
  uint32_t text;
  bool withItems;
};
// Types without a row, such as kUndoResize and kUndoEditText, fall through to the plain text 119
// in UndoMenuText.
constexpr MenuTextOfType kMenuTexts[] = {
    {kUndoMove, 850, true},          {kUndoDelete, 851, true},      {kUndoDeleteLines, 851, true},
    {kUndoInsert, 852, false},       {kUndoInsertLine, 856, false}, {kUndoInsertBox, 857, false},
    {kUndoFormat, 853, true},        {kUndoInsertLines, 854, true}, {kUndoAlign, 855, true},
};

// The names of the graphic kinds, as Clear names them.
struct KindName {
  uint32_t kind;
  // Number of the resource string; 0 means there is none and objectText uses the word "Line"
  // itself.
  uint32_t text;
};
constexpr KindName kGraphicNames[] = {
    {kItemPicture, 176}, {kItemBox, 175}, {kItemOle, 7001}, {kItemChart, 7044}, {kItemLine, 0}};

// The count decides before the items are looked at, so two or more read as "Fields" even when they
// are texts. The flags must be tested before each cast, since they alone tell which derived type
// the item is. An entry that names no item gives an empty string.
std::string objectText(const UndoEntry& e) {
  if (e.count >= 2) return "Fields";
  const LayoutItem* item = e.firstItem();
  if (!item) return {};
  if (item->itemFlags & kItemField) return "Field " + static_cast<const FieldRecord*>(item)->name;
  if (item->isText()) return "Text \"" + static_cast<const TextItem*>(item)->text + "\"";
  for (const KindName& k : kGraphicNames)
    if (item->itemFlags & k.kind) return k.text ? std::string(resourceString(k.text)) : std::string("Line");
  return "Text \"\"";
}

// Measures first, then writes: with "Undo %s" and "Items" the first call returns 10, the buffer
// gets 11 bytes for the terminating zero, and the last resize drops that byte again. The format is
// copied because a string_view need not end in a zero. An error or an empty result returns the
// format unchanged.
std::string formatted(std::string_view format, const std::string& argument) {
  const std::string f(format);
  const int n = std::snprintf(nullptr, 0, f.c_str(), argument.c_str());
  if (n <= 0) return f;
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), f.c_str(), argument.c_str());
  out.resize(size_t(n));
  return out;
}

}  // namespace

// Tries each data form that holds items and returns the front one, or null for an empty list.
// UndoInsertedLines holds only a line number and so ends at the final null. The copies of a
// duplicate are not considered here, unlike in namesAny.
const LayoutItem* UndoEntry::firstItem() const {
  if (const auto* p = positions()) return p->empty() ? nullptr : p->front().item;
  if (const auto* items = std::get_if<std::vector<LayoutItem*>>(&data)) return items->empty() ? nullptr : items->front();
  if (const auto* lines = std::get_if<UndoDeletedLines>(&data))
    return lines->items.empty() ? nullptr : lines->items.front();
  if (const auto* formats = std::get_if<std::vector<UndoFormatRecord>>(&data))
    return formats->empty() ? nullptr : formats->front().item;
  if (const auto* texts = std::get_if<std::vector<UndoTextRecord>>(&data))
    return texts->empty() ? nullptr : texts->front().item;
  return nullptr;
}

// Tells whether the test accepts an item the entry refers to, in its copies or in its data. A new
// data form that holds items needs a branch here and in firstItem, or its items go unnoticed.
bool UndoEntry::namesAny(const std::function<bool(const LayoutItem*)>& test) const {
  auto in = [&test](const auto& list, auto itemOf) {
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return test(itemOf(e)); });
  };
  auto self = [](const LayoutItem* i) { return i; };
  auto member = [](const auto& r) -> const LayoutItem* { return r.item; };
  if (in(copies, self)) return true;
  if (const auto* p = positions()) return in(*p, member);
  if (const auto* items = std::get_if<std::vector<LayoutItem*>>(&data)) return in(*items, self);
  if (const auto* lines = std::get_if<UndoDeletedLines>(&data)) return in(lines->items, self);
  if (const auto* formats = std::get_if<std::vector<UndoFormatRecord>>(&data)) return in(*formats, member);
  if (const auto* texts = std::get_if<std::vector<UndoTextRecord>>(&data)) return in(*texts, member);
  return false;
}

bool LayoutUndoStack::Push(std::vector<UndoEntry>& stack, UndoEntry entry) {
  // push_back gives the strong guarantee: on failure the stack stands as
  // it was and the entry (with its data) goes when this returns.
  try {
    stack.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// A type missing from kActions stays "?". The cut to kUndoTextMax comes last, so it also covers
// long field names and texts.
std::string DescribeUndoAction(const UndoEntry& entry, bool redo) {
  std::string text = "?";
  for (const ActionText& a : kActions) {
    if (a.action != entry.type) continue;
    text = redo ? a.redo : a.undo;
    if (a.namesObject) text += objectText(entry);
  }
  if (text.size() > kUndoTextMax) text.resize(kUndoTextMax);
  return text;
}

std::string UndoMenuText(const UndoEntry* top) {
  if (!top) return std::string(resourceString(kStrUndo));
  // A single inserted item that is not a field is settled here, before the table: a text gets 858,
  // another kind the plain 119. Inserted fields, and inserts of two or more, go on to the table's
  // 852.
  if (top->type == kUndoInsert && top->count < 2)
    if (const LayoutItem* item = top->firstItem(); item && !(item->itemFlags & kItemField))
      return std::string(resourceString(item->isText() ? kStrUndoInsertText : kStrUndo));
  for (const MenuTextOfType& m : kMenuTexts) {
    if (m.type != top->type) continue;
    if (!m.withItems) return std::string(resourceString(m.text));
    std::string items(resourceString(kStrOneItem));
    // A count of 0 or 1 keeps the one-item wording. Above that the number is formatted into the
    // buffer, which cuts the result at 63 characters.
    if (top->count > 1) {
      const std::string f(resourceString(kStrItems));
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, f.c_str(), int(top->count));
      items = buffer;
    }
    return formatted(resourceString(m.text), items);
  }
  return std::string(resourceString(kStrUndo));
}

// Index 0 is the oldest entry; the one undone next has the highest index. The negative test must
// precede the cast to size_t. An index out of range gives an empty string.
std::string CKesDoc::DescribeUndoEntry(int index) const {
  if (!m_pUndoStack || index < 0 || size_t(index) >= m_pUndoStack->undo.size()) return {};
  return DescribeUndoAction(m_pUndoStack->undo[size_t(index)], false);
}

std::string CKesDoc::DescribeRedoEntry(int index) const {
  if (!m_pUndoStack || index < 0 || size_t(index) >= m_pUndoStack->redo.size()) return {};
  return DescribeUndoAction(m_pUndoStack->redo[size_t(index)], true);
}

int CKesDoc::RunUndoListDialog() { return m_reportDialogs.undoList ? m_reportDialogs.undoList(*this) : kIdCancel; }

// Serves new actions and the redo bodies alike, so it leaves the redo stack alone: clearing it
// here would throw away the entries still to be redone after the first redo. A false result means
// the entry is gone, with no stack changed.
bool CKesDoc::PushUndoEntry(UndoEntry entry) {
  return m_pUndoStack && m_pUndoStack->Push(m_pUndoStack->undo, std::move(entry));
}

bool CKesDoc::UndoLastAction() {
  if (!m_pUndoStack || m_pUndoStack->undo.empty()) return false;
  // The entry leaves the stack before its action runs: the action may
  // push onto the stacks.
  UndoEntry entry = std::move(m_pUndoStack->undo.back());
  m_pUndoStack->undo.pop_back();
  // Taken before the body runs, to tell afterwards whether it pushed a reversing entry.
  const size_t redone = m_pUndoStack->redo.size();
  switch (entry.type) {
    case kUndoMove:
    case kUndoAlign:
      if (const auto* p = entry.positions()) UndoMove(*p, entry.copies);
      break;
    case kUndoResize:
      // Resizing is taken back by the layout view through its link; true means undo, and false in
      // RedoLastAction means redo. Without the link the entry is simply used up.
      if (const auto* p = entry.positions(); p && m_layoutViewLinks.restoreResize) m_layoutViewLinks.restoreResize(*p, true);
      break;
    case kUndoDelete:
      if (auto* items = std::get_if<std::vector<LayoutItem*>>(&entry.data)) UndoDelete(*items);
      break;
    case kUndoDeleteLines:
      if (auto* lines = std::get_if<UndoDeletedLines>(&entry.data)) UndoDeleteLines(*lines);
      break;
    case kUndoInsert:
      if (auto* items = std::get_if<std::vector<LayoutItem*>>(&entry.data)) UndoInsert(*items);
      break;
    case kUndoInsertLine:
    case kUndoInsertBox:
      if (const auto* p = entry.positions()) UndoInsertLineBox(entry.type, *p);
      break;
    case kUndoFormat:
      if (auto* formats = std::get_if<std::vector<UndoFormatRecord>>(&entry.data)) RestoreFormats(*formats, true);
      break;
    case kUndoEditText:
      if (auto* texts = std::get_if<std::vector<UndoTextRecord>>(&entry.data)) RestoreTexts(*texts, true);
      break;
    case kUndoInsertLines:
      // The undo form holds just the first line, with the number of lines in the entry's count.
      // The redo form is an UndoDeletedLines, because by then the lines and their items have been
      // taken out and must be held to be put back.
      if (auto* first = std::get_if<UndoInsertedLines>(&entry.data)) UndoInsertLines(entry.count, first->firstLine);
      break;
    default:
      break;
  }
  // Stamped after the body, so it describes the layout the redo will start from. Undoing A and
  // then B stamps each with its own state; redoing B brings back the state A was stamped with, so
  // A passes too. If nothing was pushed, back() would be an older entry or none at all, hence the
  // size test.
  if (m_pUndoStack->redo.size() > redone) m_pUndoStack->redo.back().lineKinds = BandLineKinds();
  return true;
}

// One byte for each line from 0 to m_lastBandLine, in order, so comparing two results catches a
// different number of lines as well as a different sequence of kinds.
std::vector<uint8_t> CKesDoc::BandLineKinds() const {
  std::vector<uint8_t> kinds;
  kinds.reserve(size_t(m_lastBandLine + 1));
  for (int i = 0; i <= m_lastBandLine && i < kMaxBandLines; ++i) kinds.push_back(m_bandLines[size_t(i)].kind);
  return kinds;
}

bool CKesDoc::RedoLastAction() {
  if (!m_pUndoStack || m_pUndoStack->redo.empty()) return false;
  UndoEntry entry = std::move(m_pUndoStack->redo.back());
  m_pUndoStack->redo.pop_back();
  // Items and lines recorded on lines that have since been added or taken
  // away would land on other lines, or below the last: the redo is
  // refused.
  if (!entry.lineKinds.empty() && entry.lineKinds != BandLineKinds()) {
    dialogs().DefaultBeep();
    return true;
  }
  switch (entry.type) {
    case kUndoMove:
    case kUndoAlign:
      if (const auto* p = entry.positions()) RedoMove(*p, entry.copies);
      break;
    case kUndoResize:
      if (const auto* p = entry.positions(); p && m_layoutViewLinks.restoreResize) m_layoutViewLinks.restoreResize(*p, false);
      break;
    case kUndoDelete:
      if (auto* items = std::get_if<std::vector<LayoutItem*>>(&entry.data)) RedoDelete(*items);
      break;
    case kUndoInsert:
      if (auto* items = std::get_if<std::vector<LayoutItem*>>(&entry.data)) RedoInsert(*items);
      break;
    case kUndoInsertLine:
    case kUndoInsertBox:
      if (const auto* p = entry.positions()) RedoInsertLineBox(entry.type, *p);
      break;
    case kUndoFormat:
      if (auto* formats = std::get_if<std::vector<UndoFormatRecord>>(&entry.data)) RestoreFormats(*formats, false);
      break;
    case kUndoEditText:
      if (auto* texts = std::get_if<std::vector<UndoTextRecord>>(&entry.data)) RestoreTexts(*texts, false);
      break;
    case kUndoDeleteLines:
      if (auto* lines = std::get_if<UndoDeletedLines>(&entry.data)) RedoDeleteLines(*lines);
      break;
    case kUndoInsertLines:
      if (auto* lines = std::get_if<UndoDeletedLines>(&entry.data)) RedoInsertLines(*lines);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace kes
