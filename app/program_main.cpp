#include "app/program_main.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/command_line.h"
#include "app/kes_app.h"
#include "app/main_frame.h"
#include "composite/run_abort.h"
#include "platform/codepage.h"
#include "platform/gdi/devmode.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/ending.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/ui/refused_questions.h"
#include "platform/ui/scripted_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Exit codes of the program.
enum ExitCode { kExitPrinted = 0, kExitStartup = 1, kExitNoReport = 2, kExitRunFailed = 3 };
constexpr int kCloseRetryMs = 50;
// "Report canceled": what a run ended on request says.
constexpr uint32_t kStrCanceledRun = 1023;

// Whether the platform list of QT_QPA_PLATFORM ("xcb;offscreen", each
// name with its options after ':') names the platform.
bool platformListed(std::string_view list, std::string_view platform) {
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(';', at);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = list.substr(at, end - at);
    if (equalNoCaseAscii(entry.substr(0, entry.find(':')), platform)) return true;
    at = end + 1;
  }
  return false;
}

// Whether Qt starts on the platform (a name with its options) with a
// screen to draw on, tried in a child process: some platforms end the
// program from inside Qt when they cannot start (eglfs and minimalegl
// without their display device), where Qt never tries the next platform
// of a list.
bool platformStarts(const std::string& platform, const char* program) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return true;
  if (child == 0) {
    // Gone with the program; says nothing; takes no request to end the
    // program for one (a signal to the group ends it at once); ends
    // without the program's exit handlers.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int signal = 1; signal < NSIG; ++signal)
      if (signal != SIGKILL && signal != SIGSTOP) std::signal(signal, SIG_DFL);
    if (const int null = open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    int argc = 1;
    char* argv[] = {const_cast<char*>(program), nullptr};
    QGuiApplication qt(argc, argv);
    _exit(QGuiApplication::primaryScreen() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The platform list ("eglfs;offscreen", each name with its options after
// ':') an unattended run gives Qt: the list in its order without the
// platforms that would end the program or start without a screen, and
// with the offscreen platform last where the list does not name it.
// Platforms that fail gently (xcb without its display) or always start
// are kept untried; the others are tried one by one, each as a single
// name, up to the offscreen platform, past which Qt never looks.
std::string platformsThatStart(const std::string& list, const char* program) {
  std::string kept;
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(';', at);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(at, end - at);
    const std::string name = entry.substr(0, entry.find(':'));
    at = end + 1;
    if (name.empty()) continue;
    const bool offscreen = equalNoCaseAscii(name, "offscreen");
    const bool gentle = offscreen || equalNoCaseAscii(name, "xcb") || equalNoCaseAscii(name, "minimal");
    if (gentle || platformStarts(entry, program)) kept += (kept.empty() ? "" : ";") + entry;
    if (offscreen) return kept;
  }
  return kept + (kept.empty() ? "" : ";") + "offscreen";
}

// Qt needs a platform. Unless the user chose one, each display the
// environment names is tried, then the offscreen platform, so that an
// unattended run works on a server and where the display cannot be reached.
// An unattended run shows no window: where none of the platforms the user
// chose can start (no display, no such platform), it takes the offscreen
// one too rather than Qt ending the program, and only the offscreen one
// where trying them would end it. The platforms the user chose; empty
// when none.
std::string chooseQtPlatform(bool unattended, const char* program) {
  const char* set = std::getenv("QT_QPA_PLATFORM");
  if (set && *set) {
    const std::string chosen = set;
    if (unattended) setenv("QT_QPA_PLATFORM", platformsThatStart(chosen, program).c_str(), 1);
    return chosen;
  }
  std::string platforms;
  if (const char* x11 = std::getenv("DISPLAY"); x11 && *x11) platforms += "xcb;";
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) platforms += "wayland;";
  setenv("QT_QPA_PLATFORM", (platforms + "offscreen").c_str(), 1);
  return {};
}

// The display the environment names that Qt could not reach; empty when
// the platform is the one asked for.
std::string unreachableDisplay(bool platformChosenHere) {
  if (!platformChosenHere || QGuiApplication::platformName() != "offscreen") return {};
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return {};
}

// A request to end the program aborts a run at its next poll and closes
// the main window as its close box does: the handler itself only wakes
// the event loop. Every signal whose default would end the program is
// such a request (kill, the session or the terminal ending, a timer, a
// limit of processor time), so that a run it ends leaves no part of its
// output behind. A broken pipe or a file grown past its limit ends
// nothing: the write fails and says so. A signal the program was started
// with ignored (nohup, a background job's keyboard signals) stays so, and
// one a library caught before (a profiler's timer) stays with it.
int g_closePipe[2] = {-1, -1};

void onTerminate(int) {
  const int saved = errno;
  requestRunAbort();
  NoteEndRequest();
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_closePipe[1], &byte, 1);
  errno = saved;
}

void onFailedWrite(int) {}

void catchSignal(int signal, void (*handler)(int)) {
  struct sigaction action = {}, before = {};
  if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) return;
  action.sa_handler = handler;
  // A call the signal interrupts goes on rather than failing with EINTR:
  // the run ends at its next poll.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void catchEndingSignals() {
  // Not blocking: a burst of signals while nobody reads the pipe (an
  // unattended run) must not stop the handler once the pipe is full.
  if (pipe2(g_closePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
                     SIGPWR, SIGSTKFLT, SIGXCPU})
    catchSignal(signal, onTerminate);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) catchSignal(signal, onTerminate);
  // Caught rather than ignored: a program this one starts gets them back
  // as they were.
  catchSignal(SIGPIPE, onFailedWrite);
  catchSignal(SIGXFSZ, onFailedWrite);
}

// What an unattended run that ends with code and has said nothing says:
// the window it needed an answer in, when one was left unanswered, else
// what the code means. No failure ends without a word.
std::string unsaidFailure(int code, const ScriptedDialogHost& boxes) {
  for (const auto& shown : boxes.dialogs())
    if (shown.leftOpen)
      return "the run needs an answer in the window '" + shown.caption +
             "', which nobody gives in a run without a window";
  switch (code) {
    case kExitStartup: return "the program could not start";
    case kExitNoReport: return "no report was opened";
    default: return "the report run failed";
  }
}

// A message's lines, each as a line of stderr after the program's name,
// in UTF-8. A message is engine text (Windows-1252, a kept letter as its
// escape); a name from the file system that some messages hold as it
// stands is UTF-8 already, and a message that is valid UTF-8 goes out as
// it is.
void printMessage(const std::string& program, std::string_view message) {
  const std::string converted = isValidUtf8(message) ? std::string() : cp1252ToUtf8(message);
  const std::string_view text = converted.empty() ? message : std::string_view(converted);
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) std::fprintf(stderr, "%s: %.*s\n", program.c_str(), int(end - at), text.data() + at);
    at = end + 1;
  }
}

}  // namespace

void closeMainWindowOnRequest(CKesApp& app) {
  CMainFrame* frame = app.mainFrame();
  if (!frame) return;
  const bool busy = app.doc().m_bRunActive || app.doc().m_bPreviewOpen;
  frame->m_closeRequested = true;
  if (!frame->close() && busy) QTimer::singleShot(kCloseRetryMs, frame, [&app] { closeMainWindowOnRequest(app); });
}

void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

int programMain(int argc, char** argv, const EditionSetup& setup) {
  const std::string name = toLowerAscii(editionNames().product);
  // First of all: a request to end the program that comes while it starts
  // ends its run as one that comes later. A run that does not see it
  // within the watchdog's grace (held in an open or a read that waits, or
  // in a library) is ended there, as cancelled.
  ArmEndWatchdog(name + ": " + std::string(resourceString(kStrCanceledRun)) + "\n", kExitRunFailed);
  catchEndingSignals();
  // Every setting is read from and written to the settings folder: a
  // program that cannot use it stops before it starts.
  if (std::string problem = settingsFolderProblem(); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    return kExitStartup;
  }
  // So is a settings file it cannot read: its settings would be taken as
  // the defaults and written back over it. The same holds for the other
  // files it reads as settings, which a FIFO or a device in their place
  // would hold for ever: the sort definition file (beside the program or
  // in the current folder) and, in the SQL edition, the data sources'
  // set-up that the driver manager reads.
  std::vector<std::string> startFiles = {CExplicitLibraryManager::MainIniPath(programFolder()), frameProfileFile(),
                                         std::string(kWinIni), std::string(kRegistryStore)};
  if (const std::string sortFile = libraryManager().GetSortFilePath(); sortFile.find('/') != std::string::npos)
    startFiles.push_back(sortFile);
  if (!isXbase()) {
    const OdbcSettingsFiles setUp = odbcSettingsFiles();
    for (const std::string* file : {&setUp.user, &setUp.system, &setUp.drivers})
      if (!file->empty()) startFiles.push_back(*file);
  }
  for (const std::string& file : startFiles)
    if (std::string problem = settingsFileProblem(file); !problem.empty()) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
      return kExitStartup;
    }
  // The command line as the program sees it, before Qt takes its own
  // options out of argv.
  const std::string commandLine = KesCommandLine::QuoteArguments(argc, argv);
  const bool unattended = KesCommandLine::AsksUnattendedRun(argc, argv);
  // An unattended run is a run from its start to its end.
  std::optional<EndWatch> watched;
  if (unattended) watched.emplace();
  const std::string userPlatforms = chooseQtPlatform(unattended, argv[0]);
  const bool platformChosenHere = userPlatforms.empty();
  qInstallMessageHandler(quietQtMessages);
  // An unattended run is one run: it takes the settings as it first reads
  // them (and as it writes them), not each time from the files.
  std::optional<SettingsRun> settingsRun;
  if (unattended) settingsRun.emplace();
  QApplication qt(argc, argv);
  if (!platformChosenHere) {
    // What the user chose is what a program this one starts is given.
    setenv("QT_QPA_PLATFORM", userPlatforms.c_str(), 1);
    if (QGuiApplication::platformName() == "offscreen" && !platformListed(userPlatforms, "offscreen"))
      std::fprintf(stderr, "%s: warning: QT_QPA_PLATFORM=%s cannot start: the run goes on offscreen\n", name.c_str(),
                   userPlatforms.c_str());
  }
  // The window mode needs the display it was given; an unattended run
  // shows no window and runs offscreen.
  if (const std::string display = unreachableDisplay(platformChosenHere); !display.empty() && !unattended) {
    std::fprintf(stderr, "%s: cannot open the display %s\n", name.c_str(), display.c_str());
    return kExitStartup;
  }
  // Without a screen, or in an unattended run, nobody answers a message
  // box and its text goes to stderr. An unattended run takes each box's
  // default answer; a window without a screen refuses each question as a
  // signal refuses it (a report another program holds is not copied).
  std::optional<ScriptedDialogHost> boxes;
  if (unattended || QGuiApplication::platformName() == "offscreen") boxes.emplace();
  if (boxes && !unattended) boxes->refuseUnanswered();
  bool said = false;
  auto tell = [&] {
    if (!boxes) return;
    for (const auto& m : boxes->messages()) {
      printMessage(name, m.text);
      said = said || !m.text.empty();
    }
    boxes->clearMessages();
  };
  CKesApp& app = theApp();
  CKesDoc& doc = app.doc();
  app.SetCommandLine(commandLine);
  app.m_frameWhenShown = unattended;
  app.m_editionSetup = setup;
  // Start-up messages about the settings go to the terminal.
  doc.m_startupMessage = [name, &said](uint32_t id, bool warning) {
    std::fprintf(stderr, "%s: %s%s\n", name.c_str(), warning ? "warning: " : "",
                 std::string(resourceString(id)).c_str());
    said = said || !warning;
  };
  int result = kExitPrinted;
  // A request to end the program is seen in the event loop: a window
  // start sees it also while it starts (a question it asks then waits
  // for nobody) and ends once started, as its close box would. An
  // unattended run sees it at its run's polls, under the watchdog. A
  // question up when it comes ends with the answer that does nothing; the
  // window closes once the code that asked has gone on.
  bool starting = true, endWhenStarted = false;
  std::optional<QSocketNotifier> terminate;
  auto seeRequests = [&] {
    terminate.emplace(g_closePipe[0], QSocketNotifier::Read);
    QObject::connect(&*terminate, &QSocketNotifier::activated, [&] {
      char byte;
      [[maybe_unused]] ssize_t n = read(g_closePipe[0], &byte, 1);
      AcknowledgeEndRequests();
      const bool askedUp = refuseQuestions();
      if (starting) endWhenStarted = true;
      else if (askedUp) QTimer::singleShot(0, &qt, [&app] { closeMainWindowOnRequest(app); });
      else closeMainWindowOnRequest(app);
    });
  };
  if (!unattended) seeRequests();
  if (!app.InitInstance()) {
    // An unattended run ends here; a request to terminate that came
    // during it has ended its run at the next poll, as cancelled.
    result = app.exitCode();
  } else {
    tell();
    starting = false;
    if (!terminate) seeRequests();
    if (endWhenStarted) QTimer::singleShot(0, &qt, [&app] { closeMainWindowOnRequest(app); });
    result = qt.exec();
  }
  tell();
  // Where the messages go to stderr, a failure is never silent.
  if (boxes && result != kExitPrinted && !said) printMessage(name, unsaidFailure(result, *boxes));
  app.DestroyMainFrame();
  result = app.ExitInstance(result);
  // The terminal hook names this function's locals: the document, which
  // lives until the program's exit, must not call it after this returns.
  doc.m_startupMessage = nullptr;
  return result;
}

}  // namespace kes
