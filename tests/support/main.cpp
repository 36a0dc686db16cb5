// Test entry: every test process gets its private folders (settings,
// home, temporary folder: see testsupport.h) and the offscreen Qt platform
// before any test runs.
#include <gtest/gtest.h>
#include <cstdlib>

#include "platform/edition.h"
#include "tests/support/testsupport.h"

extern "C" const char* __lsan_default_suppressions() {
  // Caches of the system's font and graphics libraries live until exit.
  return "leak:libfontconfig\nleak:libQt6\nleak:libdbus\nleak:libglib\nleak:libX11\n";
}

namespace {

// A suite's tests run in one process; each test starts in the edition the
// process started in, and with no request to quit left by a main frame
// it closed.
class ResetBetweenTests : public ::testing::EmptyTestEventListener {
  kes::Edition m_edition = kes::edition();
  void OnTestEnd(const ::testing::TestInfo&) override {
    kes::setEdition(m_edition);
    kes::test::dropModalWaits();
    kes::test::clearQuitRequest();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A test that starts this program again on a real display names the
  // platform in KES_TEST_PLATFORM.
  const char* platform = std::getenv("KES_TEST_PLATFORM");
  setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
  kes::test::home();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBetweenTests);
  return RUN_ALL_TESTS();
}
