#include "dialogs/calc/calculation_pickers.h"

#include <string>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "expr/user_function.h"
#include "platform/char_case.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kIdGoTo = 1268;
constexpr int kIdList = 1241;
constexpr int kIdPane = 1236;
constexpr uint32_t kStrSelectField = 631;

// Both pickers: the User Functions picker's label reads "Go To UDF:".
constexpr ControlDecl kControls[] = {
    {-1, ControlKind::Static, "Go to field:", 0, 0, 0, QRect(8, 10, 90, 18)},
    {kIdGoTo, ControlKind::Edit, "", 0, 0, 0, QRect(100, 6, 220, 24)},
    {kIdList, ControlKind::ListBox, "", 0, 0, 0, QRect(8, 36, 312, 180)},
    {-1, ControlKind::Static, "Expression", 0, 0, 0, QRect(8, 222, 200, 18)},
    {kIdPane, ControlKind::MultiEdit, "", kCtlReadOnly, 0, 0, QRect(8, 242, 312, 70)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(328, 6, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(328, 38, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(328, 70, 88, 26)},
};
const DialogTemplate kCalcTemplate{"", 10096, "Calculated Expression", kControls, QSize(424, 320)};
const DialogTemplateRegistration kCalcRegistration(kCalcTemplate);
const DialogTemplate kUdfTemplate{"", 10095, "User Functions", kControls, QSize(424, 320)};
const DialogTemplateRegistration kUdfRegistration(kUdfTemplate);

// A total's description and condition, or a calculation's expression with
// a blank after every comma.
std::string paneText(const FieldRecord& f) {
  std::string out;
  if (f.isCalculated()) {
    for (char ch : f.expressionText) {
      out += ch;
      if (ch == ',') out += ' ';
    }
  } else {
    out = f.comment + " Condition: " + f.conditionText;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

class PickerDialog : public Dialog {
 public:
  PickerDialog(CKesDoc& doc, bool functions)
      : Dialog(functions ? kUdfTemplate : kCalcTemplate), m_doc(doc), m_functions(functions) {}

  bool onInitDialog(intptr_t) override {
    if (m_functions) setText(-1, "Go To UDF:");
    CKesComposite* c = m_doc.composite();
    if (c && m_functions) {
      for (UserFunctionRecord* f = c->expr().userFunctions(); f; f = f->next) {
        int row = addString(kIdList, f->name);
        setItemData(kIdList, row, reinterpret_cast<intptr_t>(f));
      }
    } else if (c) {
      for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
        const bool calc = f->isCalculated() && !f->isDuplicate();
        const bool totalWithCondition = f->isTotal() && !f->conditionText.empty();
        if (!calc && !totalWithCondition) continue;
        int row = addString(kIdList, f->name);
        setItemData(kIdList, row, reinterpret_cast<intptr_t>(f));
      }
    }
    enable(kIdOk, !m_functions);
    return true;
  }

  void showPane() {
    const int row = curSel(kIdList);
    if (row < 0) {
      setText(kIdPane, "");
    } else if (m_functions) {
      setText(kIdPane, reinterpret_cast<UserFunctionRecord*>(itemData(kIdList, row))->bodyText);
    } else {
      setText(kIdPane, paneText(*reinterpret_cast<FieldRecord*>(itemData(kIdList, row))));
    }
    if (m_functions) enable(kIdOk, row >= 0);
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdGoTo && code == Notify::Change) {
      std::string typed = text(kIdGoTo);
      if (typed.empty()) return;
      int row = findString(kIdList, -1, typed);
      if (row < 0 || !startsWithNoCase(itemText(kIdList, row), typed)) {
        // Nothing matches: the last character goes, with a beep.
        dialogHost().beep();
        typed.pop_back();
        setText(kIdGoTo, typed);
        setSel(kIdGoTo, int(typed.size()), int(typed.size()));
        return;
      }
      setCurSel(kIdList, row);
      showPane();
      return;
    }
    if (id == kIdList && code == Notify::SelChange) {
      showPane();
      return;
    }
    if (id == kIdList && code == Notify::DoubleClick) {
      onOK();
      return;
    }
    if (id == kIdDialogHelp && code == Notify::Clicked) {
      showHelpTopic(m_doc.dialogs().HelpFile(), m_functions ? 1041 : 1005);
      return;
    }
    Dialog::onCommand(id, code);
  }

  void onOK() override {
    const int row = curSel(kIdList);
    if (row < 0) {
      if (!m_functions) m_doc.messages().ShowErrorOwned(owner(), resourceString(kStrSelectField));
      return;
    }
    if (m_functions) m_doc.m_pPickedUserFunction = reinterpret_cast<UserFunctionRecord*>(itemData(kIdList, row));
    else m_doc.m_pPickedItem = reinterpret_cast<FieldRecord*>(itemData(kIdList, row));
    endDialog(1);
  }
  void onCancel() override { endDialog(0); }

 private:
  static bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalNoCase1252(text.substr(0, prefix.size()), prefix);
  }

  CKesDoc& m_doc;
  bool m_functions;
};

int runPicker(CKesDoc& doc, QWidget* owner, bool functions) {
  PickerDialog dlg(doc, functions);
  return dlg.doModal(owner) == 1 ? 1 : 0;
}

}  // namespace

int RunCalculationPicker(CKesDoc& doc, QWidget* owner, int) { return runPicker(doc, owner, false); }
int RunUserFunctionPicker(CKesDoc& doc, QWidget* owner, int) { return runPicker(doc, owner, true); }

}  // namespace kes
