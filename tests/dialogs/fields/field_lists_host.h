// A dialog holding the shared field lists (list boxes and a combo with
// the field-list behaviour, and a list view), recording its selection
// changes and private messages: for the field lists' tests and their
// benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "dialogs/fields/field_list_ctrl.h"
#include "dialogs/fields/field_lists.h"
#include "document/kes_doc.h"
#include "platform/ui/dialog.h"

namespace kes::test {

constexpr int kFlBox = 200, kFlCombo = 201, kFlView = 1241, kFlDrag = 400;

constexpr ControlDecl kFlHostControls[] = {
    {kFlBox, ControlKind::ListBox, "", 0, 0, 0, QRect(8, 8, 200, 200)},
    {kFlView, ControlKind::ListView, "", 0, 0, 0, QRect(220, 8, 400, 200)},
    {kFlCombo, ControlKind::ComboDropList, "", 0, 0, 0, QRect(8, 230, 200, 120)},
    {kFlDrag, ControlKind::ListBox, "", 0, 0, 0, QRect(630, 8, 200, 200)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(8, 220, 80, 24)},
};
const DialogTemplate kFlHostTemplate{"FieldListsHost", 0, "Fields", kFlHostControls, QSize(840, 260)};

// A dialog hosting both kinds of list, recording its selection changes
// and private messages.
class FieldListsHostDialog : public Dialog {
 public:
  explicit FieldListsHostDialog(CKesDoc& doc) : Dialog(kFlHostTemplate), m_doc(doc) {}
  std::vector<intptr_t> messages;
  int selChanges = 0, toggles = 0, comboChanges = 0;
  FieldListCtrl view;

  bool onInitDialog(intptr_t) override {
    for (int id : {kFlBox, kFlCombo, kFlDrag}) SubclassFieldList(m_doc, *this, id);
    return false;
  }
  void onDestroy() override {
    for (int id : {kFlBox, kFlCombo, kFlDrag}) UnsubclassFieldList(*this, id);
  }
  void onCommand(int id, Notify code) override {
    if (id == kFlCombo && code == Notify::SelChange) ++comboChanges;
    if (id == kFlBox && code == Notify::SelChange) {
      ++selChanges;
      if (OnFieldListSelect(m_doc, *this, kFlBox, nullptr)) ++toggles;
      return;
    }
    Dialog::onCommand(id, code);
  }
  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (id == kFlView && info.code == NotifyCode::Click) view.OnClickNotify(info.item);
    if (id == kFlView && info.code == NotifyCode::ColumnClick) view.OnColumnClickNotify(info.subItem);
    return 0;
  }
  intptr_t onUserMessage(int message, intptr_t param) override {
    messages.push_back(message * 10000 + param);
    return 0;
  }

 private:
  CKesDoc& m_doc;
};

}  // namespace kes::test
