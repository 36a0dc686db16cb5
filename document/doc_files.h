/*
** The document's file choosers and file tests.
**
** Every file the user picks goes through these: a prepared open dialog
** with a Help button, the save dialog for reports and templates that
** warns (message 7020) before a new report library file is made, the
** master-table open dialog with its "Create report without master table"
** box, the report open dialog that lets the SQL edition pick another data
** source, and the folder chooser; BrowseDialogPath ties them to a
** dialog's edit. Each chooser leaves its answer in the chosen path and
** answers 1 when the user confirmed, 0 otherwise.
**
** Filters are string-table texts of description|pattern pairs ended by
** their separator; the database and index filters may be replaced by the
** main ini file's [Defaults] Databases and Indexes. The dialogs here are
** always the new-shell kind (Explorer style, the folder browser): the
** platform has no other.
**
** File tests work on the file system directly: readable, creatable (a
** test file is made and removed again), existing folder, delete when
** present.
*/
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/doc_messages.h"
#include "platform/ui/host.h"

namespace kes {

inline constexpr uint32_t kFilterDatabases = 206;
inline constexpr uint32_t kFilterIndexes = 207;
inline constexpr uint32_t kFilterReports = 228;
inline constexpr uint32_t kFilterDatabases2 = 1192;
// The Xbase edition's filter of database containers alone.
inline constexpr uint32_t kFilterContainers = 1193;
inline constexpr uint32_t kHelpTopicSaveReport = 1114;
inline constexpr uint32_t kHelpTopicBrowse = 1060;

// The file name a report library entry is proposed under: leading blanks
// dropped, every character but a letter, a digit, "." or "_" a blank.
void cleanFileName(std::string& name);
// A drive root ("C:\"), a share root ("\\server\share\") or "/".
bool isRootPath(std::string_view p);
// The directory with a separator at its end; an empty one is the folder
// the program was started in.
std::string appendDirectory(std::string_view directory);

// Operations of other subsystems the choosers call.
struct KesDocFileLinks {
  std::function<bool()> reportFromLibrary;          // the document's library flag
  std::function<std::string()> currentReportPath;   // empty: no report file
  std::function<std::string()> defaultDataDirPath;  // ends with a separator
  // SQL edition: opened reports always use their own data source.
  std::function<bool()> alwaysUseReportDataSource;
  // Reads a stored report's data source without loading it and connects
  // it: 1 connected, 0 the connection failed, -1 no source could be read.
  std::function<int(const std::string& path)> useReportDataSource;
  // The data source a stored report names, read without connecting it:
  // false when none can be read.
  std::function<bool(const std::string& path, std::string& source)> readReportDataSource;
  // The data sources offered in the open dialog, and connecting one.
  std::function<std::vector<std::string>()> dataSourceNames;
  std::function<bool(const std::string& name)> connectDataSource;
};

// The open and save dialog of the choosers: the platform's file dialog
// with the program's help file and a help topic; Help is offered when
// both are set (a help file path of 260 characters or more counts as
// none).
class ExportFileDialog {
 public:
  ExportFileDialog(bool open, std::string_view helpFile, int helpContext, std::string_view defaultExt,
                   std::string_view initialFile, unsigned flags,
                   std::vector<std::pair<std::string, std::string>> filters, QWidget* parent);
  virtual ~ExportFileDialog() = default;
  ExportFileDialog(const ExportFileDialog&) = delete;
  ExportFileDialog& operator=(const ExportFileDialog&) = delete;

  FileDialogRequest& Request() { return m_request; }
  const std::string& HelpFilePath() const { return m_helpFile; }
  bool HasHelp() const { return !m_helpFile.empty() && m_helpContext != 0; }
  // True when the user confirmed; the request then holds the answer.
  bool DoModal();

 protected:
  // Opens the help file at a topic (the added controls' help).
  void ShowTopic(int topic) const;

  FileDialogRequest m_request;
  std::string m_helpFile;
  int m_helpContext = 0;
  QWidget* m_parent = nullptr;
};

// The master-table open dialog: "&Create report without master table"
// (200, help 1108) checked ends it with OK at once, even without a name.
class MasterOpenFileDialog : public ExportFileDialog {
 public:
  MasterOpenFileDialog(std::string_view helpFile, int helpContext, std::string_view defaultExt,
                       std::string_view initialFile, unsigned flags,
                       std::vector<std::pair<std::string, std::string>> filters, QWidget* parent,
                       bool withoutMaster);
  bool CreateWithoutMaster() const { return m_request.checkBoxChecked; }
};

// The SQL edition's report open dialog: for the file named it shows the
// data source the report was saved with (combo 206, label 207, help
// 1113), marked "  (Not available)" when it is not among the sources, and
// lets the user choose another.
class DataSourceOpenFileDialog : public ExportFileDialog {
 public:
  // Reads a stored report's data source: false when none can be read.
  using SourceReader = std::function<bool(const std::string& path, std::string& source)>;
  DataSourceOpenFileDialog(std::string_view helpFile, int helpContext, std::string_view defaultExt,
                           std::string_view initialFile, unsigned flags,
                           std::vector<std::pair<std::string, std::string>> filters, QWidget* parent,
                           std::vector<std::string> sources, SourceReader readSource);
  // 1 and the source when the user chose one other than the report's
  // own; 0 and an empty text otherwise.
  int GetChosenDataSource(std::string& source) const;
  const std::string& ReportDataSource() const { return m_reportSource; }

 private:
  void OnFileChanged(FileDialogRequest& r, const std::string& path);
  void OnAccept(const FileDialogRequest& r);

  SourceReader m_readSource;
  std::string m_reportSource;  // at most 31 characters; empty: none
  std::string m_chosenSource;
  int m_extraEntry = 0;        // index + 1 of the entry added; 0 none
};

using FileHandle = int;  // -1: none
inline constexpr FileHandle kNoFile = -1;

class KesDocFileDialogs : public virtual KesDocMessages {
 public:
  KesDocFileLinks& FileLinks() { return m_fileLinks; }

  // The chosen-path buffer (at most 259 characters).
  const std::string& ChosenPath() const { return m_chosenPath; }
  void SetChosenPath(std::string_view path);
  // "Create report without master table" of the last master-table dialog.
  bool NoMasterTable() const { return m_noMasterTable; }

  int PromptOpenFileName(QWidget* owner, const char* proposed, std::string_view initialDir,
                         uint32_t filterId, std::string_view defaultExt, uint32_t titleId,
                         uint32_t helpTopic);
  int PromptSaveReportName(QWidget* owner, const char* proposed, std::string_view initialDir,
                           uint32_t filterId, std::string_view defaultExt, uint32_t titleId);
  int PromptMasterTableFile(QWidget* owner, const char* proposed, std::string_view initialDir,
                            uint32_t filterId, std::string_view defaultExt, uint32_t titleId,
                            uint32_t helpTopic);
  int PromptReportWithDataSource(QWidget* owner, const char* proposed,
                                 std::string_view initialDir, uint32_t filterId,
                                 std::string_view defaultExt, uint32_t titleId,
                                 uint32_t helpTopic, bool* connectFailed);
  int BrowseForFolder(QWidget* owner, const char* unused, std::string_view initialDir,
                      uint32_t filterId, std::string_view defaultExt, uint32_t titleId,
                      uint32_t helpTopic);
  int BrowseDialogPath(Dialog& dlg, int editId, std::string_view defaultPath,
                       const std::function<std::string()>& defaultPathRoutine, bool fileFlag,
                       uint32_t filterId, int extEditId, std::string_view defaultExt,
                       uint32_t titleId);
  void GetReportFolder(std::string& out) const;
  const char* DisplayFileName(const char* path);

  FileHandle OpenFileHandle(const char* path, bool write, bool create, uint32_t attributes);
  FileHandle CreateFileForWrite(const char* path);
  int CanReadFile(const char* path);
  int DeleteFileIfExists(const char* path);
  int TestFileCreatable(const char* path, struct stat* status);
  int IsDirectory(const char* path);
  // Attributes of the last file opened through OpenFileHandle (0 unknown).
  uint32_t LastFileAttributes() const { return m_lastAttributes; }

  // The filter text of a filter id (ini replacement included) as pairs.
  std::vector<std::pair<std::string, std::string>> LoadFileFilter(uint32_t filterId) const;
  std::string LoadFileFilterText(uint32_t filterId) const;
  // 1-based pair whose patterns hold the extension (first three
  // characters, case ignored); 1 when none does.
  static int FilterIndexOfExtension(std::string_view filterText, std::string_view extension);

 protected:
  // Prepares a dialog as the system's dialogs were: folder, filter
  // index, title; false when it cannot be prepared.
  bool PrepareFileDialog(ExportFileDialog& d, const char* proposed, std::string_view initialDir,
                         uint32_t filterId, uint32_t titleId);
  unsigned FileDialogFlags(bool save) const;

 private:
  void syncCursorAfterCancel();

  KesDocFileLinks m_fileLinks;
  std::string m_chosenPath;
  std::string m_displayName;
  bool m_noMasterTable = false;
  uint32_t m_lastAttributes = 0;
};

}  // namespace kes
