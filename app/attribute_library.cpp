// The attribute library: an optional outside library with its own About
// box and start-up screen. It is looked for in the program's folder only,
// so that no library found on a search path runs inside the program; the
// Xbase edition never binds it.
#include <sys/stat.h>

#include "app/kes_app.h"
#include "platform/edition.h"
#include "platform/library_manager.h"
#include "platform/module.h"

namespace kes {

bool CKesApp::BindAttributeLibrary() {
  if (m_attribModule) return true;
  if (isXbase()) return false;
  std::string folder = m_attribFolder.empty() ? libraryManager().programDirectory() : m_attribFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string path = folder + nativeLibraryName("KESATTRIB.DLL");
  struct stat st;
  if (folder.size() <= 1 || stat(path.c_str(), &st) != 0) return false;
  ModuleHandle module = loadModule(path);
  if (!module) return false;
  m_attribModule = module;
  m_pfnShowAboutBox = reinterpret_cast<int (*)(int, void*)>(moduleSymbol(module, "ShowAboutBox"));
  m_pfnShowStartup = reinterpret_cast<int (*)(int)>(moduleSymbol(module, "ShowStartup"));
  m_pfnGetAttrInfo = reinterpret_cast<int (*)(int, char*, char*, char*)>(moduleSymbol(module, "GetAttrInfo"));
  m_pfnCloseStartup = reinterpret_cast<int (*)()>(moduleSymbol(module, "CloseStartup"));
  if (!m_pfnShowAboutBox || !m_pfnShowStartup || !m_pfnGetAttrInfo || !m_pfnCloseStartup) {
    UnbindAttributeLibrary();
    return false;
  }
  return true;
}

void CKesApp::UnbindAttributeLibrary() {
  if (m_attribModule) freeModule(m_attribModule);
  m_attribModule = nullptr;
  m_pfnShowAboutBox = nullptr;
  m_pfnShowStartup = nullptr;
  m_pfnCloseStartup = nullptr;
  m_pfnGetAttrInfo = nullptr;
}

int CKesApp::AttrShowAboutBox(void* mainWindow) {
  if (!BindAttributeLibrary()) return 0;
  int shown = m_pfnShowAboutBox(1, mainWindow);
  UnbindAttributeLibrary();
  return shown;
}

int CKesApp::AttrShowStartup() {
  if (!BindAttributeLibrary()) return 0;
  return m_pfnShowStartup(1);  // stays bound for CloseStartup
}

int CKesApp::AttrCloseStartup() {
  if (!BindAttributeLibrary()) return 0;
  int closed = m_pfnCloseStartup();
  UnbindAttributeLibrary();
  return closed;
}

int CKesApp::AttrGetInfo() {
  if (!BindAttributeLibrary()) return 0;
  // The buffers are the application's texts: 80, 80 and 96 characters.
  char title[80] = {}, about[80] = {}, help[96] = {};
  int answer = m_pfnGetAttrInfo(1, title, about, help);
  title[79] = about[79] = help[95] = 0;
  m_windowTitle = title;
  m_aboutText = about;
  m_helpTopicsText = help;
  UnbindAttributeLibrary();
  return answer;
}

}  // namespace kes
