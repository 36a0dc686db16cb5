#include "app/kes_app.h"

namespace kes {

CKesApp::CKesApp() : m_doc(std::make_unique<CKesDoc>()) {
  m_doc->dialogs().SetProgramTitle(m_windowTitle);
  m_doc->dialogs().UiLinks().closeTitleScreen = [this] { CloseTitleScreen(); };
}

CKesApp::~CKesApp() = default;

void CKesApp::ShowDriverError(const std::string& text, const std::string& caption) {
  m_doc->messages().ShowMessageDialog(nullptr, text, caption.empty() ? m_windowTitle : caption, 5);
}

void CKesApp::CloseTitleScreen() {
  // The title window itself comes with the main frame; until then only
  // the flag records that the screen is down.
  m_showTitleScreen = false;
}

int CKesApp::LoadImagingKit() {
  // Pictures are loaded and painted through Qt's image readers; there is
  // no separate imaging library to load.
  m_imagingKitLoaded = true;
  return 1;
}

CKesApp& theApp() {
  static CKesApp app;
  return app;
}

}  // namespace kes
