/*
 * Shows the built-in and user-defined functions in a sortable list and lets the user pick one. An
 * entry is a single integer, either a marked slot of the built-in table or the address of a
 * function record, and the helpers below tell the two apart. Opening the dialog collects the
 * entries, sorts them and fills the rows; a click on a heading sorts and fills again. Row r always
 * shows m_entries[r], which is how a click is turned into a choice. The choice is held as the
 * entry itself, so it outlasts a new sort order.
 */
#include "dialogs/calc/select_function.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <utility>

#include "composite/composite.h"
#include "dialogs/fields/link_key_fields.h"
#include "document/kes_doc.h"
#include "expr/builtin_table.h"
#include "expr/expr_engine.h"
#include "expr/user_function.h"
#include "platform/char_case.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "resources/strings.h"

namespace kes {

namespace {

using S = SelectFunctionDialog;

constexpr ControlDecl kControls[] = {
    {S::kIdList, ControlKind::ListView, "", 0, 0, 0, QRect(8, 8, 560, 260)},
    {S::kIdPasteArguments, ControlKind::CheckBox, "Paste function arguments", 0, 0, 0, QRect(8, 278, 240, 22)},
    {kIdOk, ControlKind::DefPushButton, "Insert", 0, 0, 0, QRect(288, 276, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "&Cancel", 0, 0, 0, QRect(384, 276, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(480, 276, 88, 26)},
};
const DialogTemplate kTemplate{"", 10107, "Select Function", kControls, QSize(576, 310)};
const DialogTemplateRegistration kRegistration(kTemplate);

// The columns with their share of the list's width, in fortieths.
struct Column {
  const char* heading;
  int share;
};
// The shares add up to 40. Of the 556 units Name gets 180, Description 236, and Type and Class 69
// each, rounded down, so together they stay within the list.
constexpr Column kColumns[] = {{"Name", 13}, {"Description", 17}, {"Type", 5}, {"Class", 5}};
constexpr int kListWidth = 556;

// Callers test for a logical result first, as that is a bit in the kind and not one of these
// values.
const char* typeName(uint8_t result) {
  switch (result) {
    case 1: case 2: case 3: return "Num";
    case 4: case 20: return "Char";
    case 7: return "Date";
    case 9: return "Memo";
    case 16: case 17: case 18: return "I";
    case 22: return "Datetime";
    case 23: return "Time";
    case 6: return " ";
    default: return "?";
  }
}

const char* className(char first) {
  switch (first) {
    case 'c': return "Char";
    case 'n': return "Num";
    case 'd': return "Date";
    case 'l': return "Logical";
    case 'r': return "Kestrin";
    default: return "?";
  }
}

// Built-in entries have bit 31 set and are negative; record addresses are taken to be positive.
// The -1 that stands for no choice would pass as built-in too, so callers must rule it out first.
bool isBuiltin(intptr_t entry) { return entry < 0; }
// Slot 5 is stored as 0x80000005 and comes back as 5 once the top bit is masked off.
int slotOf(intptr_t entry) { return int(uint32_t(entry) & 0x7FFFFFFF); }
const UserFunctionRecord* functionOf(intptr_t entry) { return reinterpret_cast<const UserFunctionRecord*>(entry); }

}  // namespace

SelectFunctionDialog::SelectFunctionDialog(CKesDoc& doc, int editKind)
    : Dialog(kTemplate), m_doc(doc), m_editKind(editKind) {}

std::string SelectFunctionDialog::columnText(intptr_t entry, int column) const {
  if (isBuiltin(entry)) {
    const BuiltinFunction& b = BuiltinFunctionTable()[slotOf(entry)];
    std::string_view description = resourceString(uint32_t(b.descriptionId));
    switch (column) {
      case 0: {
        // Zeroed, so that without a composite the column is an empty string.
        char signature[80] = {};
        CKesComposite* c = m_doc.composite();
        if (c) c->expr().FormatFunctionSignature(b.name, signature);
        return signature;
      }
      // A description's first character is its class letter, used for the Class column, and the
      // second is skipped; the text to show starts at the third.
      case 1: return std::string(description.size() > 2 ? description.substr(2) : std::string_view());
      case 2: return (b.resultKind & kResultLogicalBit) ? "Logic" : typeName(b.resultKind);
      default: return className(description.empty() ? 0 : description[0]);
    }
  }
  const UserFunctionRecord* f = functionOf(entry);
  switch (column) {
    case 0: {
      char signature[80] = {};
      CKesComposite* c = m_doc.composite();
      if (c) c->expr().FormatFunctionSignature(f->name.c_str(), signature);
      return signature;
    }
    case 1: return "User Defined";
    case 2: return (f->resultKind & 0x40) ? "Logical" : typeName(f->resultKind);
    default: return {};
  }
}

// The first column sorts by the bare name, not by the signature it shows; the others sort by their
// shown text.
std::string SelectFunctionDialog::sortKey(intptr_t entry, int column) const {
  if (column == 0) return isBuiltin(entry) ? BuiltinFunctionTable()[slotOf(entry)].name : functionOf(entry)->name;
  return columnText(entry, column);
}

void SelectFunctionDialog::CollectEntries() {
  m_entries.clear();
  const BuiltinFunction* table = BuiltinFunctionTable();
  for (int slot = 0; slot <= kHighestBuiltinSlot; ++slot) {
    const BuiltinFunction& b = table[slot];
    if (!b.name || !*b.name) continue;
    // Edit kind 4 is offered just the built-in functions marked for the classic subset, and no
    // user functions.
    if (m_editKind == 4 && !b.classicSubset) continue;
    // The step through int32_t makes the value negative in a 64-bit intptr_t as well; without it
    // bit 31 would leave the number positive.
    m_entries.push_back(intptr_t(int32_t(uint32_t(slot) | 0x80000000u)));
  }
  CKesComposite* c = m_doc.composite();
  if (m_editKind == 4 || !c) return;
  // The entries point at the engine's own records, so those must outlive the list. Functions with
  // empty argKinds are left out.
  for (UserFunctionRecord* f = c->expr().userFunctions(); f; f = f->next)
    if (!f->argKinds.empty()) m_entries.push_back(reinterpret_cast<intptr_t>(f));
}

void SelectFunctionDialog::SortEntries() {
  // The state holds column and direction in one number: 5 is column 2, descending.
  const int column = m_sortState / 2;
  const bool descending = m_sortState % 2;
  // The keys are built once per entry, since making a column text in every comparison would be
  // costly.
  std::vector<std::pair<std::string, intptr_t>> keyed;
  keyed.reserve(m_entries.size());
  for (intptr_t e : m_entries) keyed.emplace_back(sortKey(e, column), e);
  // Equal keys keep their former order, so after a sort by name, sorting by type leaves the names
  // in order within each type. Descending turns the test round instead of reversing the result,
  // which keeps this true in both directions.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    const int order = compareNoCase(a.first, b.first);
    return descending ? order > 0 : order < 0;
  });
  for (size_t i = 0; i < keyed.size(); ++i) m_entries[i] = keyed[i].second;
}

void SelectFunctionDialog::ShowRows() {
  SortEntries();
  // Headings: the sorted column marked " ^" or " v".
  for (int c = 0; c < 4; ++c) {
    // Starts from the plain heading, so the mark of the former sort column goes away.
    std::string heading = kColumns[c].heading;
    if (c == m_sortState / 2) heading += (m_sortState % 2) ? " v" : " ^";
    if (DialogControl* list = control(kIdList); list && size_t(c) < list->columns.size())
      list->columns[size_t(c)].text = heading;
  }
  deleteAllRows(kIdList);
  for (size_t r = 0; r < m_entries.size(); ++r) {
    insertRow(kIdList, int(r), columnText(m_entries[r], 0), m_entries[r]);
    for (int c = 1; c < 4; ++c) setRowText(kIdList, int(r), c, columnText(m_entries[r], c));
  }
  // Row numbers have changed, so the old one means nothing now. m_chosen stays for ReselectChosen
  // to find its new row.
  m_selectedRow = -1;
}

bool SelectFunctionDialog::onInitDialog(intptr_t) {
  // The lower right corner of the main window's screen.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QScreen* screen = app->primaryScreen();
    // The primary screen serves when there is no main window or it has no screen.
    if (QWidget* main = m_doc.dialogs().MainWindow(); main && main->screen()) screen = main->screen();
    const QRect r = windowRect();
    if (screen && r.width() > 0) {
      // The window with its frame in the screen's lower right corner.
      const QRect area = screen->availableGeometry();
      // The corner is worked out for the size with the frame, so that the frame fits on the screen
      // too. It is relative to the available area, hence the area's top left is added.
      const QSize outer = r.size().grownBy(dialogHost().dialogFrame(*this));
      moveWindow(QRect(InsertDatabaseFieldDlg::CornerOf(area.size(), outer) + area.topLeft(), r.size()));
    }
  }
  // The columns must exist before ShowRows, which fills them and marks their headings.
  for (int c = 0; c < 4; ++c) insertColumn(kIdList, c, kColumns[c].heading, kListWidth * kColumns[c].share / 40);
  CollectEntries();
  m_sortState = 0;
  ShowRows();
  checkButton(kIdPasteArguments, m_doc.m_bPasteFunctionArgs ? 1 : 0);
  m_chosen = -1;
  // Insert stays disabled until a row is chosen.
  enable(kIdOk, false);
  return true;
}

void SelectFunctionDialog::ReselectChosen() {
  int row = -1;
  for (size_t r = 0; r < m_entries.size(); ++r)
    if (m_chosen != -1 && m_entries[r] == m_chosen) row = int(r);
  // With no earlier choice, or one no longer listed, the first row is chosen. A click on a heading
  // can thus enable Insert.
  if (row < 0 && !m_entries.empty()) row = 0;
  if (row >= 0) {
    setRowSelected(kIdList, row, true);
    m_selectedRow = row;
    m_chosen = m_entries[size_t(row)];
  }
  enable(kIdOk, m_selectedRow >= 0);
}

void SelectFunctionDialog::OnColumnClick(int column) {
  switch (column) {
    // A second click on the same heading turns the direction round; coming from another column
    // starts ascending. From state 1, clicks on Type give 4, 5, 4.
    case 0: m_sortState = m_sortState == 0 ? 1 : 0; break;
    case 2: m_sortState = m_sortState == 4 ? 5 : 4; break;
    case 3: m_sortState = m_sortState == 6 ? 7 : 6; break;
    default: return;  // Description does not sort
  }
  ShowRows();
  ReselectChosen();
}

intptr_t SelectFunctionDialog::onNotify(int id, const NotifyInfo& info) {
  if (id != kIdList) return 0;
  switch (info.code) {
    case NotifyCode::ColumnClick: OnColumnClick(info.subItem); return 0;
    case NotifyCode::ItemChanged:
      // A row losing its selection is ignored, so the last choice stays.
      if (!info.selected) return 0;
      [[fallthrough]];
    case NotifyCode::Click:
    case NotifyCode::DoubleClick:
      if (info.item >= 0 && size_t(info.item) < m_entries.size()) {
        m_selectedRow = info.item;
        m_chosen = m_entries[size_t(info.item)];
        enable(kIdOk, true);
        // The choice is stored just above, because onOK does nothing without one.
        if (info.code == NotifyCode::DoubleClick) onOK();
      }
      return 0;
    default: return 0;
  }
}

bool SelectFunctionDialog::onHelpInfo(int) {
  // User functions have no help topic here; the call still answers true.
  if (m_chosen != -1 && isBuiltin(m_chosen))
    showHelpTopic(m_doc.dialogs().HelpFile(), BuiltinFunctionTable()[slotOf(m_chosen)].helpId);
  return true;
}

void SelectFunctionDialog::onCommand(int id, Notify code) {
  if (id == kIdDialogHelp && code == Notify::Clicked) {
    onHelpInfo(0);
    return;
  }
  Dialog::onCommand(id, code);
}

void SelectFunctionDialog::onOK() {
  if (m_chosen == -1) return;
  endDialog(1);
}

void SelectFunctionDialog::onCancel() {
  // Clears the choice, so that no entry remains chosen after Cancel.
  m_chosen = -1;
  endDialog(kNoFunction);
}

void SelectFunctionDialog::onDestroy() {
  // Saved here and not in onOK, so the check box setting is kept after Cancel too. Clearing the
  // entries does not touch m_chosen, which is no index into them.
  m_doc.m_bPasteFunctionArgs = isChecked(kIdPasteArguments) == 1;
  m_entries.clear();
}

}  // namespace kes
