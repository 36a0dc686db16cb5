/*
 * Lets the user pick one calculation, conditional total or user function from a list and hands it
 * back through a slot in the document. One dialog class serves both pickers: a flag set at
 * construction decides which template, which list control and which result slot are used. Moving
 * through the list or typing in the Go to box refreshes the expression pane, and OK or a double
 * click stores the choice and ends the dialog with 1. The slot is written only on success and not
 * cleared on cancel, so callers must test the return value before reading it.
 */
#include "dialogs/calc/calculation_pickers.h"

#include <string>

#include "composite/composite.h"
#include "dialogs/calc/calculation_list.h"
#include "dialogs/fields/field_list_ctrl.h"
#include "dialogs/fields/field_type_list_ctrl.h"
#include "document/kes_doc.h"
#include "expr/user_function.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kIdGoTo = 1268;
constexpr int kIdList = 1241;
constexpr int kIdPane = 1236;
// Shown when OK is pressed in the Calculated Expression picker without a current field.
constexpr uint32_t kStrSelectField = 631;
constexpr uint32_t kHelpCalculationPicker = 1005, kHelpUserFunctionPicker = 1041;

// Both pickers; the User Functions picker labels its Go to box "Go To
// UDF:" and takes at most 29 characters there.
constexpr ControlDecl kPickerControls[] = {
    {-1, ControlKind::Static, "Go to field:", 0, 0, 0, QRect(8, 11, 80, 20)},
    {kIdGoTo, ControlKind::Edit, "", 0, 0, 129, QRect(90, 8, 230, 24)},
    {kIdList, ControlKind::ListView, "", 0, 0, 0, QRect(8, 38, 312, 180)},
    {-1, ControlKind::GroupBox, "Expression", 0, 0, 0, QRect(8, 222, 312, 90)},
    {kIdPane, ControlKind::MultiEdit, "", kCtlReadOnly, 0, 0, QRect(16, 242, 296, 62)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(328, 8, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(328, 40, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(328, 72, 88, 26)},
};
// Both templates use the same controls, so a change to kPickerControls affects both pickers; what
// differs is set in onInitDialog.
const DialogTemplate kCalcTemplate{"", 10096, "Calculated Expression", kPickerControls, QSize(424, 320)};
const DialogTemplateRegistration kCalcRegistration(kCalcTemplate);
const DialogTemplate kUdfTemplate{"", 10095, "User Functions", kPickerControls, QSize(424, 320)};
const DialogTemplateRegistration kUdfRegistration(kUdfTemplate);

// The pane of the Calculated Expression picker: the item's text without
// trailing blanks.
std::string pickerPaneText(const CKesDoc& doc, const FieldRecord* f) {
  if (!f) return {};
  // The spacing adds a blank after a comma that ends the expression, so "a," arrives as "a, " and
  // is cut back to "a,".
  std::string out = FieldExpressionText(doc, *f);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Both list controls are members, but only the one that m_functions selects is initialised; each
// use of a list has to branch on the flag.
class PickerDialog : public Dialog {
 public:
  PickerDialog(CKesDoc& doc, bool functions)
      : Dialog(functions ? kUdfTemplate : kCalcTemplate), m_doc(doc), m_functions(functions) {}

  bool onInitDialog(intptr_t) override {
    if (m_functions) {
      // Over the window it was called from (the expression editor), where
      // the call it picks goes.
      m_doc.dialogs().CenterDialog(*this);
      setText(-1, "Go To UDF:");
      limitText(kIdGoTo, 29);
      m_udfList.Init(*this, kIdList, m_doc, nullptr);
    } else {
      // Needs the dialog's window to exist, since the place is computed from its size; the
      // constructor would be too early.
      PlaceAtLowerRight(*this, m_doc.dialogs().MainWindow());
      m_fieldList.Init(*this, kIdList, m_doc, calcPickerFilter, -2, 3);
    }
    // Reads the list's current item, so it must follow the list's Init.
    showPane();
    return true;
  }

  void showPane() {
    if (m_functions) {
      setText(kIdPane, UserFunctionText(m_udfList.currentFunction()));
      // Only the function picker disables OK without a choice. The field picker leaves it enabled,
      // and onOK answers with a message.
      enable(kIdOk, m_udfList.currentFunction() != nullptr);
    } else {
      setText(kIdPane, pickerPaneText(m_doc, currentField()));
    }
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdGoTo && code == Notify::Change) {
      // Rewriting the box after a refused character causes another Change, which passes through
      // here again with the shortened text.
      GoToWithBeep(*this, kIdGoTo, [this](std::string_view t) {
        return m_functions ? m_udfList.SetFilterText(t) : m_fieldList.SetFilterText(t);
      });
      showPane();
      return;
    }
    if (id == kIdDialogHelp && code == Notify::Clicked) {
      onHelpInfo(0);
      return;
    }
    Dialog::onCommand(id, code);
  }

  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (id != kIdList) return Dialog::onNotify(id, info);
    // A double click does what a click does, then confirms.
    const bool pick = info.code == NotifyCode::DoubleClick;
    if (info.code == NotifyCode::ColumnClick) {
      if (m_functions) m_udfList.OnColumnClickNotify(info.subItem);
      else m_fieldList.OnColumnClickNotify(info.subItem);
    } else if ((info.code == NotifyCode::ItemChanged && info.selected) || info.code == NotifyCode::Click || pick) {
      const bool taken = m_functions ? m_udfList.OnClickNotify(info.item) : m_fieldList.SelectItemFromNotify(info.item);
      if (taken) showPane();
      // Both conditions matter: a double click on something the list does not take must not
      // confirm the item that was current before.
      if (pick && taken) onOK();
    }
    return 0;
  }

  bool onHelpInfo(int) override {
    showHelpTopic(m_doc.dialogs().HelpFile(), m_functions ? kHelpUserFunctionPicker : kHelpCalculationPicker);
    return true;
  }

  void onOK() override {
    if (m_functions) {
      // OK is disabled in this state; the test covers calls that do not come from the button.
      if (!m_udfList.currentFunction()) return;
      m_doc.m_pPickedUserFunction = m_udfList.currentFunction();
      endDialog(1);
      return;
    }
    FieldRecord* f = currentField();
    if (!f) {
      // The dialog stays open after the message, so the user can still choose.
      m_doc.messages().ShowErrorOwned(dialogWindow(*this), resourceString(kStrSelectField));
      return;
    }
    m_doc.m_pPickedItem = f;
    endDialog(1);
  }
  void onCancel() override { endDialog(0); }

 private:
  // The list keeps a position, not a record; a negative one means that no field is current, and
  // then the answer is null.
  FieldRecord* currentField() const {
    CKesComposite* c = m_doc.composite();
    const int p = m_fieldList.currentField();
    return c && p >= 0 ? c->FieldByIndex(uint32_t(p)) : nullptr;
  }

  CKesDoc& m_doc;
  bool m_functions;
  FieldListCtrl m_fieldList;
  FieldTypeListCtrl m_udfList;
};

int runPicker(CKesDoc& doc, QWidget* owner, bool functions) {
  PickerDialog dlg(doc, functions);
  // Results other than 1 count as cancelled, so callers see just 1 or 0.
  return dlg.doModal(owner) == 1 ? 1 : 0;
}

}  // namespace

// Both entry points ignore their last argument. This one leaves its choice in m_pPickedItem, the
// other in m_pPickedUserFunction.
int RunCalculationPicker(CKesDoc& doc, QWidget* owner, int) { return runPicker(doc, owner, false); }
int RunUserFunctionPicker(CKesDoc& doc, QWidget* owner, int) { return runPicker(doc, owner, true); }

}  // namespace kes
