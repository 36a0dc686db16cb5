// The leak checker's suppressions for fuzz targets that start Qt: caches
// of the system's font and graphics libraries live until exit. Included
// by one file of each such target.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6\nleak:libdbus\nleak:libglib\nleak:libX11\n";
}
