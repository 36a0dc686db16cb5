/*
** The file locator: the one place that knows where the program's driver
** libraries, helper programs and support files live. It knows the program
** folder, the folder of the App Paths entry in the registry store and the
** current folder of the moment, and searches them with one of four
** strategies chosen per file:
**   A  near the program: program folder, App Paths folder;
**   B  libraries: program folder, App Paths folder, then the full search
**      (program folder, system folders, the settings folder, PATH);
**   C  settings files: program folder, App Paths folder, else the bare
**      name (which the profile calls look for in the settings folder);
**   D  the help file: current folder first, then as A.
** Libraries are never taken from the current folder: a library planted
** there would run inside the program.
*/
#pragma once

#include <string>
#include <string_view>

namespace kes {

// Settings files of the program's own besides the main ini file: the SQL
// edition's SQL settings and the label stocks of both.
inline constexpr std::string_view kSqlIni = "ksqsql.ini";
inline constexpr std::string_view kLabelsIni = "keslabels.ini";

class CExplicitLibraryManager {
 public:
  // Reads the program folder from the running program.
  CExplicitLibraryManager();
  // For tests and tools: a given program folder.
  explicit CExplicitLibraryManager(std::string programFolder);

  const std::string& programDirectory() const { return m_programDir; }
  const std::string& appPathsDirectory() const { return m_appPathsDir; }
  // Path of the main ini file: beside the program when present there and
  // KES_HOME is not set, else its bare name (the settings folder).
  const std::string& iniPath() const { return m_iniPath; }
  // The same for a program folder, before any locator is made.
  static std::string MainIniPath(const std::string& programFolder);

  std::string GetPrintDriverPath() const;
  std::string GetCsvDriverPath() const;
  std::string GetDbfDriverPath() const;
  std::string GetWorksheetDriverPath() const;
  std::string GetRtfDriverPath() const;
  std::string GetHtmlDriverPath() const;
  std::string GetViewerDriverPath() const;
  std::string GetTextDriverPath() const;
  std::string GetAttributeLibraryPath() const;
  std::string GetPdfInterfacePath() const;
  // The name only; their callers look for them by name.
  std::string GetChartServerPath() const;
  std::string GetChartGraphPath() const;
  std::string GetMapiLibraryName() const;
  std::string GetSortFilePath() const;
  std::string GetWizardPath() const;
  std::string GetFifIniPath() const;
  std::string GetLinkIniPath() const;
  std::string GetSqlIniPath() const;
  std::string GetLabelsIniPath() const;
  std::string HelpFilePath() const;
  std::string GetOdbcInstallerName() const;
  std::string GetOdbcIniPath() const;
  std::string GetOdbcInstIniPath() const;
  std::string GetLinkIniSection() const;
  // The located help file and ksqfif.ini, copied into text buffer 1.
  char* GetHelpFileText() const;
  char* GetFifIniText() const;

  // The strategies, public for the accessors of other subsystems.
  std::string FindNearProgram(std::string_view name) const;    // A
  std::string FindLibrary(std::string_view name) const;        // B
  std::string FindSettingsFile(std::string_view name) const;   // C
  std::string FindHelpFile(std::string_view name) const;       // D
  // Full search for a library (its name mapped to the platform's) or,
  // with program set, a program: program folder, system folders, the
  // settings folder, the PATH entries. Never the current folder. Found
  // nowhere: the name in upper case.
  std::string FindFileOnPath(std::string_view name, bool program = false) const;
  bool SystemFileExists(std::string_view name) const;

 private:
  void init();
  std::string m_programDir;
  std::string m_appPathsDir;
  std::string m_iniPath;
};

// The program's one locator.
CExplicitLibraryManager& libraryManager();

}  // namespace kes
