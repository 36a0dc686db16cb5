// Sanitizer builds only: the leak checker passes over the caches that the
// system's font, desktop-bus and X libraries keep until the program exits,
// which Qt's desktop platforms load. The same list serves the tests.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6\nleak:libdbus\nleak:libglib\nleak:libX11\n";
}
