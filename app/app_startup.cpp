// The application's start-up in two stages, over the Qt application the
// program made first.
#include <QApplication>
#include <cstdio>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/new_report_links.h"
#include "app/status_bar.h"
#include "app/title_window.h"
#include "dialogs/calc/condition_text.h"
#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/parameter_entry.h"
#include "document/rep_io.h"
#include "output/kesdoc_output.h"
#include "document/settings.h"
#include "layout/layout_views.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/gdi/devmode.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "resources/strings.h"

namespace kes {

namespace {
constexpr int kShowNoActivate = 7;
constexpr int kTitleTime = 3000, kShortTitleTime = 100;
constexpr size_t kUserNameSize = 64;

// The n-th comma-separated field of a WIN.INI printer entry, blanks cut.
std::string printerEntryField(const std::string& entry, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    start = entry.find(',', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  std::string field = entry.substr(start, entry.find(',', start) - start);
  const size_t first = field.find_first_not_of(' '), last = field.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : field.substr(first, last - first + 1);
}

// An unattended run prints the loaded report on the printer its settings
// name, else on WIN.INI's default printer. The PDF printer writes the
// file its port names in WIN.INI, else the report's name with ".pdf" in
// the report's folder (a new report's: the file it was built from; a
// library's report: the library's). True
// when the run went through.
bool printUnattended(CKesDoc& doc, const std::string& builtFrom) {
  std::string printer = doc.m_printerDevice;
  if (printer.empty() || equalNoCaseAscii(printer, "default") || !doc.PrinterExists(printer)) {
    printer = printerEntryField(profileString(kWinIni, "windows", "device", ""), 0);
    if (printer.empty() || !doc.PrinterExists(printer)) printer = gdi::defaultPrinterOrPdf();
  }
  doc.m_printerDevice = printer;
  if (printer == gdi::kPdfPrinterName) {
    doc.m_printerDriver = "PDF";
    std::string port = printerEntryField(profileString(kWinIni, "PrinterPorts", printer, ""), 1);
    if (port.empty()) port = printerEntryField(profileString(kWinIni, "devices", printer, ""), 1);
    if (port.empty() || equalNoCaseAscii(port, "FILE:")) {
      std::string path = doc.pathName().empty() ? builtFrom : doc.pathName();
      // A library's report is named by its entry: it prints beside the library.
      if (!path.empty() && path[0] != '/') path = std::string(folderPart(doc.m_settings.libraryPath)) + path;
      port = std::string(withoutExtension(path)) + ".pdf";
    }
    doc.m_printerPort = port;
    doc.m_printFileName = port;
    // An existing file is replaced without a question.
    std::remove(port.c_str());
  }
  doc.m_runMode = 0;
  doc.output().m_RunState = kRunGoOn;
  doc.PrintReport(0, 1);
  if (printer != gdi::kPdfPrinterName) return doc.output().m_RunState == kRunGoOn;
  // A run that failed or was cancelled leaves no part of a PDF behind.
  if (doc.output().m_RunState == kRunGoOn && pathExists(doc.m_printFileName)) return true;
  std::remove(doc.m_printFileName.c_str());
  return false;
}
}  // namespace

bool CKesApp::InitInstance(int showCommand) {
  const std::string ini = libraryManager().iniPath();
  m_windowTitle = profileString(ini, "Defaults", "WindowTitle", resourceString(107), 80);
  m_doc->dialogs().SetProgramTitle(m_windowTitle);
  MakeHelpMenuTexts();
  m_librarySwitch = !equalNoCaseAscii(profileString(ini, "Defaults", "Librarian", "on"), "off");
  // There is no object library to start, no shell or object-factory
  // registration: the App Paths entry and the report icon go to the
  // registry store, and a failure there is of no consequence.
  registerAppPath();
  readRegisteredOwner(m_registeredOwner, m_registeredOrganisation);
  if (getPrivateProfileInt("Preferences", "ShowSplash", 1, ini) == 0) m_showTitleScreen = false;
  const std::string iconKey = std::string(isXbase() ? "KXB" : "KSQ") + ".Report.1\\DefaultIcon";
  regSetString(RegRoot::ClassesRoot, iconKey, "", programPath() + ",-10029");
  m_newShell = true;

  // The one frame with its views, hidden; the views attach the document.
  m_ownFrame = std::make_unique<CMainFrame>(*this);
  CMainFrame& frame = *m_ownFrame;
  if (!frame.created()) return false;
  frame.m_showCommand = showCommand;
  CKesDoc& doc = *m_doc;
  if (!doc.CreateReportObjects()) {
    ShowErrorById(619);
    return false;
  }
  doc.composite()->m_dependents = DependentsDialog::Sink();
  doc.composite()->m_pfnConditionText = FormatConditionText;
  doc.m_parameterEntryScreen = RunParameterEntry;
  if (m_editionSetup) m_editionSetup(doc);
  InstallNewReportLinks(doc);
  return StartSecondStage(doc, frame, showCommand);
}

bool CKesApp::StartSecondStage(CKesDoc& doc, CMainFrame& frame, int showCommand) {
  m_exitCode = 1;
  // The user name: the registered owner, or in the Xbase edition the
  // profile's; a name that does not fit is no name.
  m_userName.clear();
  std::string owner;
  if (isXbase()) {
    owner = profileString(libraryManager().iniPath(), "User Info", "UserName", "", kUserNameSize);
  } else if (auto v = regQueryString(RegRoot::LocalMachine, "SOFTWARE\\Brenmoor\\Office", "RegisteredOwner")) {
    owner = *v;
  }
  if (owner.size() < kUserNameSize) m_userName = owner;
  if (CKesRepIO* io = doc.repIO()) io->m_summary.author = io->m_summary.lastAuthor = m_userName;

  if (!doc.LoadSettings()) return false;
  ModuleHandle printer = m_driverLoader.LoadOutputDriver(libraryManager().GetPrintDriverPath(), 1);
  doc.output().m_hOutputDriver = printer;
  if (!printer) return false;
  if (!ParseCommandLine(m_commandLineText)) return false;

  const bool unattended = m_commandLine.gIndex() != 0;
  bool titleUp = false;
  if (!m_commandLine.fileNamed() && !unattended && showCommand != kShowNoActivate) {
    CTitleWnd::Show(frame, true);
    titleUp = true;
  }
  ApplyCommandLineLibrary();
  frame.statusBar()->ShowLibraryPrompt();
  frame.setWindowTitle(toQString(m_windowTitle));
  // An unattended run shows no window.
  auto showFrame = [&] {
    if (unattended) return;
    frame.RestorePlacement();
    frame.statusBar()->SetSimpleMode(false);
  };
  if (!titleUp) showFrame();
  const bool loaded = RecoverAutoSavedReport() || OpenCommandLineReport() == 1;
  if (loaded || !titleUp) {
    showFrame();
    if (frame.layoutView()) frame.layoutView()->SyncCursor(0);
    if (unattended) {
      if (loaded) {
        const char* builtFrom = nullptr;
        for (auto kind : {KesCommandLine::kScript, KesCommandLine::kOtherKind1, KesCommandLine::kQueryFile})
          if (!builtFrom) builtFrom = m_commandLine.file(kind);
        m_exitCode = printUnattended(doc, builtFrom ? builtFrom : "") ? 0 : 3;
        return false;
      }
      // The script, table or query said why it built nothing.
      if (m_commandLineBuildFailed) return false;
      // Nothing to print: the run ends after saying so.
      ShowErrorById(618);
      m_exitCode = 2;
      return false;
    }
    m_exitCode = 0;
    return true;
  }
  const int time = getPrivateProfileInt("Preferences", "Splash", 1, libraryManager().iniPath()) == 0
                       ? kShortTitleTime
                       : kTitleTime;
  if (!frame.StartTitleTimer(time)) {
    frame.RestorePlacement();
    frame.ShowActionBar(doc.m_settings.actionBar != 0);
  }
  m_exitCode = 0;
  return true;
}

void CKesApp::DestroyMainFrame() {
  if (m_ownFrame) m_ownFrame->OnDestroy();
  m_ownFrame.reset();
}

}  // namespace kes
