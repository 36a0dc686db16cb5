// Test entry: every test process gets its own settings folder (KES_HOME)
// and the offscreen Qt platform before any test runs.
#include <gtest/gtest.h>
#include <cstdlib>

#include "tests/support/testsupport.h"

extern "C" const char* __lsan_default_suppressions() {
  // Caches of the system's font and graphics libraries live until exit.
  return "leak:libfontconfig\nleak:libQt6\nleak:libdbus\nleak:libglib\nleak:libX11\n";
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  kes::test::home();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
