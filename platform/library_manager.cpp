/*
 * Turns bare file names into paths for driver libraries, settings files and the help file. The
 * constructors fix the program folder and run init once, which adds the main ini path and the App
 * Paths folder; the lookups afterwards only read these members. The Find methods pass one folder
 * after another to candidate and take the first match. When nothing matches they hand back the
 * name itself, so for a bare name the missing '/' marks the miss. The Get methods mostly pair a
 * file name with one of these searches.
 */
#include "platform/library_manager.h"

#include <cstdlib>

#include "platform/helpers.h"
#include "platform/edition.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/char_case.h"

namespace kes {

namespace {

constexpr std::string_view kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

bool hasFolder(std::string_view name) { return name.find('/') != std::string_view::npos; }

// A candidate file in a folder, found without regard to case.
std::string candidate(const std::string& folder, std::string_view name) {
  // An unset folder, such as m_appPathsDir without a registry entry, counts as no match instead of
  // being searched under an empty name.
  if (folder.empty()) return {};
  return findFileNoCase(folder, name);
}

}  // namespace

CExplicitLibraryManager::CExplicitLibraryManager() : m_programDir(programFolder()) { init(); }

CExplicitLibraryManager::CExplicitLibraryManager(std::string programFolder)
    : m_programDir(withSlash(std::move(programFolder))) {
  init();
}

std::string CExplicitLibraryManager::MainIniPath(const std::string& programFolder) {
  // A settings folder named by KES_HOME wins over an ini file beside the
  // program; without it the file beside the program is used when present.
  std::string ini =
      explicitSettingsFolder().empty() ? candidate(programFolder, editionNames().mainIni) : std::string();
  // An explicit settings folder and a missing file both leave ini empty, so both end in the bare
  // name.
  return ini.empty() ? std::string(editionNames().mainIni) : ini;
}

// Runs in the constructor bodies, after m_programDir is set, because MainIniPath searches that
// folder. Without a Path value m_appPathsDir stays empty and the searches pass over it.
void CExplicitLibraryManager::init() {
  m_iniPath = MainIniPath(m_programDir);
  std::string key = std::string(kAppPathsKey) + "\\" + std::string(editionNames().programExe);
  regCreateKey(RegRoot::LocalMachine, key);
  if (auto path = regQueryString(RegRoot::LocalMachine, key, "Path")) {
    std::string p = *path;
    // hasFolder knows only '/', so a stored "D:\Kes\Bin" becomes "D:/Kes/Bin" before it is kept.
    for (char& c : p)
      if (c == '\\') c = '/';
    m_appPathsDir = withSlash(p);
  }
}

// The search uses the mapped name but a miss returns the raw one: "kespd.dll" is sought as
// "libkespd.so" and, found nowhere, comes back as "KESPD.DLL". With program set the name is sought
// as given.
std::string CExplicitLibraryManager::FindFileOnPath(std::string_view rawName, bool program) const {
  std::string name = program ? std::string(rawName) : nativeLibraryName(std::string(rawName));
  if (std::string f = candidate(m_programDir, name); !f.empty()) return f;
  for (const std::string& dir : systemFolders())
    if (std::string f = candidate(dir, name); !f.empty()) return f;
  // The settings folder stands for the Windows directory.
  const std::string windowsDir = settingsFolder();
  // Searched here, ahead of PATH; the loop below passes over a PATH entry that equals this folder
  // once withSlash has been applied.
  if (std::string f = candidate(windowsDir, name); !f.empty()) return f;
  const char* path = std::getenv("PATH");
  std::string_view p = path ? path : "";
  size_t i = 0;
  // With "/usr/bin:/opt/x" i is 0, then 9. It may also equal p.size(), after a closing ':' or for
  // an empty PATH: that gives one last empty entry, which is skipped, and the break ends the loop.
  while (i <= p.size()) {
    size_t j = p.find(':', i);
    std::string_view entry = p.substr(i, j == std::string_view::npos ? p.size() - i : j - i);
    std::string dir = withSlash(std::string(entry));
    // An empty entry or "." would mean the current folder: skipped.
    if (!entry.empty() && entry != "." && dir != windowsDir)
      if (std::string f = candidate(dir, name); !f.empty()) return f;
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return toUpperAscii(rawName);
}

// The name is sought as given, without the library mapping. A miss returns it unchanged, which
// GetSortFilePath relies on to go on to the current folder.
std::string CExplicitLibraryManager::FindNearProgram(std::string_view name) const {
  if (std::string f = candidate(m_programDir, name); !f.empty()) return f;
  if (std::string f = candidate(m_appPathsDir, name); !f.empty()) return f;
  return std::string(name);
}

std::string CExplicitLibraryManager::FindLibrary(std::string_view name) const {
  std::string native = nativeLibraryName(std::string(name));
  if (std::string f = candidate(m_programDir, native); !f.empty()) return absolutePath(f);
  if (std::string f = candidate(m_appPathsDir, native); !f.empty()) return absolutePath(f);
  // Takes the original name, not native: FindFileOnPath does its own mapping and needs the
  // original for its upper-case result. That result stays bare instead of being made absolute, and
  // loadModule refuses a bare name.
  std::string found = FindFileOnPath(name);
  return hasFolder(found) ? absolutePath(found) : found;
}

std::string CExplicitLibraryManager::FindSettingsFile(std::string_view name) const {
  // The lambda holds name by reference, so it must not be kept or run after this call has
  // returned.
  return settingsRunLookup(name, [&] {
    if (std::string f = candidate(m_programDir, name); !f.empty()) return absolutePath(f);
    if (std::string f = candidate(m_appPathsDir, name); !f.empty()) return absolutePath(f);
    return std::string(name);
  });
}

// A help file in the current folder hides the one beside the program. Libraries must not be looked
// up this way.
std::string CExplicitLibraryManager::FindHelpFile(std::string_view name) const {
  if (std::string f = candidate(currentFolder(), name); !f.empty()) return absolutePath(f);
  if (std::string f = candidate(m_programDir, name); !f.empty()) return absolutePath(f);
  if (std::string f = candidate(m_appPathsDir, name); !f.empty()) return absolutePath(f);
  return std::string(name);
}

// A name with a folder is tested as it stands; a bare one is searched for as a library, so a
// ".dll" name is tested under its mapped name. The second hasFolder keeps a miss, which is again a
// bare name, from matching a file in the current folder.
bool CExplicitLibraryManager::SystemFileExists(std::string_view name) const {
  std::string path = hasFolder(name) ? std::string(name) : FindFileOnPath(name);
  return hasFolder(path) && pathExists(path);
}

std::string CExplicitLibraryManager::GetPrintDriverPath() const { return FindLibrary("kespd.dll"); }
std::string CExplicitLibraryManager::GetCsvDriverPath() const { return FindLibrary("kescsvx.dll"); }
std::string CExplicitLibraryManager::GetDbfDriverPath() const { return FindLibrary("kesdbfx.dll"); }
std::string CExplicitLibraryManager::GetWorksheetDriverPath() const { return FindLibrary("keswksx.dll"); }
std::string CExplicitLibraryManager::GetRtfDriverPath() const { return FindLibrary("kesrtfx.dll"); }
std::string CExplicitLibraryManager::GetHtmlDriverPath() const { return FindLibrary("keshtml.dll"); }
std::string CExplicitLibraryManager::GetViewerDriverPath() const { return FindLibrary("kesviewx.dll"); }
std::string CExplicitLibraryManager::GetTextDriverPath() const { return FindLibrary("kestxtx.dll"); }
// Empty when isXbase holds, without a search. Otherwise the capitals do not matter, since the
// mapping gives "libkesattrib.so".
std::string CExplicitLibraryManager::GetAttributeLibraryPath() const {
  return isXbase() ? std::string() : FindLibrary("KESATTRIB.DLL");
}
std::string CExplicitLibraryManager::GetPdfInterfacePath() const { return FindLibrary("CDINTF.DLL"); }
// The chart server and the mail library: the name only; their callers
// look for them by name.
std::string CExplicitLibraryManager::GetChartServerPath() const { return "GSWDLL32.DLL"; }
std::string CExplicitLibraryManager::GetChartGraphPath() const { return "GSWAG32.DLL"; }
std::string CExplicitLibraryManager::GetMapiLibraryName() const { return "mapi32.dll"; }
std::string CExplicitLibraryManager::GetSortFilePath() const {
  std::string path = FindNearProgram(editionNames().sortFile);
  // A bare name is opened in the current folder, where the file may be
  // named in any case ("KXB.SRT", as its messages call it).
  if (!hasFolder(path))
    if (std::string f = candidate(currentFolder(), path); !f.empty()) return f;
  return path;
}
std::string CExplicitLibraryManager::GetWizardPath() const { return FindNearProgram("keswiz"); }
std::string CExplicitLibraryManager::GetFifIniPath() const { return FindSettingsFile(editionNames().fifIni); }
std::string CExplicitLibraryManager::GetLinkIniPath() const { return FindSettingsFile(editionNames().linkIni); }
std::string CExplicitLibraryManager::GetSqlIniPath() const {
  return isXbase() ? std::string() : FindSettingsFile(kSqlIni);
}
std::string CExplicitLibraryManager::GetLabelsIniPath() const { return FindSettingsFile(kLabelsIni); }
std::string CExplicitLibraryManager::HelpFilePath() const { return FindHelpFile(editionNames().helpFile); }

// The first folder that holds the library wins. An empty result means either that isXbase holds or
// that none of the three has it.
std::string CExplicitLibraryManager::GetOdbcInstallerName() const {
  if (isXbase()) return {};
  // The ODBC installer of this platform is unixODBC's libodbcinst.
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/", "/usr/lib/", "/usr/local/lib/"})
    if (pathExists(std::string(dir) + "libodbcinst.so.2")) return std::string(dir) + "libodbcinst.so.2";
  return {};
}
std::string CExplicitLibraryManager::GetOdbcIniPath() const { return isXbase() ? std::string() : "odbc.ini"; }
std::string CExplicitLibraryManager::GetOdbcInstIniPath() const {
  return isXbase() ? std::string() : "odbcinst.ini";
}
std::string CExplicitLibraryManager::GetLinkIniSection() const {
  std::string_view n = editionNames().linkIni;
  // Cuts at the first '.': "abc.ini" would give "abc". A name without a point is kept whole,
  // because substr accepts npos as its length.
  return std::string(n.substr(0, n.find('.')));
}

// Shares buffer 1 with GetFifIniText: calling one overwrites the text the other returned.
char* CExplicitLibraryManager::GetHelpFileText() const { return setTextBuffer1(HelpFilePath()); }
char* CExplicitLibraryManager::GetFifIniText() const { return setTextBuffer1(GetFifIniPath()); }

CExplicitLibraryManager& libraryManager() {
  // Built on the first call, once even if several threads arrive together. init does not run
  // again, so a later change of the App Paths entry is not noticed.
  static CExplicitLibraryManager manager;
  return manager;
}

}  // namespace kes
