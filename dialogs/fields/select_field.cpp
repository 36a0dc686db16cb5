#include "dialogs/fields/select_field.h"

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"

namespace kes {

namespace {

constexpr int kIdList = 1241;

constexpr ControlDecl kControls[] = {
    {kIdList, ControlKind::ListBox, "", 0, 0, 0, QRect(8, 8, 260, 240)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(276, 8, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(276, 40, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(276, 72, 88, 26)},
};
const DialogTemplate kTemplate{"", 10099, "Select Field", kControls, QSize(372, 256)};
const DialogTemplateRegistration kRegistration(kTemplate);

class SelectFieldDialog : public Dialog {
 public:
  SelectFieldDialog(CKesDoc& doc, const SelectFieldRequest& request)
      : Dialog(kTemplate), m_doc(doc), m_request(request) {}

  int chosen() const { return m_chosen; }

  bool onInitDialog(intptr_t) override {
    if (!m_request.title.empty()) setCaption(m_request.title);
    setText(kIdOk, m_request.okText);
    if (CKesComposite* c = m_doc.composite()) {
      int position = 0;
      for (FieldRecord* f = c->firstField(); f; f = f->nextInList, ++position) {
        if (m_request.filter && !m_request.filter(*f)) continue;
        const int row = addString(kIdList, f->name);
        setItemData(kIdList, row, position);
      }
    }
    return true;
  }
  void onCommand(int id, Notify code) override {
    if (id == kIdList && code == Notify::DoubleClick) return onOK();
    if (id == kIdDialogHelp && code == Notify::Clicked) {
      showHelpTopic(m_doc.dialogs().HelpFile(), uint32_t(m_request.helpContext));
      return;
    }
    Dialog::onCommand(id, code);
  }
  void onOK() override {
    const int row = curSel(kIdList);
    if (row < 0) return;
    m_chosen = int(itemData(kIdList, row));
    endDialog(1);
  }

 private:
  CKesDoc& m_doc;
  const SelectFieldRequest& m_request;
  int m_chosen = -1;
};

}  // namespace

bool defaultFieldFilter(const FieldRecord& field) { return !field.isDuplicate(); }
bool parameterFieldFilter(const FieldRecord& field) { return field.isParameter() && !field.isDuplicate(); }
bool fieldFilterDefault(const FieldRecord& field) { return !(field.options & kOptDoubtfulRelation); }

int RunSelectFieldDialog(CKesDoc& doc, const SelectFieldRequest& request, QWidget* owner) {
  SelectFieldDialog dlg(doc, request);
  return dlg.doModal(owner) == 1 ? dlg.chosen() : -1;
}

}  // namespace kes
