/*
 * Lists a report's fields in list boxes and position arrays, and handles the keys, clicks and
 * drags on those lists. A field is known by its position in the composite's linked list; a line
 * carries it as item data, which GetFieldListSelection turns back into the record.
 * MarkFieldsInCriteria has to run before FieldsInUse, which reads the mark it leaves. Once
 * SubclassFieldList has hooked a list, fieldListInput sees its input first and notes arrow keys in
 * m_fieldListKeyNav, which OnFieldListSelect reads and clears so that moving onto a heading does
 * not toggle its table. All hooked lists share one drag state.
 */
#include "dialogs/fields/field_lists.h"

#include <qnamespace.h>

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "composite/composite.h"
#include "dialogs/fields/insert_field.h"
#include "document/kes_doc.h"
#include "composite/single_table_calc.h"
#include "document/layout_cursors.h"
#include "expr/criteria_stream.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrNoMasterTable = 333;
// Size of the per-slot arrays. listedSlot turns a slot of 100 or more into 0, so slot 99 is the
// last with a group of its own.
constexpr int kListSlots = 100;
// Negative, so that GetFieldListSelection answers null for a heading instead of a field.
constexpr intptr_t kHeadingData = -1;

// The slot a field is listed under: the master table's for no table.
int listedSlot(const FieldRecord& f) { return f.tableSlot >= kListSlots ? 0 : f.tableSlot; }

// Index i of the result is the field at position i. The pointers are borrowed from the composite
// and hold only while its list is unchanged.
std::vector<FieldRecord*> fieldsByPosition(const CKesComposite& c) {
  std::vector<FieldRecord*> out;
  out.reserve(size_t(std::max(c.fieldCount(), 0)));
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) out.push_back(f);
  return out;
}

// "Customer" begins with "cus": the first three bytes are compared without case. An empty prefix
// fits every name.
bool nameBeginsWith(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && equalNoCase1252(name.substr(0, prefix.size()), prefix);
}

}  // namespace

// A table of the report: a slot of the composite, or in the Xbase
// edition one of the engine's file slots (a report read from a file may
// have those alone).
bool FieldListTableExists(const CKesComposite& c, int slot) {
  return c.tableSlot(slot) || (isXbase() && c.xbase().fileSlot(slot));
}

namespace {

// This text is written as the heading and compared again in OnFieldListSelect to find the table,
// so both places must take it from here.
std::string tableText(const CKesComposite& c, int slot) {
  std::string alias = FieldListTableExists(c, slot) ? c.tableAlias(slot) : std::string();
  return alias.empty() ? std::string(resourceString(kStrNoMasterTable)) : alias;
}

// A line compares without its leading blanks and stars.
std::string_view sortText(std::string_view line) {
  // "  * Amount" compares as "Amount", so a field sorts alike whether in use or not. A "?" status
  // is not skipped: such a line compares from its question mark on.
  const size_t at = line.find_first_not_of(" *");
  return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

// FormatFieldListEntry puts a blank second in every line, after the status; a heading such as
// "Orders..." has a letter there.
bool isFieldLine(std::string_view line) { return line.size() > 1 && line[1] == ' '; }

struct ListLine {
  std::string text;
  int position;
};

// Adds lines to the control, sorted by their text (stable: equal texts
// keep their order, as inserting each before the first greater line
// would); answers the line index the position took, or -1.
int addListLines(Dialog& dlg, int id, std::vector<ListLine>& lines, bool sorted, int position, int at = -1) {
  if (sorted)
    std::stable_sort(lines.begin(), lines.end(), [](const ListLine& a, const ListLine& b) {
      return compareNoCase(sortText(a.text), sortText(b.text)) < 0;
    });
  int found = -1;
  for (const ListLine& l : lines) {
    const int line = at < 0 ? dlg.addString(id, l.text) : dlg.insertString(id, at++, l.text);
    dlg.setItemData(id, line, l.position);
    if (l.position == position) found = line;
  }
  // Emptied so that the caller can gather the next table in the same vector, and does not add
  // these lines again after its loop.
  lines.clear();
  return found;
}

char statusOf(const FieldRecord& f, bool full) {
  if (f.isCalculated() && f.code.empty()) return '?';
  // A condition made of blanks alone counts as no condition.
  if (full && f.isTotal() && f.conditionText.find_first_not_of(' ') != std::string::npos && f.conditionCode.empty())
    return '?';
  return ' ';
}

std::string fieldLine(const CKesDoc& doc, const FieldRecord& f, bool inUse, bool full, std::string_view table) {
  // The usage is 1 or 0 here, never -1, so the usage column is present wherever the name is shown.
  return FormatFieldListEntry(doc.m_settings.fieldListsDictionary, f.name, inUse ? 1 : 0, f.comment,
                              statusOf(f, full), table);
}

void showPrompt(CKesDoc& doc, const FieldRecord* field) {
  // The link may be unset. A null field is passed on as it is, for a heading or a table just
  // closed.
  if (auto& prompt = doc.dialogs().UiLinks().showItemPrompt) prompt(field);
}

// ---- the field-list behaviour of a list ------------------------------------------

struct SubclassedList {
  // The dialog's address and the list's id together are the key. The entry stays until
  // UnsubclassFieldList erases it, so that call belongs before the end of the dialog.
  Dialog* dlg;
  int id;
  CKesDoc* doc;
  // The handler that was in place before; it gets the keys and item choices not used here, may be
  // null, and is put back by UnsubclassFieldList.
  DialogControl::ListInputProc previous;
};
std::vector<SubclassedList>& subclassedLists() {
  static std::vector<SubclassedList> lists;
  return lists;
}

// The answer points into the vector, so it holds only until an entry is added or erased.
SubclassedList* findSubclassed(const Dialog& dlg, int id) {
  for (SubclassedList& l : subclassedLists())
    if (l.dlg == &dlg && l.id == id) return &l;
  return nullptr;
}

void openInViewer(CKesDoc& doc, const Dialog& dlg, int id) { OpenFieldInViewer(doc, GetFieldListSelection(doc, dlg, id)); }

// ---- dragging a field out of a list -------------------------------------------------

// One drag at a time, from a press to its release in one list.
struct FieldDrag {
  bool dragging = false;
  int savedLine = 0, savedY = 0;   // the layout cursor when the drag began
  // The shape now set as override cursor; empty from the press until the first move.
  std::optional<LayoutCursor> shown;
};
FieldDrag& fieldDrag() {
  static FieldDrag drag;
  return drag;
}

void showDragCursor(CKesDoc& doc, LayoutCursor which) {
  FieldDrag& d = fieldDrag();
  // Pointer moves come in quick succession; an unchanged shape needs no new cursor.
  if (d.shown == which) return;
  if (QGuiApplication::instance()) {
    // Only the first shape pushes an override cursor, later ones replace it, so the single restore
    // in endFieldDrag removes everything the drag has set.
    if (d.shown) QGuiApplication::changeOverrideCursor(layoutCursor(doc, which));
    else QGuiApplication::setOverrideCursor(layoutCursor(doc, which));
  }
  d.shown = which;
}

// Where a screen point falls: false over the dialog itself or outside the
// layout view; the point in the view's client coordinates when the view
// is there to say.
bool layoutPointOf(CKesDoc& doc, const Dialog& dlg, int sx, int sy, int* x, int* y, bool* known) {
  *known = false;
  // Tested first because the dialog may lie over the layout view: a release there is no drop, even
  // with the view underneath.
  if (dlg.windowRect().contains(sx, sy)) return false;
  auto& clientPointOf = doc.m_layoutViewLinks.clientPointOf;
  if (!clientPointOf) return false;
  *known = true;
  // known stays true when this answers false, so a point beside the view still moves the layout
  // cursor although nothing can be dropped there.
  return clientPointOf(sx, sy, x, y);
}

void beginFieldDrag(CKesDoc& doc) {
  FieldDrag& d = fieldDrag();
  // A further press during a drag must not overwrite the saved cursor, which may have followed the
  // pointer by now.
  if (d.dragging) return;
  if (!doc.m_layoutCursors) LoadLayoutCursors(doc);
  d.dragging = true;
  d.savedLine = doc.m_cursor.line;
  d.savedY = doc.m_cursor.y;
}

void trackFieldDrag(CKesDoc& doc, const Dialog& dlg, int sx, int sy) {
  int x = 0, y = 0;
  bool known = false;
  // Two answers come back: inside chooses the pointer's shape, known decides whether the layout
  // cursor can follow.
  const bool inside = layoutPointOf(doc, dlg, sx, sy, &x, &y, &known);
  showDragCursor(doc, inside ? LayoutCursor::DragField : LayoutCursor::NoDrop);
  // Over the layout or beside it, the layout cursor follows the pointer.
  if (known && doc.m_layoutViewLinks.followFieldDrag) doc.m_layoutViewLinks.followFieldDrag(x, y);
}

// Drops the field on the layout (message 1053 to the dialog, which may
// end the dialog), else puts the layout cursor back where it was.
void endFieldDrag(CKesDoc& doc, Dialog& dlg, int sx, int sy) {
  FieldDrag& d = fieldDrag();
  // The drag state and the override cursor are cleared before the message goes out, because the
  // dialog may end while it handles it.
  d.dragging = false;
  if (d.shown && QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
  d.shown.reset();
  int x = 0, y = 0;
  bool known = false;
  if (layoutPointOf(doc, dlg, sx, sy, &x, &y, &known)) {
    dlg.sendMessage(kMsgFieldDropped, FieldDropParam(x, y));
    return;
  }
  // A plain click released over the dialog arrives here with the cursor unmoved, and the views are
  // left alone.
  if (doc.m_cursor.line != d.savedLine || doc.m_cursor.y != d.savedY) {
    doc.m_cursor.line = d.savedLine;
    doc.m_cursor.y = d.savedY;
    doc.UpdateViewsWithHint(101);
    doc.UpdateViewsWithHint(108);
  }
}

// Answers true when the input is used up here, false when the list should go on with it.
bool fieldListInput(Dialog& dlg, int id, const DialogControl::ListInput& in) {
  SubclassedList* l = findSubclassed(dlg, id);
  if (!l) return false;
  CKesDoc& doc = *l->doc;
  if (in.rightButton) {
    // Taken here, so the right button leaves the selection alone.
    openInViewer(doc, dlg, id);
    return true;
  }
  if (in.mouse != DialogControl::Mouse::None) {
    // Lists with a lower id take no part in dragging; their mouse input goes on untouched.
    if (id < kFieldDragFirstId) return false;
    switch (in.mouse) {
      case DialogControl::Mouse::Press:
        beginFieldDrag(doc);
        return true;
      case DialogControl::Mouse::Move:
        // A move without a press in a list before it is no drag.
        if (!fieldDrag().dragging) return false;
        trackFieldDrag(doc, dlg, in.screenX, in.screenY);
        return true;
      default:
        // Whatever is neither press nor move ends the drag, and only one that is running.
        if (!fieldDrag().dragging) return false;
        endFieldDrag(doc, dlg, in.screenX, in.screenY);
        return true;
    }
  }
  // A click or Space is the user's choice again, also after an arrow
  // that moved nothing (at the list's end) and so left the mark set.
  if (in.item >= 0) {
    doc.m_fieldListKeyNav = false;
    return l->previous && l->previous(dlg, id, in);
  }
  switch (in.key) {
    case Qt::Key_Space:
      doc.m_fieldListKeyNav = false;
      // Posts the same notification as a new selection. With the mark cleared just before,
      // OnFieldListSelect then opens or closes a table whose heading is selected.
      dlg.postCommand(id, Notify::SelChange);
      return true;
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      // Set before the previous handler moves the selection, so that OnFieldListSelect finds the
      // mark and only shows the prompt.
      doc.m_fieldListKeyNav = true;
      return l->previous && l->previous(dlg, id, in);
    default:
      break;
  }
  // Blanks, control characters and input without a character are no type-ahead.
  if (in.ch <= ' ') return l->previous && l->previous(dlg, id, in);
  // Type-ahead: the next line "  c", a field with a blank status whose
  // text (no usage column shown) begins with the letter.
  const int current = dlg.curSel(id);
  // Room for the two leading blanks and the longest encoding of one character; the length is
  // passed along, so no end mark is needed.
  char typed[2 + kLongestCp1252Char] = {' ', ' '};
  const size_t letter = encodeCp1252Char(in.ch, typed + 2);
  const int found = dlg.findString(id, current, std::string_view(typed, 2 + letter));
  // Finding the current line again changes nothing, so the dialog is not notified.
  if (found >= 0 && found != current) {
    dlg.setCurSel(id, found);
    dlg.postCommand(id, Notify::SelChange);
  }
  return true;
}

}  // namespace

// ---- marks and tests ----------------------------------------------------------------

int FieldTypeOrder(const FieldRecord& field) {
  // The rank used by sort keys 4 and 5: other types 0, date 1, date-time 2, logical 3, memo 4,
  // numeric 5, time 6. With several flags set, the first one tested here decides.
  const uint32_t k = field.kind;
  if (k & kKindNumeric) return 5;
  if (k & kKindLogical) return 3;
  if (k & kKindMemo) return 4;
  if (k & kKindDate) return 1;
  if (k & kKindTime) return 6;
  if (k & kKindDateTime) return 2;
  return 0;
}

int FieldClass(const FieldRecord& field) {
  // Gives 0 for a pure calculation, 1 for a parameter, 2 for a plain field and 3 for a total.
  // Total goes before parameter, and parameter before calculation: a calculated parameter is 1.
  if (!field.isCalculated() && !field.isTotal() && !field.isParameter()) return 2;
  if (field.isCalculated() && !field.isParameter() && !field.isTotal()) return 0;
  return field.isTotal() ? 3 : 1;
}

void MarkFieldsInCriteria(CKesComposite& composite) {
  const std::vector<uint8_t>& criteria = composite.criteriaStream();
  // The criteria refer to fields by position, so i has to count every field, duplicates and
  // unnamed ones too.
  int i = 0;
  for (FieldRecord* f = composite.firstField(); f; f = f->nextInList, ++i) {
    if (KesCompositeCriteria::CountCriteriaRefs(criteria.data(), criteria.size(), i))
      f->options |= kOptUsedByCriteria;
    else
      f->options &= ~uint32_t(kOptUsedByCriteria);
  }
}

std::vector<bool> FieldsInUse(const CKesComposite& composite) {
  std::vector<bool> used(size_t(std::max(composite.fieldCount(), 0)), false);
  // A lone item in the reading order has no neighbour on either side; only the comparison with the
  // head shows that it is placed.
  const LayoutItem* head = composite.readingHead();
  size_t i = 0;
  for (const FieldRecord* f = composite.firstField(); f && i < used.size(); f = f->nextInList, ++i) {
    // A field used by the criteria counts as in use even when it is not on the layout. The mark is
    // as fresh as the last MarkFieldsInCriteria.
    if (f->options & kOptUsedByCriteria) used[i] = true;
    // Placed: on the layout and in the reading order. A field never placed
    // (flagged new) may keep links of an earlier order.
    const bool placed = !(f->flags & kFlagNewField) && (f->itemFlags & kItemField) &&
                        !(f->itemFlags & kItemDeletedOrCut) && (f == head || f->prevInReading || f->nextInReading);
    if (!placed) continue;
    // A placed copy puts its original in use.
    const int original = f->isDuplicate() ? f->linkedField : int(i);
    // With position 7 a placed copy of field 2, entry 2 is set and not entry 7. A link outside the
    // list is ignored.
    if (original >= 0 && size_t(original) < used.size()) used[size_t(original)] = true;
  }
  return used;
}

bool FieldMatchesFilter(const FieldRecord* field, int slot, const SelectFieldFilter& filter) {
  // Unnamed fields and copies are left out before the filter is asked, so a filter need not test
  // for them.
  if (!field || field->name.empty() || field->isDuplicate()) return false;
  if (listedSlot(*field) != slot) return false;
  return !filter || filter(*field);
}

// ---- position arrays ------------------------------------------------------------------

int CollectFields(CKesComposite& composite, std::vector<int>& out, const SelectFieldFilter& filter) {
  // Done before the walk, so that a filter looking at the criteria mark sees its present state.
  MarkFieldsInCriteria(composite);
  out.clear();
  // One walk: each accepted field goes to its table's run, the runs
  // follow each other by slot.
  std::array<std::vector<int>, kListSlots> bySlot;
  int i = 0;
  for (FieldRecord* f = composite.firstField(); f; f = f->nextInList, ++i) {
    const int slot = listedSlot(*f);
    // Fields 0 to 3 in slots 2, 0, 2, 0 come out as 1, 3, 0, 2: by slot, and within a slot in list
    // order.
    if (FieldMatchesFilter(f, slot, filter)) bySlot[size_t(slot)].push_back(i);
  }
  for (const std::vector<int>& run : bySlot) out.insert(out.end(), run.begin(), run.end());
  return int(out.size());
}

int FilterFieldIndexes(const CKesComposite& composite, const std::vector<int>& in, std::vector<int>& out,
                       std::string_view prefix) {
  // in and out must be different vectors: this would empty the input as well.
  out.clear();
  if (prefix.empty()) {
    out = in;
    return int(out.size());
  }
  const std::vector<FieldRecord*> fields = fieldsByPosition(composite);
  // The order of in is kept. Positions outside the list are dropped here, while an empty prefix
  // copies them along unchecked.
  for (int p : in)
    if (p >= 0 && size_t(p) < fields.size() && nameBeginsWith(fields[size_t(p)]->name, prefix)) out.push_back(p);
  return int(out.size());
}

int FindFieldByPrefix(const CKesComposite& composite, const std::vector<int>& in, std::string_view text) {
  if (text.empty()) return -1;
  const std::vector<FieldRecord*> fields = fieldsByPosition(composite);
  for (size_t k = 0; k < in.size(); ++k) {
    const int p = in[k];
    // The answer is an index into in, not a field position: with in = {4, 9} and a match on field
    // 9 it is 1.
    if (p >= 0 && size_t(p) < fields.size() && nameBeginsWith(fields[size_t(p)]->name, text)) return int(k);
  }
  return -1;
}

int FindFieldByName(const CKesComposite& composite, const std::vector<int>& in, std::string_view text) {
  if (text.empty()) return -1;
  const std::vector<FieldRecord*> fields = fieldsByPosition(composite);
  for (size_t k = 0; k < in.size(); ++k) {
    const int p = in[k];
    // Compares the whole name without case; again the answer is an index into in.
    if (p >= 0 && size_t(p) < fields.size() && equalNoCase1252(fields[size_t(p)]->name, text)) return int(k);
  }
  return -1;
}

void SortFieldIndexes(const CKesComposite& composite, std::vector<int>& positions, int key) {
  // Half the key, rounded down, names the column and an odd key means descending: key 5 is type,
  // descending. Keys outside 0 to 9 leave the order as it is.
  if (key < 0 || key > 9) return;
  const std::vector<FieldRecord*> fields = fieldsByPosition(composite);
  // Fetched once per table, because the sort compares many times. A slot without a table keeps an
  // empty alias.
  std::vector<std::string> aliases(kListSlots);
  for (int s = 0; s < kListSlots; ++s)
    if (FieldListTableExists(composite, s)) aliases[size_t(s)] = composite.tableAlias(s);
  // Takes the place of a position outside the list, so the comparison needs no special case for
  // it.
  static const FieldRecord kNoField;
  auto fieldAt = [&](int p) -> const FieldRecord& {
    return p >= 0 && size_t(p) < fields.size() ? *fields[size_t(p)] : kNoField;
  };
  auto compare = [&](int a, int b) {
    const FieldRecord &x = fieldAt(a), &y = fieldAt(b);
    switch (key / 2) {
      case 0: return compareNoCase(x.name, y.name);
      case 1: return compareNoCase(aliases[size_t(listedSlot(x))], aliases[size_t(listedSlot(y))]);
      case 2: return FieldTypeOrder(x) - FieldTypeOrder(y);
      case 3: return FieldClass(x) - FieldClass(y);
      default: return x.promptOrder < y.promptOrder ? -1 : x.promptOrder > y.promptOrder ? 1 : 0;
    }
  };
  const bool descending = key & 1;
  // Descending swaps the arguments instead of reversing the result, so fields that compare equal
  // keep their earlier order in both directions.
  std::stable_sort(positions.begin(), positions.end(),
                   [&](int a, int b) { return descending ? compare(b, a) < 0 : compare(a, b) < 0; });
}

// ---- list boxes -------------------------------------------------------------------------

std::string FormatFieldListEntry(int mode, std::string_view name, int usage, std::string_view description,
                                 char status, std::string_view table) {
  // Status blank, usage 1, name "Total", mode 2, description "Sum" and table "Orders" give "  *
  // Total: Sum (Orders)". A usage of -1 leaves out the star column.
  std::string named;
  if (usage != -1) {
    named += usage ? '*' : ' ';
    named += ' ';
  }
  named += name;
  // The braces make a string of these two characters; parentheses would take the status as a
  // repeat count.
  std::string line{status, ' '};
  if (mode == 1 && !description.empty()) {
    // In mode 1 the description replaces the name and the usage column with it; a field without a
    // description falls back to its name.
    line += description;
  } else {
    line += named;
    if (mode == 2 && !description.empty()) {
      line += ": ";
      line += description;
    }
  }
  if (!table.empty()) {
    line += " (";
    line += table;
    line += ')';
  }
  return line;
}

int FillFieldListGroup(CKesDoc& doc, Dialog& dlg, int id, int preselected, const SelectFieldFilter& filter,
                       int group, bool sorted, int* added) {
  CKesComposite* c = doc.composite();
  if (!c) return -1;
  static constexpr const char* kKindHeadings[] = {"Fields...", "Calculations...", "Totals...", "Parameters..."};
  // A kind's heading is written before the fields are looked at, so it appears even when none
  // follows.
  if (group >= 1 && group <= 4) dlg.setItemData(id, dlg.addString(id, kKindHeadings[group - 1]), kHeadingData);
  const std::vector<FieldRecord*> fields = fieldsByPosition(*c);
  const bool byTable = doc.m_fieldListSortMode == 0 && group == 0;
  // The preselected field's table opens.
  const FieldRecord* pre =
      preselected >= 0 && size_t(preselected) < fields.size() ? fields[size_t(preselected)] : nullptr;
  // Has to come before the loop reads the flag, or the preselected line would be missing under a
  // closed heading.
  if (pre)
    if (TableSlot* t = c->tableSlot(listedSlot(*pre))) t->slotFlags &= ~kSlotFieldsCollapsed;
  const std::vector<bool> inUse = FieldsInUse(*c);
  std::array<std::vector<int>, kListSlots> bySlot;
  for (size_t i = 0; i < fields.size(); ++i) bySlot[size_t(listedSlot(*fields[i]))].push_back(int(i));

  int found = -1, count = 0;
  std::vector<ListLine> lines;
  for (int slot = 0; slot < kListSlots; ++slot) {
    if (!FieldListTableExists(*c, slot)) continue;
    const TableSlot* t = c->tableSlot(slot);
    // A file slot of the engine without a table slot has no flags to hold this state, so it counts
    // as open.
    const bool collapsed = t && (t->slotFlags & kSlotFieldsCollapsed);
    const std::string table = tableText(*c, slot);
    bool headed = false;
    for (int p : bySlot[size_t(slot)]) {
      const FieldRecord& f = *fields[size_t(p)];
      const bool matches = FieldMatchesFilter(&f, slot, filter);
      bool take = false;
      switch (group) {
        // The preselected field is listed even when the filter refuses it, unless it is a table
        // calculation.
        case 0: take = matches || (&f == pre && !(f.options2 & kOpt2TableCalc)); break;
        case 1: take = matches && FieldClass(f) == 2; break;
        case 2: take = matches && f.isCalculated() && !f.isParameter() && !f.isTotal(); break;
        case 3: take = matches && f.isTotal(); break;
        default: take = matches && f.isParameter(); break;
      }
      if (!take) continue;
      // The heading waits for the first accepted field, so a table without one gets no heading.
      if (byTable && !headed) {
        headed = true;
        dlg.setItemData(id, dlg.addString(id, table + "..."), kHeadingData);
        // Leaves before a line is stored: a closed table shows its heading alone, and its fields
        // are not in the count.
        if (collapsed) break;
      }
      // The table's name goes into the line only when no heading above it tells the table.
      lines.push_back({fieldLine(doc, f, inUse[size_t(p)], true, byTable ? std::string_view() : table), p});
      ++count;
    }
    // A table's lines sort under its heading; without headings the
    // group sorts as one.
    if (byTable && !lines.empty()) {
      const int line = addListLines(dlg, id, lines, sorted, preselected);
      if (line >= 0) found = line;
    }
  }
  // Only a list without table headings still has lines here; with headings each table's lines were
  // added and cleared in the loop.
  if (!lines.empty()) {
    const int line = addListLines(dlg, id, lines, sorted, preselected);
    if (line >= 0) found = line;
  }
  // Added to the caller's number, not stored over it, since FillFieldList sums four groups this
  // way.
  if (added) *added += count;
  return found;
}

int FillFieldList(CKesDoc& doc, Dialog& dlg, int id, int preselected, const SelectFieldFilter& filter) {
  dlg.resetContent(id);
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  MarkFieldsInCriteria(*c);
  const bool sortPreference = doc.m_settings.sortFieldNames != 0;
  int added = 0, line = -1;
  if (doc.m_fieldListSortMode == 1) {
    // This mode sorts all tables' fields together by name, whatever the preference says.
    line = FillFieldListGroup(doc, dlg, id, preselected, filter, 0, true, &added);
  } else if (doc.m_fieldListSortMode == 2) {
    for (int group = 1; group <= 4; ++group) {
      const int at = FillFieldListGroup(doc, dlg, id, preselected, filter, group, sortPreference, &added);
      // Keeps the first group's line that holds the preselected field; later groups cannot replace
      // it.
      if (line < 0) line = at;
    }
  } else {
    line = FillFieldListGroup(doc, dlg, id, preselected, filter, 0, sortPreference, &added);
  }
  dlg.setCurSel(id, line);
  // A preselection of -2 selects nothing and also leaves the prompt as it was.
  if (preselected != -2) showPrompt(doc, GetFieldListSelection(doc, dlg, id));
  return added;
}

int FillFieldNameList(CKesDoc& doc, Dialog& dlg, int id, int preselected, const SelectFieldFilter& filter) {
  dlg.resetContent(id);
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  int count = 0, i = 0, select = -1;
  // i also counts the fields skipped below, so the item data is a true position and
  // GetFieldListSelection works on this list too.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList, ++i) {
    if (!f->isParameter() || f->isDuplicate() || (filter && !filter(*f))) continue;
    const int line = dlg.addString(id, f->name);
    dlg.setItemData(id, line, i);
    if (i == preselected) select = line;
    ++count;
  }
  if (select >= 0) dlg.setCurSel(id, select);
  return count;
}

FieldRecord* GetFieldListSelection(CKesDoc& doc, const Dialog& dlg, int id, int line) {
  // Line -1 stands for the current selection; when there is none, the range test below answers
  // null.
  if (line == -1) line = dlg.curSel(id);
  if (line < 0 || line >= dlg.count(id)) return nullptr;
  const intptr_t data = dlg.itemData(id, line);
  CKesComposite* c = doc.composite();
  return data < 0 || !c ? nullptr : c->FieldByIndex(uint32_t(data));
}

void OpenFieldInViewer(CKesDoc& doc, FieldRecord* f) {
  CKesComposite* c = doc.composite();
  // Totals do not open in the viewer.
  if (!c || !f || f->isTotal()) return;
  if (((f->itemFlags & kItemField) && !f->isCalculated()) || IsSingleTableCalc(*c, f)) c->ShowFieldInViewer(f);
}

bool FieldListSelIsHeading(const Dialog& dlg, int id) {
  const int line = dlg.curSel(id);
  // No selection counts as a heading, so false means that a field line is selected.
  if (line < 0) return true;
  return !isFieldLine(dlg.itemText(id, line));
}

bool OnFieldListSelect(CKesDoc& doc, Dialog& dlg, int id, const SelectFieldFilter& filter) {
  CKesComposite* c = doc.composite();
  if (doc.m_fieldListKeyNav || !c) {
    // The mark serves for one notification: the arrow's move shows the prompt, and the next click
    // counts as a choice again.
    doc.m_fieldListKeyNav = false;
    if (c) showPrompt(doc, GetFieldListSelection(doc, dlg, id));
    return false;
  }
  const int heading = dlg.curSel(id);
  const std::string text = heading >= 0 ? dlg.itemText(id, heading) : std::string();
  MarkFieldsInCriteria(*c);
  TableSlot* table = nullptr;
  int slot = -1;
  // Tells a heading from a field line, which has a blank second. "Orders..." yields the alias
  // "Orders" once its three dots are cut off.
  if (text.size() > 3 && text[0] != ' ' && text[1] != ' ' && text.ends_with("...")) {
    const std::string alias = text.substr(0, text.size() - 3);
    int tables = 0;
    for (int s = 0; s < kListSlots; ++s) tables += FieldListTableExists(*c, s) ? 1 : 0;
    // A table opens and closes through its slot's flags.
    for (int s = 0; s < kListSlots && !table; ++s) {
      TableSlot* t = c->tableSlot(s);
      // With a single table an open list does not close, but a closed one can still be opened.
      if (!t || (tables < 2 && !(t->slotFlags & kSlotFieldsCollapsed))) continue;
      if (alias == tableText(*c, s)) {
        table = t;
        slot = s;
      }
    }
  }
  // Field lines end here, as do headings that name no table; true is answered only when a table
  // was opened or closed.
  if (!table) {
    showPrompt(doc, GetFieldListSelection(doc, dlg, id));
    return false;
  }
  if (table->slotFlags & kSlotFieldsCollapsed) {
    const std::vector<FieldRecord*> fields = fieldsByPosition(*c);
    const std::vector<bool> inUse = FieldsInUse(*c);
    std::vector<ListLine> lines;
    for (size_t p = 0; p < fields.size(); ++p)
      if (FieldMatchesFilter(fields[p], slot, filter))
        lines.push_back({fieldLine(doc, *fields[p], inUse[p], false, {}), int(p)});
    // Taken now, because addListLines empties the vector.
    const bool any = !lines.empty();
    // The lines go directly below the heading. Position -1 fits no field, so no preselected line
    // is looked for.
    addListLines(dlg, id, lines, doc.m_settings.sortFieldNames != 0, -1, heading + 1);
    if (any) dlg.setCurSel(id, std::min(heading + 1, dlg.count(id) - 1));
    if (dlg.count(id) > 0) showPrompt(doc, GetFieldListSelection(doc, dlg, id));
  } else {
    while (heading + 1 < dlg.count(id) && isFieldLine(dlg.itemText(id, heading + 1))) dlg.deleteString(id, heading + 1);
    showPrompt(doc, nullptr);
  }
  dlg.setFocus(id);
  // Flipped last, since the branch above depends on the old state.
  table->slotFlags ^= kSlotFieldsCollapsed;
  return true;
}

void SubclassFieldList(CKesDoc& doc, Dialog& dlg, int id) {
  if (!dlg.control(id)) return;
  // Hooking the same list again would store fieldListInput as its own previous handler, which
  // would then call itself without end; only the document is renewed.
  if (SubclassedList* l = findSubclassed(dlg, id)) {
    l->doc = &doc;
    return;
  }
  subclassedLists().push_back({&dlg, id, &doc, dlg.setListInputProc(id, fieldListInput)});
}

// Empty without a drag, and also between the press and the first move.
std::optional<LayoutCursor> FieldDragCursor() { return fieldDrag().dragging ? fieldDrag().shown : std::nullopt; }

bool FieldDragRunning() { return fieldDrag().dragging; }

void UnsubclassFieldList(Dialog& dlg, int id) {
  std::vector<SubclassedList>& lists = subclassedLists();
  for (auto l = lists.begin(); l != lists.end(); ++l) {
    if (l->dlg != &dlg || l->id != id) continue;
    // The old handler can go back only while the control exists; the entry is erased either way.
    if (dlg.control(id)) dlg.setListInputProc(id, l->previous);
    lists.erase(l);
    // Erasing ends the walk, as the iterator is no longer valid; SubclassFieldList keeps one entry
    // per list, so there is no second to find.
    return;
  }
}

}  // namespace kes
