/*
** The report start-up opens: the library the command line names, the
** report it names (a report file, or the only report of a library), and
** before either the report a previous run auto-saved.
*/
#include <cerrno>
#include <cstdio>
#include <utility>

#include "app/kes_app.h"
#include "app/report_script.h"
#include "dialogs/report/new_report_flow.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "platform/edition.h"
#include "platform/file.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "reportfile/library_file.h"
#include "resources/strings.h"

namespace kes {

namespace {
// The caller word of a template library.
constexpr int16_t kCallerTemplates = 2;
constexpr std::string_view kAutosavePrefix = "Autosave-";
constexpr const char* kRecoveryCaption = "Auto Recovery";
constexpr const char* kRecoveryQuestion =
    "Kestrin has detected an auto recovery file for the report named '%s'.\n"
    "Do you want Kestrin to try and recover this report?";
constexpr const char* kRecoveryFailed = "Kestrin is unable to recover the report.";
constexpr uint32_t kUntitledTitle = 120;
// A file named on the command line that is neither a report file nor of
// another kind the program opens.
constexpr const char* kNotAReport = "'%s' is not a report file";
}  // namespace

bool CKesApp::NamedFileExists(const std::string& path, uint32_t messageId) {
  if (pathExists(path)) return true;
  m_doc->messages().ShowMessageFormat(resourceString(messageId), path);
  return false;
}

bool CKesApp::NamedFileReadable(const std::string& path, uint32_t messageId) {
  const std::string problem = fileReadProblem(path);
  if (problem.empty()) return true;
  m_doc->messages().ShowMessageFormat(resourceString(messageId), fileProblem(path, problem));
  return false;
}

int CKesApp::ShowErrorById(uint32_t id) {
  m_doc->messages().ShowMessageText(resourceString(id));
  return 0;
}

void CKesApp::ApplyCommandLineLibrary() {
  const char* named = m_commandLine.file(KesCommandLine::kLibrary);
  if (!named || !*named) return;
  std::string& path = m_doc->m_settings.libraryPath;
  path = named;
  if (pathExists(path)) return;
  // A relative name not found in the current folder is looked for in the
  // default library folder.
  const std::string given = m_commandLine.token(m_commandLine.fileIndex(KesCommandLine::kLibrary));
  std::string folder = m_doc->m_settings.libraryDir;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  path = given[0] != '/' && pathExists(folder + given) ? folder + given : std::string();
}

bool CKesApp::OpenCommandLineLibrary(LibraryHandle** library) {
  CKesDoc& d = *m_doc;
  ReportFiles& rf = d.reportFiles();
  const std::string path = d.m_settings.libraryPath;
  int16_t kind = kLibraryReports;
  LibraryHandle* h = rf.OpenLibrary(path, kLibShareDenyWrite, kLibRead, &kind, 32);
  if (!h) {
    d.messages().ShowMessageFormat(resourceString(rf.LibraryError == kLibErrOpen ? 724 : 723), path);
    return false;
  }
  d.m_bTemplate = kind == kCallerTemplates;
  if (kind != kLibraryReports && kind != kCallerTemplates) {
    rf.CloseLibrary(h);
    // A library of other entries (user functions, for one) holds no report.
    d.messages().ShowMessageFormat(resourceString(723), path);
    return false;
  }
  *library = h;
  return true;
}

int CKesApp::OpenCommandLineReport() {
  CKesDoc& d = *m_doc;
  ReportFiles& rf = d.reportFiles();
  d.m_bReportLoaded = false;
  d.m_bTemplate = false;
  const char* reportFile = m_commandLine.file(KesCommandLine::kReportFile);
  const bool fromLibrary = m_commandLine.file(KesCommandLine::kLibrary) && !reportFile;
  std::string name;
  if (fromLibrary) {
    // Not found, also not in the default library folder.
    if (d.m_settings.libraryPath.empty()) {
      d.messages().ShowMessageFormat(resourceString(724),
                                     fileProblem(m_commandLine.file(KesCommandLine::kLibrary), ENOENT));
      return 0;
    }
    if (!NamedFileReadable(d.m_settings.libraryPath, 724)) return 0;
    LibraryHandle* h = nullptr;
    if (!OpenCommandLineLibrary(&h)) return 0;
    LibraryDirectoryNode* entries = rf.ReadLibraryDirectory(h);
    const bool failed = !entries && rf.LibraryError != 0;
    if (entries && !entries->next) name = entries->name;
    ReportFiles::FreeLibraryNodes(entries);
    rf.CloseLibrary(h);
    if (failed) return 0;
  } else if (reportFile) {
    name = reportFile;
  }
  if (name.empty()) return BuildCommandLineReport();

  LibraryHandle* library = nullptr;
  if (fromLibrary) {
    if (!OpenCommandLineLibrary(&library)) return 0;
    LibraryDirectoryNode* entry = rf.FindLibraryEntry(library, name);
    if (!entry) {
      d.messages().ShowMessageFormat2(resourceString(1024), rf.LibraryErrorText(), name);
      rf.CloseLibrary(library);
      return 0;
    }
    d.m_currentLibraryEntry = entry->firstSlot;
    ReportFiles::FreeLibraryNodes(entry);
    rf.m_pReportLibrary = library;
  } else {
    if (!NamedFileReadable(name)) return 0;
    if (!CKesDoc::IsCompoundFile(name)) {
      d.messages().ShowMessageText(formatMessageText(kNotAReport, {name}));
      return 0;
    }
    d.m_szReportPath = name;
  }
  const int result = d.OpenReportFile(name);
  if (library) {
    rf.m_pReportLibrary = nullptr;
    rf.CloseLibrary(library);
  }
  // Nothing opened: a failed read, or a file another window holds and no
  // copy wanted. The window stays empty and unnamed.
  if (result != 1) {
    d.m_szReportPath.clear();
    return 0;
  }
  // A report file keeps the path the open gave it: its own, or that of
  // the copy made of a file another window holds.
  if (fromLibrary) {
    d.m_szReportPath.clear();
    d.SetPathName(name);
  }
  d.AfterReportLoaded();
  return 1;
}

int CKesApp::BuildCommandLineReport() {
  CKesDoc& d = *m_doc;
  const char* script = m_commandLine.file(KesCommandLine::kScript);
  const char* table = isXbase() ? m_commandLine.file(KesCommandLine::kOtherKind1) : nullptr;
  const char* query = isXbase() ? nullptr : m_commandLine.file(KesCommandLine::kQueryFile);
  m_commandLineBuildFailed = script || table || query;
  if (!m_commandLineBuildFailed) return 0;
  if (!NamedFileReadable(script ? script : table ? table : query, script ? 1148 : 620)) return 0;
  int mode = 2;
  std::string master;
  if (script) {
    if (!GetScriptMasterTable(d, script, master)) {
      // The line at fault, when one is, before the refusal.
      ShowScriptHeadFault(d, script);
      ShowErrorById(677);
      return 0;
    }
    mode = 10;
  } else if (table) {
    master = table;
  } else if (!TakeQueryDefinitionFile(d, query)) {
    return 0;
  }
  const int previous = d.m_newReportMode;
  d.m_newReportMode = mode;
  const int built = NewReportFlow(d, master, false, false, query != nullptr);
  d.m_newReportMode = previous;
  m_commandLineBuildFailed = built != 1;
  return built == 1 ? 1 : 0;
}

bool CKesApp::RecoverAutoSavedReport() {
  CKesDoc& d = *m_doc;
  // An unattended run asks nothing: the file stays for the next start.
  if (m_commandLine.gIndex()) return false;
  char buffer[261] = {};
  getPrivateProfileString("Save List", "AutoSavedFile", "", buffer, sizeof buffer, libraryManager().iniPath());
  const std::string path = buffer;
  if (path.empty()) return false;
  // A start that names what to open opens that, and is offered the
  // recovery file only when it names the report the file belongs to.
  if (m_commandLine.fileNamed()) {
    const char* report = m_commandLine.file(KesCommandLine::kReportFile);
    if (!report || d.AutoSavePathFor(report) != path) return false;
  }
  // A name that is no regular file is not waited on nor offered.
  if (!fileReadProblem(path).empty()) return false;
  const std::string_view name = fileNamePart(path);
  const size_t at = name.find(kAutosavePrefix);
  if (at == std::string_view::npos) return false;
  const std::string reportName(name.substr(at + kAutosavePrefix.size()));
  const std::string question = formatMessageText(kRecoveryQuestion, {reportName});
  // Refused: everything stays as it was, the file too, so that a mistaken
  // No loses nothing. A box closed without an answer (nobody at the
  // screen, a signal) refuses too.
  if (d.messages().ShowMessageDialog(d.dialogs().MainWindow(), question, kRecoveryCaption, 8) != kIdYes) return false;
  if (!CKesDoc::IsCompoundFile(path)) {
    d.messages().ShowMessageDialog(d.dialogs().MainWindow(), kRecoveryFailed, kRecoveryCaption, 4);
    return false;
  }
  d.m_szReportPath = path;
  if (d.OpenReportFile(path) == -1) return false;
  // Known as recovered before anything refreshes the menus, so that the
  // auto-save takes the recovery file as the report's own copy.
  d.m_recoveredFrom = path;
  // The report keeps the name of the file that was auto-saved; an
  // untitled report stays untitled, so that Save asks for a name.
  const std::string script = CKesDoc::UntitledScriptOf(path);
  const bool untitled = !script.empty() || path == d.AutoSavePathFor({});
  std::string restored = path;
  restored.erase(path.size() - name.size() + at, kAutosavePrefix.size());
  if (untitled) restored.clear();
  d.m_szReportPath = restored;
  d.SetPathName(restored);
  // A script's report is its script's again: its copy stays beside it.
  d.m_scriptPath = script;
  // The recovery file is no report of the user's: the report's own name
  // is the current file, and the recent files do not list it.
  if (!untitled) d.m_szCurrentFilePath = restored;
  auto listRecent = std::exchange(d.m_addToRecentFileList, nullptr);
  d.AfterReportLoaded();
  d.m_addToRecentFileList = std::move(listRecent);
  if (untitled) d.SetTitle(std::string(resourceString(kUntitledTitle)));
  // A timer a refresh started while the report was read named its copy
  // after a path the report no longer has: the copy is named again.
  if (d.m_nAutoSaveTimer) d.PrepareAutoSavePath();
  d.SetModifiedFlag(true);
  return true;
}

}  // namespace kes
