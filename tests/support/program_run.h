// Starts programs for the tests without a shell between the test and the
// program, so that what a test compares is what the program did. A
// program that never ran (not found, not executable, out of reach, its
// current folder or its output files not to be had, its rights not to be
// given up) fails the test with that reason: it never passes for an exit
// code or a message of the program's.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace kes::test {

// How long a program may run before it counts as hung: only a hang
// reaches it.
inline constexpr std::chrono::minutes kRunBound{5};

struct Command {
  std::string program;  // a path, or a name looked up on PATH
  std::vector<std::string> args;
  std::string folder;  // the current folder; empty: the test's own
  // Changes to the test's environment, in order: "NAME=value" sets NAME,
  // "NAME" alone removes it.
  std::vector<std::string> env;
  std::string out, err;  // the files stdout and stderr go to; empty: /dev/null
  // The largest file the program may write, in bytes (a disk that fills
  // up); SIGXFSZ is ignored, so a write past it fails with EFBIG.
  long long fileSizeLimit = -1;
  // Run by the superuser, the program has no rights over files beyond
  // their modes (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH given up): a
  // mode that forbids a read or a write stops it as it stops any user.
  bool withoutFileRights = false;
  // Started as nohup starts it: with SIGHUP ignored.
  bool noHangUp = false;

  // The command as a shell would read it, for a test's messages.
  std::string text() const;
};

#ifdef KES_BINARY_DIR
// One of the build's programs (ksq, kxb, kes_samples, ...) as the tests
// start it: no display and no platform chosen (env may name them), its
// settings in home, stdout and stderr into the files out and err.
inline Command buildProgram(const std::string& name, const std::string& home, std::vector<std::string> args = {},
                            std::string out = {}, std::string err = {}) {
  Command c;
  c.program = std::string(KES_BINARY_DIR) + "/bin/" + name;
  c.args = std::move(args);
  c.env = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KES_HOME=" + home};
  c.out = std::move(out);
  c.err = std::move(err);
  return c;
}
#endif

// A started program, in a process group of its own; a program still
// running when it goes is killed with its group.
class Running {
 public:
  explicit Running(Command command);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  const Command& command() const { return m_command; }
  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }
  // Whether it has ended (without waiting).
  bool ended();
  // Whether it has set up its handler of signal (by default SIGTERM, which
  // the programs do as they start).
  bool catches(int signal = SIGTERM) const;
  // Whether it holds a lock on the file path through a file it has open,
  // as its entries under /proc say: the look takes no lock itself, so it
  // never stands in the way of the program taking its own (a probe that
  // tries the lock holds it for a moment, and a program that tries it in
  // that moment finds the file in use).
  bool holdsLock(const std::string& path) const;
  void terminate() { send(SIGTERM); }
  // Sends it signal while it runs.
  void send(int signal);
  // Its exit code once it has ended; -1 when it never started, when a
  // signal ended it, or when it was still running after bound (it is then
  // killed): each of these fails the test, saying which.
  int wait(std::chrono::milliseconds bound = kRunBound);

 private:
  Command m_command;
  pid_t m_pid = -1;
  int m_status = 0;
  bool m_reaped = false;
};

// Runs command to its end; its exit code as Running::wait gives it.
int run(const Command& command);

// Runs a program that opens its window: once the window is up (or after
// the bound of a hang) it is asked to terminate, which closes the window
// as the close box does; a start that failed has ended by itself. Its
// exit code as Running::wait gives it.
int runWindow(const Command& command);

// Runs the commands side by side, at most `width` at a time, each to its
// end (those with window as runWindow runs them); their exit codes in
// order.
struct ParallelRun {
  Command command;
  bool window = false;
};
std::vector<int> runSideBySide(const std::vector<ParallelRun>& runs, unsigned width);

// How many programs a test may run side by side: the machine's cores.
unsigned sideBySideWidth();

// Whether program, started withoutFileRights, meets the modes of files
// as any user does: true when the test is not the superuser, or is one
// that may give those rights up and still reach the program without
// them. reason says why not.
bool fileRightsCanBeGivenUp(const std::string& program, std::string* reason = nullptr);

// For its life the calling thread has no rights over files beyond their
// modes (as withoutFileRights above); the superuser's rights come back
// when it goes. Nothing changes for a test that is not the superuser.
class WithoutFileRights {
 public:
  WithoutFileRights();
  ~WithoutFileRights();
  WithoutFileRights(const WithoutFileRights&) = delete;
  WithoutFileRights& operator=(const WithoutFileRights&) = delete;

 private:
  bool m_dropped = false;
};

}  // namespace kes::test
