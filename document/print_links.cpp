/*
** What the print command reaches through the document: the print dialog
** the dialog layer installs, the parameter prompt, the preview window the
** application installs, and the run's data preparation. A hook set on the
** document (tests, the application) answers instead.
*/
#include <string>
#include <vector>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/parameters.h"
#include "platform/edition.h"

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
  const std::vector<int> prompted = CollectPromptedParameters(*c);
  if (prompted.empty()) return 0;
  if (m_bGSwitch) {
    // A run without a window has nobody to ask: it says whom it would
    // have asked for what, and prints nothing.
    const bool one = prompted.size() == 1;
    std::string text = one ? "The report asks for the parameter " : "The report asks for the parameters ";
    for (size_t i = 0; i < prompted.size(); ++i)
      text += (i ? ", " : "") + c->FieldByIndex(uint32_t(prompted[i]))->name;
    text += std::string(" when it runs (Prompt at Runtime), and a run without a window cannot ask for ") +
            (one ? "it" : "them") +
            ": nothing is printed. An unattended run prints a parameter's default value when its Prompt at "
            "Runtime is off (Calculations > Parameter Field).";
    messages().ShowError(text);
    return 1;
  }
  return m_parameterEntryScreen(*this);
}

// Without an application window (unattended, tests) the preview has no
// view: it opens, and closing it asks for no print.
int CKesDoc::OpenPreviewWindow() { return m_openPreviewWindow ? m_openPreviewWindow(*this) : 1; }

int CKesDoc::ClosePreviewWindow() { return m_closePreviewWindow ? m_closePreviewWindow(*this) : 0; }

// 1 ready, 0 refused (after its message).
// A SQL run that reads ahead for its pages fetches rows again by number:
// its result is made so.
int CKesDoc::PrepareReportRun() {
  if (!isXbase() && m_pComposite) m_pComposite->m_recordCacheOn = WantsRecordCache();
  return PrepareRun() == 0 ? 1 : 0;
}

}  // namespace kes
