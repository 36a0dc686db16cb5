/*
 * Prompts the user for a replacement when a table, text file, index, picture or data source that a
 * report needs cannot be used. Each locating function first shows what is missing, then opens a
 * dialog and writes the choice back through the caller's path. They reach the document through the
 * reader's m_pDoc, and take what depends on the data source from the reader's path links. Mind the
 * results: 0 means chosen, except in LocateMissingPicture, where it means that nothing was chosen.
 */
#include "dialogs/report/table_path_prompts.h"

#include <string>

#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t {
  kTitleMasterTable = 67,
  kTitleMasterIndex = 100,
  kTitleRelatedIndex = 180,
  kTitleTextFile = 147,
  kTitleRelatedTable = 148,
  kTitlePictureFile = 177,
  kFilterTextFile = 208,
  kFilterPictures = 209,
  kMsgCannotOpenPicture = 736,
  kMsgTryOtherSourceMaster = 3329,
  kMsgTryOtherSourceSelect = 3332,
};
// Answers of the message dialogs; OfferOtherDataSource also reads kAnswerCancel as the cancel
// result of ChooseDataSource.
enum : int { kAnswerYes = 6, kAnswerCancel = 2 };
enum : int { kTableListMaster = 2, kTableListRelated = 4 };

// Puts arg in place of the first "%s" of a string resource: "Open %s?" with A.BMP gives "Open
// A.BMP?". The text is replaced and not run through a formatter, so a percent sign in a file name
// stays as it is. A resource without "%s" comes back unchanged.
std::string formatOne(uint32_t id, std::string_view arg) {
  std::string text(resourceString(id));
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

}  // namespace

// Picks one of three ways to ask: the statement editor when the target has a statement, a file
// dialog when the source is file based, uses relative table paths and has no user SQL, else the
// table list. A nonzero status and a non-null message are each reported first, so both may appear.
int ResolveTablePath(CKesRepIO& io, TablePathTarget& target, int status, const char* message) {
  CKesDoc* const doc = io.m_pDoc;
  const TablePathLinks& L = io.tablePaths().m_pathLinks;
  std::string& path = *target.path;
  io.showPrompt(path);
  if (status) doc->composite()->ShowEngineMessage(status);
  if (message) doc->messages().ShowError(message);

  bool chosen = false;
  if (target.statement) {
    chosen = callLink(L.EditStatement, false, *target.statement);
  } else if (callLink(L.IsFileDataSource, false) && callLink(L.relativeTablePaths, false) && !callLink(L.userSqlReport, false)) {
    std::string directory = callLink(L.GetDatabaseName, std::string());
    if (directory.empty()) directory = io.defaultDataDir();
    doc->dialogs().BeginModalDialog();
    chosen = doc->fileDialogs().PromptOpenFileName(doc->dialogs().MainWindow(), nullptr, directory,
                                        callLink(L.DataSourceFileFilterId, 0u),
                                        callLink(L.DataSourceFileExtension, std::string()),
                                        target.master ? kTitleMasterTable : kTitleRelatedTable, 0) != 0;
    doc->dialogs().EndModalDialog();
    if (chosen) {
      path = doc->fileDialogs().ChosenPath();
      // The index is optional. It is looked up from the current data source's name, with -1 as the
      // fallback.
      if (target.dataSourceIndex)
        *target.dataSourceIndex =
            callLink(L.FindDataSourceIndex, -1, callLink(L.GetCurrentDataSourceName, std::string()));
    }
  } else {
    // The list fills locals, so that a cancelled dialog leaves the target's path and index alone.
    std::string table;
    int32_t source = -1;
    chosen = callLink(L.RunTableListDialog, false, target.master ? kTableListMaster : kTableListRelated,
                      table, source);
    if (chosen) {
      path = table;
      if (target.dataSourceIndex) *target.dataSourceIndex = source;
    }
  }
  // Cancelling returns before the modified flag is set; only a choice marks the document as
  // changed.
  if (!chosen) return 1;
  doc->SetModifiedFlag();
  return 0;
}

int LocateMissingFile(CKesRepIO& io, std::string& path, int status) {
  CKesDoc* const doc = io.m_pDoc;
  io.showPrompt(path);
  const char* engine = doc->composite()->GetEngineErrorText(status);
  doc->messages().ShowErrorFormat2("%s: %s", engine ? engine : "", TablePaths::FileNamePart(path));
  io.showPrompt(path);
  // The SQL edition starts in the default data folder, the Xbase edition
  // in the missing file's own.
  std::string_view name = TablePaths::FileNamePart(path);
  // Cutting the name off the end keeps the trailing separator: for C:\DATA\NOTES.TXT, 17
  // characters less the 9 of the name leave C:\DATA\. The name is a view and not a copy, so path
  // must not change before this.
  std::string directory = isXbase() ? path.substr(0, path.size() - name.size()) : io.defaultDataDir();
  if (!doc->fileDialogs().PromptOpenFileName(doc->dialogs().MainWindow(), path.c_str(), directory, kFilterTextFile, kDefaultTextExtension,
                                  kTitleTextFile, 0))
    return 1;
  path = doc->fileDialogs().ChosenPath();
  doc->dialogs().SetWaitCursor(true);
  doc->SetModifiedFlag();
  return 0;
}

// Reports the error through the SetPrompt link, when there is one, and not in an error box as
// LocateMissingFile does. The isTable and isMaster flags select the dialog's title, and isTable
// the filter too.
int LocateMissingXbaseFile(CKesRepIO& io, std::string& path, bool isTable, bool isMaster, int code) {
  CKesDoc* const doc = io.m_pDoc;
  io.showPrompt(path);
  const char* engine = doc->composite()->GetEngineErrorText(code);
  if (io.tablePaths().m_pathLinks.SetPrompt)
    io.tablePaths().m_pathLinks.SetPrompt(std::string(engine ? engine : "") + ": " +
                                       std::string(TablePaths::FileNamePart(path)));
  const std::string_view name = TablePaths::FileNamePart(path);
  std::string directory = path.substr(0, path.size() - name.size());
  // A path without a folder, or one whose folder no longer exists, would give the file dialog
  // nowhere to start.
  if (directory.empty() || !pathExists(directory)) directory = io.defaultDataDir();
  const std::string indexExt = doc->composite()->xbase().m_indexExt;
  const std::string ext = !isTable && !indexExt.empty() ? indexExt : std::string("DBF");
  const uint32_t title = isTable ? (isMaster ? kTitleMasterTable : kTitleRelatedTable)
                                 : (isMaster ? kTitleMasterIndex : kTitleRelatedIndex);
  if (!doc->fileDialogs().PromptOpenFileName(doc->dialogs().MainWindow(), path.c_str(), directory,
                                                isTable ? kFilterDatabases : kFilterIndexes, ext, title, 0))
    return 1;
  path = doc->fileDialogs().ChosenPath();
  doc->SetModifiedFlag();
  return 0;
}

int LocateMissingPicture(CKesRepIO& io, std::string& path) {
  CKesDoc* const doc = io.m_pDoc;
  const TablePathLinks& L = io.tablePaths().m_pathLinks;
  doc->dialogs().DefaultBeep();
  io.showPrompt(path);
  int answer = doc->messages().ShowMessageDialog(doc->dialogs().MainWindow(),
                                         formatOne(kMsgCannotOpenPicture, TablePaths::FileNamePart(path)),
                                         doc->dialogs().ProgramTitle(), kMsgOkCancel);
  // Any answer but Cancel goes on to the file dialog. Cancelling either dialog returns 0 with path
  // unchanged.
  if (answer == kAnswerCancel) return 0;
  if (!doc->fileDialogs().PromptOpenFileName(doc->dialogs().MainWindow(), nullptr, callLink(L.defaultPictureDir, std::string()),
                                  kFilterPictures, callLink(L.defaultPictureExtension, std::string("BMP")),
                                  kTitlePictureFile, 0))
    return 0;
  path = doc->fileDialogs().ChosenPath();
  return 1;
}

int OfferOtherDataSource(CKesRepIO& io) {
  CKesDoc* const doc = io.m_pDoc;
  const TablePathLinks& L = io.tablePaths().m_pathLinks;
  if (callLink(L.alwaysSameDataSource, false)) return 1;
  std::string question = callLink(L.readerHasUserSql, false)
                             ? std::string(resourceString(kMsgTryOtherSourceSelect))
                             : formatOne(kMsgTryOtherSourceMaster, callLink(L.masterTablePath, std::string()));
  // Read before the loop, since ChooseDataSource may have moved to another source by the time the
  // user cancels and the old one has to be selected again.
  std::string remembered = callLink(L.GetCurrentDataSourceName, std::string());
  for (;;) {
    if (doc->messages().ShowMessageDialog(doc->dialogs().MainWindow(), question, doc->dialogs().ProgramTitle(), kMsgYesNo) != kAnswerYes)
      return 1;
    // 0 ends the loop with a new source and kAnswerCancel gives up; any other result asks the
    // question again. The fallback is cancel, so the loop cannot spin for want of a link.
    int chosen = callLink(L.ChooseDataSource, int(kAnswerCancel));
    if (chosen == 0) return 0;
    if (chosen == kAnswerCancel) {
      if (L.SelectDataSource) L.SelectDataSource(remembered);
      return 1;
    }
  }
}

}  // namespace kes
