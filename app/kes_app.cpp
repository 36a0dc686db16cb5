#include "app/kes_app.h"

namespace kes {

CKesApp::CKesApp() : m_doc(std::make_unique<CKesDoc>()) { m_doc->dialogs().SetProgramTitle(m_windowTitle); }

CKesApp::~CKesApp() = default;

void CKesApp::ShowDriverError(const std::string& text, const std::string& caption) {
  m_doc->messages().ShowMessageDialog(nullptr, text, caption.empty() ? m_windowTitle : caption, 5);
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
