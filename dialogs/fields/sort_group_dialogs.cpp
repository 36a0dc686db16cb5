/*
 * Lets the user edit the report's sort fields and group levels in two dialogs of eight rows each.
 * A shared base holds the rows, the choice of a field through Select Field and the names typed on
 * a row; each dialog adds its own marks, its button commands and its OK step. The rows are a
 * working copy that OK checks, closes up and writes to the document, and either dialog can open
 * the other on top of itself. A flag in the start parameter tells Sort Order whether group fields
 * exist, because without them it writes the group levels as well.
 */
#include "dialogs/fields/sort_group_dialogs.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <array>

#include "dialogs/fields/select_field.h"
#include "document/kes_doc.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/gdi/box_fill.h"
#include "platform/ui/dialog.h"
#include "platform/ui/host.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

// The document's sort arrays are copied whole into arrays of this size, and the option boxes' ids
// are spaced by it (229, 237, 245 and so on), so it cannot be changed alone.
constexpr int kRows = 8;
// Each is the id of the first row's control, and row i adds i. The blocks touch: Ascending takes
// 208 to 215 and the labels start at 216.
constexpr int kIdRowLabel = 216, kIdRowList = 1239, kIdRowButton = 1027, kIdAscending = 208;
constexpr int kIdReset = 224, kIdInsert = 225, kIdDelete = 226, kIdGroup = 227, kIdSort = 228;
constexpr uint32_t kHelpSort = 1036, kHelpGroup = 1017;
constexpr int kHelpSelectSort = 1167;
constexpr uint32_t kStrDuplicateSort = 645, kStrTooManySortKeys = 646, kStrSelectSortField = 2674, kStrSelectGroupField = 2675;
constexpr int kHintSortChanged = 108;

// The five group options: their boxes' first id, their bit, and whether
// they take the header colours.
struct GroupOption {
  int firstId;
  uint8_t bit;
  bool headerColours;
};
// The position in this table is the column on screen: Print Once, Reset Page, Swap Header, Swap
// Footer, Repeat Header. It is also the second index of m_marks, so the titles, the control ids
// and this table must keep one order.
constexpr GroupOption kGroupOptions[5] = {
    {229, 4, true}, {237, 2, false}, {245, 16, true}, {253, 8, false}, {261, 32, true}};
// Together 62. Bits 1, 64 and 128 of a level's settings belong to no box here.
constexpr uint8_t kGroupOptionBits = 4 | 2 | 16 | 8 | 32;
// Option box and list colours by level (1, 2, 3-8) with band colours on.
constexpr uint32_t kHeaderBoxColours[3] = {0x80B0FF, 0x00D0D0, 0x00FFFF};
constexpr uint32_t kFooterBoxColours[3] = {0x80A080, 0x80D080, 0xD0FFD0};

constexpr const char* kRowLabels[kRows] = {"&1)", "&2)", "&3)", "&4)", "&5)", "&6)", "&7)", "&8)"};

// Rows of eight: label, one-line list, "..." and the row's own controls,
// placed row by row under column titles.
constexpr int kRowTop = 28, kRowStep = 26, kButtonsTop = kRowTop + 8 * kRowStep + 8;
// Row 0 starts at 28 and each further row 26 lower, so row 2 is at 28 + 2 * 26 = 80.
constexpr QRect rowRect(int row, int x, int width, int height = 20) {
  return QRect(x, kRowTop + row * kRowStep, width, height);
}
constexpr QRect buttonRect(int n) { return QRect(10 + n * 82, kButtonsTop, 76, 24); }
#define KES_SORT_ROW(i)                                                                \
  {kIdRowLabel + i, ControlKind::Static, kRowLabels[i], 0, 0, 0, rowRect(i, 10, 22)}, \
      {kIdRowList + i, ControlKind::ListBox, "", 0, 0, 0, rowRect(i, 34, 180)},       \
      {kIdRowButton + i, ControlKind::PushButton, "...", 0, 0, 0, rowRect(i, 218, 28)}, \
      {kIdAscending + i, ControlKind::CheckBox, "", 0, 0, 0, rowRect(i, 272, 20)}
constexpr ControlDecl kSortControls[] = {
    {2000, ControlKind::Static, "Ascending", 0, 0, 0, QRect(250, 6, 80, 18)},
    KES_SORT_ROW(0), KES_SORT_ROW(1), KES_SORT_ROW(2), KES_SORT_ROW(3),
    KES_SORT_ROW(4), KES_SORT_ROW(5), KES_SORT_ROW(6), KES_SORT_ROW(7),
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, buttonRect(0)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, buttonRect(1)},
    {kIdInsert, ControlKind::PushButton, "&Insert", 0, 0, 0, buttonRect(2)},
    {kIdDelete, ControlKind::PushButton, "&Delete", 0, 0, 0, buttonRect(3)},
    {kIdReset, ControlKind::PushButton, "&Reset", 0, 0, 0, buttonRect(4)},
    {kIdGroup, ControlKind::PushButton, "&Group...", 0, 0, 0, buttonRect(5)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, buttonRect(6)},
};
#undef KES_SORT_ROW

constexpr int kOptionLeft = 262, kOptionStep = 90;
// The box sits 33 pixels in from the left of its column title: option 1 has its title at 262 + 90
// = 352 and its box at 385.
constexpr QRect optionRect(int row, int option) {
  return QRect(kOptionLeft + option * kOptionStep + 33, kRowTop + row * kRowStep, 22, 22);
}
// The option ids are written out here and must agree with the first ids in kGroupOptions, by which
// clicks and drawing find their row and column.
#define KES_GROUP_ROW(i)                                                                \
  {kIdRowLabel + i, ControlKind::Static, kRowLabels[i], 0, 0, 0, rowRect(i, 10, 22)}, \
      {kIdRowList + i, ControlKind::ListBox, "", 0, 0, 0, rowRect(i, 34, 180)},       \
      {kIdRowButton + i, ControlKind::PushButton, "...", 0, 0, 0, rowRect(i, 218, 28)}, \
      {229 + i, ControlKind::OwnerDrawButton, "", 0, 0, 0, optionRect(i, 0)},          \
      {237 + i, ControlKind::OwnerDrawButton, "", 0, 0, 0, optionRect(i, 1)},          \
      {245 + i, ControlKind::OwnerDrawButton, "", 0, 0, 0, optionRect(i, 2)},          \
      {253 + i, ControlKind::OwnerDrawButton, "", 0, 0, 0, optionRect(i, 3)},          \
      {261 + i, ControlKind::OwnerDrawButton, "", 0, 0, 0, optionRect(i, 4)}
constexpr QRect titleRect(int option) { return QRect(kOptionLeft + option * kOptionStep, 6, 100, 18); }
constexpr ControlDecl kGroupControls[] = {
    {2001, ControlKind::Static, "Print Once", 0, 0, 0, titleRect(0)},
    {2002, ControlKind::Static, "Reset Page", 0, 0, 0, titleRect(1)},
    {2003, ControlKind::Static, "Swap Header", 0, 0, 0, titleRect(2)},
    {2004, ControlKind::Static, "Swap Footer", 0, 0, 0, titleRect(3)},
    {2005, ControlKind::Static, "Repeat Header", 0, 0, 0, titleRect(4)},
    KES_GROUP_ROW(0), KES_GROUP_ROW(1), KES_GROUP_ROW(2), KES_GROUP_ROW(3),
    KES_GROUP_ROW(4), KES_GROUP_ROW(5), KES_GROUP_ROW(6), KES_GROUP_ROW(7),
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, buttonRect(0)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, buttonRect(1)},
    {kIdInsert, ControlKind::PushButton, "&Insert", 0, 0, 0, buttonRect(2)},
    {kIdDelete, ControlKind::PushButton, "&Delete", 0, 0, 0, buttonRect(3)},
    {kIdReset, ControlKind::PushButton, "&Reset", 0, 0, 0, buttonRect(4)},
    {kIdSort, ControlKind::PushButton, "&Sort...", 0, 0, 0, buttonRect(5)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, buttonRect(6)},
};
#undef KES_GROUP_ROW

const DialogTemplate kSortTemplate{"", 10100, "Sort Order", kSortControls, QSize(584, kButtonsTop + 34)};
const DialogTemplate kGroupTemplate{"", 10098, "Group Order", kGroupControls, QSize(740, kButtonsTop + 34)};
const DialogTemplateRegistration kSortRegistration(kSortTemplate);
const DialogTemplateRegistration kGroupRegistration(kGroupTemplate);

// Takes a level counted from 0: levels 0 and 1 have a colour of their own, and 2 to 7 share the
// third.
int levelColourIndex(int level) { return std::min(level, 2); }

// The rows both dialogs share: one list item per row (the field's name,
// its position as data, -1 for an empty row), the current row, the "..."
// that picks a row's field, and the moves of the nested dialog.
class OrderRowsDialog : public Dialog {
 public:
  OrderRowsDialog(const DialogTemplate& t, CKesDoc& doc) : Dialog(t), m_doc(doc) {}

  // The row's list box is its storage: the field's position is the data of its single item.
  int rowField(int row) const { return int(itemData(kIdRowList + row, 0)); }
  // A position that finds no field is stored as -1 with an empty text, so a stale position does
  // not stay in a row. An empty row still gets an item, which lets selectRow highlight it.
  void setRow(int row, int32_t field) {
    const FieldRecord* f = fieldAt(field);
    resetContent(kIdRowList + row);
    setItemData(kIdRowList + row, addString(kIdRowList + row, f ? std::string_view(f->name) : std::string_view()),
                f ? field : -1);
  }
  // Highlights the row alone, makes it current, gives its "..." the focus
  // and shows its field's prompt.
  void selectRow(int row) {
    // Eight separate list boxes act as one list, and each keeps a selection of its own. The other
    // seven therefore have to be cleared by hand.
    for (int i = 0; i < kRows; ++i) setCurSel(kIdRowList + i, i == row ? 0 : -1);
    m_current = row;
    setFocus(kIdRowButton + row);
    const FieldRecord* f = fieldAt(rowField(row));
    if (f && m_doc.dialogs().UiLinks().showItemPrompt) m_doc.dialogs().UiLinks().showItemPrompt(f);
  }
  int currentRow() const { return m_current; }

 protected:
  // Null for a negative position and for a document without a composite, so callers can pass a
  // row's data unchecked.
  const FieldRecord* fieldAt(int32_t field) const {
    return field >= 0 && m_doc.composite() ? m_doc.composite()->FieldByIndex(uint32_t(field)) : nullptr;
  }
  // A field that no longer resolves counts as none.
  int32_t liveField(int row) const { return fieldAt(rowField(row)) ? rowField(row) : -1; }
  // "..." of a row: Select Field over the fields the filter offers, the
  // row's field chosen first; a chosen field fills the row.
  void pickRowField(int row, bool (*filter)(const FieldRecord*), uint32_t caption, int help,
                    std::string_view typed = {}) {
    SelectFieldDialog pick(m_doc);
    // An empty row passes -1, which is also the dialog's own value for no initial field.
    pick.m_initialField = rowField(row);
    pick.m_goToText = std::string(typed);
    pick.m_filter = [filter](const FieldRecord& f) { return filter(&f); };
    pick.m_captionId = int(caption);
    // Group Order passes 0 and so keeps Select Field's default topic.
    if (help) pick.m_helpTopic = help;
    const int chosen = pick.DoModal(dialogWindow(*this));
    // A cancelled pick leaves the row as it was, but the row becomes current either way.
    if (chosen >= 0) setRow(row, chosen);
    selectRow(row);
  }
  // After a row button OK is the default button again.
  void rowButtonDone() { setDefaultButton(kIdOk); }
  // A name typed in a row goes on in that row's Select Field, whose Go To
  // Field box starts with it: typed while its list or its "..." (which
  // takes the focus when the row is chosen) has the focus.
  void hookRows() {
    for (int i = 0; i < kRows; ++i) setListInputProc(kIdRowList + i, &rowInput);
  }
  // Each dialog answers with its own filter, caption and help topic.
  virtual void pickTyped(int row, std::string_view typed) = 0;

 public:
  // Runs the dialog with a message filter that catches letters typed on a row's "..." button. The
  // filter captures this object, so it is removed as soon as the modal loop ends. It compares the
  // target with this dialog, because the filter is still installed while Select Field or the other
  // order dialog is open on top.
  int runTakingTypedNames(QWidget* owner, intptr_t param) {
    const int hook = installMessageFilter([this](int code, Dialog& target, int key, unsigned modifiers) {
      return code == kFilterDialogBox && &target == this && letterOnRowButton(key, modifiers);
    });
    const int result = doModal(owner, param);
    removeMessageFilter(hook);
    return result;
  }

 protected:
  CKesDoc& m_doc;
  // The current row, from 0 to 7. Insert and Delete work on it, and selectRow is what moves it.
  int m_current = 0;

 private:
  static bool rowInput(Dialog& dlg, int id, const DialogControl::ListInput& in) {
    auto* self = dynamic_cast<OrderRowsDialog*>(&dlg);
    // Control characters and the space stay with the list box. Anything above them starts a field
    // name.
    if (!self || in.ch <= ' ') return false;
    char typed[kLongestCp1252Char];
    // The row follows from the list's id: 1241 is row 2. The character may take more than one
    // byte, so the length comes from the encoder.
    self->pickTyped(id - kIdRowList, std::string_view(typed, encodeCp1252Char(in.ch, typed)));
    return true;
  }
  // A button receives no text input, so the key itself is turned into a letter. Only A to Z count,
  // and Shift makes no difference: the C key gives "c". Combinations with Ctrl, Alt or Meta are
  // left alone and keep their usual meaning.
  bool letterOnRowButton(int key, unsigned modifiers) {
    const int row = focusId() - kIdRowButton;
    if (row < 0 || row >= kRows || key < Qt::Key_A || key > Qt::Key_Z ||
        (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
      return false;
    const char typed = char('a' + (key - Qt::Key_A));
    pickTyped(row, std::string_view(&typed, 1));
    return true;
  }
};

// Edits the sort fields and their directions. While the report has no group fields, its OK also
// turns the sort fields into group levels, and its Cancel empties the levels again.
class SortOrderDialog : public OrderRowsDialog {
 public:
  SortOrderDialog(CKesDoc& doc) : OrderRowsDialog(kSortTemplate, doc) {}

  bool onInitDialog(intptr_t param) override {
    m_doc.dialogs().CenterDialog(*this);
    // Bit 16 of the parameter says that group fields exist: 0x10000 and 0x10001 both set it. The
    // low word is not looked at here.
    m_groupsPresent = (param >> 16) & 1;
    // Kept as the measure for onOK, which marks the report modified only when the closed-up result
    // differs from this state.
    m_fieldsAtStart = m_doc.m_sortFields;
    m_directionsAtStart = m_doc.m_sortDirections;
    for (int i = 0; i < kRows; ++i) {
      setRow(i, m_doc.m_sortFields[size_t(i)]);
      checkButton(kIdAscending + i, m_doc.m_sortDirections[size_t(i)] != 0);
    }
    hookRows();
    selectRow(0);
    return false;
  }
  void pickTyped(int row, std::string_view typed) override {
    pickRowField(row, CKesDoc::isSortFieldCandidate, kStrSelectSortField, kHelpSelectSort, typed);
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp) return m_doc.dialogs().ShowDialogHelp(*this, kHelpSort);
    if (id >= kIdRowButton && id < kIdRowButton + kRows && code == Notify::Clicked)
      return pickRowField(id - kIdRowButton, CKesDoc::isSortFieldCandidate, kStrSelectSortField, kHelpSelectSort);
    // A click on an Ascending box also makes its row current, so a following Insert or Delete
    // works on the row the user just touched.
    if (id >= kIdAscending && id < kIdAscending + kRows) return selectRow(id - kIdAscending);
    if (id >= kIdRowList && id < kIdRowList + kRows && code == Notify::SelChange) return selectRow(id - kIdRowList);
    // The comma runs the row action first and then makes OK the default button again; both happen
    // before the return.
    if (id == kIdInsert) return insertRow(), rowButtonDone();
    if (id == kIdDelete) return deleteRow(), rowButtonDone();
    if (id == kIdReset) return resetRows(), rowButtonDone();
    if (id == kIdGroup) return openGroups(), rowButtonDone();
    Dialog::onCommand(id, code);
  }

  void insertRow() {
    // On the last row there is nothing below to move down, so it only beeps.
    if (m_current < 0 || m_current >= kRows - 1) return m_doc.dialogs().DefaultBeep();
    // Runs from the bottom up so that each row is read before it is overwritten. With row 1
    // current, row 6 goes to 7, then 5 to 6, down to 1 to 2. What row 7 held is dropped.
    for (int i = kRows - 1; i > m_current; --i) copyRow(i - 1, i);
    setRow(m_current, -1);
    // An empty row starts as ascending, the same value onOK stores for a row without a field.
    checkButton(kIdAscending + m_current, 1);
    selectRow(m_current);
  }
  void deleteRow() {
    // Runs downwards, the other way round from insertRow, again so that each source is read before
    // it is overwritten. The last row is left empty.
    for (int i = m_current; i < kRows - 1; ++i) copyRow(i + 1, i);
    setRow(kRows - 1, -1);
    checkButton(kIdAscending + kRows - 1, 1);
    selectRow(m_current);
  }
  void resetRows() {
    // Only the fields are cleared. The Ascending boxes keep their marks, which onOK ignores for
    // rows without a field.
    for (int i = 0; i < kRows; ++i) setRow(i, -1);
    selectRow(0);
  }
  // Without group fields the rows become the group fields the Group
  // Order dialog opens with.
  void openGroups() {
    // The rows go straight into the document because Group Order reads its levels from there. If
    // the user then cancels this dialog, onCancel empties them again.
    if (!m_groupsPresent)
      for (int i = 0; i < kRows; ++i)
        if (const int32_t f = rowField(i); f >= 0) m_doc.m_groups[size_t(i)].field = f;
    // Group Order opens over this dialog, which stays where it is.
    if (RunGroupOrderDialog(m_doc, 1) == 1) m_groupsPresent = true;
  }

  // Works in stages: collect the rows, refuse duplicates, close the gaps, test the number of keys,
  // then store. A refusal returns with the dialog still open and the document's sort fields as
  // they were.
  void onOK() override {
    std::array<int32_t, kRows> fields{};
    std::array<int16_t, kRows> directions{};
    for (int i = 0; i < kRows; ++i) {
      fields[size_t(i)] = liveField(i);
      // A row without a field always gets 1, so a leftover box mark cannot make the result look
      // changed.
      directions[size_t(i)] = fields[size_t(i)] < 0 ? 1 : int16_t(isChecked(kIdAscending + i) ? 1 : 0);
    }
    // Compares each pair of rows once and ignores empty ones. The later row of the pair becomes
    // current, since that is the one to correct.
    for (int i = 0; i < kRows; ++i)
      for (int j = i + 1; j < kRows; ++j)
        if (fields[size_t(i)] >= 0 && fields[size_t(i)] == fields[size_t(j)]) {
          m_doc.messages().ShowErrorOwned(dialogWindow(*this), resourceString(kStrDuplicateSort));
          selectRow(j);
          return;
        }
    // Close the gaps: used levels move up in their order.
    std::array<int32_t, kRows> closedFields;
    std::array<int16_t, kRows> closedDirections;
    closedFields.fill(-1);
    closedDirections.fill(1);
    size_t used = 0;
    // Fields 5, none, 9 become 5, 9, none, and each direction moves with its field. The index goes
    // up in the second assignment, so both arrays use the same slot.
    for (size_t i = 0; i < kRows; ++i)
      if (fields[i] >= 0) closedFields[used] = fields[i], closedDirections[used++] = directions[i];
    // The run sorts by the group fields, then the other sort fields: at
    // most eight in all.
    const auto fieldsBefore = m_doc.m_sortFields;
    // CombinedSortKeyCount takes no arguments and counts what the document holds, so the new
    // fields are put there first and taken back if there are too many. The directions are written
    // after the test and need no restoring.
    m_doc.m_sortFields = closedFields;
    // Without group fields the test is not needed: the levels become the same fields as the sort
    // keys, and there are at most eight rows.
    if (m_groupsPresent && m_doc.CombinedSortKeyCount() > 8) {
      m_doc.m_sortFields = fieldsBefore;
      m_doc.messages().ShowErrorOwned(dialogWindow(*this), resourceString(kStrTooManySortKeys));
      return;
    }
    m_doc.m_sortDirections = closedDirections;
    bool changed = closedFields != m_fieldsAtStart || closedDirections != m_directionsAtStart;
    // Saved before the group levels are compared, because a change in those alone must not cause
    // the limited rows to be read again.
    const bool sortChanged = changed;
    if (!m_groupsPresent) {
      // A report without group fields groups by its sort fields.
      for (size_t i = 0; i < kRows; ++i) {
        GroupLevelEntry& g = m_doc.m_groups[i];
        // Left-over settings count as a change too, since the next lines clear them.
        if (g.field != closedFields[i] || g.settings != 0) changed = true;
        g.field = closedFields[i];
        g.settings = 0;
      }
    }
    CKesComposite* c = m_doc.composite();
    if (changed) {
      m_doc.SetModifiedFlag(true);
      if (c) c->SetDataChanged(true);
    }
    // A new order under a row limit limits other rows: they are read again.
    if (sortChanged && c && !isXbase() && c->m_resultRowLimit != 0) c->m_limitedResult = true;
    // Done on every accepted OK, changed or not, and only after the new keys are in the document.
    if (c) c->ValidateForRun(dialogWindow(*this), true);
    endDialog(1);
  }

  // Without group fields, any levels in the document at this point are those openGroups put there
  // for Group Order. They are emptied so that a cancel leaves no trace of them.
  void onCancel() override {
    if (!m_groupsPresent)
      for (GroupLevelEntry& g : m_doc.m_groups) g.field = -1, g.settings = 0;
    endDialog(0);
  }

 private:
  // Moves the direction along with the field, so a shifted row keeps its order.
  void copyRow(int from, int to) {
    setRow(to, rowField(from));
    checkButton(kIdAscending + to, isChecked(kIdAscending + from));
  }

  bool m_groupsPresent = false;
  std::array<int32_t, kRows> m_fieldsAtStart{};
  std::array<int16_t, kRows> m_directionsAtStart{};
};

// Edits the group levels and their five options. The options are drawn by the dialog itself, so
// m_marks and not the buttons holds what is checked.
class GroupOrderDialog : public OrderRowsDialog {
 public:
  GroupOrderDialog(CKesDoc& doc) : OrderRowsDialog(kGroupTemplate, doc) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    // The state at opening, against which onOK decides whether the report was modified.
    m_groupsAtStart = m_doc.m_groups;
    fillRows();
    hookRows();
    selectRow(0);
    if (m_doc.m_settings.bandColoursTotals)
      for (int i = 0; i < kRows; ++i) setControlColours(kIdRowList + i, kFooterBoxColours[levelColourIndex(i)], 0x000000);
    return false;
  }
  void pickTyped(int row, std::string_view typed) override {
    pickRowField(row, CKesDoc::isGroupFieldCandidate, kStrSelectGroupField, 0, typed);
  }

  // Loads the rows from the document, both at the start and after Sort Order has turned its sort
  // fields into group levels. A level without a field shows no marks, whatever its settings say.
  void fillRows() {
    for (int i = 0; i < kRows; ++i) {
      const GroupLevelEntry& g = m_doc.m_groups[size_t(i)];
      setRow(i, g.field);
      for (size_t o = 0; o < 5; ++o) m_marks[size_t(i)][o] = g.field >= 0 && (g.settings & kGroupOptions[o].bit);
      redrawMarks(i);
    }
  }
  bool mark(int level, int option) const { return m_marks[size_t(level)][size_t(option)]; }

  void onDrawItem(DrawItemInfo& d) override {
    for (size_t o = 0; o < 5; ++o) {
      // Finds the column and row from the id alone. For 247 the first two columns give 18 and 10,
      // which are out of range, and the third gives 2: the Swap Header box of the third row.
      const int level = d.controlId - kGroupOptions[o].firstId;
      if (level < 0 || level >= kRows || !d.painter) continue;
      uint32_t colour = 0xFFFFFF;
      if (m_doc.m_settings.bandColoursTotals)
        colour = (kGroupOptions[o].headerColours ? kHeaderBoxColours : kFooterBoxColours)[levelColourIndex(level)];
      drawOptionBox(*d.painter, d.rect, gdi::qColorOfRef(colour), m_marks[size_t(level)][o], d.focused);
      return;
    }
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp) return m_doc.dialogs().ShowDialogHelp(*this, kHelpGroup);
    for (size_t o = 0; o < 5; ++o)
      if (id >= kGroupOptions[o].firstId && id < kGroupOptions[o].firstId + kRows) {
        const int level = id - kGroupOptions[o].firstId;
        // The click flips the stored mark and the box is redrawn from it, as an owner-drawn button
        // shows no state by itself.
        m_marks[size_t(level)][o] = !m_marks[size_t(level)][o];
        redrawControl(id);
        return selectRow(level);
      }
    if (id >= kIdRowButton && id < kIdRowButton + kRows && code == Notify::Clicked)
      return pickRowField(id - kIdRowButton, CKesDoc::isGroupFieldCandidate, kStrSelectGroupField, 0);
    if (id >= kIdRowList && id < kIdRowList + kRows && code == Notify::SelChange) return selectRow(id - kIdRowList);
    if (id == kIdInsert) return insertRow(), rowButtonDone();
    if (id == kIdDelete) return deleteRow(), rowButtonDone();
    if (id == kIdReset) return resetRows(), rowButtonDone();
    if (id == kIdSort) return openSorts(), rowButtonDone();
    Dialog::onCommand(id, code);
  }

  void insertRow() {
    if (m_current < 0 || m_current >= kRows - 1) return m_doc.dialogs().DefaultBeep();
    // From the bottom up, as in Sort Order, so that no row is overwritten before it is copied. The
    // marks travel with the fields.
    for (int i = kRows - 1; i > m_current; --i) copyRow(i - 1, i);
    clearRow(m_current);
    selectRow(m_current);
  }
  void deleteRow() {
    for (int i = m_current; i < kRows - 1; ++i) copyRow(i + 1, i);
    clearRow(kRows - 1);
    selectRow(m_current);
  }
  void resetRows() {
    // Unlike Reset in Sort Order, this clears the marks together with the fields.
    for (int i = 0; i < kRows; ++i) clearRow(i);
    selectRow(0);
  }
  // Sort Order opened from here; when no row held a field, the sort
  // fields it stored as group fields fill the rows.
  void openSorts() {
    // Worked out before Sort Order runs, because it decides what that dialog may do: with no row
    // in use the flag is left out and its OK writes the group levels. Only then are the rows
    // loaded again; otherwise the edits made here stay as they are.
    const bool any = anyRowUsed();
    if (RunSortOrderDialog(m_doc, 1 | (any ? 0x10000 : 0)) == 1 && !any) fillRows();
    setFocus(kIdRowList + m_current);
  }

  // Builds the new levels from the rows and marks, closes the gaps, tests them in the document and
  // then stores them. Too many keys leave the dialog open and the document's levels unchanged.
  void onOK() override {
    std::array<GroupLevelEntry, kRows> levels = m_doc.m_groups;
    for (size_t i = 0; i < kRows; ++i) {
      GroupLevelEntry& g = levels[i];
      g.field = rowField(int(i));
      // Clears just the five option bits so that the rest of the byte is kept: 69 becomes 65, and
      // a Print Once mark makes it 69 again.
      g.settings = uint8_t(g.settings & ~kGroupOptionBits);
      // Marks of an empty row are never stored.
      if (g.field >= 0)
        for (size_t o = 0; o < 5; ++o)
          if (m_marks[i][o]) g.settings = uint8_t(g.settings | kGroupOptions[o].bit);
    }
    std::array<GroupLevelEntry, kRows> closed{};
    // Position 0 is a real field, so an unused level has to be set to -1 explicitly.
    for (GroupLevelEntry& g : closed) g.field = -1, g.settings = 0;
    size_t used = 0;
    // Whole entries move up, so the options stay with their field: levels 3, none, 7 become 3, 7,
    // none.
    for (const GroupLevelEntry& g : levels)
      if (g.field >= 0) closed[used++] = g;
    bool changed = false;
    for (size_t i = 0; i < kRows; ++i)
      changed |= closed[i].field != m_groupsAtStart[i].field || closed[i].settings != m_groupsAtStart[i].settings;
    // Not the same as m_groupsAtStart: a Sort Order opened from here may have written new levels
    // since.
    const auto groupsBefore = m_doc.m_groups;
    m_doc.m_groups = closed;
    // The run sorts by the group fields, then the other sort fields: at
    // most eight in all.
    if (m_doc.CombinedSortKeyCount() > 8) {
      m_doc.m_groups = groupsBefore;
      m_doc.messages().ShowErrorOwned(dialogWindow(*this), resourceString(kStrTooManySortKeys));
      return;
    }
    if (changed) {
      m_doc.SetModifiedFlag(true);
      if (CKesComposite* c = m_doc.composite()) c->SetDataChanged(true);
    }
    if (CKesComposite* c = m_doc.composite()) c->ValidateForRun(dialogWindow(*this), true);
    endDialog(1);
  }

 private:
  // Relies on setRow, which gives a row without a field an empty text.
  bool anyRowUsed() const {
    for (int i = 0; i < kRows; ++i)
      if (!itemText(kIdRowList + i, 0).empty()) return true;
    return false;
  }
  void copyRow(int from, int to) {
    setRow(to, rowField(from));
    m_marks[size_t(to)] = m_marks[size_t(from)];
    redrawMarks(to);
  }
  void clearRow(int row) {
    setRow(row, -1);
    m_marks[size_t(row)].fill(false);
    redrawMarks(row);
  }
  // The row's five boxes lie eight ids apart, one in each option column.
  void redrawMarks(int row) {
    for (const GroupOption& o : kGroupOptions) redrawControl(o.firstId + row);
  }

  std::array<GroupLevelEntry, kRows> m_groupsAtStart{};
  // Indexed by row, then by the option's place in kGroupOptions.
  std::array<std::array<bool, 5>, kRows> m_marks{};
};

}  // namespace

// Gives other code the colours these dialogs use. Levels count from 0, and a negative one is
// treated as 0.
uint32_t GroupLevelColour(bool footer, int level) {
  const int at = level > 0 ? level : 0;
  return (footer ? kFooterBoxColours : kHeaderBoxColours)[levelColourIndex(at)];
}

void drawOptionBox(QPainter& p, const QRect& place, const QColor& fill, bool checked, bool focused) {
  // A tile of the level's colour holding the platform's own check box,
  // so that it reads as one.
  QStyle* style = QApplication::style();
  QStyleOptionButton box;
  box.palette = QApplication::palette();
  const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &box), style->pixelMetric(QStyle::PM_IndicatorHeight, &box));
  // Centres the indicator in the tile: 16 pixels in a tile of 22 leave 3 on each side.
  box.rect = QRect(place.topLeft() + QPoint((place.width() - size.width()) / 2, (place.height() - size.height()) / 2), size);
  box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
  if (focused) box.state |= QStyle::State_HasFocus;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(fill.darker(125));
  p.setBrush(fill);
  // The half pixel inset puts the one-pixel outline on pixel centres and inside the given
  // rectangle.
  p.drawRoundedRect(QRectF(place).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  // Smoothing was wanted for the rounded corners only; the style draws its check box without it.
  p.setRenderHint(QPainter::Antialiasing, false);
  style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p);
  p.restore();
}

int RunSortOrderDialog(CKesDoc& doc, intptr_t param) {
  // A negative parameter means the caller does not know whether group fields exist. The first
  // level is enough to tell, because both dialogs store the levels without gaps.
  if (param < 0) param = doc.m_groups[0].field >= 0 ? 0x10000 : 0;
  SortOrderDialog dlg(doc);
  const int result = dlg.runTakingTypedNames(doc.dialogs().GetFrameWindowHandle(), param);
  // A cancel ends here, so the views are told only about an accepted order.
  if (result <= 0) return 0;
  doc.UpdateViewsWithHint(kHintSortChanged);
  return result;
}

// Group Order's onInitDialog ignores the parameter and always reads the document. After OK the
// views get the same hint as for a new sort order.
int RunGroupOrderDialog(CKesDoc& doc, intptr_t param) {
  GroupOrderDialog dlg(doc);
  const int result = dlg.runTakingTypedNames(doc.dialogs().GetFrameWindowHandle(), param);
  if (result <= 0) return 0;
  doc.UpdateViewsWithHint(kHintSortChanged);
  return result;
}

}  // namespace kes
