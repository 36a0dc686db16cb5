/*
** CKesApp: the application object. It owns the one document of the
** process and carries the program-wide members that other subsystems
** specify on the application: the memo reader; it owns the output-driver
** loader and is its host.
*/
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/recent_file_list.h"
#include "data/files/memo_reader.h"
#include "document/kes_doc.h"
#include "output/driver_loading.h"
#include "expr/app_expr.h"

namespace kes {

class CMainFrame;

class CKesApp : public DriverLoadingHost {
 public:
  CKesApp();
  ~CKesApp() override;

  CKesDoc& doc() { return *m_doc; }
  KesAppMemoReader& memoReader() { return m_memoReader; }
  const std::string& windowTitle() const { return m_windowTitle; }
  void setWindowTitle(std::string title) { m_windowTitle = std::move(title); }
  OutputDriverLoader& driverLoader() { return m_driverLoader; }
  // The show-title-screen flag: set at construction, cleared once the
  // title screen is taken down. The document takes it down before its
  // first message box, so that no box hides behind it.
  bool showTitleScreen() const { return m_showTitleScreen; }
  void CloseTitleScreen();
  // The main frame, once made; the title screen is taken down through it.
  void SetMainFrame(class CMainFrame* frame) { m_pMainFrame = frame; }
  class CMainFrame* mainFrame() const { return m_pMainFrame; }

  // The Help menu's texts, made from the window title: its first "&"
  // doubled, so that the menu shows it.
  const std::string& helpTopicsMenuText() const { return m_helpTopicsText; }
  const std::string& aboutMenuText() const { return m_aboutText; }
  void MakeHelpMenuTexts();

  // ---- Start-up (app/app_startup.cpp) ----
  // First stage: title, menu texts, switches, registry entries, the main
  // frame (hidden) and the document's objects; then the second stage.
  // False ends the program (exitCode() says how).
  bool InitInstance(int showCommand = 1);
  // Second stage: user name, settings, printer library, command line,
  // the title screen or the frame at its placement, the report named.
  bool StartSecondStage(CKesDoc& doc, int showCommand);
  // Makes the main frame (hidden); false when it could not be made.
  bool MakeMainFrame(int showCommand);
  // The frame start-up made; destroyed before the Qt application goes.
  void DestroyMainFrame();
  // After the event loop has ended with loopCode: the profile settings
  // the application keeps itself (the recent-file list, once there is
  // one) are written; the answer is the program's exit code.
  int ExitInstance(int loopCode);
  // The recent-file list: made and read from the frame's profile file at
  // start-up (LoadRecentFileList), written back by ExitInstance.
  void LoadRecentFileList();
  KesRecentFileList* recentFileList() const { return m_pRecentFileList.get(); }
  void AddToRecentFileList(const std::string& path);
  // Opens entry index of the list, after the save question. A file that
  // is gone is named (620) and leaves the list. True when it was opened.
  bool OpenRecentFile(int index);
  // The idle step for the count: step 0 brings the menus' and bars'
  // command states up to date, later steps have nothing to do. Always
  // false, so each idle period runs only the first step.
  bool OnIdle(long count);
  // The command line the second stage parses.
  void SetCommandLine(std::string line) { m_commandLineText = std::move(line); }
  // Set before InitInstance when the command line may ask for an unattended
  // run: start-up makes no main frame (no menus, bars, status bar, layout
  // views or cursors). When the window is to show after all, the second
  // stage makes the frame, without its tool bars until it adds them.
  bool m_frameWhenShown = false;
  // The edition's own set-up once the document's objects exist.
  std::function<void(CKesDoc&)> m_editionSetup;
  // The program's exit code when start-up ends it: 1 start-up failed (or
  // the unattended run's script, table or query built no report), 2
  // unattended run without a report, 3 unattended run printed nothing.
  int exitCode() const { return m_exitCode; }
  const std::string& userName() const { return m_userName; }
  const std::string& registeredOwner() const { return m_registeredOwner; }
  const std::string& registeredOrganisation() const { return m_registeredOrganisation; }
  bool librarySwitch() const { return m_librarySwitch; }
  bool newShell() const { return m_newShell; }
  void FreeImagingKit() { m_imagingKitLoaded = false; }

  // ---- Command line (app/command_line.h, app/startup_report.cpp) ----
  KesCommandLine& commandLine() { return m_commandLine; }
  bool ParseCommandLine(std::string_view line) { return m_commandLine.ParseCommandLine(*m_doc, line); }
  void SetOptionE(std::string_view text) { m_commandLine.SetOptionE(text); }
  const std::string& GetOptionE() const { return m_commandLine.optionE(); }
  // Shows string id as the program's message; answers 0.
  int ShowErrorById(uint32_t id);
  // The library named on the command line becomes the current library
  // (else the one of that name in the default library folder, else none).
  void ApplyCommandLineLibrary();
  // Opens the current library as the command line's: a report or template
  // library; false after a message.
  bool OpenCommandLineLibrary(LibraryHandle** library);
  // Loads the report the command line names: 1 when loaded, else 0.
  int OpenCommandLineReport();
  // Builds the new report of a report script (File New in mode 10), of
  // the Xbase edition's table or of the SQL edition's query definition
  // (the instant report, mode 2): 1 built, 0 not (or nothing named).
  int BuildCommandLineReport();
  // True when the file named on the command line exists; else shows
  // string messageId ("Cannot open file: %s") with its path.
  bool NamedFileExists(const std::string& path, uint32_t messageId = 620);
  // True when the file named on the command line opens as a regular file
  // for reading; else shows string messageId with its path and the reason
  // (missing, not a file, no right to read). A FIFO or a device is never
  // opened so as to wait.
  bool NamedFileReadable(const std::string& path, uint32_t messageId = 620);
  // A script, table or query definition was named and built nothing.
  bool commandLineBuildFailed() const { return m_commandLineBuildFailed; }
  // Offers the report the last run auto-saved; true when it was loaded.
  bool RecoverAutoSavedReport();

  // The optional attribute library: an About box and a start-up screen of
  // its own. Loaded for each call and unloaded after it, except between
  // the start-up screen and its closing.
  bool BindAttributeLibrary();
  int AttrShowAboutBox(void* mainWindow);
  int AttrShowStartup();
  int AttrCloseStartup();
  int AttrGetInfo();
  void UnbindAttributeLibrary();
  bool attributeLibraryBound() const { return m_attribModule != nullptr; }
  // Where the library is looked for: the program's folder (a test names
  // another).
  void SetAttributeLibraryFolder(std::string folder) { m_attribFolder = std::move(folder); }

 protected:
  void ShowDriverError(const std::string& text, const std::string& caption) override;
  KesDocOutput& DriverDocument() override { return m_doc->output(); }
  bool ImagingKitLoaded() const override { return m_imagingKitLoaded; }
  int LoadImagingKit() override;

 private:
  KesAppMemoReader m_memoReader;
  std::unique_ptr<CKesDoc> m_doc;
  OutputDriverLoader m_driverLoader{*this};
  std::string m_windowTitle = "Kestrin";  // [Defaults] WindowTitle, string 107
  bool m_imagingKitLoaded = false;
  bool m_showTitleScreen = true;
  class CMainFrame* m_pMainFrame = nullptr;
  std::string m_helpTopicsText, m_aboutText;
  // The attribute library's module and entry points while bound.
  void* m_attribModule = nullptr;
  int (*m_pfnShowAboutBox)(int, void*) = nullptr;
  int (*m_pfnShowStartup)(int) = nullptr;
  int (*m_pfnCloseStartup)() = nullptr;
  int (*m_pfnGetAttrInfo)(int, char*, char*, char*) = nullptr;
  std::string m_attribFolder;
  KesCommandLine m_commandLine;
  std::string m_userName;
  // The Xbase edition's temporary folder of the user (empty: none).
  std::string m_userTempFolder;
  std::string m_registeredOwner, m_registeredOrganisation;
  bool m_librarySwitch = true;
  bool m_newShell = false;
  int m_exitCode = 1;
  bool m_commandLineBuildFailed = false;
  std::unique_ptr<CMainFrame> m_ownFrame;
  std::unique_ptr<KesRecentFileList> m_pRecentFileList;
  std::string m_commandLineText;
};

// The program's one application object.
CKesApp& theApp();

}  // namespace kes
