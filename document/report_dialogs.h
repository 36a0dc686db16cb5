/*
** The report's dialogs as the document reaches them: the Security, File
** Properties and Undo List dialogs, the database container's table list,
** the choice of an index tag, the prompts for missing tables, files and
** pictures, the run's modeless dialogs (run status, progress) and the
** progress window of the key-index build before an Xbase run. The
** dialogs live in the dialog layers above the document, which install
** these links; a
** link left empty shows nothing and answers as Cancel would. The print
** dialog is the document's m_runPrintDialog.
**
** The run dialogs are fed by private messages, sent (handled at once) or
** posted (handled when the run next pumps the user interface):
**   kMsgStatusLines  the status dialog's lines (lParam: RunStatusLines*,
**                    sent only)
**   kMsgCurrentPage  progress: the current page, or records exported
**   kMsgRecords      progress: records processed, or records read
**   kMsgCopy         progress: the copy number (wParam)
** A posted message to a dialog that has gone is dropped.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace kes {

class CKesDoc;
class CKesRepIO;
class KesDocXbase;
struct FieldRecord;
struct SummaryInformation;
struct TablePathTarget;

enum : int { kMsgStatusLines = 0x421, kMsgCurrentPage = 0x422, kMsgRecords = 0x423, kMsgCopy = 0x424 };

// The lines the run status dialog shows: string ids (positive sets,
// negative empties, 0 keeps) and value texts (null keeps); a caption
// given as text (a pass of the run) is used when the caption id is 0.
struct RunStatusLines {
  int captionId = 0;
  const char* captionText = nullptr;
  int labelIds[3] = {0, 0, 0};
  const char* values[3] = {nullptr, nullptr, nullptr};
};

// A modeless run dialog as the document drives it.
class RunWindow {
 public:
  virtual ~RunWindow() = default;
  virtual bool openModeless(QWidget* owner) = 0;
  virtual bool windowOpen() const = 0;
  virtual void closeWindow() = 0;
  virtual void send(int message, uintptr_t wParam, intptr_t lParam) = 0;
  virtual void post(int message, uintptr_t wParam, intptr_t lParam) = 0;
};

// The progress window of one key-index build before an Xbase run, open
// while the object lives.
class IndexBuildWindow {
 public:
  virtual ~IndexBuildWindow() = default;
  // Shows "current of total" records.
  virtual void showCount(uint32_t current, uint32_t total) = 0;
  // Handles the window's waiting events: true once the user cancelled.
  virtual bool pump() = 0;
  // Whether the user cancelled, without handling events.
  virtual bool cancelled() const = 0;
};

enum SecurityMode : int { kSecurityVerify = 0, kSecuritySet = 1 };

struct ReportDialogLinks {
  // The Security dialog over the two passwords: 1 on OK (verify mode: both
  // entries equal the passwords), else 0.
  std::function<int(CKesDoc&, int mode)> security;
  // The File Properties dialog over the summary's five texts; true on OK,
  // the texts then changed.
  std::function<bool(CKesDoc&, SummaryInformation&)> fileProperties;
  // The Undo List dialog: the button that ended it.
  std::function<int(CKesDoc&)> undoList;
  // The table list of a database container read into `container`: the
  // path of the table chosen, empty on Cancel.
  std::function<std::string(CKesDoc&, const KesDocXbase& container)> containerTable;
  // "Key Expression" over an index file's tags, centred as "File Open"
  // or beside the expression editor: 1 after OK with the tag chosen
  // (kIndexTagBufferSize bytes), 0 on Cancel.
  std::function<int(CKesDoc&, const std::string& indexPath, char* tag, bool besideEditor)> indexTag;
  // The prompts for what a stored report names but cannot be found, which
  // answer for the reader as CKesRepIO's members of the same names.
  std::function<int(CKesRepIO&, TablePathTarget& target, int status, const char* message)> resolveTablePath;
  std::function<int(CKesRepIO&, std::string& path, int status)> locateMissingFile;
  std::function<int(CKesRepIO&, std::string& path, bool isTable, bool isMaster, int code)> locateMissingXbaseFile;
  std::function<int(CKesRepIO&, std::string& path)> locateMissingPicture;
  std::function<int(CKesRepIO&)> offerOtherDataSource;
  // New run dialogs, not yet open: the run status dialog and the progress
  // dialog of a print or (exportFlag) export run.
  std::function<std::shared_ptr<RunWindow>(CKesDoc&)> statusDialog;
  std::function<std::shared_ptr<RunWindow>(CKesDoc&, int exportFlag)> progressDialog;
  // The progress window of the key-index build of the table at tablePath
  // under alias, opened; none when it cannot be shown.
  std::function<std::unique_ptr<IndexBuildWindow>(CKesDoc&, const std::string& alias, const std::string& tablePath)>
      indexBuildWindow;
  // The expression editor of an edit kind (1 calculation, 2 user function,
  // 3 total condition, 4 index expression, 5 parameter validation) over
  // the document's edit slots: 1 once accepted, 0 on Cancel.
  std::function<int(CKesDoc&, int kind)> expressionEditor;
  // The property sheets of an existing total field and parameter field:
  // 1 after OK, else 0.
  std::function<int(CKesDoc&, FieldRecord& total)> totalFieldSheet;
  std::function<int(CKesDoc&, FieldRecord& parameter)> parameterSheet;
  // The calculated-field list of a kind (1 calculations).
  std::function<int(CKesDoc&, int kind)> calculationList;
  // The dependents dialog of a mode over the document's dependents
  // subject: 1 to go ahead, 0 to leave the report unchanged.
  std::function<int(CKesDoc&, int mode)> dependentsDialog;
  // Calculations > Purge Calculations: 1 when fields were purged.
  std::function<int(CKesDoc&, QWidget* owner)> purgeCalculations;
  // Database > Filter (Query): 1 when OK wrote the record selection.
  std::function<int(CKesDoc&)> recordSelection;
  // Database > Sort Order and Group Order: 1 after OK.
  std::function<int(CKesDoc&)> sortOrder;
  std::function<int(CKesDoc&)> groupOrder;
  // Format > Record Layout: 1 after OK.
  std::function<int(CKesDoc&)> recordLayout;
  // File > Page Setup: nonzero after OK.
  std::function<int(CKesDoc&)> pageSetup;
  // The SQL edition's Database > Master Table (1 once changed) and
  // Database > Joins; joinCount tells how many joins the report has.
  std::function<int(CKesDoc&)> masterTable;
  std::function<int(CKesDoc&)> joins;
  std::function<int(CKesDoc&)> joinCount;
};

}  // namespace kes
