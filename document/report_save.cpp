/*
** Saving reports: the Save and Save As commands, the save of a report
** file or library entry under a path (OnSaveDocument), the copy written by
** auto-save (SaveCopyAs), saving where the report came from
** (SaveCurrentReport, SaveToLibrary) and the question asked before a
** changed report is closed or replaced (SaveModified).
**
** A report file is only ever replaced by a complete new one (the writer
** writes a temporary file and renames it); a save that fails leaves the
** old file, the document's path and its serial number as they were.
*/
#include <cstring>
#include <utility>

#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kFilterSaveAs = 306;
constexpr uint32_t kUntitled = 120;
constexpr uint32_t kSaveReportCaption = 231;
constexpr uint32_t kReplaceFile = 824;
constexpr uint32_t kSaveChanges = 92;
constexpr uint32_t kNoLibraryRewrite = 2631;
constexpr std::string_view kIncorrectPassword = "Incorrect password. File not saved.";

}  // namespace

// The password check of Save and Save As: true when the report has no
// password or the user gave one.
static bool passwordAccepted(CKesDoc& d) {
  if (d.m_strDesignerPassword.empty() && d.m_strRuntimePassword.empty()) return true;
  if (d.RunSecurityDialog(0)) return true;
  d.dialogs().DefaultBeep();
  d.messages().ShowErrorOwned(d.dialogs().MainWindow(), kIncorrectPassword);
  return false;
}

// A saved report is listed for the librarian, whose catalogue program
// then takes it in.
void CKesDoc::AfterReportSaved() {
  if (m_addToRecentFileList) m_addToRecentFileList(pathName());
  // Saved, a recovered report needs its recovery file no more.
  if (!m_recoveredFrom.empty()) DropRecoveryFile(std::exchange(m_recoveredFrom, {}));
  if (m_layoutViewLinks.writeReportSpecification && m_layoutViewLinks.writeReportSpecification(1))
    RunCatalogueProgram();
  SetModifiedFlag(false);
}

void CKesDoc::OnSaveReport() {
  if (!ConfirmClipImages()) return;
  if (m_szReportPath.empty() || pathName().empty()) {
    OnSaveReportAs();
    return;
  }
  // A name with no file behind it (a recovered report that was never
  // saved) is saved as any report without a file is.
  if (!pathExists(StripAutosavePrefix(pathName()))) {
    OnSaveReportAs();
    return;
  }
  if (!passwordAccepted(*this)) return;
  if (!IsCompoundFile(pathName())) {
    messages().ShowErrorOwned(dialogs().MainWindow(), resourceString(kNoLibraryRewrite));
    OnSaveReportAs();
    return;
  }
  m_pRepIO->m_bSaved = false;
  // A report reopened from its recovery file is saved under its own name.
  const std::string path = StripAutosavePrefix(pathName());
  // A file another window holds (this one opened it without holding it)
  // is not written: Save As offers its copy.
  if (HeldByAnotherWindow(path)) {
    OnSaveReportAs();
    return;
  }
  OnSaveDocument(path);
  if (!m_pRepIO->m_bSaved) return;
  SetPathName(path);
  m_strCopyPath.clear();
  AfterReportSaved();
}

std::string CKesDoc::SaveAsFolder() const {
  // A table name of a data source has no folder.
  for (const std::string& file : {pathName(), m_masterTablePath}) {
    const std::string folder(folderPart(file));
    if (isDirectory(folder)) return folder;
  }
  return currentFolder();
}

void CKesDoc::OnSaveReportAs() {
  if (!ConfirmClipImages() || !passwordAccepted(*this)) return;
  m_pRepIO->m_bSaved = false;
  QWidget* owner = dialogs().MainWindow();
  const std::string folder = SaveAsFolder();
  std::string chosen;
  for (;;) {
    if (!fileDialogs().PromptSaveReportName(owner, title().c_str(), folder, kFilterSaveAs,
                                            editionNames().reportExt, 0))
      return;
    chosen = fileDialogs().ChosenPath();
    if (LibraryHandle* h = m_reportFiles.OpenLibrary(chosen, kLibShareDenyWrite, kLibRead, nullptr, 512)) {
      m_reportFiles.CloseLibrary(h);
      messages().ShowErrorOwned(owner, resourceString(kNoLibraryRewrite));
      continue;
    }
    // A report another window holds is not written over: as Open does,
    // its copy is offered instead; No chooses again.
    bool declined = false;
    while (!declined && HeldByAnotherWindow(chosen)) {
      if (AskForInUseCopy(chosen)) chosen = InUseCopyPath(chosen);
      else declined = true;
    }
    if (declined) continue;
    if (!pathExists(chosen)) break;
    const std::string question = formatMessageText(resourceString(kReplaceFile), {std::string(fileNamePart(chosen))});
    const int answer = messages().ShowMessageDialog(owner, question, resourceString(kSaveReportCaption), kMsgYesNoCancel);
    if (answer == kIdYes) break;
    if (answer != kIdNo) return;
  }
  char serial[sizeof m_szSerialNumber];
  std::memcpy(serial, m_szSerialNumber, sizeof serial);
  NewSerialNumber();
  OnSaveDocument(chosen);
  if (!m_pRepIO->m_bSaved) {
    std::memcpy(m_szSerialNumber, serial, sizeof serial);
    return;
  }
  m_strCopyPath.clear();
  m_szReportPath = chosen;
  m_szCurrentFilePath = chosen;
  SetPathName(chosen);
  AfterReportSaved();
  StopAutoSave();
  m_bTitleHeld = false;
  FormatFrameTitle(true);
}

bool CKesDoc::OnSaveDocument(const std::string& path) {
  m_pRepIO->m_bSaved = false;
  // An existing file that is no compound file is a report library.
  if (pathExists(path) && !IsCompoundFile(path)) {
    std::string library = path;
    LibraryHandle* h = nullptr;
    if (!OpenReportLibrary(library, &h, 1, nullptr)) return false;
    m_reportFiles.CloseLibrary(h);
    const bool saved = m_pRepIO->WriteToLibrary(path, m_szReportPath) == 1;
    m_pRepIO->m_bSaved = saved;
    if (saved) SetModifiedFlag(false);
    return saved;
  }
  const bool drawn = m_szSerialNumber[0] == 0;
  if (drawn) NewSerialNumber();
  if (m_pRepIO->WriteToStorage(path) != 0) {
    if (drawn) std::memset(m_szSerialNumber, 0, sizeof m_szSerialNumber);
    return false;
  }
  // The new file replaced the old one: the lock goes with it.
  m_reportLock.Acquire(path);
  return true;
}

bool CKesDoc::SaveCopyAs(const std::string& path) {
  if (!m_pRepIO) return false;
  const bool saved = m_pRepIO->m_bSaved;
  const bool ok = m_pRepIO->WriteToStorage(path) == 0;
  // A copy is no save of the report.
  m_pRepIO->m_bSaved = saved;
  return ok;
}

bool CKesDoc::SaveModified() {
  if (m_bRunActive || m_bPreviewOpen) {
    dialogs().DefaultBeep();
    return false;
  }
  if (m_bReportLoaded && IsModified()) {
    const int answer = messages().ShowMessageDialog(dialogs().MainWindow(), SaveChangesQuestion(),
                                                    dialogs().ProgramTitle(), kMsgYesNoCancel);
    if (answer == kIdYes) OnSaveReport();
    if (answer != kIdNo && (answer != kIdYes || IsModified())) {
      m_bFrameClosing = false;
      return false;
    }
  }
  StopAutoSave();
  if (m_bFrameClosing && m_stopQueryLibrary) m_stopQueryLibrary();
  return true;
}

std::string CKesDoc::SaveChangesQuestion() const {
  const std::string name = m_szReportPath.empty() ? std::string(resourceString(kUntitled)) : m_szReportPath;
  return formatMessageText(resourceString(kSaveChanges), {name});
}

int CKesDoc::SaveCurrentReport(bool saveAs) {
  if (m_szReportPath.empty() || pathName().empty()) saveAs = true;
  auto saveFile = [&] {
    if (saveAs) OnSaveReportAs();
    else OnSaveReport();
    return m_pRepIO->m_bSaved;
  };
  bool saved = false;
  if (!pathName().empty() && IsCompoundFile(pathName())) {
    saved = saveFile();
  } else {
    std::string library = m_szCurrentFilePath;
    LibraryHandle* h = nullptr;
    if (OpenReportLibrary(library, &h, 1, nullptr)) {
      m_reportFiles.CloseLibrary(h);
      return SaveToLibrary(saveAs);
    }
    saved = saveFile();
  }
  if (!saved) return 0;
  SetModifiedFlag(false);
  return 1;
}

int CKesDoc::SaveToLibrary(bool askName) {
  std::string name = m_szReportPath;
  int result = 0;
  if (askName && (!m_libraryLinks.saveEntry || m_libraryLinks.saveEntry(name) < 1)) {
    result = 0;
  } else if (m_pRepIO->WriteToLibrary(m_szCurrentFilePath, name) == 1) {
    if (askName) {
      m_szReportPath = name;
      FormatFrameTitle(true);
    }
    m_bFromLibrary = true;
    SetModifiedFlag(false);
    if (m_addToRecentFileList) m_addToRecentFileList(m_szCurrentFilePath);
    result = 1;
  }
  if (m_ui.UiLinks().syncCursor) m_ui.UiLinks().syncCursor(0);
  return result;
}

int CKesDoc::ConfirmClipImages() {
  for (size_t i = 0; i < m_pictures.size(); ++i) {
    // A pasted picture has no file until the user names one.
    const PictureItem* p = m_pictures[i].get();
    if (!p || (p->itemFlags & kItemDeletedOrCut)) continue;
    if (!p->fromClipboard && (!p->path.empty() || p->fieldIndex >= 0)) continue;
    if (!m_libraryLinks.clipImage || m_libraryLinks.clipImage(int(i)) == 0) return 0;
  }
  return 1;
}

}  // namespace kes
