/*
** File New: the new report in the mode the preferences name (wizard,
** instant report, blank report, template, open a report, report script),
** the choice of its data, the empty definition it starts from, and the
** stored query definitions and report scripts that feed it.
*/
#include <filesystem>
#include <system_error>

#include "document/kes_doc.h"
#include "document/new_report_sources.h"
#include "document/rep_io.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr size_t kStatementBuffer = 10240;
constexpr uint32_t kUntitled = 120;
// The Xbase edition's master file dialog: tables and database containers.
constexpr uint32_t kFilterMasterFiles = 206, kTitleMasterFile = 67, kHelpMasterFile = 1044;

// The calculated fields every blank report starts with.
struct SystemField {
  const char *name, *expression, *description;
};
constexpr SystemField kSystemFields[] = {
    {"DBF_kes", "DBF()", "Master table name"},
    {"Date_kes", "DATE()", "Today's date"},
    {"Time_kes", "TIME()", "Current time"},
    {"Page_kes", "PAGENO()", "Page number"},
    {"Recno_kes", "RECNO()", "Report record number"},
    {"Query_kes", "QUERY()", "Current query expression"},
    {"Repname_kes", "REPNAME()", "Current report name"},
};

// Accepts just the files lying directly in the temporary folder. Both paths are resolved first, so
// links and relative parts don't affect the comparison, and a file in a subfolder doesn't match. A
// path that cannot be resolved counts as outside, which makes the caller keep the file.
bool inTemporaryFolder(const std::string& path) {
  std::error_code e1, e2;
  const auto folder = std::filesystem::weakly_canonical(tempFolder(), e1);
  const auto parent = std::filesystem::weakly_canonical(path, e2).parent_path();
  return !e1 && !e2 && !folder.empty() && parent == folder;
}

}  // namespace

// Returns 1 once a new report stands and 0 when nothing was started, the user cancelled or a step
// failed. A non-negative m_newReportMode overrides the mode from the settings. With a report
// already loaded, that report is saved and cleared on the way, and a later failure ends in
// ResetReport; without one, a failed data choice or preparation just drops the selected source.
int CKesDoc::NewReportFlow(const std::string& name, bool prompt, bool startup, bool queryDefinition) {
  m_bTemplateNew = false;
  m_sqlStatement.clear();
  int mode = m_newReportMode >= 0 ? m_newReportMode : m_settings.fileNewMode;
  // A pending user SQL request turns the wizard mode into 0, so the flow returns without starting
  // anything. The request counts for one call: it is cleared below whatever the mode.
  if (m_bNewUserSql && mode == 1) mode = 0;
  m_bNewUserSql = false;
  if (mode == 0 || startup) return 0;
  CKesComposite* c = composite();
  NewReportLinks& links = m_newReportLinks;

  auto fail = [&] {
    ResetReport(true);
    return 0;
  };
  if (m_bReportLoaded) {
    if (!SaveModified()) return 0;
    // The data is chosen while the old report is still in place, before the clearing below. Mode 4
    // is left out because NewReportFromTemplate asks for data itself, and just when the opened
    // template names no master table.
    if (mode != 4 && !ChooseNewReportData(name, prompt, false, mode == 3, queryDefinition)) return fail();
    m_cutItems = 0;
    m_cutBandLines.clear();
    if (c) c->ClearDataModel();
    if (queryDefinition) m_queryName = m_query.name;
    SetModifiedFlag(false);
    m_reportLock.Release();
    UpdateViewsWithHint(0);
    if (mode == 4) {
      if (!NewReportFromTemplate(name, prompt)) return fail();
      m_bTemplateNew = true;
    } else {
      if (!name.empty()) m_newMasterName = name;
      if (!PrepareNewReport(mode)) return fail();
    }
  } else if (mode == 4) {
    if (!NewReportFromTemplate(name, prompt)) return fail();
    m_bTemplateNew = true;
  } else {
    bool chosen;
    // A script that named a data source connects to it directly, with no data dialog. With an
    // empty m_scriptSource the script goes through ChooseNewReportData like the other modes. The
    // connect link must return exactly 1 to count as connected.
    if (mode == 10 && !m_scriptSource.empty()) {
      chosen = links.connect && links.connect(m_scriptSource, {}, true) == 1;
      if (!chosen) return fail();
      if (links.selectSource) links.selectSource(m_scriptSource);
    } else {
      chosen = ChooseNewReportData(name, prompt, false, mode == 3, queryDefinition) != 0;
    }
    // PrepareNewReport runs only after a successful choice. If either fails, the source selected
    // on the way is deselected again, so it does not stay current with no report using it.
    if (!chosen || !PrepareNewReport(mode)) {
      if (links.selectSource) links.selectSource({});
      return 0;
    }
  }

  switch (mode) {
    case 1:
      UpdateViewsWithHint(0);
      // A wizard that succeeds ends the flow here: AfterNewReport, the modified flag and the menu
      // update below are not reached for it.
      if (links.startWizard && links.startWizard()) return 1;
      m_bReportLoaded = true;
      return fail();
    case 2:
      m_bReportLoaded = true;
      // An instant report that cannot be built, or has no link to build it, falls through and
      // becomes a blank report with the system fields.
      if (links.instantReport && links.instantReport()) break;
      [[fallthrough]];
    case 3:
      for (const SystemField& s : kSystemFields) {
        if (!c) break;
        FieldRecord* f = c->CreateCalcFromText(s.name, s.expression, false, nullptr);
        // Without a data source to compile against the field keeps its
        // text; it is compiled when the report is checked.
        if (!f && (f = c->NewFieldRecord()) != nullptr) {
          f->name = s.name;
          f->expressionText = s.expression;
          f->kind = kKindCalculated | kKindNotColumn;
        }
        // Set for both kinds of field, the compiled one and the one that merely keeps its text.
        if (f) f->comment = s.description;
      }
      m_bReportLoaded = true;
      RecountBandLines();
      UpdateViewsWithHint(101);
      break;
    case 10:
      if (!links.runScript || !links.runScript()) {
        m_bReportLoaded = true;
        return fail();
      }
      break;
    default:
      break;
  }
  // AfterNewReport clears the path and title, so a report made from a template no longer carries
  // the template's path. A script's report keeps the path it has, and the title is formatted from
  // it.
  if (mode != 10) {
    AfterNewReport();
    m_bTemplateNew = false;
  } else if (!m_szReportPath.empty()) {
    FormatFrameTitle(true);
  }
  // Must follow AfterNewReport, which sets the flag when there is an SQL statement. A blank report
  // (mode 3) on a statement is thus marked modified there and unmodified here; the other modes
  // that get this far end up modified.
  SetModifiedFlag(mode != 3);
  UpdateDatabaseMenus();
  return 1;
}

// Returns 1 when there is data to report on, 0 on a cancel. A query definition bypasses the dialog
// altogether. Where no dialog is linked, a master name or statement already present counts as the
// choice. A cancel deselects the source only while no report is loaded, so a loaded report's
// selection is left alone.
int CKesDoc::ChooseNewReportData(const std::string& name, bool prompt, bool query, bool blank,
                                 bool queryDefinition) {
  if (queryDefinition) return ConnectQueryDefinition();
  if (!name.empty()) m_newMasterName = name;
  int chosen;
  if (m_newReportLinks.chooseData) chosen = m_newReportLinks.chooseData(name, prompt, query, blank);
  else chosen = !m_newMasterName.empty() || !m_sqlStatement.empty();
  if (!chosen && !m_bReportLoaded && m_newReportLinks.selectSource) m_newReportLinks.selectSource({});
  return chosen ? 1 : 0;
}

void CKesDoc::ReadDataSourceDefaults() {
  const std::string ini = libraryManager().iniPath();
  m_defaultDataSource = profileString(ini, "Defaults", "DefaultDataSource", "Default", 32);
  m_newReportSameDataSource = getPrivateProfileInt("Defaults", "NewReportAlwaysUseSameDS", 0, ini) != 0;
  m_readReportSameDataSource = getPrivateProfileInt("Defaults", "ReadReportAlwaysUseSameDS", 0, ini) != 0;
}

// Returns 0 on success, unlike most methods here; without a source list the result is 2. The full
// list of data sources is offered when nothing is connected, otherwise the current connections.
// Any other result than 0 when choosing for the master also deselects the current source.
int CKesDoc::ChooseDataSource(int forMaster) {
  CKesComposite* c = composite();
  NewReportSources* sources = c ? c->dataAccess().newReportSources() : nullptr;
  if (!sources) return 2;
  int result;
  if (sources->ConnectionCount() == 0) {
    result = sources->RunDataSourceListDialog(forMaster, m_listedDataSources);
  } else {
    result = sources->RunCurrentConnectionsDialog(forMaster);
  }
  if (result != 0 && forMaster) sources->SelectDataSource({});
  FormatFrameTitle(m_bReportLoaded && !m_szReportPath.empty());
  return result;
}

bool CKesDoc::ConnectMasterDataSource(const std::string& name) {
  CKesComposite* c = composite();
  NewReportSources* sources = c ? c->dataAccess().newReportSources() : nullptr;
  if (!sources) return false;
  dialogs().SetWaitCursor(true);
  // The first attempt passes false as the last argument, under the wait cursor. A result of
  // exactly 0 leads to a second attempt with true and the normal cursor; a negative result is
  // final. Only a positive result counts as connected, and anything else selects the empty name.
  int result = sources->ConnectDataSource(name, {}, false);
  if (result == 0) {
    dialogs().SetWaitCursor(false);
    result = sources->ConnectDataSource(name, {}, true);
  }
  dialogs().SetWaitCursor(false);
  const bool connected = result > 0;
  sources->SelectDataSource(connected ? name : std::string());
  FormatFrameTitle(m_bReportLoaded && !m_szReportPath.empty());
  return connected;
}

// Settles the source first and the table second, because the table list comes from the selected
// source. With the same-source setting on, the default source is used without asking and is
// connected just when it isn't already. Returns false on a cancel, a failed connection or a
// missing default name.
bool CKesDoc::SelectMasterDataSource(bool askTable, bool checkListed, bool noMasterOption) {
  CKesComposite* c = composite();
  NewReportSources* sources = c ? c->dataAccess().newReportSources() : nullptr;
  if (!sources) return false;
  if (m_newReportSameDataSource) {
    if (m_defaultDataSource.empty()) {
      messages().ShowErrorToFrame("No default Data Source specified");
      return false;
    }
    if (sources->IsDataSourceConnected(m_defaultDataSource)) sources->SelectDataSource(m_defaultDataSource);
    else if (!ConnectMasterDataSource(m_defaultDataSource)) return false;
  } else if (sources->ConnectionCount() != 1 || (checkListed && m_listedDataSources != 1)) {
    // Reached unless there is exactly one connection and, with checkListed, exactly one listed
    // source. One connection with three listed sources therefore still asks when checkListed is
    // true.
    if (ChooseDataSource(1) != 0) return false;
  } else {
    sources->SelectFirstConnection();
  }
  return askTable ? ChooseMasterTable(noMasterOption) : true;
}

bool CKesDoc::ChooseMasterTable(bool noMasterOption) {
  CKesComposite* c = composite();
  NewReportSources* sources = c ? c->dataAccess().newReportSources() : nullptr;
  if (!sources) return false;
  FormatFrameTitle(m_bReportLoaded && !m_szReportPath.empty());
  // The sources of this platform are reached through ODBC only, so every
  // table is chosen from the source's table list.
  std::string table;
  // Emptied before the dialog receives it, so a statement from an earlier choice cannot pass for
  // the new one. A cancel leaves m_newMasterName as it was.
  m_sqlStatement.clear();
  if (!sources->RunTableListDialog(table, m_sqlStatement, 1, noMasterOption, m_bUserSqlReport)) return false;
  m_newMasterName = table;
  return true;
}

// Empties the old layout, sets up the data and then applies the defaults, in that order. A return
// of 0 can come after the items, boxes, charts and pictures are gone, so callers must treat it as
// the end of the current report and not as an undo.
int CKesDoc::PrepareNewReport(int mode) {
  CKesComposite* c = composite();
  FreeAllTextItems();
  DeleteAllPictures();
  m_boxes.clear();
  m_cutItems = 0;
  m_cutBandLines.clear();
  m_charts.clear();
  if (c) c->FreeExportCommands();
  if (c) {
    if (const int error = c->SyncUserFunctions()) {
      messages().ShowWarning(c->UserFunctionLibraryError(error));
      return 0;
    }
  }
  // A statement that cannot be set up is chosen again until it works or
  // the user cancels; a master table name that fails ends the flow.
  const bool confirm = !m_queryName.empty() && m_sqlStatement == m_query.query;
  // setupData returns 0 on success, and without the link the loop is skipped. The new choice gets
  // an empty name and asks for a query, since the statement is what failed.
  while (m_newReportLinks.setupData &&
         m_newReportLinks.setupData(m_newMasterName, m_sqlStatement, false, confirm) != 0) {
    if (m_sqlStatement.empty() || !ChooseNewReportData({}, true, true, mode == 3, false)) return 0;
  }
  ResetDefinition();
  m_currentLibraryEntry = -1;
  ReadLocaleSettings();
  CheckPrinterName();
  ResetFontTable(true);
  ApplyNewReportDefaults(false, false);
  UpdateViewsWithHint(108);
  return 1;
}

int CKesDoc::NewReportFromTemplate(const std::string& name, bool prompt) {
  // Opening the template can change m_bUserSqlReport. The value from before is put back when the
  // template has no master table, because the data is then chosen anew.
  const bool userSql = m_bUserSqlReport;
  m_bTemplate = true;
  const int opened = PromptOpenReport();
  m_bTemplate = false;
  m_currentLibraryEntry = -1;
  if (!opened) return 0;
  if (m_masterTablePath.empty()) {
    m_bUserSqlReport = userSql;
    if (!ChooseNewReportData(name, prompt, false, true, false)) return 0;
    // The template's own definition holds the calculations it wants: the
    // data dictionary adds none for every table meanwhile.
    struct TemplateSetup {
      CKesComposite* c;
      explicit TemplateSetup(CKesComposite* composite) : c(composite) {
        if (c) c->m_templateSetup = true;
      }
      // Also runs on the cancel return inside the loop below, so the flag cannot stay set after
      // the setup.
      ~TemplateSetup() {
        if (c) c->m_templateSetup = false;
      }
    } setup(composite());
    while (m_newReportLinks.setupData &&
           m_newReportLinks.setupData(m_newMasterName, m_sqlStatement, true, false) != 0) {
      if (m_sqlStatement.empty() || !ChooseNewReportData({}, true, true, true, false)) return 0;
    }
  }
  ResolveMasterAliasClash();
  if (CKesComposite* c = composite()) {
    // Marks the master table's real columns as new fields; calculated fields and those of other
    // slots keep their flags.
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->tableSlot == 0 && !(f->kind & kKindNotColumn)) f->flags |= kFlagNewField;
  }
  UpdateViewsWithHint(108);
  return 1;
}

// Changes the alias in place, without checking whether the result is free. A short alias grows by
// underscores: "ORDERS" becomes "ORDERS_", then "ORDERS__". At eight characters letters are
// written from the right: "ORDERS_A", "ORDERSAA", "ORDERAAA". The first character is never
// replaced. The ninth byte is needed for the terminator when the length reaches eight.
void CKesDoc::NextUniqueAlias(char (&alias)[9]) {
  size_t length = strnlen(alias, 8);
  if (length < 8) {
    alias[length] = '_';
    alias[length + 1] = '\0';
    return;
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    for (size_t i = 7; i >= 1; --i) {
      if (alias[i] != letter) {
        alias[i] = letter;
        return;
      }
    }
  }
}

void CKesDoc::MakeMasterAliasUnique() {
  CKesComposite* c = composite();
  if (c && c->m_slots[0]) NextUniqueAlias(c->m_slots[0]->alias);
}

void CKesDoc::ResolveMasterAliasClash() {
  CKesComposite* c = composite();
  if (!c || !c->m_slots[0]) return;
  auto clashes = [c] {
    for (size_t i = 1; i < c->m_slots.size(); ++i)
      if (c->m_slots[i] && equalNoCaseAscii(c->m_slots[i]->alias, c->m_slots[0]->alias)) return true;
    return false;
  };
  // The replacement rule can return to an alias it left; the tries are
  // bounded so that such a report cannot hang the program.
  for (int tries = 0; tries < 26 * 8 && clashes(); ++tries) MakeMasterAliasUnique();
}

// Cuts the report's ties to any file: lock, path, title and summary. With an SQL statement the
// report also counts as loaded and modified from here on; otherwise the caller decides.
void CKesDoc::AfterNewReport() {
  m_reportLock.Release();
  SetPathName({});
  m_szReportPath.clear();
  SetTitle(std::string(resourceString(kUntitled)));
  if (m_pRepIO) m_pRepIO->m_summary = SummaryInformation{};
  ResetAutoTotalNumbers();
  if (!m_sqlStatement.empty()) {
    m_bReportLoaded = true;
    SetModifiedFlag(true);
  }
  RefreshPageMetrics();
  UpdateViewsWithHint(107);
}

int CKesDoc::TakeQueryDefinitionFile(const std::string& path) {
  // A definition that fails to load leaves its file in place, even in the temporary folder, since
  // the removal comes after this return.
  if (!m_query.LoadFromFile(path)) {
    messages().ShowMessageText("Error in Drovane Query definition");
    return 0;
  }
  // A query tool hands its definition over in the temporary folder; a
  // user's own file elsewhere is kept.
  if (inTemporaryFolder(path)) std::remove(path.c_str());
  return 1;
}

int CKesDoc::ConnectQueryDefinition() {
  m_queryName = m_query.name;
  // Keeps at most 10239 characters, one less than the buffer size; a query of 10240 characters
  // loses its last one.
  m_sqlStatement = m_query.query.substr(0, kStatementBuffer - 1);
  m_bUserSqlReport = true;
  NewReportLinks& links = m_newReportLinks;
  if (links.connect && links.connect(m_query.dataSource, m_query.connect, false) == 1) {
    if (links.selectSource) links.selectSource(m_query.dataSource);
    return 1;
  }
  messages().ShowMessageText("Unable to connect to Drovane Query data source");
  return 0;
}

// Readies a script for NewReportFlow: m_newMasterName and m_scriptSource set here are what its
// script mode uses to connect or choose data. A missing file or an empty MasterTable returns 0
// before output or any member is changed. The login goes to the link now because the connect call
// made later carries no user or password.
int CKesDoc::GetScriptMasterTable(const std::string& scriptPath, std::string& output) {
  if (!pathExists(scriptPath)) {
    messages().ShowMessageFormat(resourceString(1148), scriptPath);
    return 0;
  }
  std::string master = profileString(scriptPath, "Report", "MasterTable", "", 261);
  if (master.empty()) return 0;
  output = master;
  m_newMasterName = master;
  m_scriptPath = scriptPath;
  // The Xbase edition's tables are files: a script's data source names
  // nothing to connect.
  m_scriptSource = isXbase() ? std::string() : profileString(scriptPath, "Report", "DataSource", "", 80);
  const std::string user = profileString(scriptPath, "Report", "UserName", "", 80);
  const std::string password = profileString(scriptPath, "Report", "Password", "", 80);
  if (m_newReportLinks.scriptLogin) m_newReportLinks.scriptLogin(m_scriptSource, user, password);
  return 1;
}

// A given name skips the dialog. Returns false on a cancel in either the file or the container
// step, and m_newMasterName is then unchanged.
bool CKesDoc::PromptMasterFile(const std::string& name, bool withoutMasterOption) {
  std::string chosen = name;
  if (chosen.empty()) {
    // The previous master's name in the default data folder, when it is
    // there.
    const std::string folder = DefaultDataDirPath();
    std::string proposed;
    if (!m_xbase.m_masterFilePath.empty()) {
      // A previous master "ORDERS.DBF" from another folder is proposed as "ORDERS.DBF" in the
      // default one. Folder and name are joined without a separator, so the folder path has to end
      // in one.
      proposed = std::string(withoutExtension(fileNamePart(m_xbase.m_masterFilePath))) + ".DBF";
      if (!pathExists(folder + proposed)) proposed.clear();
    }
    const char* suggestion = proposed.empty() ? nullptr : proposed.c_str();
    dialogs().BeginModalDialog();
    const int ok = withoutMasterOption
                       ? fileDialogs().PromptMasterTableFile(dialogs().MainWindow(), suggestion, folder, kFilterMasterFiles,
                                                             "DBF", kTitleMasterFile, kHelpMasterFile)
                       : fileDialogs().PromptOpenFileName(dialogs().MainWindow(), suggestion, folder, kFilterMasterFiles,
                                                          "DBF", kTitleMasterFile, kHelpMasterFile);
    dialogs().EndModalDialog();
    if (!ok) {
      dialogs().SetWaitCursor(false);
      return false;
    }
    // "Create report without master table": a report with no master.
    chosen = withoutMasterOption && fileDialogs().NoMasterTable() ? std::string() : fileDialogs().ChosenPath();
  }
  m_xbase.m_containerMode = false;
  // The choice of no master table arrives as an empty path, which has no DBC extension; it ends
  // here with an empty master name and a true result.
  if (!equalNoCaseAscii(extensionPart(chosen), "DBC")) {
    m_newMasterName = chosen;
    return true;
  }
  // A database container: the user picks one of its tables; none picked
  // is a cancel.
  const std::string table = ReadDatabaseContainer(chosen);
  if (table.empty()) return false;
  m_xbase.m_containerMode = true;
  m_xbase.m_containerPath = chosen;
  m_newMasterName = table;
  return true;
}

void CKesDoc::UpdateDatabaseMenus() {
  if (dialogs().UiLinks().rebuildActionBar) dialogs().UiLinks().rebuildActionBar();
}

// The title is reset in any case, but the report counts as loaded only when a master is set. Which
// member holds the master depends on the edition.
void CKesDoc::FinishNewReport() {
  SetTitle(std::string(resourceString(kUntitled)));
  if (!(isXbase() ? m_xbase.m_masterFilePath : m_masterTablePath).empty()) {
    m_bReportLoaded = true;
    UpdateViewsWithHint(101);
  }
}

}  // namespace kes
