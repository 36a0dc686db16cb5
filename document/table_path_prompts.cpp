/*
** Asking the user for what a stored report names but cannot be found: a
** table (the file dialog of a file data source, else the table list), an
** attached text file, a picture, or another data source for the master
** table.
*/
#include <string>

#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

// String-table ids for texts, and the title and filter ids handed to the file dialog; the numbers
// must agree with the resources.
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
// The same values as IDYES and IDCANCEL on Windows. kAnswerCancel is also compared with the answer
// of ChooseDataSource.
enum : int { kAnswerYes = 6, kAnswerCancel = 2 };
// Tells the table list dialog whether it picks the master table or a related one.
enum : int { kTableListMaster = 2, kTableListRelated = 4 };

// Puts arg in place of the first "%s" by plain text replacement, so percent signs in a file name
// are not read as format codes. A text without "%s" comes back unchanged.
std::string formatOne(uint32_t id, std::string_view arg) {
  std::string text(resourceString(id));
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

}  // namespace

// Empty when no link for the default folder is set, so callers must cope with an empty start
// folder.
std::string CKesRepIO::defaultDataDir() {
  const KesDocFileLinks& links = m_pDoc->fileDialogs().FileLinks();
  return links.defaultDataDirPath ? links.defaultDataDirPath() : std::string();
}

// Does nothing without a SetPrompt link; a null display name is shown as an empty text.
void CKesRepIO::showPrompt(const std::string& path) {
  if (!m_tablePaths.m_pathLinks.SetPrompt) return;
  const char* shown = m_pDoc->fileDialogs().DisplayFileName(path.c_str());
  m_tablePaths.m_pathLinks.SetPrompt(shown ? shown : "");
}

// Answers 0 when the user chose a table and 1 when not. target.path must be set, dataSourceIndex
// may be null. On cancel both targets keep their old values and the document is not marked as
// modified.
int CKesRepIO::ResolveTablePath(TablePathTarget& target, int status, const char* message) {
  const TablePathLinks& L = m_tablePaths.m_pathLinks;
  std::string& path = *target.path;
  showPrompt(path);
  if (status) m_pDoc->composite()->ShowEngineMessage(status);
  if (message) m_pDoc->messages().ShowError(message);

  bool chosen = false;
  // The file dialog serves a file data source with relative table paths and no user SQL; if one of
  // these conditions fails, the table list is used.
  if (callLink(L.IsFileDataSource, false) && callLink(L.relativeTablePaths, false) && !callLink(L.userSqlReport, false)) {
    std::string directory = callLink(L.GetDatabaseName, std::string());
    if (directory.empty()) directory = defaultDataDir();
    // Paired with EndModalDialog below; nothing may return in between, or the modal state would
    // stay on.
    m_pDoc->dialogs().BeginModalDialog();
    chosen = m_pDoc->fileDialogs().PromptOpenFileName(m_pDoc->dialogs().MainWindow(), nullptr, directory,
                                        callLink(L.DataSourceFileFilterId, 0u),
                                        callLink(L.DataSourceFileExtension, std::string()),
                                        target.master ? kTitleMasterTable : kTitleRelatedTable, 0) != 0;
    m_pDoc->dialogs().EndModalDialog();
    if (chosen) {
      path = m_pDoc->fileDialogs().ChosenPath();
      // The file dialog picks a file but no data source, so the index is looked up from the
      // current source's name. The table list hands back its own index.
      if (target.dataSourceIndex)
        *target.dataSourceIndex =
            callLink(L.FindDataSourceIndex, -1, callLink(L.GetCurrentDataSourceName, std::string()));
    }
  } else {
    // Filled by the dialog into locals, so that a cancelled list does not disturb the caller's
    // path or index.
    std::string table;
    int32_t source = -1;
    chosen = callLink(L.RunTableListDialog, false, target.master ? kTableListMaster : kTableListRelated,
                      table, source);
    if (chosen) {
      path = table;
      if (target.dataSourceIndex) *target.dataSourceIndex = source;
    }
  }
  if (!chosen) return 1;
  m_pDoc->SetModifiedFlag();
  return 0;
}

// Reports the engine's error, then asks for the text file. Answers 0 with path replaced, or 1 with
// path unchanged if the user cancels.
int CKesRepIO::LocateMissingFile(std::string& path, int status) {
  showPrompt(path);
  const char* engine = m_pDoc->composite()->GetEngineErrorText(status);
  m_pDoc->messages().ShowErrorFormat2("%s: %s", engine ? engine : "", TablePaths::FileNamePart(path));
  showPrompt(path);
  // The SQL edition starts in the default data folder, the Xbase edition
  // in the missing file's own.
  std::string_view name = TablePaths::FileNamePart(path);
  // Cutting off the file name leaves the folder with its slash: "/a/b/notes.txt" has 14
  // characters, the name 9, so "/a/b/" remains.
  std::string directory = isXbase() ? path.substr(0, path.size() - name.size()) : defaultDataDir();
  if (!m_pDoc->fileDialogs().PromptOpenFileName(m_pDoc->dialogs().MainWindow(), path.c_str(), directory, kFilterTextFile, kDefaultTextExtension,
                                  kTitleTextFile, 0))
    return 1;
  path = m_pDoc->fileDialogs().ChosenPath();
  // Set after a choice only, and not switched off in this method.
  m_pDoc->dialogs().SetWaitCursor(true);
  m_pDoc->SetModifiedFlag();
  return 0;
}

// Like LocateMissingFile, answers 0 for a new path and 1 for cancel, but puts the engine's text in
// the prompt instead of an error box.
int CKesRepIO::LocateMissingXbaseFile(std::string& path, bool isTable, bool isMaster, int code) {
  showPrompt(path);
  const char* engine = m_pDoc->composite()->GetEngineErrorText(code);
  if (m_tablePaths.m_pathLinks.SetPrompt)
    m_tablePaths.m_pathLinks.SetPrompt(std::string(engine ? engine : "") + ": " +
                                       std::string(TablePaths::FileNamePart(path)));
  const std::string_view name = TablePaths::FileNamePart(path);
  std::string directory = path.substr(0, path.size() - name.size());
  // Falls back to the default data folder when the stored path has no folder part or names a
  // folder that is gone.
  if (directory.empty() || !pathExists(directory)) directory = defaultDataDir();
  const std::string indexExt = m_pDoc->composite()->xbase().m_indexExt;
  const std::string ext = !isTable && !indexExt.empty() ? indexExt : std::string("DBF");
  const uint32_t title = isTable ? (isMaster ? kTitleMasterTable : kTitleRelatedTable)
                                 : (isMaster ? kTitleMasterIndex : kTitleRelatedIndex);
  if (!m_pDoc->fileDialogs().PromptOpenFileName(m_pDoc->dialogs().MainWindow(), path.c_str(), directory,
                                                isTable ? kFilterDatabases : kFilterIndexes, ext, title, 0))
    return 1;
  path = m_pDoc->fileDialogs().ChosenPath();
  m_pDoc->SetModifiedFlag();
  return 0;
}

// The answer runs the other way from the methods above: 1 means path holds a new picture, 0 means
// the user gave up and path is unchanged.
int CKesRepIO::LocateMissingPicture(std::string& path) {
  const TablePathLinks& L = m_tablePaths.m_pathLinks;
  m_pDoc->dialogs().DefaultBeep();
  showPrompt(path);
  int answer = m_pDoc->messages().ShowMessageDialog(m_pDoc->dialogs().MainWindow(),
                                         formatOne(kMsgCannotOpenPicture, TablePaths::FileNamePart(path)),
                                         m_pDoc->dialogs().ProgramTitle(), kMsgOkCancel);
  // Any answer other than cancel leads on to the file dialog.
  if (answer == kAnswerCancel) return 0;
  if (!m_pDoc->fileDialogs().PromptOpenFileName(m_pDoc->dialogs().MainWindow(), nullptr, callLink(L.defaultPictureDir, std::string()),
                                  kFilterPictures, callLink(L.defaultPictureExtension, std::string("BMP")),
                                  kTitlePictureFile, 0))
    return 0;
  path = m_pDoc->fileDialogs().ChosenPath();
  return 1;
}

// Answers 0 when another data source was chosen and 1 when the report stays with the present one.
// If the same source must always be used, it answers 1 without asking.
int CKesRepIO::OfferOtherDataSource() {
  const TablePathLinks& L = m_tablePaths.m_pathLinks;
  if (callLink(L.alwaysSameDataSource, false)) return 1;
  std::string question = callLink(L.readerHasUserSql, false)
                             ? std::string(resourceString(kMsgTryOtherSourceSelect))
                             : formatOne(kMsgTryOtherSourceMaster, callLink(L.masterTablePath, std::string()));
  // Taken before the loop, because the choice below may change the current source and a cancel has
  // to go back to this one.
  std::string remembered = callLink(L.GetCurrentDataSourceName, std::string());
  for (;;) {
    if (m_pDoc->messages().ShowMessageDialog(m_pDoc->dialogs().MainWindow(), question, m_pDoc->dialogs().ProgramTitle(), kMsgYesNo) != kAnswerYes)
      return 1;
    // 0 is success and cancel restores the remembered source; any other result means the choice
    // did not work out, and the loop puts the question again.
    int chosen = callLink(L.ChooseDataSource, int(kAnswerCancel));
    if (chosen == 0) return 0;
    if (chosen == kAnswerCancel) {
      if (L.SelectDataSource) L.SelectDataSource(remembered);
      return 1;
    }
  }
}

}  // namespace kes
