// A private X server for the tests that put the programs on a real
// display (Qt's xcb platform): Xvfb, started on a display number it picks
// itself. Xlib's names (None, Status, ...) clash with Qt's: include this
// after the Qt headers.
#pragma once

#include <fcntl.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/support/testsupport.h"

#include <X11/Xlib.h>

namespace kes::test {

inline bool haveXvfb() { return access("/usr/bin/xvfb-run", X_OK) == 0 && access("/usr/bin/Xvfb", X_OK) == 0; }

// A private X server with one 1024 x 768 screen, on a display number it
// picks itself; no window manager.
class PrivateDisplay {
 public:
  // Another server starting at the same moment may take the number it
  // chose: it tries again.
  PrivateDisplay() {
    for (int attempt = 0; attempt < 3 && !m_display; ++attempt) {
      stop();
      start();
    }
  }
  ~PrivateDisplay() { stop(); }
  Display* display() const { return m_display; }
  std::string name;

 private:
  void start() {
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes the number and its newline apart and exits if the
    // pipe is gone before the newline: read up to it.
    char buffer[16] = {};
    size_t n = 0;
    while (n < sizeof buffer - 1 && (n == 0 || buffer[n - 1] != '\n')) {
      const ssize_t got = read(fds[0], buffer + n, sizeof buffer - 1 - n);
      if (got <= 0) break;
      n += size_t(got);
    }
    close(fds[0]);
    if (n == 0 || buffer[n - 1] != '\n') return;
    name = ":" + std::to_string(std::atoi(buffer));
    // The server listens once it has written its number; one that exits
    // instead is tried again.
    test::waitUntil(
        [this] {
          m_display = XOpenDisplay(name.c_str());
          if (!m_display && waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = -1;
          return m_display || m_pid < 0;
        },
        test::kHangBound, std::chrono::milliseconds(100));
  }
  void stop() {
    if (m_display) XCloseDisplay(m_display);
    m_display = nullptr;
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }

  pid_t m_pid = -1;
  Display* m_display = nullptr;
};

}  // namespace kes::test
