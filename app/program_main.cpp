#include "app/program_main.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/kes_app.h"
#include "dialogs/calc/condition_text.h"
#include "dialogs/calc/dependents_dialog.h"
#include "platform/library_manager.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/ui/scripted_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Exit codes of the program.
enum ExitCode { kExitPrinted = 0, kExitStartup = 1, kExitNoReport = 2, kExitRunFailed = 3 };

// Qt needs a platform: without a display to reach, the offscreen one, so
// that an unattended run works on a server.
void chooseQtPlatform() {
  const char* set = std::getenv("QT_QPA_PLATFORM");
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!set || !*set) && (!x11 || !*x11) && (!wayland || !*wayland)) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace

int programMain(int argc, char** argv, const EditionSetup& setup) {
  const std::string name = toLowerAscii(editionNames().product);
  // Every setting is read from and written to the settings folder: a
  // program that cannot use it stops before it starts.
  if (std::string problem = settingsFolderProblem(); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    return kExitStartup;
  }
  // The command line as the program sees it, before Qt takes its own
  // options out of argv.
  const std::string commandLine = KesCommandLine::QuoteArguments(argc, argv);
  chooseQtPlatform();
  QApplication qt(argc, argv);
  // No window is made yet: message boxes take their default answer and
  // their texts go to stderr.
  ScriptedDialogHost boxes;
  auto tell = [&] {
    for (const auto& m : boxes.messages()) std::fprintf(stderr, "%s: %s\n", name.c_str(), m.text.c_str());
    boxes.clearMessages();
  };
  CKesApp& app = theApp();
  CKesDoc& doc = app.doc();
  if (!doc.CreateReportObjects()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), std::string(resourceString(619)).c_str());
    return kExitStartup;
  }
  doc.composite()->m_dependents = DependentsDialog::Sink();
  doc.composite()->m_pfnConditionText = FormatConditionText;
  if (setup) setup(doc);
  // Without a window yet, start-up messages go to the terminal.
  doc.m_startupMessage = [name](uint32_t id, bool warning) {
    std::fprintf(stderr, "%s: %s%s\n", name.c_str(), warning ? "warning: " : "",
                 std::string(resourceString(id)).c_str());
  };
  if (!doc.LoadSettings()) return kExitStartup;
  int result = kExitPrinted;
  if (!app.ParseCommandLine(commandLine)) {
    result = kExitStartup;
  } else if (app.commandLine().gIndex()) {
    // Unattended: no recovery question; the report named is opened and
    // printed, and the program ends.
    app.ApplyCommandLineLibrary();
    if (!app.OpenCommandLineReport()) {
      app.ShowErrorById(618);
      result = kExitNoReport;
    } else {
      // Printing is not built yet: nothing was printed.
      result = kExitRunFailed;
    }
  } else {
    app.ApplyCommandLineLibrary();
    std::printf("%s: %s edition started, settings in %s\n", name.c_str(), isXbase() ? "Xbase" : "SQL",
                libraryManager().iniPath().c_str());
  }
  tell();
  doc.ShutdownDocument();
  return result;
}

}  // namespace kes
