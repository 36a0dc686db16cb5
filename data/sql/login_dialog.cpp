/*
 * Shows the data source's name and takes a login for it. The caller may preset userName, which
 * fills its field. Only onOK copies the two fields back, so after a cancel the members hold what
 * they held before.
 */
#include "data/sql/login_dialog.h"

namespace kes {

namespace {

constexpr int kNameLimit = 128;

constexpr ControlDecl kControls[] = {
    {-1, ControlKind::Static, "Data source:"},
    {LoginDialog::kIdSourceName, ControlKind::Static, "", kCtlSameRow},
    {-1, ControlKind::Static, "User name:"},
    {LoginDialog::kIdUserName, ControlKind::Edit, "", kCtlSameRow, 0, kNameLimit},
    {-1, ControlKind::Static, "Password:"},
    {LoginDialog::kIdPassword, ControlKind::Edit, "", kCtlSameRow | kCtlPassword, 0, kNameLimit},
    {kIdOk, ControlKind::DefPushButton, "&OK"},
    {kIdCancel, ControlKind::PushButton, "&Cancel", kCtlSameRow},
};
const DialogTemplate kTemplate{"SQLLOGIN", 0, "Login", kControls};
const DialogTemplateRegistration kRegistration(kTemplate);

}  // namespace

LoginDialog::LoginDialog(std::string source) : Dialog(kTemplate), m_source(std::move(source)) {}

bool LoginDialog::onInitDialog(intptr_t) {
  setText(kIdSourceName, m_source);
  setText(kIdUserName, userName);
  setFocus(kIdUserName);
  // By the Windows dialog convention, false keeps the focus set just above, where true would ask
  // for the default one.
  return false;
}

void LoginDialog::onOK() {
  userName = text(kIdUserName);
  password = text(kIdPassword);
  endDialog(kIdOk);
}

}  // namespace kes
