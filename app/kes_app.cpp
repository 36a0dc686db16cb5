/*
 * Ties the single document to the application around it: the document and its dialogs call back
 * here to close the title screen and to record opened files. The recent file list exists only
 * after LoadRecentFileList; until then adding, opening and saving entries do nothing.
 */
#include "app/kes_app.h"

#include "app/main_frame.h"
#include "document/rep_io.h"
#include "resources/strings.h"

namespace kes {

CKesApp::CKesApp() : m_doc(std::make_unique<CKesDoc>()) {
  MakeHelpMenuTexts();
  m_doc->dialogs().SetProgramTitle(m_windowTitle);
  // Both callbacks capture this, so the application object must stay at one address while the
  // document lives.
  m_doc->dialogs().UiLinks().closeTitleScreen = [this] { CloseTitleScreen(); };
  m_doc->m_addToRecentFileList = [this](const std::string& path) { AddToRecentFileList(path); };
}

CKesApp::~CKesApp() {
  // The frame goes first, while the document, a member destroyed after this body, still exists.
  m_ownFrame.reset();
  UnbindAttributeLibrary();
}

void CKesApp::MakeHelpMenuTexts() {
  std::string title = m_windowTitle;
  // Doubles the first ampersand so that a menu shows it instead of underlining a letter: "A & B"
  // becomes "A && B".
  if (size_t amp = title.find('&'); amp != std::string::npos) title.insert(amp, 1, '&');
  m_helpTopicsText = (std::string(resourceString(2632)) + title + "... F1").substr(0, 95);
  m_aboutText = (std::string(resourceString(2633)) + title + "...           Ctrl+F1").substr(0, 79);
}

int CKesApp::ExitInstance(int loopCode) {
  if (m_pRecentFileList) m_pRecentFileList->WriteList(frameProfileFile());
  return loopCode;
}

void CKesApp::LoadRecentFileList() {
  m_pRecentFileList = std::make_unique<KesRecentFileList>(kCmdRecentFile1, std::string(resourceString(7002)),
                                                          std::string(resourceString(7003)), kRecentFileCount,
                                                          kRecentFileDisplayLength);
  m_pRecentFileList->ReadList(frameProfileFile());
}

void CKesApp::AddToRecentFileList(const std::string& path) {
  if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

bool CKesApp::OpenRecentFile(int index) {
  if (!m_pRecentFileList || index < 0 || index >= m_pRecentFileList->size()) return false;
  // A copy, since opening may add to the list and shift its entries.
  const std::string path = (*m_pRecentFileList)[index];
  if (path.empty()) return false;
  if (!NamedFileExists(path)) {
    // An entry whose file is gone is dropped before the user is asked about unsaved changes.
    m_pRecentFileList->Remove(index);
    return false;
  }
  CKesDoc& d = *m_doc;
  if (!d.SaveModified()) return false;
  d.m_szCurrentFilePath = path;
  if (CKesRepIO* io = d.repIO()) io->m_bOlderLibrary = io->m_bKeepDataSource = false;
  if (!d.OnOpenDocument(path)) return false;
  d.UpdateViewsWithHint(0);
  return true;
}

bool CKesApp::OnIdle(long count) {
  if (count == 0 && m_pMainFrame && m_pMainFrame->isVisible()) m_pMainFrame->OnIdleUpdate();
  return false;
}

void CKesApp::ShowDriverError(const std::string& text, const std::string& caption) {
  m_doc->messages().ShowMessageDialog(nullptr, text, caption.empty() ? m_windowTitle : caption, 5);
}

void CKesApp::CloseTitleScreen() {
  if (m_pMainFrame) m_pMainFrame->CloseTitleWindow();
  m_showTitleScreen = false;
}

int CKesApp::LoadImagingKit() {
  // Set before the load and whatever it returns, so it records the attempt, not success.
  m_imagingKitLoaded = true;
  return m_doc->LoadImagingKit();
}

CKesApp& theApp() {
  // Built on the first call, whose constructor already reads resource strings.
  static CKesApp app;
  return app;
}

}  // namespace kes
