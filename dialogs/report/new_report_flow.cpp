/*
** File New: the new report in the mode the preferences name (wizard,
** instant report, blank report, template, open a report, report script),
** the choice of its data, the empty definition it starts from, and the
** stored query definitions and report scripts that feed it. The document
** starts it from its New commands through its new-report links.
*/
#include "dialogs/report/new_report_flow.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "document/kes_doc.h"
#include "composite/new_report_sources.h"
#include "document/rep_io.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kUntitled = 120;
// An unattended run closes the list of data sources unanswered.
constexpr const char* kNoSourceChosen =
    "The report names no data source (DataSource= of a script's [Report] section), and an unattended run "
    "chooses none";
// The Xbase edition's master file dialog: tables and database containers.
constexpr uint32_t kFilterMasterFiles = 206, kTitleMasterFile = 67, kHelpMasterFile = 1044;

// The four rulers as the document's flags ask, as for a report opened.
void showRulersFromFlags(CKesDoc& doc) {
  if (doc.m_layoutViewLinks.showRulers) doc.m_layoutViewLinks.showRulers(true);
}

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

// The data chosen again after a statement could not be set up: not
// without a statement, nor in a run nobody attends, where the statement's
// refusal has said why.
bool chooseDataAgain(CKesDoc& doc, bool blank) {
  return !doc.m_sqlStatement.empty() && !doc.UnattendedRun() && ChooseNewReportData(doc, {}, true, true, blank, false);
}

bool inTemporaryFolder(const std::string& path) {
  std::error_code e1, e2;
  const auto folder = std::filesystem::weakly_canonical(tempFolder(), e1);
  const auto parent = std::filesystem::weakly_canonical(path, e2).parent_path();
  return !e1 && !e2 && !folder.empty() && parent == folder;
}

}  // namespace

int NewReportFlow(CKesDoc& doc, const std::string& name, bool prompt, bool startup, bool queryDefinition) {
  doc.m_bTemplateNew = false;
  doc.m_sqlStatement.clear();
  int mode = doc.m_newReportMode >= 0 ? doc.m_newReportMode : doc.m_settings.fileNewMode;
  const bool userSql = doc.m_bNewUserSql;
  if (userSql && mode == 1) mode = 0;
  doc.m_bNewUserSql = false;
  if (mode == 0 || startup) return 0;
  // Only a script's report is the script's.
  if (mode != 10) doc.m_scriptPath.clear();
  CKesComposite* c = doc.composite();
  CKesDoc::NewReportLinks& links = doc.m_newReportLinks;

  auto fail = [&] {
    doc.ResetReport(true);
    return 0;
  };
  if (doc.m_bReportLoaded) {
    if (!doc.SaveModified()) return 0;
    // Saved (or not) as the kind it was; the new report is of its own.
    doc.m_bUserSqlReport = userSql;
    if (mode != 4 && !ChooseNewReportData(doc, name, prompt, false, mode == 3, queryDefinition)) return fail();
    doc.m_cutItems = 0;
    doc.m_cutBandLines.clear();
    if (c) c->ClearDataModel();
    // What the status line told of the report before (its run's counts)
    // goes with it.
    if (doc.m_setStatusPrompt) doc.m_setStatusPrompt(std::string());
    if (queryDefinition) doc.m_queryName = doc.m_query.name;
    doc.SetModifiedFlag(false);
    doc.m_reportLock.Release();
    doc.UpdateViewsWithHint(0);
    if (mode == 4) {
      if (!NewReportFromTemplate(doc, name, prompt)) return fail();
      doc.m_bTemplateNew = true;
    } else {
      if (!name.empty()) doc.m_newMasterName = name;
      if (!PrepareNewReport(doc, mode)) return fail();
    }
  } else if (mode == 4) {
    doc.m_bUserSqlReport = userSql;
    if (!NewReportFromTemplate(doc, name, prompt)) return fail();
    doc.m_bTemplateNew = true;
  } else {
    doc.m_bUserSqlReport = userSql;
    bool chosen;
    if (mode == 10 && !doc.m_scriptSource.empty()) {
      chosen = links.connect && links.connect(doc.m_scriptSource, {}, true) == 1;
      if (!chosen) return fail();
      if (links.selectSource) links.selectSource(doc.m_scriptSource);
    } else {
      chosen = ChooseNewReportData(doc, name, prompt, false, mode == 3, queryDefinition) != 0;
    }
    if (!chosen || !PrepareNewReport(doc, mode)) {
      if (links.selectSource) links.selectSource({});
      return 0;
    }
  }

  switch (mode) {
    case 1:
      doc.UpdateViewsWithHint(0);
      // The wizard's report is a new one: no file or name of the report
      // before it goes with it.
      MakeReportUntitled(doc);
      if (links.startWizard && links.startWizard()) return 1;
      doc.m_bReportLoaded = true;
      return fail();
    case 2:
      doc.m_bReportLoaded = true;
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
        if (!f) continue;
        f->comment = s.description;
        // Offered in the field lists, placed by the user: a field not
        // flagged new would print (and be saved) at the top left.
        f->flags |= kFlagNewField;
        f->savedMarks |= kSavedNotPlaced;
      }
      doc.m_bReportLoaded = true;
      doc.RecountBandLines();
      doc.UpdateViewsWithHint(101);
      break;
    case 10:
      if (!links.runScript || !links.runScript()) {
        doc.m_bReportLoaded = true;
        return fail();
      }
      break;
    default:
      break;
  }
  if (mode != 10) {
    AfterNewReport(doc);
    doc.m_bTemplateNew = false;
  } else {
    // A script's report is a new report: it starts with a new report's
    // summary information.
    ResetNewReportSummary(doc);
    if (!doc.m_szReportPath.empty()) doc.FormatFrameTitle(true);
  }
  doc.SetModifiedFlag(mode != 3);
  doc.UpdateDatabaseMenus();
  doc.dialogs().NotifyFieldList(-1);
  return 1;
}

int ChooseNewReportData(CKesDoc& doc, const std::string& name, bool prompt, bool query, bool blank,
                        bool queryDefinition) {
  if (queryDefinition) return ConnectQueryDefinition(doc);
  if (!name.empty()) doc.m_newMasterName = name;
  int chosen;
  if (doc.m_newReportLinks.chooseData) chosen = doc.m_newReportLinks.chooseData(name, prompt, query, blank);
  else chosen = !doc.m_newMasterName.empty() || !doc.m_sqlStatement.empty();
  if (!chosen && !doc.m_bReportLoaded && doc.m_newReportLinks.selectSource) doc.m_newReportLinks.selectSource({});
  return chosen ? 1 : 0;
}

bool SelectMasterDataSource(CKesDoc& doc, bool askTable, bool checkListed, bool noMasterOption) {
  CKesComposite* c = doc.composite();
  NewReportSources* sources = c ? c->dataAccess().newReportSources() : nullptr;
  if (!sources) return false;
  if (doc.m_newReportSameDataSource) {
    if (doc.m_defaultDataSource.empty()) {
      doc.messages().ShowErrorToFrame("No default Data Source specified");
      return false;
    }
    if (sources->IsDataSourceConnected(doc.m_defaultDataSource)) sources->SelectDataSource(doc.m_defaultDataSource);
    else if (!doc.ConnectMasterDataSource(doc.m_defaultDataSource)) return false;
  } else if (sources->ConnectionCount() != 1 || (checkListed && doc.m_listedDataSources != 1)) {
    // 1: a source failed to connect, and said why; 2: none was chosen.
    if (const int chosen = doc.ChooseDataSource(1); chosen != 0) {
      if (chosen == 2 && doc.m_bGSwitch) doc.messages().ShowError(kNoSourceChosen);
      return false;
    }
  } else {
    sources->SelectFirstConnection();
  }
  return askTable ? ChooseMasterTable(doc, noMasterOption) : true;
}

bool ChooseMasterTable(CKesDoc& doc, bool noMasterOption) {
  CKesComposite* c = doc.composite();
  NewReportSources* sources = c ? c->dataAccess().newReportSources() : nullptr;
  if (!sources) return false;
  doc.FormatFrameTitle(doc.m_bReportLoaded && !doc.m_szReportPath.empty());
  // The sources of this platform are reached through ODBC only, so every
  // table is chosen from the source's table list.
  std::string table;
  doc.m_sqlStatement.clear();
  if (!sources->RunTableListDialog(table, doc.m_sqlStatement, 1, noMasterOption, doc.m_bUserSqlReport)) return false;
  doc.m_newMasterName = table;
  return true;
}

int PrepareNewReport(CKesDoc& doc, int mode) {
  CKesComposite* c = doc.composite();
  doc.FreeAllTextItems();
  doc.DeleteAllPictures();
  doc.m_boxes.clear();
  doc.m_cutItems = 0;
  doc.m_cutBandLines.clear();
  doc.m_charts.clear();
  if (c) c->FreeExportCommands();
  if (c) {
    if (const int error = c->SyncUserFunctions()) {
      doc.messages().ShowWarning(c->UserFunctionLibraryError(error));
      return 0;
    }
  }
  // A statement that cannot be set up is chosen again until it works or
  // the user cancels; a master table name that fails ends the flow, as
  // does a statement of an unattended run, which nobody chooses again
  // (the set-up said why it failed).
  const bool confirm = !doc.m_queryName.empty() && doc.m_sqlStatement == doc.m_query.query;
  while (doc.m_newReportLinks.setupData &&
         doc.m_newReportLinks.setupData(doc.m_newMasterName, doc.m_sqlStatement, false, confirm) != 0) {
    if (!chooseDataAgain(doc, mode == 3)) return 0;
  }
  doc.ResetDefinition();
  doc.m_currentLibraryEntry = -1;
  doc.ReadLocaleSettings();
  doc.CheckPrinterName();
  doc.ResetFontTable(true);
  doc.ApplyNewReportDefaults(false, false);
  doc.UpdateViewsWithHint(108);
  return 1;
}

int NewReportFromTemplate(CKesDoc& doc, const std::string& name, bool prompt) {
  const bool userSql = doc.m_bUserSqlReport;
  doc.m_bTemplate = true;
  const int opened = doc.PromptOpenReport();
  doc.m_bTemplate = false;
  doc.m_currentLibraryEntry = -1;
  if (!opened) return 0;
  if (doc.m_masterTablePath.empty()) {
    doc.m_bUserSqlReport = userSql;
    if (!ChooseNewReportData(doc, name, prompt, false, true, false)) return 0;
    // The template's own definition holds the calculations it wants: the
    // data dictionary adds none for every table meanwhile.
    struct TemplateSetup {
      CKesComposite* c;
      explicit TemplateSetup(CKesComposite* composite) : c(composite) {
        if (c) c->m_templateSetup = true;
      }
      ~TemplateSetup() {
        if (c) c->m_templateSetup = false;
      }
    } setup(doc.composite());
    while (doc.m_newReportLinks.setupData &&
           doc.m_newReportLinks.setupData(doc.m_newMasterName, doc.m_sqlStatement, true, false) != 0) {
      if (!chooseDataAgain(doc, true)) return 0;
    }
    // The columns of the master chosen here stand on no line of the
    // template until placed; those of a master the template names keep
    // their places and print as in the template.
    if (CKesComposite* c = doc.composite()) c->MarkColumnsOffLayout(0);
  }
  ResolveMasterAliasClash(doc);
  doc.UpdateViewsWithHint(108);
  return 1;
}

void NextUniqueAlias(char (&alias)[9]) {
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

void MakeMasterAliasUnique(CKesDoc& doc) {
  CKesComposite* c = doc.composite();
  if (c && c->m_slots[0]) NextUniqueAlias(c->m_slots[0]->alias);
}

void ResolveMasterAliasClash(CKesDoc& doc) {
  CKesComposite* c = doc.composite();
  if (!c || !c->m_slots[0]) return;
  auto clashes = [c] {
    for (size_t i = 1; i < c->m_slots.size(); ++i)
      if (c->m_slots[i] && equalNoCaseAscii(c->m_slots[i]->alias, c->m_slots[0]->alias)) return true;
    return false;
  };
  // The replacement rule can return to an alias it left; the tries are
  // bounded so that such a report cannot hang the program.
  for (int tries = 0; tries < 26 * 8 && clashes(); ++tries) MakeMasterAliasUnique(doc);
}

void MakeReportUntitled(CKesDoc& doc) {
  doc.m_reportLock.Release();
  doc.SetPathName({});
  doc.m_szReportPath.clear();
  doc.SetTitle(std::string(resourceString(kUntitled)));
}

void ResetNewReportSummary(CKesDoc& doc) {
  // The title "Untitled", the user as author, nothing else of the old
  // report's; the save count and creation time start again.
  if (CKesRepIO* io = doc.repIO()) {
    io->ResetSummaryInfo();
    io->m_summary.revision = 0;
    io->m_summary.created = 0;
    io->m_summary.createdKnown = 0;
  }
}

void AfterNewReport(CKesDoc& doc) {
  MakeReportUntitled(doc);
  ResetNewReportSummary(doc);
  doc.ResetAutoTotalNumbers();
  if (!doc.m_sqlStatement.empty()) {
    doc.m_bReportLoaded = true;
    doc.SetModifiedFlag(true);
  }
  doc.RefreshPageMetrics();
  doc.UpdateViewsWithHint(107);
  showRulersFromFlags(doc);
}

int TakeQueryDefinitionFile(CKesDoc& doc, const std::string& path) {
  if (!doc.m_query.LoadFromFile(path)) {
    doc.messages().ShowMessageText("Error in Drovane Query definition");
    return 0;
  }
  // A query tool hands its definition over in the temporary folder; a
  // user's own file elsewhere is kept.
  if (inTemporaryFolder(path)) std::remove(path.c_str());
  return 1;
}

int ConnectQueryDefinition(CKesDoc& doc) {
  doc.m_queryName = doc.m_query.name;
  // The query is run whole, at any length: a statement cut short would
  // run as another statement (a condition cut off, a comment left open).
  doc.m_sqlStatement = doc.m_query.query;
  doc.m_bUserSqlReport = true;
  CKesDoc::NewReportLinks& links = doc.m_newReportLinks;
  if (links.connect && links.connect(doc.m_query.dataSource, doc.m_query.connect, false) == 1) {
    if (links.selectSource) links.selectSource(doc.m_query.dataSource);
    return 1;
  }
  doc.messages().ShowMessageText("Unable to connect to Drovane Query data source");
  return 0;
}

int GetScriptMasterTable(CKesDoc& doc, const std::string& scriptPath, std::string& output) {
  if (!pathExists(scriptPath)) {
    // The file system's name, in the engine's text as every message.
    doc.messages().ShowMessageFormat(resourceString(1148), utf8ToCp1252(scriptPath));
    return 0;
  }
  // Only the [Report] section is read here, of the script's text as the
  // interpreter reads it (UTF-8 or Windows-1252, platform/codepage.h).
  std::string bytes;
  if (!readWholeFile(scriptPath, bytes)) return 0;
  const ProfileSection report = profileSectionOfText(textFileToCp1252(bytes), "Report");
  // A value of at most chars characters: a kept letter is one of them.
  auto value = [&report](std::string_view key, size_t chars) {
    std::string v = report.value(key, "", uint32_t(chars * kLongestCp1252Char + 1));
    v.resize(cp1252BytesOfChars(v, chars));
    return v;
  };
  std::string master = value("MasterTable", 260);
  if (master.empty()) return 0;
  // The Xbase edition's master table is a path, named to the file system
  // in UTF-8.
  if (isXbase()) master = cp1252ToUtf8(master);
  output = master;
  doc.m_newMasterName = master;
  doc.m_scriptPath = scriptPath;
  // The Xbase edition's tables are files: a script's data source names
  // nothing to connect.
  doc.m_scriptSource = isXbase() ? std::string() : value("DataSource", 79);
  const std::string user = value("UserName", 79);
  const std::string password = value("Password", 79);
  if (doc.m_newReportLinks.scriptLogin) doc.m_newReportLinks.scriptLogin(doc.m_scriptSource, user, password);
  return 1;
}

bool PromptMasterFile(CKesDoc& doc, const std::string& name, bool withoutMasterOption) {
  std::string chosen = name;
  if (chosen.empty()) {
    // The previous master's name in the default data folder, when it is
    // there.
    const std::string folder = doc.DefaultDataDirPath();
    std::string proposed;
    if (!doc.xbase().m_masterFilePath.empty()) {
      proposed = std::string(withoutExtension(fileNamePart(doc.xbase().m_masterFilePath))) + ".DBF";
      if (!pathExists(folder + proposed)) proposed.clear();
    }
    const char* suggestion = proposed.empty() ? nullptr : proposed.c_str();
    doc.dialogs().BeginModalDialog();
    const int ok = withoutMasterOption
                       ? doc.fileDialogs().PromptMasterTableFile(doc.dialogs().MainWindow(), suggestion, folder, kFilterMasterFiles,
                                                             "DBF", kTitleMasterFile, kHelpMasterFile)
                       : doc.fileDialogs().PromptOpenFileName(doc.dialogs().MainWindow(), suggestion, folder, kFilterMasterFiles,
                                                          "DBF", kTitleMasterFile, kHelpMasterFile);
    doc.dialogs().EndModalDialog();
    if (!ok) {
      doc.dialogs().SetWaitCursor(false);
      return false;
    }
    // "Create report without master table": a report with no master.
    chosen = withoutMasterOption && doc.fileDialogs().NoMasterTable() ? std::string() : doc.fileDialogs().ChosenPath();
  }
  doc.xbase().m_containerMode = false;
  if (!equalNoCaseAscii(extensionPart(chosen), "DBC")) {
    doc.m_newMasterName = chosen;
    return true;
  }
  // A database container: the user picks one of its tables; none picked
  // is a cancel.
  const std::string table = doc.ReadDatabaseContainer(chosen);
  if (table.empty()) return false;
  doc.xbase().m_containerMode = true;
  doc.xbase().m_containerPath = chosen;
  doc.m_newMasterName = table;
  return true;
}

void FinishNewReport(CKesDoc& doc) {
  doc.SetTitle(std::string(resourceString(kUntitled)));
  if (!(isXbase() ? doc.xbase().m_masterFilePath : doc.m_masterTablePath).empty()) {
    doc.m_bReportLoaded = true;
    doc.UpdateViewsWithHint(101);
    // The band pane takes its width once the report is there: the script
    // refreshed it before.
    doc.UpdateViewsWithHint(108);
    showRulersFromFlags(doc);
  }
}

}  // namespace kes
