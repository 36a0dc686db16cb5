/*
 * Shows three radio buttons and passes the choice through the document's justifyPosition, which is
 * both the starting value and the result. RunJustifyDialog runs the dialog for either mode.
 * RunItemJustifyDialog wraps it for one line or box: it loads the item's position and the help
 * topic into the document first, and writes the item after OK.
 */
#include "dialogs/fields/justify_dialog.h"

#include "dialogs/fields/item_alignment.h"
#include "document/kes_doc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kIdLeft = 200, kIdCenter = 201, kIdRight = 202;
constexpr uint32_t kStrJustifyCaption = 79, kStrAlignmentCaption = 826;
constexpr int kItemAlignmentHelpTopic = 1025;

constexpr ControlDecl kJustifyControls[] = {
    {kIdLeft, ControlKind::RadioButton, "&Left", 0, 0, 0, QRect(16, 12, 100, 22)},
    {kIdCenter, ControlKind::RadioButton, "&Center", 0, 0, 0, QRect(16, 38, 100, 22)},
    {kIdRight, ControlKind::RadioButton, "&Right", 0, 0, 0, QRect(16, 64, 100, 22)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(132, 8, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(132, 40, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(132, 72, 88, 26)},
};
const DialogTemplate kJustifyTemplate{"DJLCR", 0, "Band Line Justify", kJustifyControls, QSize(228, 106)};
const DialogTemplateRegistration kJustifyRegistration(kJustifyTemplate);

class JustifyDialog : public Dialog {
 public:
  JustifyDialog(CKesDoc& doc, int mode) : Dialog(kJustifyTemplate), m_doc(doc), m_mode(mode) {}

  bool onInitDialog(intptr_t) override {
    // A position outside 0 to 2 is clamped so that one of the three buttons is always checked; 5
    // starts at Right. The document's own value stays as it was until a button is clicked.
    const int position = std::clamp(m_doc.justifyPosition, 0, 2);
    checkRadioButton(kIdLeft, kIdRight, kIdLeft + position);
    setCaption(resourceString(m_mode ? kStrAlignmentCaption : kStrJustifyCaption));
    m_doc.dialogs().CenterDialog(*this);
    return true;
  }
  void onCommand(int id, Notify code) override {
    if (code == Notify::Clicked && id >= kIdLeft && id <= kIdRight) {
      m_doc.justifyPosition = id - kIdLeft;
      return;
    }
    if (code == Notify::Clicked && id == kIdDialogHelp) {
      showHelpTopic(m_doc.dialogs().HelpFile(), uint32_t(m_doc.m_justifyHelpTopic));
      return;
    }
    Dialog::onCommand(id, code);
  }
  void onOK() override { endDialog(1); }
  void onCancel() override { endDialog(0); }

 private:
  CKesDoc& m_doc;
  int m_mode;
};

}  // namespace

int RunJustifyDialog(CKesDoc& doc, int mode) {
  JustifyDialog dlg(doc, mode);
  KesDocDialogs& dialogs = doc.dialogs();
  // Begin and End must stay paired around doModal, with no return between them.
  dialogs.BeginModalDialog();
  QWidget* owner = dialogs.GetFrameWindowHandle() ? dialogs.GetFrameWindowHandle() : dialogs.MainWindow();
  const int result = dlg.doModal(owner);
  dialogs.EndModalDialog();
  return result == 1 ? 1 : 0;
}

int RunItemJustifyDialog(CKesDoc& doc, LayoutItem* item) {
  if (!item || !(item->itemFlags & kItemLineOrBox)) return 0;
  // This replaces whatever position the document held, and Cancel does not put it back; the item
  // itself is written after OK alone.
  doc.justifyPosition = itemAlignment(item);
  doc.m_justifyHelpTopic = kItemAlignmentHelpTopic;
  if (RunJustifyDialog(doc, 1) != 1) return 0;
  SetItemAlignmentByKind(doc, item, doc.justifyPosition, false, 0);
  return 1;
}

}  // namespace kes
