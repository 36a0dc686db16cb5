#include "app/program_main.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

#include "app/kes_app.h"
#include "app/main_frame.h"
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

// A request to terminate (the session ending, or kill) closes the main
// window as its close box does: the handler only wakes the event loop.
int g_closePipe[2] = {-1, -1};

void onTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_closePipe[1], &byte, 1);
}

void catchTerminate() {
  if (pipe(g_closePipe) != 0) return;
  struct sigaction action = {};
  action.sa_handler = onTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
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
  catchTerminate();
  chooseQtPlatform();
  QApplication qt(argc, argv);
  // Without a screen, or in an unattended run, nobody answers a message
  // box: each takes its default answer and its text goes to stderr.
  bool unattended = false;
  for (int i = 1; i < argc; ++i) unattended = unattended || equalNoCaseAscii(argv[i], "/G");
  std::optional<ScriptedDialogHost> boxes;
  if (unattended || QGuiApplication::platformName() == "offscreen") boxes.emplace();
  auto tell = [&] {
    if (!boxes) return;
    for (const auto& m : boxes->messages()) std::fprintf(stderr, "%s: %s\n", name.c_str(), m.text.c_str());
    boxes->clearMessages();
  };
  CKesApp& app = theApp();
  CKesDoc& doc = app.doc();
  app.SetCommandLine(commandLine);
  app.m_editionSetup = setup;
  // Start-up messages about the settings go to the terminal.
  doc.m_startupMessage = [name](uint32_t id, bool warning) {
    std::fprintf(stderr, "%s: %s%s\n", name.c_str(), warning ? "warning: " : "",
                 std::string(resourceString(id)).c_str());
  };
  int result = kExitPrinted;
  if (!app.InitInstance()) {
    result = app.exitCode();
  } else {
    std::printf("%s: %s edition started, settings in %s\n", name.c_str(), isXbase() ? "Xbase" : "SQL",
                libraryManager().iniPath().c_str());
    std::fflush(stdout);
    tell();
    QSocketNotifier terminate(g_closePipe[0], QSocketNotifier::Read);
    QObject::connect(&terminate, &QSocketNotifier::activated, [&] {
      char byte;
      [[maybe_unused]] ssize_t n = read(g_closePipe[0], &byte, 1);
      if (CMainFrame* frame = app.mainFrame()) frame->close();
    });
    result = qt.exec();
  }
  tell();
  app.DestroyMainFrame();
  result = app.ExitInstance(result);
  // The terminal hook names this function's locals: the document, which
  // lives until the program's exit, must not call it after this returns.
  doc.m_startupMessage = nullptr;
  return result;
}

}  // namespace kes
