/*
 * Builds and fills the confirmation for a stored statement: the constructor only keeps both texts,
 * and onInitDialog copies them into the controls once the dialog opens.
 */
#include "data/sql/statement_dialog.h"

namespace kes {

namespace {

constexpr ControlDecl kControls[] = {
    {-1, ControlKind::Static, "This report runs the following SQL statement on its data source:"},
    {StatementDialog::kIdSource, ControlKind::Static, ""},
    {StatementDialog::kIdStatement, ControlKind::MultiEdit, "", kCtlReadOnly},
    {kIdOk, ControlKind::PushButton, "&Run"},
    {kIdCancel, ControlKind::DefPushButton, "&Cancel", kCtlSameRow},
};
const DialogTemplate kTemplate{"SQLSTATEMENT", 0, "Run SQL Statement", kControls};
const DialogTemplateRegistration kRegistration(kTemplate);

}  // namespace

StatementDialog::StatementDialog(std::string source, std::string statement)
    : Dialog(kTemplate), m_source(std::move(source)), m_statement(std::move(statement)) {}

bool StatementDialog::onInitDialog(intptr_t) {
  setText(kIdSource, m_source);
  setText(kIdStatement, m_statement);
  // Cancel has the focus as well as being the default button, so a stray Return or space bar runs
  // nothing.
  setFocus(kIdCancel);
  return false;
}

}  // namespace kes
