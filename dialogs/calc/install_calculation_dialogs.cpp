/*
 * Points the document's report-dialog links at the functions that run the dialogs, so a caller
 * holding the document can open them through it. Two functions are stored directly; the others are
 * wrapped in lambdas that capture nothing and get the document as an argument.
 */
#include "dialogs/calc/install_calculation_dialogs.h"

#include "dialogs/calc/calculation_list.h"
#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/expression_editor.h"
#include "dialogs/calc/parameter_sheet.h"
#include "dialogs/calc/purge_dialog.h"
#include "dialogs/calc/record_selection.h"
#include "dialogs/calc/total_sheet.h"
#include "document/kes_doc.h"

namespace kes {

void InstallCalculationDialogs(CKesDoc& doc) {
  doc.m_reportDialogs.expressionEditor = RunExpressionEditor;
  doc.m_reportDialogs.dependentsDialog = RunDependentsDialog;
  doc.m_reportDialogs.purgeCalculations = [](CKesDoc& d, QWidget* owner) { return RunPurgeDialog(d, owner); };
  doc.m_reportDialogs.calculationList = [](CKesDoc& d, int kind) { return RunCalculationList(d, kind); };
  doc.m_reportDialogs.recordSelection = [](CKesDoc& d) { return RunRecordSelectionDialog(d); };
  // The lambda turns the reference into the pointer the sheet takes, so a caller of this link has
  // to have a record.
  doc.m_reportDialogs.totalFieldSheet = [](CKesDoc& d, FieldRecord& total) {
    return RunTotalFieldSheet(d, &total, nullptr, nullptr, false);
  };
  doc.m_reportDialogs.parameterSheet = [](CKesDoc& d, FieldRecord& parameter) {
    return RunParameterSheet(d, &parameter, false);
  };
}

}  // namespace kes
