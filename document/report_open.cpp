/*
** Opening reports: telling report files from report libraries, reading a
** report file (offering a copy when another opener holds it) or a library
** entry, the Open dialog, bringing the document up to date after a read,
** and emptying it before a new or opened report.
**
** The document keeps an exclusive lock on the report file it has open, so
** that another program opening the same file is offered a copy; an
** unattended run reads it without asking and without a lock.
*/
#include <initializer_list>

#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "document/rep_io.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kTitleOpenReport = 229;
constexpr uint32_t kTitleOpenTemplate = 1108;
constexpr uint32_t kHelpTopicOpenReport = 1044;
constexpr std::string_view kInUseQuestion = "%s is being used. Do you want to make a copy?";
constexpr std::string_view kCopyPrefix = "Copy of ";

// True when path ends in "." and three characters that are one of exts.
bool threeCharExtension(std::string_view path, std::initializer_list<std::string_view> exts) {
  if (path.size() < 4 || path[path.size() - 4] != '.') return false;
  const std::string_view ext = path.substr(path.size() - 3);
  for (std::string_view e : exts)
    if (equalNoCaseAscii(ext, e)) return true;
  return false;
}

}  // namespace

bool isLibraryExtension(std::string_view path) {
  return isXbase() ? threeCharExtension(path, {"KP5", "KP1"}) : threeCharExtension(path, {"KP6", "KP3"});
}

bool isTemplateExtension(std::string_view path) {
  return isXbase() ? threeCharExtension(path, {"KT5", "KT1"}) : threeCharExtension(path, {"KT6"});
}

bool isQueryFileExtension(std::string_view path) { return threeCharExtension(path, {isXbase() ? "DBF" : "KQY"}); }

bool CKesDoc::IsTemplatePath(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = path.substr(dot + 1);
  if (isXbase()) return equalNoCaseAscii(ext, "KT5") || equalNoCaseAscii(ext, "KT1");
  return equalNoCaseAscii(ext, "KT6");
}

bool CKesDoc::IsCompoundFile(const std::string& path) { return isCompoundFile(path); }

bool CKesDoc::IsCompoundFileInUse(const std::string& path) { return isCompoundFileInUse(path); }

bool CKesDoc::HeldByAnotherWindow(const std::string& path) const {
  return !m_reportLock.holds(path) && IsCompoundFileInUse(path);
}

bool CKesDoc::AskForInUseCopy(const std::string& path) {
  const std::string question = formatMessageText(kInUseQuestion, {path});
  return messages().ShowMessageDialog(dialogs().MainWindow(), question, dialogs().ProgramTitle(), kMsgYesNo) == kIdYes;
}

std::string CKesDoc::InUseCopyPath(const std::string& path) {
  return std::string(folderPart(path)) + std::string(kCopyPrefix) + std::string(fileNamePart(path));
}

std::string CKesDoc::CopyReportInUse(const std::string& path) {
  QWidget* owner = dialogs().MainWindow();
  if (!AskForInUseCopy(path)) return {};
  const std::string copy = InUseCopyPath(path);
  // A copy made by someone else is replaced only when the user says so.
  if (pathExists(copy) && copy != m_strCopyPath) {
    const std::string replace = formatMessageText(resourceString(824), {std::string(fileNamePart(copy))});
    if (messages().ShowMessageDialog(owner, replace, resourceString(231), kMsgYesNoNo) != kIdYes) return {};
  }
  std::string bytes;
  if (!readWholeFile(path, bytes) || !writeWholeFile(copy, bytes)) return path;
  m_strCopyPath = copy;
  m_szReportPath = copy;
  SetPathName(copy);
  return copy;
}

int CKesDoc::OpenReportFile(const std::string& path) {
  dialogs().SetWaitCursor(true);
  // The status line named the files the read looked for (the index whose
  // tag the user was asked for among them): none of them stays after a
  // read that failed or was cancelled.
  int opened = 0;
  struct CursorBack {
    CKesDoc& d;
    const int& opened;
    ~CursorBack() {
      d.dialogs().SetWaitCursor(false);
      if (opened != 1 && d.m_setStatusPrompt) d.m_setStatusPrompt(std::string());
    }
  } cursorBack{*this, opened};
  const int32_t slot = m_currentLibraryEntry;
  CKesComposite* c = composite();
  if (m_bReportLoaded) {
    // The undo steps name the objects that go here.
    if (m_pUndoStack) m_pUndoStack->Clear();
    DeleteAllPictures();
    m_boxes.clear();
    m_charts.clear();
    if (c) c->FreeExportCommands();
    FreeAllTextItems();
  }
  if (c) {
    if (const int error = c->SyncUserFunctions()) {
      messages().ShowWarning(c->UserFunctionLibraryError(error));
      return -1;
    }
  }
  ResetDefinition();

  int result = 0;
  if (IsCompoundFile(path)) {
    std::string opened = path;
    // A file another opener holds is offered as a copy; an unattended run
    // has nobody to ask and reads the file as it stands, without taking it.
    const bool inUse = HeldByAnotherWindow(path);
    if (inUse && !UnattendedRun()) {
      ResetReport(true);
      opened = CopyReportInUse(path);
      if (opened.empty()) return 0;
    }
    m_reportLock.Release();
    if (!pathExists(opened)) {
      messages().ShowMessageFormat(resourceString(723), opened);
      result = 6;
    } else {
      result = m_pRepIO->ReadFromStorage(opened);
    }
    if (result == 0) {
      m_bFromLibrary = false;
      SetPathName(opened);
      m_szCurrentFilePath = opened;
      if (!inUse || !UnattendedRun()) m_reportLock.Acquire(opened);
    }
  } else {
    m_reportLock.Release();
    m_bFromLibrary = true;
    result = m_pRepIO->ReadFromLibraryEntry(slot);
    if (result == 0) {
      SetPathName(m_szCurrentFilePath);
      SetTitle(m_szReportPath);
    }
  }
  switch (result) {
    case 3:
      messages().ShowMessageFormat2(resourceString(721), m_reportFiles.LibraryErrorText(), m_szReportPath);
      return -1;
    case 4:
      messages().ShowMessageText(resourceString(722));
      return -1;
    case 1:
    case 6:
    case -1:
      return -1;
    default:
      return opened = 1;
  }
}

int CKesDoc::OnOpenDocument(const std::string& path) {
  // The library dialog may make its chosen data source the one the read
  // keeps; the caller's setting is back afterwards.
  CKesRepIO* io = repIO();
  const bool keepDataSource = io && io->m_bKeepDataSource;
  struct KeepBack {
    CKesRepIO* io;
    bool keep;
    ~KeepBack() {
      if (io) io->m_bKeepDataSource = keep;
    }
  } keepBack{io, keepDataSource};
  if (!IsCompoundFile(path)) {
    // A report library: its dialog picks the entry and keeps the library
    // open for the read.
    m_szCurrentFilePath = path;
    m_currentLibraryEntry = 0;
    const int chosen = m_libraryLinks.readEntry ? m_libraryLinks.readEntry() : 0;
    // A report file picked in the dialog instead of an entry.
    if (chosen > 0 && m_currentLibraryEntry == 0 && m_szCurrentFilePath != path && IsCompoundFile(m_szCurrentFilePath))
      return OnOpenDocument(std::string(m_szCurrentFilePath));
    if (chosen <= 0 && m_currentLibraryEntry == 0) {
      if (LibraryHandle* h = m_reportFiles.m_pReportLibrary) {
        m_reportFiles.m_pReportLibrary = nullptr;
        m_reportFiles.CloseLibrary(h);
      }
      return 0;
    }
  } else {
    m_currentLibraryEntry = 0;
    m_szReportPath = path;
  }
  SetModifiedFlag(false);
  const int result = OpenReportFile(path);
  if (LibraryHandle* h = m_reportFiles.m_pReportLibrary) {
    m_reportFiles.m_pReportLibrary = nullptr;
    m_reportFiles.CloseLibrary(h);
  }
  if (result == 0 || result == -1) {
    if (result == -1) {
      if (CKesComposite* c = composite()) c->ClearDataModel();
      ResetReport(false);
    }
    return 0;
  }
  AfterReportLoaded(m_bTemplate);
  if (m_ui.UiLinks().syncCursor) m_ui.UiLinks().syncCursor(0);
  m_inPlaceEditorOpen = false;
  return 1;
}

int CKesDoc::PromptOpenReport() {
  const bool templ = m_bTemplate;
  std::string folder = templ ? m_settings.templateDir : m_settings.libraryDir;
  const std::string proposed = m_szCurrentFilePath;
  const std::string_view ext = templ ? (isXbase() ? "KT5" : "KT6") : editionNames().reportExt;
  const char* name = templ || proposed.empty() ? nullptr : proposed.c_str();
  const uint32_t title = templ ? kTitleOpenTemplate : kTitleOpenReport;
  // The SQL edition lets the user open the report over another data
  // source; the one chosen (or the report's own) is current afterwards.
  bool connectFailed = false;
  const int prompted =
      isXbase() ? fileDialogs().PromptOpenFileName(dialogs().MainWindow(), name, folder, kFilterReports, ext, title,
                                                   kHelpTopicOpenReport)
                : fileDialogs().PromptReportWithDataSource(dialogs().MainWindow(), name, folder, kFilterReports, ext,
                                                           title, kHelpTopicOpenReport, &connectFailed);
  if (!prompted) return 0;
  const std::string chosen = fileDialogs().ChosenPath();
  if (!SaveModified()) return 0;
  m_szCurrentFilePath = chosen;
  // The report is read over the data source made current by the prompt,
  // not the one it names; every other way of opening reads with both
  // flags clear.
  CKesRepIO* io = repIO();
  if (io) {
    io->m_bOlderLibrary = false;
    io->m_bKeepDataSource = true;
  }
  m_bOpenDialogActive = true;
  const int result = OnOpenDocument(chosen);
  m_bOpenDialogActive = false;
  if (io) io->m_bKeepDataSource = false;
  return result;
}

void CKesDoc::AfterReportLoaded(bool templateFlag) {
  // The items just read are placed against their lines in reading order.
  if (m_pComposite) m_pComposite->BuildReadingOrder(true);
  ApplyNewReportDefaults(true, false);
  m_bReportLoaded = true;
  if (templateFlag) {
    m_szReportPath.clear();
  } else {
    FormatFrameTitle(true);
    if (m_addToRecentFileList) m_addToRecentFileList(m_szCurrentFilePath);
  }
  // The report's printer gives the fonts its items are matched with.
  CheckPrinterName();
  ResetFontTable(true);
  // Items of an older report are placed from their character columns.
  RecalcItemMetrics(0, 0, m_pRepIO && m_pRepIO->m_formatRevision < 7);
  RefreshPageMetrics();
  RecalcLinePositions(false, -1);
  // Stored offsets whose meaning changed between revisions, once the
  // lines have their heights.
  if (m_pRepIO) {
    const CKesRepIO::TableReadState& read = m_pRepIO->m_tableRead;
    if (read.olderGeneration && reportFiles().m_pageRecord.convertedFonts)
      ConvertOldGraphicOffsets();
    else if (!read.olderGeneration && !(read.revision == 7 && read.minorRevision == 0))
      ConvertStoredOffsets(read.revision);
    RecalcLinePositions(false, -1);
  }
  UpdateViewsWithHint(101);
  if (m_layoutViewLinks.showRulers) m_layoutViewLinks.showRulers(true);
  UpdateDatabaseMenus();
  // An open Insert Field window lists the fields of the report just read.
  dialogs().NotifyFieldList(-1);
  // The status line tells of this report, no longer of the last run.
  if (dialogs().UiLinks().showItemPrompt) dialogs().UiLinks().showItemPrompt(nullptr);
}

void CKesDoc::ResetReport(bool full) {
  // The entries name items that go with the report.
  if (m_pUndoStack) m_pUndoStack->Clear();
  m_bFromLibrary = false;
  m_reportLock.Release();
  SetPathName({});
  m_recoveredFrom.clear();
  // The script that built the report goes with it.
  m_scriptPath.clear();
  // An editor left open would type into the next report.
  EndTextEdit(false);
  m_pEditText = nullptr;
  m_inPlaceEditorOpen = false;
  CKesComposite* c = composite();
  if (full && m_bReportLoaded) {
    m_cutItems = 0;
    m_cutBandLines.clear();
    if (c) c->ClearDataModel();
  }
  SetModifiedFlag(false);
  DeleteAllPictures();
  m_boxes.clear();
  UnloadChartServer();
  DeleteAllChartEntries();
  if (c) c->FreeExportCommands();
  m_bReportLoaded = false;
  ResetAutoTotalNumbers();
  m_bTitleHeld = false;
  SetTitle(dialogs().ProgramTitle());
  if (m_layoutViewLinks.showRulers) m_layoutViewLinks.showRulers(false);
  UpdateViewsWithHint(107);
  UpdateViewsWithHint(108);
  TerminateHelperProcess();
  // The fields an open Insert Field window listed went with the report,
  // and what the status line told of it.
  dialogs().NotifyFieldList(-1);
  if (m_setStatusPrompt) m_setStatusPrompt(std::string());
}

void CKesDoc::FormatFrameTitle(bool useName) {
  char name[261];
  if (useName && GetReportDisplayName(name, sizeof name)) SetTitle(name);
}

}  // namespace kes
