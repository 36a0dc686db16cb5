/*
 * Runs two small modal dialogs for a KesCompositeSql and takes their results back.
 * ShowSqlStatement calls BuildSelectStatement and then, unless m_statement is empty, hands the
 * dialog its own copy to show. RunLimitResult gives the current row limit to its dialog, whose
 * onOK checks the typed text and stores the number in m_limit. The caller reads it back through
 * limit() only after the run answers kIdOk, then sets it and marks the composite if it differs.
 */
#include "data/sql/show_sql_dialog.h"

#include "data/sql/composite_sql.h"

#include "document/kes_doc.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrNumericRequired = 806;
constexpr uint32_t kStrNumberOutOfRange = 647;
constexpr uint32_t kHelpLimitResult = 1078;
// The most characters of the limit read, and the most a limit may have.
constexpr size_t kLimitTextRead = 28;
// Nine digits give at most 999999999, which fits a 32-bit long, so std::stol in onOK cannot go out
// of range.
constexpr size_t kLimitDigits = 9;

constexpr ControlDecl kShowSqlControls[] = {
    {ShowSqlDialog::kIdStatement, ControlKind::MultiEdit, "", kCtlReadOnly, 0, 0, QRect(8, 8, 420, 150)},
    {kIdCancel, ControlKind::DefPushButton, "Cancel", 0, 0, 0, QRect(256, 166, 82, 26)},
    {ShowSqlDialog::kIdCopy, ControlKind::PushButton, "&Copy", 0, 0, 0, QRect(346, 166, 82, 26)},
};
const DialogTemplate kShowSqlTemplate{"DShowSQL", 0, "Show SQL", kShowSqlControls, QSize(436, 200)};
const DialogTemplateRegistration kShowSqlRegistration(kShowSqlTemplate);

constexpr ControlDecl kLimitControls[] = {
    {LimitResultDialog::kIdEntire, ControlKind::RadioButton, "&Entire Result Set", kCtlGroupStart},
    {LimitResultDialog::kIdMaximum, ControlKind::RadioButton, "&Maximum Row:"},
    {LimitResultDialog::kIdLimit, ControlKind::Edit, "", kCtlSameRow, 0, int(kLimitTextRead)},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kLimitTemplate{"DLimitResult", 0, "Limit Result", kLimitControls};
const DialogTemplateRegistration kLimitRegistration(kLimitTemplate);

}  // namespace

ShowSqlDialog::ShowSqlDialog(CKesDoc& doc, std::string statement)
    : Dialog(kShowSqlTemplate), m_doc(doc), m_statement(std::move(statement)) {}

bool ShowSqlDialog::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  setText(kIdStatement, m_statement);
  setFocus(kIdCancel);
  return false;
}

void ShowSqlDialog::onCommand(int id, Notify code) {
  if (id == kIdCopy && code == Notify::Clicked) {
    // All of the statement, not only the part the box shows.
    setSel(kIdStatement, 0, -1);
    setClipboardText(text(kIdStatement));
    return;
  }
  Dialog::onCommand(id, code);
}

LimitResultDialog::LimitResultDialog(CKesDoc& doc, long limit)
    : Dialog(kLimitTemplate), m_doc(doc), m_limit(limit) {}

bool LimitResultDialog::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  if (m_limit == 0) {
    checkRadioButton(kIdEntire, kIdMaximum, kIdEntire);
    setText(kIdLimit, "");
    enable(kIdLimit, false);
    setFocus(kIdOk);
  } else {
    checkRadioButton(kIdEntire, kIdMaximum, kIdMaximum);
    setText(kIdLimit, std::to_string(m_limit));
    setFocus(kIdLimit);
    setSel(kIdLimit, 0, -1);
  }
  return false;
}

void LimitResultDialog::onCommand(int id, Notify code) {
  if (code == Notify::Clicked && id == kIdMaximum) {
    enable(kIdLimit, true);
    setFocus(kIdLimit);
    return;
  }
  if (code == Notify::Clicked && id == kIdEntire) {
    // onOK reads only the edit box, not the radio buttons, so emptying the box is what makes the
    // limit 0.
    setText(kIdLimit, "");
    enable(kIdLimit, false);
    return;
  }
  if (id == kIdDialogHelp) {
    m_doc.dialogs().ShowDialogHelp(*this, kHelpLimitResult);
    return;
  }
  Dialog::onCommand(id, code);
}

void LimitResultDialog::onOK() {
  // Takes "  42  " as 42: trailing blanks are cut, leading ones skipped from first on. A box left
  // empty or blank gives 0, all rows, even with Maximum Row chosen.
  std::string t = text(kIdLimit, kLimitTextRead);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  const size_t first = t.find_first_not_of(' ');
  long value = 0;
  if (first != std::string::npos) {
    // Any character but a digit after the leading blanks is refused, so "-5" and "1 000" get the
    // message and the dialog stays open.
    if (t.find_first_not_of("0123456789", first) != std::string::npos) {
      m_doc.messages().ShowErrorOwned(dialogWindow(*this), resourceString(kStrNumericRequired));
      setFocus(kIdLimit);
      return;
    }
    // Leading blanks count: a longer text could pass the largest limit.
    if (t.size() > kLimitDigits) {
      // Three blanks and seven digits make ten characters and are refused too.
      m_doc.messages().ShowWarning(resourceString(kStrNumberOutOfRange));
      setFocus(kIdLimit);
      return;
    }
    value = std::stol(t.substr(first));
  }
  // Set only after the checks, so limit() keeps its old value when the text is refused or the
  // dialog cancelled.
  m_limit = value;
  endDialog(kIdOk);
}

}  // namespace kes

namespace kes {

void KesCompositeSql::ShowSqlStatement() {
  BuildSelectStatement(3);
  if (m_statement.empty()) return;
  ShowSqlDialog dlg(m_doc, m_statement);
  RunModal(dlg);
}

void KesCompositeSql::RunLimitResult() {
  const long before = GetMaxRows();
  LimitResultDialog dlg(m_doc, before);
  if (RunModal(dlg) != kIdOk) return;
  SetMaxRows(dlg.limit());
  // Going from 500 to 500 leaves the flag alone; going from 500 to 0 sets it. It is not cleared
  // here.
  if (dlg.limit() != before) m_composite.m_limitedResult = true;
}

}  // namespace kes
