/*
 * Edits a list of typical values for each report column and can fill a list from the data source.
 * RunValueLists opens the modal dialog, which copies the fields' stored values into working lists
 * and changes only those copies; after OK the lists that differ are written back to the fields. To
 * fill a list the dialog calls back into ReadColumnValues, which hands over one value at a time
 * and lets the callback stop the reading. The dialog's vectors run parallel, and m_shown, set by
 * showColumn, is the index into them. A second, smaller dialog asks for a name and refuses a blank
 * one.
 */
#include "data/sql/value_lists_dialog.h"

#include <cstring>

#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "outside/ksqlib/ksqlib.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrNameRequired = 1191;
constexpr uint32_t kStrMaximumNotNumber = 7102;
constexpr uint32_t kStrMoreValues = 7103;
constexpr uint32_t kStrDigitsOnly = 7104;
constexpr uint32_t kStrBadDate = 7105;
constexpr uint32_t kStrBadTime = 7106;
constexpr uint32_t kStrBadDateTime = 7107;
constexpr uint32_t kStrCannotRead = 7108;
constexpr uint32_t kStrValueListName = 7150;
constexpr uint32_t kHelpValueListName = 1121;
constexpr int kNameLimit = 256;
// Also sizes the fetch buffer in ReadColumnValues, which adds one byte for the terminator, so a
// value read and a value typed share one limit.
constexpr int kValueLimit = 255;
constexpr int kIdCountLabel = 1029;

constexpr ControlDecl kValueListsControls[] = {
    {-1, ControlKind::Static, "&Columns:", 0, 0, 0, QRect(8, 8, 184, 18)},
    {ValueListsDialog::kIdColumns, ControlKind::ListBox, "", 0, 0, 0, QRect(8, 28, 184, 176)},
    {kIdCountLabel, ControlKind::Static, "Unique Value Count:", 0, 0, 0, QRect(8, 212, 124, 18)},
    {ValueListsDialog::kIdCount, ControlKind::Static, "0", 0, 0, 0, QRect(134, 212, 58, 18)},
    {-1, ControlKind::Static, "&Max Number of Values:", 0, 0, 0, QRect(8, 238, 148, 18)},
    {ValueListsDialog::kIdMaximum, ControlKind::Edit, "20", 0, 0, 9, QRect(156, 236, 36, 22)},
    {ValueListsDialog::kIdCaseSensitive, ControlKind::CheckBox, "Case &Sensitive", 0, 0, 0, QRect(8, 264, 184, 20)},
    {-1, ControlKind::Static, "&Value:", 0, 0, 0, QRect(204, 8, 180, 18)},
    {ValueListsDialog::kIdValue, ControlKind::Edit, "", 0, 0, kValueLimit, QRect(204, 28, 180, 22)},
    {ValueListsDialog::kIdValues, ControlKind::ListBox, "", 0, 0, 0, QRect(204, 56, 180, 228)},
    {ValueListsDialog::kIdGetValues, ControlKind::PushButton, "&Get Values", 0, 0, 0, QRect(396, 28, 90, 26)},
    {ValueListsDialog::kIdAdd, ControlKind::PushButton, "&Add", 0, 0, 0, QRect(396, 62, 90, 26)},
    {ValueListsDialog::kIdModify, ControlKind::PushButton, "&Modify", 0, 0, 0, QRect(396, 94, 90, 26)},
    {ValueListsDialog::kIdDelete, ControlKind::PushButton, "&Delete", 0, 0, 0, QRect(396, 126, 90, 26)},
    {ValueListsDialog::kIdClearAll, ControlKind::PushButton, "Clear &All", 0, 0, 0, QRect(396, 158, 90, 26)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(396, 194, 90, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(396, 226, 90, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "Help", 0, 0, 0, QRect(396, 258, 90, 26)},
};
const DialogTemplate kValueListsTemplate{"", 10059, "Value Lists", kValueListsControls, QSize(494, 292)};
// Must stay below the template it is given: objects of one source file are initialized in the
// order of their definition.
const DialogTemplateRegistration kValueListsRegistration(kValueListsTemplate);

constexpr ControlDecl kNameControls[] = {
    {ValueListNameDialog::kIdName, ControlKind::Edit, "", 0, 0, kNameLimit, QRect(8, 8, 300, 22)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(56, 40, 80, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(142, 40, 80, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "Help", 0, 0, 0, QRect(228, 40, 80, 26)},
};
const DialogTemplate kNameTemplate{"", 10058, "", kNameControls, QSize(316, 74)};
const DialogTemplateRegistration kNameRegistration(kNameTemplate);

bool isCharacterField(const FieldRecord& f) { return f.type() == 0; }
// Values can be read only for a column of the data source.
bool readsColumn(const FieldRecord& f) { return !f.isCalculated() && !f.isDuplicate() && !f.isTotal(); }

bool sameValue(const std::string& a, const std::string& b, bool caseSensitive) {
  return caseSensitive ? a == b : equalNoCaseAscii(a, b);
}

}  // namespace

// ---- Reading a column's values ----

int KesCompositeSql::ReadColumnValues(const FieldRecord& field,
                                      const std::function<bool(const char*)>& take) {
  // Answers 0 when the reading ended normally, also when take stopped it by returning false, and 1
  // when the column cannot be read or the driver fails. Values already handed to take before a
  // failure are not withdrawn, so the caller must discard them on 1.
  const int slot = SlotOfField(field);
  if (!m_current || slot < 0 || !readsColumn(field)) return 1;
  // Both names are quoted for the driver: a name cannot change the statement.
  m_nameRefused = false;
  std::string sql = "SELECT DISTINCT ";
  AppendName(sql, field.name, false);
  sql += " FROM ";
  AppendName(sql, TableNameForSql(slot, false), true);
  sql += " ORDER BY 1";
  // The flag is cleared before both names are appended and tested once after them, so a refusal of
  // either one stops the statement before it is executed.
  if (m_nameRefused) return 1;
  char error[256] = {0};
  if (ExecuteStatement(sql.c_str(), error, sizeof error) != 0) return 1;
  const QeHandle statement = m_current->libraryStatement;
  char value[kValueLimit + 1];
  // Goes in as the buffer's size and is looked at again after each fetch as the length of that
  // row's value. Both it and the buffer are bound to the statement, so they must outlive the fetch
  // loop.
  int length = int(sizeof value);
  // A failed bind skips the loop but still reaches EndStatement below; once the statement has been
  // executed there is no early return.
  int status = qeBindColChar(statement, 1, value, &length) == kQeOk ? 0 : 1;
  while (status == 0) {
    const int fetched = qeFetchNext(statement);
    if (fetched == kQeEndOfData) break;
    if (fetched != kQeOk && fetched != kQeRowWithInfo) {
      status = 1;
      break;
    }
    // A length of -1 is let through as a value; other negative lengths mark a row without one,
    // which is skipped and does not end the reading.
    if (length < 0 && length != -1) continue;  // NULL
    // The value as a row gives it, characters 1252 lacks as escapes.
    const std::string text = utf8Text() ? utf8ToCp1252(value) : std::string(value);
    if (!take(text.c_str())) break;
  }
  EndStatement();
  return status;
}

// Leaving the dialog by anything but OK changes no field, since the edits were made to the
// dialog's own copies.
void KesCompositeSql::RunValueLists() {
  ValueListsDialog dlg(m_doc, *this);
  if (RunModal(dlg) != kIdOk) return;
  // Only a list that changed is stored: a value's other texts stay with it.
  for (size_t i = 0; i < dlg.fields().size(); ++i) {
    FieldRecord* f = dlg.fields()[i];
    const std::vector<std::string>& values = dlg.lists()[i];
    std::vector<ValueListItem> old = f->valueList ? *f->valueList : std::vector<ValueListItem>();
    // The sizes are compared first, which keeps old[k] within range in the loop. A different order
    // counts as a change, and a field without a list equals an empty one, so no vector is
    // allocated for it.
    bool same = old.size() == values.size();
    for (size_t k = 0; same && k < values.size(); ++k) same = old[k].value == values[k];
    if (same) continue;
    std::vector<ValueListItem> items;
    for (const std::string& v : values) {
      // A value found in the old list starts as a copy of its old item, a new one as a default
      // item. With old values A, B and new values B, C, the item of B keeps its other members, C
      // starts fresh and A is dropped.
      ValueListItem item;
      for (const ValueListItem& o : old)
        if (o.value == v) item = o;
      item.value = v;
      items.push_back(std::move(item));
    }
    // The field holds its list by pointer, so an existing vector is reused and one is allocated
    // only where there was none. A list the user cleared stays as an empty vector, not as null.
    if (!f->valueList) f->valueList = new std::vector<ValueListItem>;
    *f->valueList = std::move(items);
  }
}

// ---- Value Lists ----

ValueListsDialog::ValueListsDialog(CKesDoc& doc, KesCompositeSql& sql)
    : Dialog(kValueListsTemplate), m_doc(doc), m_sql(sql) {}

bool ValueListsDialog::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  for (FieldRecord* f = m_doc.composite()->firstField(); f; f = f->nextInList) {
    const int row = addString(kIdColumns, f->name);
    // The row carries the field's index in the parallel vectors, taken before the push_back below,
    // so that showColumn need not rely on the row number being that index.
    setItemData(kIdColumns, row, intptr_t(m_fields.size()));
    std::vector<std::string> values;
    if (f->valueList)
      for (const ValueListItem& item : *f->valueList) values.push_back(item.value);
    m_fields.push_back(f);
    m_lists.push_back(std::move(values));
    m_caseSensitive.push_back(false);
  }
  if (!m_fields.empty()) setCurSel(kIdColumns, 0);
  showColumn();
  setFocus(kIdColumns);
  return false;
}

// Null while no column is selected, as in a report without fields. acceptValue and getValues use
// the result unchecked, so onCommand calls them only when a column is shown.
FieldRecord* ValueListsDialog::shownField() const {
  return m_shown >= 0 ? m_fields[size_t(m_shown)] : nullptr;
}

// Sets m_shown first, because the value list, the check box and updateState all read it. The box
// is refilled in the order of the working list, which the row-based edits in onCommand depend on.
void ValueListsDialog::showColumn() {
  const int row = curSel(kIdColumns);
  m_shown = row >= 0 ? int(itemData(kIdColumns, row)) : -1;
  resetContent(kIdValues);
  if (m_shown >= 0)
    for (const std::string& v : m_lists[size_t(m_shown)]) addString(kIdValues, v);
  checkButton(kIdCaseSensitive, m_shown >= 0 && m_caseSensitive[size_t(m_shown)] ? 1 : 0);
  setText(kIdValue, "");
  updateState();
}

// Derives every button's state from the controls as they stand, so it has to run after each change
// to the value text, the selection or the list. Modify needs both a text and a chosen row; Add
// needs only the text.
void ValueListsDialog::updateState() {
  const FieldRecord* f = shownField();
  const bool value = !text(kIdValue).empty();
  const bool chosen = curSel(kIdValues) >= 0;
  enable(kIdCaseSensitive, f && isCharacterField(*f));
  enable(kIdGetValues, f && readsColumn(*f));
  enable(kIdAdd, f && value);
  enable(kIdModify, f && value && chosen);
  enable(kIdDelete, f && chosen);
  enable(kIdClearAll, count(kIdValues) > 0);
  setText(kIdCount, std::to_string(count(kIdValues)));
}

bool ValueListsDialog::acceptValue(std::string* value) {
  const FieldRecord* f = shownField();
  *value = text(kIdValue);
  uint32_t refused = 0;
  // Only the digits 0 to 9 pass: "12" is taken, "-5" and "1.5" are refused. An empty text would
  // pass this test too; updateState keeps Add and Modify disabled for it.
  if (f->kind & kKindNumeric) {
    if (value->find_first_not_of("0123456789") != std::string::npos) refused = kStrDigitsOnly;
  } else if (f->kind & (kKindDate | kKindTime | kKindDateTime)) {
    double time = 0;
    int32_t day = 0;
    // Only the returned kind of text matters here, not the parsed day and time: a datetime column
    // takes 1 or 2, a time column only 3, a date column only 1.
    const int read = m_doc.composite()->expr().ParseDateTimeText(value->c_str(), &time, &day);
    if (f->kind & kKindDateTime) {
      if (read != 1 && read != 2) refused = kStrBadDateTime;
    } else if (f->kind & kKindTime) {
      if (read != 3) refused = kStrBadTime;
    } else if (read != 1) {
      refused = kStrBadDate;
    }
  }
  if (!refused) return true;
  m_doc.messages().ShowErrorOwned(dialogWindow(*this), resourceString(refused));
  // The refused text stays in the edit, fully selected, so that it can be corrected or typed over.
  setFocus(kIdValue);
  setSel(kIdValue, 0, -1);
  return false;
}

void ValueListsDialog::getValues() {
  const FieldRecord* f = shownField();
  const std::string maxText = text(kIdMaximum);
  // The length and digit tests come before std::stol, which would throw on an empty or non-numeric
  // text. Nine digits give at most 999999999, which fits a 32-bit long.
  if (maxText.empty() || maxText.size() > 9 || maxText.find_first_not_of("0123456789") != std::string::npos ||
      std::stol(maxText) == 0) {
    m_doc.messages().ShowErrorOwned(dialogWindow(*this), resourceString(kStrMaximumNotNumber));
    setFocus(kIdMaximum);
    setSel(kIdMaximum, 0, -1);
    return;
  }
  const long maximum = std::stol(maxText);
  const bool caseSensitive = isCharacterField(*f) && isChecked(kIdCaseSensitive) == 1;
  std::vector<std::string> values;
  long allowed = maximum;
  const int status = m_sql.ReadColumnValues(*f, [&](const char* v) {
    const std::string value(v);
    // Duplicates are passed over before the limit is tested, so they never cause the question.
    // When case is ignored the first spelling read is the one kept.
    for (const std::string& have : values)
      if (sameValue(have, value, caseSensitive)) return true;
    // With a maximum of 20 the question comes when a 21st different value arrives; Yes raises the
    // limit to 40, No ends the reading and keeps the 20. The statement is still open while the
    // question is shown.
    if (long(values.size()) == allowed) {
      const std::string question = formatMessageText(resourceString(kStrMoreValues), {FormatArg(int(allowed))});
      if (m_doc.messages().ShowMessageDialog(dialogWindow(*this), question, m_doc.dialogs().ProgramTitle(),
                                             kMsgYesNo) != kIdYes)
        return false;
      allowed += maximum;
    }
    values.push_back(value);
    return true;
  });
  if (status != 0) {
    m_doc.messages().ShowErrorOwned(dialogWindow(*this), resourceString(kStrCannotRead));
    return;
  }
  // Reached only after a successful read: the values collected replace the column's whole list,
  // typed ones included, while a failure leaves the old list as it was.
  m_lists[size_t(m_shown)] = std::move(values);
  showColumn();
}

void ValueListsDialog::onCommand(int id, Notify code) {
  // Null when no column is shown; the cases that touch the list test it first. A row number of the
  // values box is used directly as an index into this list, so both must be changed at the same
  // position.
  std::vector<std::string>* list = m_shown >= 0 ? &m_lists[size_t(m_shown)] : nullptr;
  switch (id) {
    case kIdColumns:
      if (code == Notify::SelChange) showColumn();
      return;
    case kIdValues:
      if (code == Notify::SelChange) {
        const int row = curSel(kIdValues);
        if (row >= 0) setText(kIdValue, itemText(kIdValues, row));
        updateState();
      }
      return;
    case kIdValue:
      if (code == Notify::Change) updateState();
      return;
    case kIdCaseSensitive:
      if (code == Notify::Clicked && list) m_caseSensitive[size_t(m_shown)] = isChecked(kIdCaseSensitive) == 1;
      return;
    case kIdGetValues:
      if (code == Notify::Clicked && list) getValues();
      return;
    case kIdAdd:
    case kIdModify: {
      if (code != Notify::Clicked || !list) return;
      std::string value;
      if (!acceptValue(&value)) return;
      int row = curSel(kIdValues);
      if (id == kIdAdd) {
        list->push_back(value);
        row = addString(kIdValues, value);
      } else if (row >= 0) {
        (*list)[size_t(row)] = value;
        // The row is replaced by deleting it and inserting the new text at the same place, which
        // keeps the box in step with the list and lets the row be selected again below.
        deleteString(kIdValues, row);
        insertString(kIdValues, row, value);
      }
      setCurSel(kIdValues, row);
      updateState();
      return;
    }
    case kIdDelete: {
      const int row = curSel(kIdValues);
      if (code != Notify::Clicked || !list || row < 0) return;
      list->erase(list->begin() + row);
      deleteString(kIdValues, row);
      setText(kIdValue, "");
      updateState();
      return;
    }
    case kIdClearAll:
      if (code != Notify::Clicked || !list) return;
      list->clear();
      resetContent(kIdValues);
      setText(kIdValue, "");
      updateState();
      return;
    default:
      break;
  }
  Dialog::onCommand(id, code);
}

// ---- The name entry ----

ValueListNameDialog::ValueListNameDialog(CKesDoc& doc, std::string name)
    : Dialog(kNameTemplate), m_doc(doc), m_name(std::move(name)) {}

bool ValueListNameDialog::onInitDialog(intptr_t) {
  // The template has an empty caption, so the title is set here from the string resources.
  setCaption(resourceString(kStrValueListName));
  m_doc.dialogs().CenterDialog(*this);
  setText(kIdName, m_name);
  setFocus(kIdName);
  setSel(kIdName, 0, -1);
  return false;
}

void ValueListNameDialog::onCommand(int id, Notify code) {
  if (id == kIdDialogHelp && code == Notify::Clicked) {
    m_doc.dialogs().ShowDialogHelp(*this, kHelpValueListName);
    return;
  }
  Dialog::onCommand(id, code);
}

// An empty name and one made only of spaces are both refused, and the dialog stays open. An
// accepted name is kept exactly as typed, outer spaces included; until then name() still gives the
// name passed to the constructor.
void ValueListNameDialog::onOK() {
  std::string name = text(kIdName);
  if (name.find_first_not_of(' ') == std::string::npos) {
    // The error box beeps.
    m_doc.messages().ShowErrorOwned(dialogWindow(*this), resourceString(kStrNameRequired));
    setFocus(kIdName);
    return;
  }
  m_name = std::move(name);
  endDialog(kIdOk);
}

}  // namespace kes
