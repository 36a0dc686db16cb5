/*
** What the print command reaches through the document: the print dialog,
** the parameter prompt, the preview window the application installs, and
** the run's data preparation. A hook set on the document (tests, the
** application) answers instead.
*/
#include "document/kes_doc.h"
#include "document/print_dialog.h"

namespace kes {

int CKesDoc::RunPrintDialog() { return m_runPrintDialog ? m_runPrintDialog(*this) : kes::RunPrintDialog(*this); }

// Parameters are not prompted for yet: the run goes on with their values.
int CKesDoc::PromptForParameters() { return m_promptForParameters ? m_promptForParameters(*this) : 0; }

// Without an application window (unattended, tests) the preview has no
// view: it opens, and closing it asks for no print.
int CKesDoc::OpenPreviewWindow() { return m_openPreviewWindow ? m_openPreviewWindow(*this) : 1; }

int CKesDoc::ClosePreviewWindow() { return m_closePreviewWindow ? m_closePreviewWindow(*this) : 0; }

// 1 ready, 0 refused (after its message).
int CKesDoc::PrepareReportRun() { return PrepareRun() == 0 ? 1 : 0; }

}  // namespace kes
