/*
 * Sets a report's two passwords, or checks two entries against them, as the mode given to the
 * constructor decides. onInitDialog prepares the same controls for either use, and onOK reads both
 * edits and then stores them in the document or compares them with what it holds.
 * RunSecurityDialog wraps the modal run and reduces its result to 1 or 0, so its caller cannot
 * tell a wrong password from Cancel.
 */
#include "dialogs/report/security_dialog.h"

#include "document/kes_doc.h"
#include "reportfile/passwords.h"

namespace kes {

namespace {

constexpr uint32_t kHelpTopic = 1146;

constexpr ControlDecl kControls[] = {
    {SecurityDialog::kIdDesignerLabel, ControlKind::Static, "Set Designer Password:"},
    {SecurityDialog::kIdDesignerEdit, ControlKind::Edit, "", kCtlPassword, 0, int(kPasswordMax)},
    {SecurityDialog::kIdRuntimeLabel, ControlKind::Static, "Set Runtime Password:"},
    {SecurityDialog::kIdRuntimeEdit, ControlKind::Edit, "", kCtlPassword, 0, int(kPasswordMax)},
    {SecurityDialog::kIdNote, ControlKind::Static,
     "Passwords are case sensitive and may be up to 30 characters in length."},
    {kIdOk, ControlKind::DefPushButton, "&OK"},
    {kIdCancel, ControlKind::PushButton, "&Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kTemplate{"", 10086, "Security", kControls};
const DialogTemplateRegistration kRegistration(kTemplate);

}  // namespace

SecurityDialog::SecurityDialog(CKesDoc& doc, int mode) : Dialog(kTemplate), m_doc(doc), m_mode(mode) {}

bool SecurityDialog::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  limitText(kIdDesignerEdit, int(kPasswordMax));
  limitText(kIdRuntimeEdit, int(kPasswordMax));
  if (m_mode == kSecuritySet) {
    setText(kIdDesignerLabel, "Set Designer Password:");
    setText(kIdRuntimeLabel, "Set Runtime Password:");
    setText(kIdDesignerEdit, m_doc.m_strDesignerPassword);
    setText(kIdRuntimeEdit, m_doc.m_strRuntimePassword);
    return true;
  }
  setFocus(kIdDesignerEdit);
  show(kIdNote, false);
  setText(kIdDesignerLabel, "Verify Designer Password:");
  setText(kIdRuntimeLabel, "Verify Runtime Password:");
  setText(kIdDesignerEdit, "");
  setText(kIdRuntimeEdit, "");
  // A password that is not set has nothing to verify, so its label and edit are hidden. The edit
  // was cleared above and stays empty, which equals the empty stored password in onOK and leaves
  // the result to the other entry.
  if (m_doc.m_strDesignerPassword.empty()) {
    show(kIdDesignerLabel, false);
    show(kIdDesignerEdit, false);
    // The focus was put on the designer edit above and has to move on, as that edit is now hidden.
    setFocus(kIdRuntimeEdit);
  }
  if (m_doc.m_strRuntimePassword.empty()) {
    show(kIdRuntimeLabel, false);
    show(kIdRuntimeEdit, false);
  }
  return false;
}

void SecurityDialog::onCommand(int id, Notify code) {
  if (id == kIdDialogHelp)
    m_doc.dialogs().ShowDialogHelp(*this, kHelpTopic);
  else
    Dialog::onCommand(id, code);
}

std::string SecurityDialog::entry(int id) const { return text(id, kPasswordMax); }

void SecurityDialog::onOK() {
  std::string designer = entry(kIdDesignerEdit), runtime = entry(kIdRuntimeEdit);
  if (m_mode == kSecuritySet) {
    m_doc.m_strDesignerPassword = designer;
    m_doc.m_strRuntimePassword = runtime;
    endDialog(kIdOk);
    return;
  }
  // Both entries must match. A mismatch closes the dialog as well, so a second try needs a new
  // run.
  bool match = designer == m_doc.m_strDesignerPassword && runtime == m_doc.m_strRuntimePassword;
  endDialog(match ? kIdOk : 0);
}

int RunSecurityDialog(CKesDoc& doc, int mode) {
  SecurityDialog dlg(doc, mode);
  KesDocDialogs& dialogs = doc.dialogs();
  // BeginModalDialog and EndModalDialog bracket doModal; keep them paired if a return is added
  // between them.
  dialogs.BeginModalDialog();
  QWidget* owner = dialogs.GetFrameWindowHandle() ? dialogs.GetFrameWindowHandle() : dialogs.MainWindow();
  int result = dlg.doModal(owner);
  dialogs.EndModalDialog();
  return result == kIdOk ? 1 : 0;
}

}  // namespace kes
