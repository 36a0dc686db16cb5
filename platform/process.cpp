#include "platform/process.h"

#include "platform/file.h"

#include <cerrno>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kes {

namespace {

// In a child before it executes: its output and messages go nowhere.
// Only calls a forked child may make.
bool sendOutputNowhere() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return false;
  const bool ok = dup2(null, STDOUT_FILENO) >= 0 && dup2(null, STDERR_FILENO) >= 0;
  close(null);
  return ok;
}

std::vector<char*> argumentList(std::vector<std::string>& text) {
  std::vector<char*> argv;
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// In a child: executes the program unless err already tells why not; the
// number of a failure goes to the parent through the pipe.
[[noreturn]] void executeOrTell(std::vector<char*>& argv, int err, int errPipe) {
  if (!err) {
    execvp(argv[0], argv.data());
    err = errno;
  }
  ssize_t w = write(errPipe, &err, sizeof err);
  (void)w;
  _exit(127);
}

// The error number a child wrote before it gave up, 0 once the program
// runs (the pipe closes as it executes).
int childError(int readEnd) {
  int childErr = 0;
  ssize_t n;
  do {
    n = read(readEnd, &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  return n == sizeof childErr ? childErr : 0;
}

}  // namespace

bool startDetached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv = argumentList(argvText);
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) return false;
  // A child that starts the program as its own child and ends at once:
  // the program belongs to nobody here, and leaves no zombie.
  const pid_t pid = fork();
  if (pid < 0) {
    close(errPipe[0]);
    close(errPipe[1]);
    return false;
  }
  if (pid == 0) {
    close(errPipe[0]);
    int err = 0;
    const pid_t grandchild = fork();
    if (grandchild > 0) _exit(0);
    if (grandchild < 0) {
      err = errno;
    } else {
      setsid();
      if (!sendOutputNowhere()) err = errno;
    }
    executeOrTell(argv, err, errPipe[1]);
  }
  close(errPipe[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const int err = childError(errPipe[0]);
  close(errPipe[0]);
  return err == 0;
}

Process::~Process() {
  if (pid_ > 0 && !ended_) reap(false);
}

bool Process::start(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir) {
  if (pid_ > 0 && !ended_) {
    error_ = "process already running";
    errorCode_ = EBUSY;
    return false;
  }
  std::vector<std::string> argvText;
  argvText.push_back(program);
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv = argumentList(argvText);
  const std::string input = inputFile_;
  const bool discard = discardOutput_;

  // posix_spawn has no portable working-directory action here, so the
  // child of a fork changes folder and then executes.
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    errorCode_ = errno;
    error_ = std::strerror(errno);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    errorCode_ = errno;
    error_ = std::strerror(errno);
    close(errPipe[0]);
    close(errPipe[1]);
    return false;
  }
  if (pid == 0) {
    close(errPipe[0]);
    // Its own process group: ending it ends what it started too.
    setpgid(0, 0);
    int err = 0;
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) err = errno;
    if (!err && !input.empty()) {
      // Only a regular file, never waited on: the parent waits for the
      // start.
      const int fd = openRegularForReading(input);
      if (fd < 0) err = errno ? errno : ENODEV;
      else if (dup2(fd, STDIN_FILENO) < 0) err = errno;
    }
    if (!err && discard && !sendOutputNowhere()) err = errno;
    executeOrTell(argv, err, errPipe[1]);
  }
  setpgid(pid, pid);
  close(errPipe[1]);
  const int childErr = childError(errPipe[0]);
  close(errPipe[0]);
  pid_ = pid;
  ended_ = false;
  exitCode_ = -1;
  if (childErr != 0) {
    errorCode_ = childErr;
    error_ = std::strerror(childErr);
    reap(true);
    return false;
  }
  error_.clear();
  errorCode_ = 0;
  return true;
}

bool Process::reap(bool block) {
  if (pid_ <= 0 || ended_) return ended_;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    ended_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else if (r < 0) {
    ended_ = true;
  }
  return ended_;
}

bool Process::wait(int timeoutMs) {
  if (pid_ <= 0) return true;
  if (timeoutMs < 0) return reap(true);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!reap(false)) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= timeoutMs) return false;
    usleep(2000);
  }
  return true;
}

bool Process::running() { return pid_ > 0 && !reap(false); }

// Ends the program and every process of its group (a script's children).
void Process::terminate() {
  if (pid_ > 0 && !reap(false)) {
    kill(-pid_, SIGTERM);
    if (!wait(2000)) {
      kill(-pid_, SIGKILL);
      reap(true);
    }
  }
}

}  // namespace kes
