// The Qt application of fuzz targets that start Qt: offscreen, made once
// and kept until exit; the program's own folder; and the leak checker's
// suppressions for the caches of the system's font and graphics
// libraries, which also live until exit. Included by one file of each
// such target.
#pragma once

#include <QApplication>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kes::fuzz {

// The folder of the fuzz program, where the build puts the chart server.
inline std::string programFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  std::string p(path, size_t(n));
  return p.substr(0, p.rfind('/'));
}

inline void startOffscreenApp() {
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char arg0[] = "kes-fuzz";
  static char* argv[] = {arg0, nullptr};
  new QApplication(argc, argv);
}

}  // namespace kes::fuzz

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6\nleak:libdbus\nleak:libglib\nleak:libX11\n";
}
