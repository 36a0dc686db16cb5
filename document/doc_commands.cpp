// The document's commands: File and Database menu entries with the rules
// that enable them.
#include <array>

#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "document/rep_io.h"
#include "document/undo_list.h"
#include "outside/mail/mail.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t {
  kCmdNew = 32000,
  kCmdNewUserSql = 32002,
  kCmdOpen = 32001,
  kCmdSave = 30010,
  kCmdSaveAs = 30020,
  kCmdPageSetup = 30512,
  kCmdSecurity = 32830,
  kCmdExport = 30060,
  kCmdExportChart = 32827,
  kCmdExportPivot = 32828,
  kCmdProperties = 30028,
  kCmdSend = 57612,
  kCmdViewResultSet = 32787,
  kCmdDataSources = 32005,
  kCmdShowSql = 30650,
  kCmdLimitResult = 30660,
};
enum : uint32_t { kStrMailNotLoaded = 61840, kStrMailFailed = 61842 };

constexpr std::array<CommandInfo, 16> kDocumentCommands{{
    {kCmdNew, "&New...\tCtrl+N"},
    {kCmdNewUserSql, "New User-S&QL..."},
    {kCmdOpen, "&Open...\tCtrl+O"},
    {kCmdSave, "&Save\tCtrl+S"},
    {kCmdSaveAs, "Save &As..."},
    {kCmdPageSetup, "Page Set&up..."},
    {kCmdSecurity, "Securit&y..."},
    {kCmdExport, "&Export..."},
    {kCmdExportChart, "Excel Chart"},
    {kCmdExportPivot, "Excel Pivot Table"},
    {kCmdProperties, "Propert&ies..."},
    {kCmdSend, "Sen&d..."},
    {kCmdViewResultSet, "&View Result Set"},
    {kCmdDataSources, "Da&ta Source Connections..."},
    {kCmdShowSql, "S&how SQL..."},
    {kCmdLimitResult, "&Limit Result..."},
}};

}  // namespace

void CKesDoc::BuildMessageMap() {
  registerCommands(kDocumentCommands);
  CommandTarget& m = m_commandMap;
  // New with or without a report, while no text is edited in place; New
  // User-SQL likewise in the SQL edition, and it keeps auto-save going as
  // Save's group does.
  m.onUpdate(kCmdNew, [this](CommandUpdate& u) { u.enable(!m_inPlaceEditorOpen && m_newReportLinks.newReport); });
  m.onUpdate(kCmdNewUserSql, [this](CommandUpdate& u) {
    UpdateAutoSave(m_bReportLoaded && !m_inPlaceEditorOpen);
    u.enable(!isXbase() && !m_inPlaceEditorOpen && m_newReportLinks.newReport);
  });
  // Send: a report with a file of its own, while a mail program is there.
  m.onUpdate(kCmdSend, [this](CommandUpdate& u) {
    u.enable(!m_inPlaceEditorOpen && HasReportFileToSend() && mail::MailProgramAvailable());
  });
  m.onCommand(kCmdSend, [this] { OnSendReport(); });
  // Open has its own rule, so that a report can be opened at all.
  m.onUpdate(kCmdOpen, [this](CommandUpdate& u) { u.enable(!m_inPlaceEditorOpen); });
  // Save's group also keeps auto-save going at each refresh of the menus
  // and bars: started while Save is enabled, stopped without a report.
  auto saveGroup = [this](CommandUpdate& u) {
    const bool enabled = m_bReportLoaded && !m_inPlaceEditorOpen;
    u.enable(enabled);
    UpdateAutoSave(enabled);
  };
  for (uint32_t id : {kCmdSave, kCmdSaveAs, kCmdSecurity}) m.onUpdate(id, saveGroup);
  // Page Setup: with a report, the editor closed and the dialog installed.
  m.onUpdate(kCmdPageSetup, [this](CommandUpdate& u) {
    u.enable(m_bReportLoaded && !m_inPlaceEditorOpen && m_reportDialogs.pageSetup);
  });
  m.onCommand(kCmdPageSetup, [this] {
    if (m_reportDialogs.pageSetup) m_reportDialogs.pageSetup(*this);
  });
  // Export, View Result Set and the spreadsheet add-ins run through the
  // export layer, which installs their handler; with a report and the
  // editor closed. Export opens the sheet where the type is chosen,
  // whatever type is stored.
  for (uint32_t id : {kCmdExport, kCmdViewResultSet, kCmdExportChart, kCmdExportPivot}) {
    m.onUpdate(id, [this](CommandUpdate& u) {
      u.enable(m_bReportLoaded && !m_inPlaceEditorOpen && m_pExport && m_pExport->m_exportCommand);
    });
    m.onCommand(id, [this, id] {
      if (m_pExport && m_pExport->m_exportCommand) m_pExport->m_exportCommand(id);
    });
  }
  // Security sets the passwords (the dialog's set mode); new ones are a
  // change to save.
  m.onCommand(kCmdSecurity, [this] {
    const std::string designer = m_strDesignerPassword, runtime = m_strRuntimePassword;
    if (RunSecurityDialog(1) && (designer != m_strDesignerPassword || runtime != m_strRuntimePassword))
      SetModifiedFlag(true);
    if (m_ui.UiLinks().syncCursor) m_ui.UiLinks().syncCursor(0);
  });
  m.onCommand(kCmdProperties, [this] { OnReportProperties(); });
  m.onCommand(kCmdOpen, [this] {
    if (PromptOpenReport()) UpdateViewsWithHint(0);
  });
  m.onCommand(kCmdNew, [this] { NewReportCommand(false); });
  m.onCommand(kCmdNewUserSql, [this] { NewReportCommand(true); });
  // Data Source Connections: the SQL edition's sources connected or let
  // go; the Database menu follows a new choice.
  if (!isXbase())
    m.onCommand(kCmdDataSources, [this] {
      if (ChooseDataSource(0) == 0) UpdateDatabaseMenus();
    });
  m.onCommand(kCmdSave, [this] { OnSaveReport(); });
  m.onCommand(kCmdSaveAs, [this] { OnSaveReportAs(); });
  // Show SQL and Limit Result: with a report and the editor closed.
  auto reportOpen = [this](CommandUpdate& u) { u.enable(m_bReportLoaded && !m_inPlaceEditorOpen); };
  for (uint32_t id : {kCmdShowSql, kCmdLimitResult}) m.onUpdate(id, reportOpen);
  m.onCommand(kCmdShowSql, [this] { OnShowSql(); });
  m.onCommand(kCmdLimitResult, [this] { OnLimitResult(); });
}

bool CKesDoc::HasReportFileToSend() const {
  return m_bReportLoaded && !m_bFromLibrary && !m_szReportPath.empty() && pathExists(m_szReportPath) &&
         !isDirectory(m_szReportPath);
}

void CKesDoc::OnSendReport() {
  if (!HasReportFileToSend()) return;
  // The file as saved goes, under its own name; the report stays as it
  // is (its path, its changes).
  mail::Message message;
  message.attachments.push_back({m_szReportPath, std::string(fileNamePart(m_szReportPath))});
  dialogs().SetWaitCursor(true);
  const mail::Result r = mail::OpenInMailProgram(message);
  dialogs().SetWaitCursor(false);
  if (r == mail::Result::NoMailProgram) messages().ShowError(resourceString(kStrMailNotLoaded));
  else if (r == mail::Result::Failed) messages().ShowError(resourceString(kStrMailFailed));
}

int CKesDoc::NewReportCommand(bool userSql) {
  // The new-report flow sits above the document: it is reached through
  // the link the application installs.
  if (!m_newReportLinks.newReport) return 0;
  int mode = m_settings.fileNewMode;
  if (mode == kFileNewOpen) {
    if (!PromptOpenReport()) return 0;
    UpdateViewsWithHint(0);
    return 1;
  }
  // A user-SQL report has no wizard: that mode asks as the dialog does.
  if (mode < 0 || mode > kFileNewOpen || (userSql && mode == 1)) mode = 0;
  if (mode == 0) {
    m_bNewUserSql = userSql;  // the start dialog offers no wizard then
    mode = RunStartDialog(false);
    m_bNewUserSql = false;
    if (mode == 0) return 0;
  }
  // The flow takes the new report's kind once the old report was saved:
  // a save meanwhile keeps the old report's kind.
  const bool previousUserSql = m_bUserSqlReport;
  const int previousMode = m_newReportMode;
  m_newReportMode = mode;
  m_bNewUserSql = userSql;
  const int built = m_newReportLinks.newReport({}, !userSql, false, false);
  m_newReportMode = previousMode;
  m_bNewUserSql = false;
  if (built) {
    // The entries name items of the report that went.
    if (m_pUndoStack) m_pUndoStack->Clear();
    UpdateViewsWithHint(0);
  } else {
    m_bUserSqlReport = previousUserSql;
  }
  // The band pane takes its width, or gives it up without a report.
  UpdateViewsWithHint(108);
  return built;
}

void CKesDoc::OnShowSql() {
  CKesComposite* c = composite();
  if (!c || !m_sqlCommands.showStatement) return;
  // The statement carries the selection's SQL part, so the selection is
  // compiled first; a selection that cannot be compiled shows no statement.
  if (const int compiled = c->criteria().CompileCriteria()) {
    messages().ShowError(resourceString(selectionCompileMessageId(compiled)));
    return;
  }
  m_sqlCommands.showStatement();
  c->criteria().FreeCriteriaTree();
}

void CKesDoc::OnLimitResult() {
  if (composite() && m_sqlCommands.limitResult) m_sqlCommands.limitResult();
}

int CKesDoc::RunSecurityDialog(int mode) {
  return m_reportDialogs.security ? m_reportDialogs.security(*this, mode) : 0;
}

void CKesDoc::OnReportProperties() {
  if (m_pRepIO) m_pRepIO->EditProperties();
  if (m_ui.UiLinks().syncCursor) m_ui.UiLinks().syncCursor(0);
}

std::string CKesDoc::StripAutosavePrefix(const std::string& path) {
  constexpr std::string_view prefix = "Autosave-";
  size_t nameStart = path.size() - fileNamePart(path).size();
  if (path.compare(nameStart, prefix.size(), prefix) != 0) return path;
  return path.substr(0, nameStart) + path.substr(nameStart + prefix.size());
}

}  // namespace kes
