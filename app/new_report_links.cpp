#include "app/new_report_links.h"

#include <memory>

#include "app/instant_report.h"
#include "app/main_frame.h"
#include "app/report_script.h"
#include "app/wizard_bridge.h"
#include "dialogs/report/new_report_flow.h"
#include "document/kes_doc.h"
#include "composite/new_report_sources.h"
#include "platform/edition.h"
#include "platform/paths.h"

namespace kes {

namespace {

NewReportSources* sourcesOf(CKesDoc& doc) {
  CKesComposite* c = doc.composite();
  return c ? c->dataAccess().newReportSources() : nullptr;
}

// Opens the named master table as slot 0 of an emptied data model (a
// template keeps its definition); 0, else the status, its message shown.
int openMasterTable(CKesDoc& doc, const std::string& master, bool templateMode) {
  CKesComposite* c = doc.composite();
  if (!c) return 3121;
  if (!templateMode) c->ClearDataModel();
  int slot = 0;
  const int status = c->AttachTable(master.c_str(), &slot, true, nullptr, 0, false, 0, nullptr);
  if (status == 0) return 0;
  // A table that does not open is named with the reason, where known.
  const std::string problem = status == 3091 ? c->dataAccess().TableOpenProblem() : std::string();
  if (const char* text = c->GetEngineErrorText(status); text && !problem.empty())
    doc.ShowEngineText(nullptr, (std::string(text) + ": " + fileProblem(master, problem)).c_str());
  else
    c->ShowEngineMessage(status);
  return status;
}

}  // namespace

void InstallNewReportLinks(CKesDoc& doc) {
  CKesDoc::NewReportLinks& links = doc.newReportLinks();
  links.newReport = [&doc](const std::string& name, bool prompt, bool startup, bool queryDefinition) {
    return NewReportFlow(doc, name, prompt, startup, queryDefinition);
  };
  links.chooseData = [&doc](const std::string& name, bool prompt, bool query, bool blank) -> int {
    if (isXbase()) return PromptMasterFile(doc, name, blank) ? 1 : 0;
    NewReportSources* sources = sourcesOf(doc);
    if (!sources) return 0;
    // A table named on the command line needs only its source.
    if (!name.empty()) return sources->SettleCurrentSource() || SelectMasterDataSource(doc, false, prompt, query);
    // A blank report takes its table from the current source, and may
    // have none.
    if (blank && sources->SettleCurrentSource()) return ChooseMasterTable(doc, true);
    return SelectMasterDataSource(doc, true, prompt, query || blank);
  };
  links.setupData = [&doc](const std::string& master, const std::string& statement, bool templateMode,
                           bool confirm) -> int {
    if (!statement.empty()) {
      NewReportSources* sources = sourcesOf(doc);
      return sources ? sources->OpenStatement(statement, confirm) : 3091;
    }
    // A report without a master table has nothing to open.
    if (master.empty()) return 0;
    return openMasterTable(doc, master, templateMode);
  };
  links.connect = [&doc](const std::string& source, const std::string& connect, bool prompt) -> int {
    NewReportSources* sources = sourcesOf(doc);
    return sources ? sources->ConnectDataSource(source, connect, prompt) : 0;
  };
  links.selectSource = [&doc](const std::string& source) {
    if (NewReportSources* sources = sourcesOf(doc)) sources->SelectDataSource(source);
  };
  links.scriptLogin = [&doc](const std::string& source, const std::string& user, const std::string& password) {
    if (NewReportSources* sources = sourcesOf(doc)) sources->SetScriptLogin(source, user, password);
  };
  // One wizard at a time, program-wide: the document's frame stays
  // disabled while it runs.
  auto wizard = std::make_shared<WizardBridge>(
      doc, [&doc] { return dynamic_cast<CMainFrame*>(doc.dialogs().GetFrameWindowHandle()); });
  links.startWizard = [wizard] { return wizard->RunWizard(); };
  links.instantReport = [&doc] { return BuildInstantReport(doc) != 0; };
  links.runScript = [&doc] { return RunReportScript(doc); };
}

}  // namespace kes
