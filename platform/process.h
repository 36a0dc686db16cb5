/*
** Starting outside programs: the program and its arguments are passed as a
** list straight to the new process, never through a shell, so no text of
** a report or a setting can change what is run.
*/
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kes {

class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts program (a path, or a name looked up in PATH) with the
  // arguments; workDir empty keeps the current directory. False when it
  // cannot be started.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const std::string& workDir = {});
  // The file the next start's program reads as its standard input (empty:
  // the program's own). A file that cannot be opened fails the start.
  void setInputFile(const std::string& path) { inputFile_ = path; }
  // The next start's program writes its output and its messages nowhere
  // (a browser or viewer: nothing of it reaches this program's own).
  void setOutputDiscarded(bool on) { discardOutput_ = on; }
  // Waits up to timeoutMs (negative: without limit); true when it ended.
  bool wait(int timeoutMs);
  bool running();
  // Exit code once ended (-1 while running or when killed by a signal).
  int exitCode() const { return exitCode_; }
  void terminate();
  pid_t pid() const { return pid_; }
  const std::string& error() const { return error_; }
  // The system's error number of the last failed start (0 after a start).
  int errorCode() const { return errorCode_; }

 private:
  bool reap(bool block);
  pid_t pid_ = -1;
  int exitCode_ = -1;
  bool ended_ = false;
  std::string error_;
  int errorCode_ = 0;
  std::string inputFile_;
  bool discardOutput_ = false;
};

// Starts a program that runs on by itself (a browser, a viewer, the
// desktop's opener): not waited for, not a child of this program, its
// output and messages going nowhere. False when it cannot be started.
bool startDetached(const std::string& program, const std::vector<std::string>& args);

}  // namespace kes
