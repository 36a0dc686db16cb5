/*
** What the print command reaches through the document: the print dialog
** the dialog layer installs, the parameter prompt, the preview window the
** application installs, and the run's data preparation. A hook set on the
** document (tests, the application) answers instead.
*/
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/parameters.h"

namespace kes {

// Without the dialog there is nothing to print.
int CKesDoc::RunPrintDialog() { return m_runPrintDialog ? m_runPrintDialog(*this) : 0; }

// 0 when no parameter needs a value or the user pressed OK, -1 Cancel,
// 1 the entry screen could not be used (it said why). The entry screen
// is the application's; without one the run goes on with the values.
int CKesDoc::PromptForParameters() {
  if (m_promptForParameters) return m_promptForParameters(*this);
  CKesComposite* c = composite();
  if (!c || !m_parameterEntryScreen) return 0;
  return CollectPromptedParameters(*c).empty() ? 0 : m_parameterEntryScreen(*this);
}

// Without an application window (unattended, tests) the preview has no
// view: it opens, and closing it asks for no print.
int CKesDoc::OpenPreviewWindow() { return m_openPreviewWindow ? m_openPreviewWindow(*this) : 1; }

int CKesDoc::ClosePreviewWindow() { return m_closePreviewWindow ? m_closePreviewWindow(*this) : 0; }

// 1 ready, 0 refused (after its message).
int CKesDoc::PrepareReportRun() { return PrepareRun() == 0 ? 1 : 0; }

}  // namespace kes
