/*
** Least forms of what the print command calls and other parts provide:
** the print dialog (answers Print), the parameter prompt (answers go on),
** the preview window (opens; closing answers no print request), the run's
** data preparation (ready) and the test-pattern run (nothing printed).
** A hook set on the document answers instead.
*/
#include "document/kes_doc.h"

namespace kes {

int CKesDoc::RunPrintDialog() { return m_runPrintDialog ? m_runPrintDialog(*this) : 1; }

int CKesDoc::PromptForParameters() { return m_promptForParameters ? m_promptForParameters(*this) : 0; }

int CKesDoc::OpenPreviewWindow() { return m_openPreviewWindow ? m_openPreviewWindow(*this) : 1; }

int CKesDoc::ClosePreviewWindow() { return m_closePreviewWindow ? m_closePreviewWindow(*this) : 0; }

int CKesDoc::PrepareReportRun() { return 1; }

int CKesDoc::RunTestPattern() { return m_output.m_RunState; }

}  // namespace kes
