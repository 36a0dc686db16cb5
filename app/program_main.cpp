#include "app/program_main.h"

#include <cstdio>

#include "app/library_manager.h"
#include "editions/edition.h"

namespace kes {

int programMain(int argc, char** argv) {
  (void)argc;
  (void)argv;
  CExplicitLibraryManager& lm = libraryManager();
  std::printf("%s: %s edition started, settings in %s\n", isXbase() ? "kxb" : "ksq",
              isXbase() ? "Xbase" : "SQL", lm.iniPath().c_str());
  return 0;
}

}  // namespace kes
