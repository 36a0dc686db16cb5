#include "dialogs/calc/install_calculation_dialogs.h"

#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/expression_editor.h"
#include "document/kes_doc.h"

namespace kes {

void InstallCalculationDialogs(CKesDoc& doc) {
  doc.m_reportDialogs.expressionEditor = RunExpressionEditor;
  doc.m_reportDialogs.dependentsDialog = RunDependentsDialog;
}

}  // namespace kes
