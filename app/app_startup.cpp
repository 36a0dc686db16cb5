// The application's start-up in two stages, over the Qt application the
// program made first.
#include <QApplication>
#include <cstdio>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/shell_dialogs.h"
#include "app/new_report_links.h"
#include "app/status_bar.h"
#include "app/title_window.h"
#include "composite/run_abort.h"
#include "dialogs/calc/condition_text.h"
#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/install_calculation_dialogs.h"
#include "dialogs/calc/parameter_entry.h"
#include "dialogs/charts/chart_sheet.h"
#include "dialogs/fields/band_line_dialogs.h"
#include "dialogs/fields/font_dialog.h"
#include "dialogs/fields/library_dialogs.h"
#include "dialogs/fields/paper_sizes.h"
#include "dialogs/fields/record_layout.h"
#include "dialogs/fields/line_box_dialog.h"
#include "dialogs/fields/sort_group_dialogs.h"
#include "dialogs/report/install_report_dialogs.h"
#include "dialogs/report/print_command.h"
#include "dialogs/xbase/container_table_dialog.h"
#include "dialogs/xbase/relations_dialog.h"
#include "document/rep_io.h"
#include "export/export_run.h"
#include "output/kesdoc_output.h"
#include "document/settings.h"
#include "document/layout_cursors.h"
#include "layout/layout_views.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/user_folder.h"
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
constexpr uint32_t kStrReportCanceled = 1023;

// A request to end the program cancelled the reading of the report or its
// run: said here, as nobody pressed a Cancel that would tell. True when
// it did.
bool sayCanceledOnRequest(CKesDoc& doc) {
  if (!runAbortRequested()) return false;
  doc.messages().ShowError(resourceString(kStrReportCanceled));
  return true;
}

// An unattended run prints the loaded report on the printer its settings
// name, else on WIN.INI's default printer. A report that prints to a file
// writes the file it names; otherwise the PDF printer writes the file its
// port names in WIN.INI, else the report's name with ".pdf" in the
// report's folder (a new report's: the file it was built from; a
// library's report: the library's). True when the run went through: the
// file of that name is replaced only then (a failed run leaves the old
// file as it was).
bool printUnattended(CKesDoc& doc, const std::string& builtFrom) {
  doc.CheckPrinterName();
  std::string file;
  if (doc.m_page.printDestination == 2 && !doc.m_printFileName.empty()) {
    file = doc.m_printFileName;
  } else if (doc.m_printerDevice == gdi::kPdfPrinterName) {
    file = resolvePdfOutputFile(doc, builtFrom);
    if (file.empty()) return false;
    // An existing file is replaced without a question.
    doc.m_pdfOutputFile = file;
  }
  doc.m_runMode = 0;
  doc.output().m_RunState = kRunGoOn;
  PrintReport(doc, 0, 1);
  const bool printed = doc.output().m_RunState == kRunGoOn && (file.empty() || pathExists(file));
  if (!printed) sayCanceledOnRequest(doc);
  return printed;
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
  LoadRecentFileList();

  // The one frame with its views, hidden; the views attach the document.
  // A run that is to show no window makes none; what it says goes out
  // as it would over the frame.
  m_doc->dialogs().SetWindowless(m_frameWhenShown);
  if (!m_frameWhenShown && !MakeMainFrame(showCommand)) return false;
  CKesDoc& doc = *m_doc;
  if (!doc.CreateReportObjects()) {
    ShowErrorById(619);
    return false;
  }
  doc.composite()->m_dependents = DependentsDialog::Sink();
  doc.composite()->m_pfnConditionText = FormatConditionText;
  doc.m_parameterEntryScreen = RunParameterEntry;
  InstallCalculationDialogs(doc);
  InstallReportDialogs(doc);
  InstallChartEditor(doc);
  doc.m_lineBoxDialog = RunLineBoxDialog;
  doc.m_fontDialog = RunFontDialog;
  doc.m_reportDialogs.recordLayout = RunRecordLayout;
  doc.m_reportDialogs.pageSetup = OnFilePageSetup;
  InstallLibraryDialogs(doc);
  InstallBandLineDialogs(doc);
  doc.m_reportDialogs.sortOrder = [](CKesDoc& d) { return RunSortOrderDialog(d); };
  doc.m_reportDialogs.groupOrder = [](CKesDoc& d) { return RunGroupOrderDialog(d); };
  if (isXbase()) InstallXbaseDialogs(doc);
  else doc.m_reportDialogs.containerTable = RunContainerTableDialog;
  if (m_editionSetup) m_editionSetup(doc);
  InstallNewReportLinks(doc);
  InstallShellDialogs(*this);
  InstallExportRun(doc, [this](const std::string& path, int version) {
    return m_driverLoader.LoadOutputDriver(path, version);
  });
  return StartSecondStage(doc, showCommand);
}

bool CKesApp::MakeMainFrame(int showCommand) {
  m_doc->dialogs().SetWindowless(false);
  m_ownFrame = std::make_unique<CMainFrame>(*this);
  m_ownFrame->m_showCommand = showCommand;
  return m_ownFrame->created();
}

bool CKesApp::StartSecondStage(CKesDoc& doc, int showCommand) {
  m_exitCode = 1;
  // The layout's cursors come with the window that shows them.
  if (m_ownFrame) LoadLayoutCursors(doc);
  // The user name: the registered owner, or in the Xbase edition the
  // profile's; a name that does not fit is no name.
  m_userName = programUserName();
  if (CKesRepIO* io = doc.repIO()) io->m_summary.author = io->m_summary.lastAuthor = m_userName;
  // The Xbase edition's own temporary folder, private to the user.
  m_userTempFolder = isXbase() ? userTempFolder(m_userName) : std::string();

  if (!doc.LoadSettings()) return false;
  ModuleHandle printer = m_driverLoader.LoadOutputDriver(libraryManager().GetPrintDriverPath(), 1);
  doc.output().m_hOutputDriver = printer;
  if (!printer) return false;
  if (!ParseCommandLine(m_commandLineText)) return false;

  const bool unattended = m_commandLine.gIndex() != 0;
  // A command line that looked unattended and is not (its "/G" is part of
  // a name) gets its window now.
  if (!m_ownFrame && !unattended) {
    if (!MakeMainFrame(showCommand)) return false;
    LoadLayoutCursors(doc);
  }
  CMainFrame* frame = m_ownFrame.get();
  // A window to show gets the tool bars an unattended run goes without.
  if (!unattended && !frame->CreateBars()) return false;
  bool titleUp = false;
  if (!m_commandLine.fileNamed() && !unattended && showCommand != kShowNoActivate) {
    CTitleWnd::Show(*frame, true);
    titleUp = true;
  }
  ApplyCommandLineLibrary();
  if (frame) {
    frame->statusBar()->ShowLibraryPrompt();
    frame->setWindowTitle(toQString(m_windowTitle));
  }
  // An unattended run shows no window.
  auto showFrame = [&] {
    if (unattended) return;
    frame->RestorePlacement();
    frame->statusBar()->SetSimpleMode(false);
  };
  // The format bar starts hidden; [Save List] FormatBar shows it.
  if (frame) frame->ShowFormatBar(doc.m_settings.formatBar != 0);
  if (!titleUp) showFrame();
  const bool loaded = RecoverAutoSavedReport() || OpenCommandLineReport() == 1;
  if (loaded || !titleUp) {
    showFrame();
    if (frame && frame->layoutView()) frame->layoutView()->SyncCursor(0);
    if (unattended) {
      if (loaded) {
        const char* builtFrom = nullptr;
        for (auto kind : {KesCommandLine::kScript, KesCommandLine::kOtherKind1, KesCommandLine::kQueryFile})
          if (!builtFrom) builtFrom = m_commandLine.file(kind);
        m_exitCode = printUnattended(doc, builtFrom ? builtFrom : "") ? 0 : 3;
        return false;
      }
      // Stopped while the report was read: ended as a cancelled run.
      if (sayCanceledOnRequest(doc)) {
        m_exitCode = 3;
        return false;
      }
      // The script, table or query said why it built nothing.
      if (m_commandLineBuildFailed) return false;
      // A report whose table is missing or whose index is damaged was
      // read: the run failed on its data, and said which file and why.
      if (doc.repIO() && doc.repIO()->DataFailureTold()) {
        m_exitCode = 3;
        return false;
      }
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
  if (!frame->StartTitleTimer(time)) {
    frame->RestorePlacement();
    frame->ShowActionBar(doc.m_settings.actionBar != 0);
  }
  m_exitCode = 0;
  return true;
}

void CKesApp::DestroyMainFrame() {
  if (m_ownFrame) m_ownFrame->OnDestroy();
  m_ownFrame.reset();
}

}  // namespace kes
