// A program on a private PATH that logs its arguments, one a line, and
// (as sendmail) what it read on its input, each message followed by
// kMessageEnd; it exits with the code given. The PATH comes back when it
// goes.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace kes::test {

// The line a recording sendmail writes after each message it read.
inline const char* const kMessageEnd = "--recorded message ends--";

struct RecordingProgram {
  std::string dir, log, input, savedPath;
  RecordingProgram(const std::string& name, int exitCode) {
    dir = scratchDir("mail_programs_" + name);
    log = dir + "/" + name + ".args";
    input = dir + "/" + name + ".input";
    std::remove(log.c_str());
    std::remove(input.c_str());
    const std::string script = dir + "/" + name;
    writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log + "'\n" +
                          (name == "sendmail" ? "cat >> '" + input + "'\nprintf '%s\\n' '" + kMessageEnd + "' >> '" +
                                                    input + "'\n"
                                              : "") +
                          "exit " + std::to_string(exitCode) + "\n");
    ::chmod(script.c_str(), 0755);
    savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
  }
  ~RecordingProgram() { setenv("PATH", savedPath.c_str(), 1); }
  std::string path() const { return dir + "/" + log.substr(log.rfind('/') + 1, log.rfind('.') - log.rfind('/') - 1); }
  bool ran() const { return fileExists(log); }
  std::vector<std::string> args() const {
    std::vector<std::string> out;
    std::istringstream in(readFile(log));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

}  // namespace kes::test
