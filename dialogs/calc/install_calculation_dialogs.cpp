#include "dialogs/calc/install_calculation_dialogs.h"

#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/expression_editor.h"
#include "dialogs/calc/record_selection.h"
#include "document/kes_doc.h"

namespace kes {

void InstallCalculationDialogs(CKesDoc& doc) {
  doc.m_reportDialogs.expressionEditor = RunExpressionEditor;
  doc.m_reportDialogs.dependentsDialog = RunDependentsDialog;
  doc.m_reportDialogs.recordSelection = [](CKesDoc& d) { return RunRecordSelectionDialog(d); };
}

}  // namespace kes
