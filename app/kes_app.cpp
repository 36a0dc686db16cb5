#include "app/kes_app.h"

#include "app/main_frame.h"
#include "resources/strings.h"

namespace kes {

CKesApp::CKesApp() : m_doc(std::make_unique<CKesDoc>()) {
  MakeHelpMenuTexts();
  m_doc->dialogs().SetProgramTitle(m_windowTitle);
  m_doc->dialogs().UiLinks().closeTitleScreen = [this] { CloseTitleScreen(); };
}

CKesApp::~CKesApp() {
  m_ownFrame.reset();
  UnbindAttributeLibrary();
}

void CKesApp::MakeHelpMenuTexts() {
  std::string title = m_windowTitle;
  if (size_t amp = title.find('&'); amp != std::string::npos) title.insert(amp, 1, '&');
  m_helpTopicsText = (std::string(resourceString(2632)) + title + "... F1").substr(0, 95);
  m_aboutText = (std::string(resourceString(2633)) + title + "...           Ctrl+F1").substr(0, 79);
}

int CKesApp::ExitInstance(int loopCode) { return loopCode; }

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
  m_imagingKitLoaded = true;
  return m_doc->LoadImagingKit();
}

CKesApp& theApp() {
  static CKesApp app;
  return app;
}

}  // namespace kes
