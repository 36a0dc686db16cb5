/*
 * Lists the report's parameter fields and lets the user create, copy, edit, delete, comment,
 * reorder and drag them. The dialog works on a filtered, sorted snapshot of field pointers:
 * collect builds it, fill writes it to the rows, select settles the current field, and update sets
 * the buttons and the default value. Row numbers are positions in that snapshot, so the snapshot
 * and the rows have to be renewed together. The prompt order lives in the fields themselves, and
 * CompactPromptOrders keeps it numbered from 0 without gaps after a field is added, deleted or
 * moved.
 */
#include "dialogs/calc/parameter_list.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "composite/composite.h"
#include "dialogs/calc/field_comment.h"
#include "dialogs/calc/parameter_sheet.h"
#include "dialogs/fields/field_list_ctrl.h"
#include "dialogs/fields/insert_field.h"
#include "dialogs/fields/place_field.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "platform/char_case.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

constexpr int kIdClose = 2, kIdNew = 1033, kIdEdit = 1270, kIdCopy = 1037, kIdDelete = 1028, kIdComment = 1036,
              kIdMoveUp = 1027, kIdMoveDown = 1030, kIdGoTo = 1268, kIdFields = 1241, kIdDefault = 1015;
constexpr uint32_t kHelpTopic = 1123;

// The list as wide as the window, its columns fitted to it; the buttons
// in rows below.
constexpr int kListWidth = 404;
// Columns are 82 apart and rows 32: buttonAt(4, 1) starts at 336, 356 and ends at 412, level with
// the right edge of the list.
constexpr QRect buttonAt(int column, int row) { return QRect(8 + column * 82, 324 + row * 32, 76, 26); }
constexpr ControlDecl kControls[] = {
    {-1, ControlKind::Static, "Go to Field:", 0, 0, 0, QRect(8, 11, 84, 20)},
    {kIdGoTo, ControlKind::Edit, "", 0, 0, 30, QRect(96, 8, 240, 24)},
    {kIdFields, ControlKind::ListView, "", kCtlDragRows, 0, 0, QRect(8, 40, kListWidth, 200)},
    {kIdMoveUp, ControlKind::PushButton, "Move Up", 0, 0, 0, QRect(8, 248, 96, 26)},
    {kIdMoveDown, ControlKind::PushButton, "Move Down", 0, 0, 0, QRect(110, 248, 96, 26)},
    {-1, ControlKind::Static, "Default Value:", 0, 0, 0, QRect(8, 287, 100, 20)},
    {kIdDefault, ControlKind::Edit, "", kCtlReadOnly, 0, 0, QRect(112, 284, kListWidth - 104, 24)},
    {kIdNew, ControlKind::PushButton, "&New...", 0, 0, 0, buttonAt(0, 0)},
    {kIdEdit, ControlKind::PushButton, "&Edit...", 0, 0, 0, buttonAt(1, 0)},
    {kIdCopy, ControlKind::PushButton, "Co&py...", 0, 0, 0, buttonAt(2, 0)},
    {kIdDelete, ControlKind::PushButton, "&Delete", 0, 0, 0, buttonAt(3, 0)},
    {kIdComment, ControlKind::PushButton, "C&omment...", 0, 0, 0, buttonAt(4, 0)},
    {kIdClose, ControlKind::DefPushButton, "&Close", 0, 0, 0, buttonAt(3, 1)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, buttonAt(4, 1)},
};
const DialogTemplate kTemplate{"", 10094, "Parameter Fields", kControls, QSize(420, 392)};

constexpr const char* kColumnNames[] = {"Name", "Type", "Order"};

// Type ranks of the type sort: character, date, datetime, logical, memo,
// numeric, time.
int typeRank(const FieldRecord& f) {
  if (f.kind & kKindDate) return 1;
  if (f.kind & kKindDateTime) return 2;
  if (f.kind & kKindLogical) return 3;
  if (f.kind & kKindMemo) return 4;
  if (f.kind & kKindNumeric) return 5;
  if (f.kind & kKindTime) return 6;
  return 0;
}

// The parameter fields of the report in field-list order.
std::vector<FieldRecord*> allParameterFields(CKesDoc& doc) {
  // Without a composite the result is empty. Duplicates are left out, so a parameter gets a single
  // row and a single order number.
  std::vector<FieldRecord*> out;
  if (CKesComposite* c = doc.composite())
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->isParameter() && !f->isDuplicate()) out.push_back(f);
  return out;
}

// An empty prefix matches every name, which is how an empty Go to Field line lists all parameters.
bool startsWithNoCase(const std::string& name, const std::string& prefix) {
  return name.size() >= prefix.size() && equalNoCaseAscii(std::string_view(name).substr(0, prefix.size()), prefix);
}

class ParameterFieldsDialog : public Dialog {
 public:
  explicit ParameterFieldsDialog(CKesDoc& doc) : Dialog(kTemplate), m_doc(doc) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    const int width = ListColumnsWidth(*this, kIdFields);
    // Shares in fortieths of the list's width: 400 gives 260, 70 and 70.
    const int shares[] = {26, 7, 7};
    for (int i = 0; i < 3; ++i) insertColumn(kIdFields, i, kColumnNames[i], width * shares[i] / 40);
    m_key = 8;
    // The order of these calls matters: fill writes rows from m_listed, select marks one of those
    // rows, and update reads the m_current that select settled.
    collect();
    m_current = m_listed.empty() ? nullptr : m_listed.front();
    fill();
    select();
    update();
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdGoTo && code == Notify::Change) {
      goTo();
      return;
    }
    if (code != Notify::Clicked) {
      Dialog::onCommand(id, code);
      return;
    }
    switch (id) {
      case kIdNew: makeNew(nullptr); break;
      case kIdCopy:
        if (m_current) makeNew(m_current);
        break;
      case kIdEdit: edit(); break;
      case kIdDelete: remove(); break;
      case kIdComment:
        if (m_current) {
          // The comment dialog is given no field as an argument, so the current one is set in the
          // document before it runs.
          m_doc.m_pEditField = m_current;
          RunFieldComment(m_doc, dialogWindow(*this));
        }
        break;
      case kIdMoveUp:
      case kIdMoveDown:
        if (m_current && MoveParameterOrder(m_doc, m_current, id == kIdMoveUp ? -1 : 1)) {
          fill();
          select();
          update();
        }
        break;
      case kIdDialogHelp: showHelpTopic(m_doc.dialogs().HelpFile(), kHelpTopic); break;
      case kIdClose: endDialog(kIdClose); break;
      default: Dialog::onCommand(id, code); break;
    }
  }

  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (id != kIdFields) return Dialog::onNotify(id, info);
    switch (info.code) {
      case NotifyCode::ItemChanged:
        // Only the row that gains the selection counts; the event for the row that loses it must
        // not change m_current.
        if (info.selected && info.item >= 0 && size_t(info.item) < m_listed.size()) {
          m_current = m_listed[size_t(info.item)];
          update();
        }
        break;
      case NotifyCode::DoubleClick:
        if (info.item >= 0 && size_t(info.item) < m_listed.size()) {
          m_current = m_listed[size_t(info.item)];
          edit();
        }
        break;
      case NotifyCode::ColumnClick: {
        const int key = info.subItem == 0 ? 0 : info.subItem == 1 ? 4 : 8;
        // A click on the column already sorted upward adds 1 and turns it downward, and the next
        // click returns to the even key. A click on another column starts upward, so from key 8 a
        // click on Name gives 0, then 1, then 0.
        m_key = m_key == key ? key + 1 : key;
        collect();
        fill();
        select();
        update();
        break;
      }
      default: break;
    }
    return 0;
  }

  void onOK() override { endDialog(kIdClose); }

  intptr_t onUserMessage(int message, intptr_t param) override {
    if (message != kMsgFieldDropped) return Dialog::onUserMessage(message, param);
    // The current parameter, dragged from the list, placed at the drop.
    if (m_current) PlaceDroppedField(m_doc, m_current, param);
    return 1;
  }

 private:
  void collect() {
    // Must run after any change to the set of fields: the list holds plain pointers, and one to a
    // deleted field would otherwise still be used by fill.
    m_listed.clear();
    for (FieldRecord* f : allParameterFields(m_doc))
      if (startsWithNoCase(f->name, m_goTo)) m_listed.push_back(f);
    SortParameterFields(m_listed, m_key);
  }
  void fill() {
    // The sorted column's header carries " ^" or " v"; the rows written
    // below bring the new headers to the screen.
    if (DialogControl* list = control(kIdFields))
      for (size_t i = 0; i < list->columns.size() && i < 3; ++i) {
        const int key = i == 0 ? 0 : i == 1 ? 4 : 8;
        list->columns[i].text = std::string(kColumnNames[i]) + (m_key == key ? " ^" : m_key == key + 1 ? " v" : "");
      }
    deleteAllRows(kIdFields);
    for (size_t i = 0; i < m_listed.size(); ++i) {
      const FieldRecord& f = *m_listed[i];
      const int row = insertRow(kIdFields, int(i), f.name, intptr_t(i));
      setRowText(kIdFields, row, 1, ParameterTypeWord(f));
      // Orders are stored from 0 and shown from 1.
      setRowText(kIdFields, row, 2, std::to_string(f.promptOrder + 1));
    }
  }
  // Keeps the current field if it is still listed and falls back to the first row otherwise. An
  // empty list sets m_current to null, which the button handlers test for.
  void select() {
    auto it = std::find(m_listed.begin(), m_listed.end(), m_current);
    if (it == m_listed.end()) it = m_listed.begin();
    if (it == m_listed.end()) {
      m_current = nullptr;
      return;
    }
    m_current = *it;
    setRowSelected(kIdFields, int(it - m_listed.begin()), true);
  }
  void update() {
    const size_t all = allParameterFields(m_doc).size();
    const bool any = !m_listed.empty();
    enable(kIdMoveUp, m_listed.size() >= 2 && m_current && m_current->promptOrder > 0);
    // The count covers all parameters and not just the listed ones, because orders run over the
    // whole report. With five parameters the one of order 4 is last, and Move Down is off for it
    // even when the prefix hides others.
    enable(kIdMoveDown, m_listed.size() > 1 && m_current && size_t(m_current->promptOrder) + 1 < all);
    for (int id : {kIdEdit, kIdCopy, kIdComment, kIdDelete}) enable(id, any);
    std::string shown;
    if (m_current)
      shown = (m_current->options2 & kOpt2ValueList) ? "(Select from list)" : parameterDefaultText(m_current);
    setText(kIdDefault, shown);
    // Puts the caret after the prefix, so that typing continues at its end after goTo has
    // rewritten the text.
    setSel(kIdGoTo, int(m_goTo.size()), int(m_goTo.size()));
  }
  void refresh() {
    collect();
    fill();
    select();
    update();
  }
  void makeNew(FieldRecord* source) {
    // A null source makes a new parameter; a given one is copied, as the third argument tells the
    // sheet. Any result other than 1 leaves list and orders untouched.
    if (RunParameterSheet(m_doc, source, source != nullptr) != 1) return;
    if (FieldRecord* f = m_doc.m_pEditField) {
      // The new parameter is asked for last; every order stays its own.
      f->promptOrder = INT32_MAX;
      CompactPromptOrders(m_doc);
      m_current = f;
    }
    refresh();
  }
  void edit() {
    if (!m_current) return;
    RunParameterSheet(m_doc, m_current, false);
    // Refreshed whatever the sheet answers, since an edit can change the name or type that the
    // filter and the sort depend on.
    refresh();
  }
  void remove() {
    if (!m_current) return;
    if (DeleteParameterField(m_doc, dialogWindow(*this), m_current)) {
      // Cleared because the field is gone; select then takes the first row. Compacting closes the
      // gap, so orders 0, 1 and 3 become 0, 1 and 2.
      m_current = nullptr;
      CompactPromptOrders(m_doc);
    }
    refresh();
  }
  void goTo() {
    // The setText below can raise another Change event, which would start this search again in the
    // middle of the first one.
    if (m_inGoTo) return;
    m_goTo = text(kIdGoTo);
    collect();
    // A prefix no name has loses the character just typed.
    while (m_listed.empty() && !m_goTo.empty()) {
      // With Region and Rate as the only names, typing "Rex" falls back to "Re". The loop ends at
      // the latest with the empty prefix, which matches every name.
      m_goTo.pop_back();
      collect();
    }
    if (text(kIdGoTo) != m_goTo) {
      m_inGoTo = true;
      setText(kIdGoTo, m_goTo);
      m_inGoTo = false;
    }
    m_current = m_listed.empty() ? nullptr : m_listed.front();
    fill();
    select();
    update();
  }

  CKesDoc& m_doc;
  std::vector<FieldRecord*> m_listed;
  FieldRecord* m_current = nullptr;
  std::string m_goTo;
  // The sort key: 0 for name, 4 for type, 8 for prompt order, plus 1 for descending. The headers
  // and SortParameterFields use the same numbers.
  int m_key = 8;
  bool m_inGoTo = false;
};

}  // namespace

void CompactPromptOrders(CKesDoc& doc) {
  std::vector<FieldRecord*> all = allParameterFields(doc);
  // The sort is stable, so fields with equal orders keep their field-list sequence: orders 2, 2
  // and 7 become 0, 1 and 2.
  std::stable_sort(all.begin(), all.end(),
                   [](const FieldRecord* a, const FieldRecord* b) { return a->promptOrder < b->promptOrder; });
  for (size_t i = 0; i < all.size(); ++i) {
    // The document is marked only when a number really changes, so compacting orders that are
    // already in sequence leaves it unmodified.
    if (all[i]->promptOrder != int32_t(i)) doc.SetModifiedFlag();
    all[i]->promptOrder = int32_t(i);
  }
}

const char* ParameterTypeWord(const FieldRecord& f) {
  if (f.kind & kKindNumeric) return "Num";
  if (f.kind & kKindLogical) return "Logic";
  if (f.kind & kKindMemo) return "Memo";
  if (f.kind & kKindDate) return "Date";
  if (f.kind & kKindTime) return "Time";
  if (f.kind & kKindDateTime) return "DateTime";
  return "Char";
}

void SortParameterFields(std::vector<FieldRecord*>& fields, int key) {
  // The lowest bit is the direction and the rest picks the column, so 5 sorts by type downward.
  const bool descending = key & 1;
  auto less = [key](const FieldRecord* a, const FieldRecord* b) {
    switch (key & ~1) {
      case 0: return compareNoCaseAscii(a->name, b->name) < 0;
      case 4: return typeRank(*a) < typeRank(*b);
      default: return a->promptOrder < b->promptOrder;
    }
  };
  // Descending swaps the arguments and does not negate the result: a negated less would call equal
  // fields smaller than each other, which std::stable_sort does not allow. Ties keep their earlier
  // sequence in both directions.
  if (descending)
    std::stable_sort(fields.begin(), fields.end(), [&](const FieldRecord* a, const FieldRecord* b) { return less(b, a); });
  else
    std::stable_sort(fields.begin(), fields.end(), less);
}

bool MoveParameterOrder(CKesDoc& doc, FieldRecord* field, int by) {
  if (!field) return false;
  // Orders read from a file may have gaps or ties: numbered afresh first.
  CompactPromptOrders(doc);
  // With orders running from 0 without gaps, the neighbour is exactly one number away. Moving the
  // first field up looks for -1, finds no field and returns false.
  const int32_t to = field->promptOrder + by;
  for (FieldRecord* g : allParameterFields(doc)) {
    if (g == field || g->promptOrder != to) continue;
    // The neighbour takes the field's old order before that is overwritten: moving order 2 up
    // gives the neighbour 2 and the field 1.
    g->promptOrder = field->promptOrder;
    field->promptOrder = to;
    doc.SetModifiedFlag();
    return true;
  }
  return false;
}

int RunParameterFieldsDialog(CKesDoc& doc) {
  ParameterFieldsDialog dlg(doc);
  // Rows dragged out of the list drop on the layout view.
  Dialog* outerSource = doc.dialogs().FieldDragSource();
  // The dialog is a local object, so the earlier drag source must be put back before it is
  // destroyed. Restoring the saved one, not null, lets an outer list go on as the source.
  doc.dialogs().SetFieldDragSource(&dlg);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(nullptr);
  doc.dialogs().EndModalDialog();
  doc.dialogs().SetFieldDragSource(outerSource);
  return result;
}

}  // namespace kes
