// A program on a private PATH that logs its arguments, one a line, and
// (as sendmail) what it read on its input, each message followed by
// kMessageEnd; it exits with the code given. The PATH comes back when it
// goes.
#pragma once

#include <sys/stat.h>

#include <QByteArray>

#include <cstdio>
#include <cstring>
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

// The messages a recording sendmail read: each one's "To:" line (empty
// without one) and its attachment, decoded.
struct MailRecorded {
  std::string to, attachment;
};
inline std::vector<MailRecorded> mailsRecorded(const std::string& recorded) {
  std::vector<MailRecorded> out;
  size_t from = 0;
  for (size_t end = recorded.find(kMessageEnd); end != std::string::npos; end = recorded.find(kMessageEnd, from)) {
    const std::string message = recorded.substr(from, end - from);
    from = end + std::strlen(kMessageEnd) + 1;
    MailRecorded seen;
    if (message.rfind("To: ", 0) == 0) seen.to = message.substr(4, message.find("\r\n") - 4);
    const size_t name = message.find("filename=");
    const size_t body = name == std::string::npos ? name : message.find("\r\n\r\n", name);
    if (body != std::string::npos) {
      const size_t stop = message.find("\r\n--", body + 4);
      seen.attachment = QByteArray::fromBase64(QByteArray::fromStdString(message.substr(body + 4, stop - body - 4)))
                            .toStdString();
    }
    out.push_back(seen);
  }
  return out;
}

// An environment variable set for a scope.
struct ScopedEnv {
  std::string name, saved;
  bool had;
  ScopedEnv(const char* n, const std::string& value) : name(n), had(std::getenv(n) != nullptr) {
    if (had) saved = std::getenv(n);
    setenv(n, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had) setenv(name.c_str(), saved.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

}  // namespace kes::test
