// What this process writes to its standard output and its standard error
// (and so what the programs it starts would write there, unless they are
// sent elsewhere) while a capture lives: both go to a scratch file, and
// come back when it ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/testsupport.h"

namespace kes::test {

class OutputCapture {
 public:
  OutputCapture() : m_path(scratchDir("output_capture") + "/captured") {
    std::fflush(stdout);
    std::fflush(stderr);
    m_out = dup(STDOUT_FILENO);
    m_err = dup(STDERR_FILENO);
    const int file = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, STDOUT_FILENO);
    dup2(file, STDERR_FILENO);
    close(file);
  }
  ~OutputCapture() { end(); }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  // Ends the capture: what was written meanwhile.
  std::string end() {
    if (m_out >= 0) {
      std::fflush(stdout);
      std::fflush(stderr);
      dup2(m_out, STDOUT_FILENO);
      dup2(m_err, STDERR_FILENO);
      close(m_out);
      close(m_err);
      m_out = m_err = -1;
    }
    return readFile(m_path);
  }

 private:
  std::string m_path;
  int m_out = -1, m_err = -1;
};

}  // namespace kes::test
