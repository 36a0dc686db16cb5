/*
 * Turns a Command into a child process by fork and exec and hands back its exit code, making every
 * failed start a test failure with its reason. The parent builds the environment, argument list
 * and file path before the fork. The child then sets up its signals, files, folder, limit and
 * rights, and reports a failing step through a pipe that closes by itself at exec. A Running owns
 * the child from there until it is reaped, and runSideBySide polls several of them. The capability
 * code at both ends lets a superuser's test meet file modes as other users do.
 */
#include "tests/support/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/testsupport.h"

extern char** environ;

namespace kes::test {

namespace {

// The superuser's rights over files whatever their modes.
constexpr unsigned kFileRights = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// The thread's capability sets as the kernel calls take them: pid 0 in the header means the
// calling thread, and version 3 uses two 32-bit words per set. Both file rights have numbers below
// 32, so only data[0] matters for them. Call get() before set(): set() writes all sets at once,
// and the zeros of a new object would drop every right.
struct Capabilities {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  bool get() { return syscall(SYS_capget, &header, data) == 0; }
  bool set() { return syscall(SYS_capset, &header, data) == 0; }
};

// Leaves a word of harmless characters bare and puts any other in single quotes. A quote inside
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// word becomes '' so that it still counts as an argument.
std::string quoted(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=/.,:@%") ==
                           std::string::npos)
    return word;
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The environment the program gets: the test's with the command's changes.
std::vector<std::string> environmentOf(const Command& c) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& change : c.env) {
    const std::string name = change.substr(0, change.find('='));
    // The "=" belongs to the comparison, so a change to HOME leaves HOMEPAGE=x alone. Old entries
    // go before the new one is added, so the last change to a name wins.
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

// The program's file: a path as it stands, a name from the PATH the
// program gets; empty when no folder of that PATH holds it.
std::string programFile(const Command& c, const std::vector<std::string>& env) {
  // A relative path is resolved by execve after the child's chdir, so it counts from the command's
  // folder.
  if (c.program.find('/') != std::string::npos) return c.program;
  std::string path = "/usr/bin:/bin";
  for (const std::string& e : env)
    if (e.compare(0, 5, "PATH=") == 0) path = e.substr(5);
  std::istringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty PATH entry stands for the current folder, as in a shell.
    const std::string file = (folder.empty() ? "." : folder) + "/" + c.program;
    if (access(file.c_str(), X_OK) == 0) return file;
  }
  return {};
}

// The steps of a start, for the message when one fails.
enum Step : int { kInput, kOutput, kErrors, kFolder, kLimit, kRights, kExec };

const char* stepText(int step) {
  switch (step) {
    case kInput: return "no /dev/null for its input";
    case kOutput: return "cannot open its stdout file";
    case kErrors: return "cannot open its stderr file";
    case kFolder: return "cannot enter its folder";
    case kLimit: return "cannot set its file size limit";
    case kRights: return "cannot give up the superuser's rights over files";
    default: return "cannot execute it";
  }
}

// Gives up the rights over files in a child about to run a program: out
// of the bounding set (which makes the superuser's rights at exec), the
// inheritable and ambient sets, and the thread's own.
bool dropFileRightsForExec() {
  // Dropping from the bounding set needs CAP_SETPCAP and leaves the sets the thread already holds
  // as they are. Hence the capset below as well: at exec the superuser gets back what is in the
  // bounding or the inheritable set.
  if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 || prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
    return false;
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  Capabilities caps;
  if (!caps.get()) return false;
  caps.data[0].effective &= ~kFileRights;
  caps.data[0].permitted &= ~kFileRights;
  caps.data[0].inheritable &= ~kFileRights;
  return caps.set();
}

// Tells the parent which step of the start failed, and why; ends the child.
[[noreturn]] void failStart(int report, int step) {
  // errno is taken before any other call can change it. The parent reads these two ints in the
  // same order, and the exit code 127 is never taken for the program's own, because the report
  // comes first.
  const int why[2] = {step, errno};
  [[maybe_unused]] ssize_t n = write(report, why, sizeof why);
  _exit(127);
}

// In the child, between fork and exec: only calls safe there.
[[noreturn]] void startChild(const Command& c, const char* file, char* const* argv, char* const* envp, int report) {
  auto fail = [report](int step) { failStart(report, step); };
  // A group of its own lets the parent kill the program together with its children through the
  // negative pid.
  setpgid(0, 0);
  // Every signal as a terminal's foreground job gets it, whatever the
  // test's own starter ignored (a background job ignores SIGINT and
  // SIGQUIT, a harness SIGPIPE); nohup's SIGHUP where asked.
  sigset_t none;
  sigemptyset(&none);
  // A blocked signal stays blocked across exec, so the mask is emptied as well as the handlers
  // reset.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s)
    if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
  if (c.noHangUp) signal(SIGHUP, SIG_IGN);
  const int input = open("/dev/null", O_RDONLY);
  if (input < 0 || dup2(input, 0) < 0) fail(kInput);
  // stdout must come first: when both names are equal, stderr is made a copy of descriptor 1,
  // which has to be the opened file by then.
  const struct {
    const std::string& name;
    int fd;
    Step step;
  } outputs[] = {{c.out, 1, kOutput}, {c.err, 2, kErrors}};
  for (const auto& o : outputs) {
    // stderr into stdout's file shares its offset.
    if (o.fd == 2 && !c.err.empty() && c.err == c.out) {
      if (dup2(1, 2) < 0) fail(o.step);
      continue;
    }
    const int fd = open(o.name.empty() ? "/dev/null" : o.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, o.fd) < 0) fail(o.step);
  }
  // Entered only after the output files are open, so relative names for them count from the test's
  // folder.
  if (!c.folder.empty() && chdir(c.folder.c_str()) != 0) fail(kFolder);
  if (c.fileSizeLimit >= 0) {
    // This has to follow the loop that resets every signal; an ignored signal stays ignored across
    // exec. Only the soft limit changes below, and 0 is a real limit while a negative value means
    // none.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) fail(kLimit);
    limit.rlim_cur = rlim_t(c.fileSizeLimit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) fail(kLimit);
  }
  // Given up last, so the folder and the output files are still opened with the test's rights,
  // while execve already has to reach the program without them.
  if (c.withoutFileRights && geteuid() == 0 && !dropFileRightsForExec()) fail(kRights);
  execve(file, argv, envp);
  failStart(report, kExec);
}

}  // namespace

std::string Command::text() const {
  std::string out;
  if (!folder.empty()) out += "cd " + quoted(folder) + " && ";
  // The limit is shown in blocks of 512 bytes, rounded down: 1048576 bytes print as 2048.
  if (fileSizeLimit >= 0) out += "ulimit -f " + std::to_string(fileSizeLimit / 512) + " && ";
  if (!env.empty()) {
    out += "env";
    for (const std::string& e : env) out += e.find('=') == std::string::npos ? " -u " + e : " " + quoted(e);
    out += " ";
  }
  if (noHangUp) out += "nohup ";
  if (withoutFileRights) out += "setpriv --bounding-set -dac_override,-dac_read_search --inh-caps -all ";
  out += quoted(program);
  for (const std::string& a : args) out += " " + quoted(a);
  if (!this->out.empty()) out += " >" + quoted(this->out);
  if (!err.empty()) out += err == this->out ? " 2>&1" : " 2>" + quoted(err);
  return out;
}

// All strings and pointer arrays are built before the fork, since the child of a process with
// threads may not allocate memory. Each early return leaves m_pid at -1, which the other methods
// read as never started.
Running::Running(Command command) : m_command(std::move(command)) {
  const std::vector<std::string> env = environmentOf(m_command);
  const std::string file = programFile(m_command, env);
  if (file.empty()) {
    ADD_FAILURE() << "cannot start " << m_command.program << ": not found on the PATH\n" << m_command.text();
    return;
  }
  std::vector<char*> argv{const_cast<char*>(m_command.program.c_str())}, envp;
  for (const std::string& a : m_command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int report[2];
  // Close-on-exec is what signals success: a working execve closes the child's end, and the parent
  // reads end of file.
  if (pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot start " << m_command.program << ": no pipe (" << std::strerror(errno) << ")";
    return;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    startChild(m_command, file.c_str(), argv.data(), envp.data(), report[1]);
  }
  // The parent's own copy of the write end must go before the read, or end of file would never
  // come.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    ADD_FAILURE() << "cannot start " << m_command.program << ": no process (" << std::strerror(errno) << ")";
    return;
  }
  // The report's end closes at exec; before that the child says why not.
  int why[2] = {0, 0};
  ssize_t n;
  do n = read(report[0], why, sizeof why);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    // The failed child has exited or is about to; it is reaped here because m_pid is never set for
    // it.
    waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "cannot start " << file << ": " << stepText(why[0]) << " (" << std::strerror(why[1]) << ")\n"
                  << m_command.text();
    return;
  }
  m_pid = pid;
}

Running::~Running() {
  if (m_pid <= 0 || m_reaped) return;
  // Reached only while the child is not reaped: after that its pid may belong to another process,
  // and the kill would hit a stranger.
  kill(-m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
}

// Reaps the child the first time it is found ended and keeps its status for wait(). A program that
// never started counts as ended, so loops that poll it finish.
bool Running::ended() {
  if (m_pid <= 0 || m_reaped) return true;
  if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_reaped = true;
  return m_reaped;
}

bool Running::catches(int signal) const {
  if (m_pid <= 0 || m_reaped) return false;
  std::istringstream status(readFile("/proc/" + std::to_string(m_pid) + "/status"));
  // SigCgt is a hexadecimal mask with signal n at bit n - 1: SIGTERM, 15, is bit 14, or 0x4000.
  // Handlers do not survive exec, so a set bit is the program's own doing.
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 7, "SigCgt:") == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

bool Running::holdsLock(const std::string& path) const {
  if (m_pid <= 0 || m_reaped) return false;
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return false;
  const std::string proc = "/proc/" + std::to_string(m_pid);
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ec)) {
    struct stat opened {};
    // Device and inode are compared rather than names, so a file opened under another path or a
    // hard link still matches.
    if (::stat(fd.path().c_str(), &opened) != 0 || opened.st_dev != file.st_dev || opened.st_ino != file.st_ino)
      continue;
    // Each lock taken through the open file is a line "lock:" of its fdinfo.
    std::istringstream info(readFile(proc + "/fdinfo/" + fd.path().filename().string()));
    for (std::string line; std::getline(info, line);)
      if (line.compare(0, 5, "lock:") == 0) return true;
  }
  return false;
}

void Running::send(int signal) {
  if (m_pid > 0 && !m_reaped) kill(m_pid, signal);
}

int Running::wait(std::chrono::milliseconds bound) {
  if (m_pid <= 0) return -1;
  if (!waitUntil([this] { return ended(); }, bound)) {
    // The whole group is killed, then the child is reaped at once so that the destructor leaves
    // the pid alone.
    kill(-m_pid, SIGKILL);
    waitpid(m_pid, &m_status, 0);
    m_reaped = true;
    ADD_FAILURE() << "still running after " << std::chrono::duration_cast<std::chrono::seconds>(bound).count()
                  << " s, killed: " << m_command.text();
    return -1;
  }
  if (WIFEXITED(m_status)) return WEXITSTATUS(m_status);
  ADD_FAILURE() << "ended by signal " << WTERMSIG(m_status) << ": " << m_command.text();
  return -1;
}

int run(const Command& command) { return Running(command).wait(); }

int runWindow(const Command& command) { return runSideBySide({{command, true}}, 1).front(); }

// Keeps up to width programs going in slots and refills them as they end. A slot holds its Running
// by pointer because a Running cannot be moved, while the deque moves slots when one is erased.
std::vector<int> runSideBySide(const std::vector<ParallelRun>& runs, unsigned width) {
  using Clock = std::chrono::steady_clock;
  struct Slot {
    size_t index;
    std::unique_ptr<Running> program;
    Clock::time_point start;
    bool asked = false;  // asked to terminate
  };
  std::vector<int> codes(runs.size(), -1);
  std::deque<Slot> slots;
  size_t next = 0;
  // Each run's own bounds end it; the loop ends once all have.
  waitUntil(
      [&] {
        // A width of 0 counts as 1, or nothing would ever start.
        while (next < runs.size() && slots.size() < std::max(width, 1u)) {
          slots.push_back({next, std::make_unique<Running>(runs[next].command), Clock::now()});
          ++next;
        }
        for (auto s = slots.begin(); s != slots.end();) {
          const auto age = Clock::now() - s->start;
          // A handler for SIGTERM is the sign that the window program can close in order; asked
          // earlier, it would simply die of the signal. One that never sets a handler is asked
          // after kHangBound.
          if (runs[s->index].window && !s->asked && !s->program->ended() &&
              (s->program->catches(SIGTERM) || age > kHangBound)) {
            s->program->terminate();
            s->asked = true;
          }
          if (s->program->ended() || age > kRunBound) {
            // With a bound of zero this gives the code of an ended program, and kills and reports
            // one that is past kRunBound.
            codes[s->index] = s->program->wait(std::chrono::milliseconds(0));
            s = slots.erase(s);
          } else {
            ++s;
          }
        }
        return next == runs.size() && slots.empty();
      },
      kRunBound * (runs.size() + 1));
  return codes;
}

unsigned sideBySideWidth() {
  cpu_set_t cpus;
  // The affinity mask counts just the processors this process may use, which can be fewer than the
  // machine has.
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return unsigned(std::max(CPU_COUNT(&cpus), 1));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

bool fileRightsCanBeGivenUp(const std::string& program, std::string* reason) {
  if (geteuid() != 0) return true;
  Capabilities caps;
  std::string why;
  if (!caps.get() || !(caps.data[0].effective & (1u << CAP_SETPCAP))) {
    why = "the superuser here may not give up its rights over files (it lacks CAP_SETPCAP)";
  } else {
    WithoutFileRights scope;
    // AT_EACCESS makes the check use the effective user and rights, the ones that scope has just
    // reduced.
    if (faccessat(AT_FDCWD, program.c_str(), X_OK, AT_EACCESS) != 0)
      why = "without its rights over files the superuser cannot reach " + program + " (" + std::strerror(errno) +
            "): the folder it lies in belongs to another account";
  }
  if (reason && !why.empty()) *reason = why;
  return why.empty();
}

WithoutFileRights::WithoutFileRights() {
  Capabilities caps;
  if (geteuid() != 0 || !caps.get()) return;
  // Only the effective set is reduced. The permitted set keeps the rights, which is what lets the
  // destructor raise them again.
  caps.data[0].effective &= ~kFileRights;
  m_dropped = caps.set();
}

WithoutFileRights::~WithoutFileRights() {
  Capabilities caps;
  if (!m_dropped || !caps.get()) return;
  // Masked with the permitted set, since the kernel refuses a capset that raises a right outside
  // it.
  caps.data[0].effective |= caps.data[0].permitted & kFileRights;
  caps.set();
}

}  // namespace kes::test
