// A stand-in for an open Insert Field window: registered with the
// document while it lives, it records the messages the document sends it
// (1052 when the field list changed, with the field to make current).
#pragma once

#include <utility>
#include <vector>

#include "document/kes_doc.h"
#include "platform/ui/dialog.h"

namespace kes::test {

class FieldListListener : public Dialog {
 public:
  explicit FieldListListener(CKesDoc& doc) : Dialog(templ()), m_doc(doc) {
    open = createModeless();
    m_doc.dialogs().SetInsertFieldWindow(this);
  }
  ~FieldListListener() override {
    m_doc.dialogs().SetInsertFieldWindow(nullptr);
    destroyWindow();
  }
  intptr_t onUserMessage(int message, intptr_t param) override {
    heard.emplace_back(message, param);
    return 1;
  }
  bool open = false;
  std::vector<std::pair<int, intptr_t>> heard;

 private:
  static const DialogTemplate& templ() {
    static constexpr ControlDecl kControls[] = {{kIdCancel, ControlKind::PushButton, "Close"}};
    static const DialogTemplate t{"FieldListListener", 0, "Insert Field", kControls};
    return t;
  }
  CKesDoc& m_doc;
};

}  // namespace kes::test
