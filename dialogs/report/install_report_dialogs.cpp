/*
 * Sets a document's dialog hooks to the functions that run them, so that the document can start
 * each dialog through its own members.
 */
#include "dialogs/report/install_report_dialogs.h"

#include "dialogs/report/file_properties.h"
#include "dialogs/report/print_dialog.h"
#include "dialogs/report/run_dialogs.h"
#include "dialogs/report/security_dialog.h"
#include "dialogs/report/table_path_prompts.h"
#include "dialogs/report/undo_list_dialog.h"
#include "document/kes_doc.h"

namespace kes {

void InstallReportDialogs(CKesDoc& doc) {
  doc.m_runPrintDialog = RunPrintDialog;
  // A reference, so the assignments below land in the document itself; the print dialog's hook is
  // a separate member outside this group.
  ReportDialogLinks& links = doc.m_reportDialogs;
  links.security = RunSecurityDialog;
  links.fileProperties = RunFilePropertiesDialog;
  links.undoList = RunUndoListDialog;
  links.resolveTablePath = ResolveTablePath;
  links.locateMissingFile = LocateMissingFile;
  links.locateMissingXbaseFile = LocateMissingXbaseFile;
  links.locateMissingPicture = LocateMissingPicture;
  links.offerOtherDataSource = OfferOtherDataSource;
  links.statusDialog = MakeStatusDialog;
  links.progressDialog = MakeProgressDialog;
}

}  // namespace kes
