#include "app/program_main.h"

#include <cstdio>

#include "app/kes_app.h"
#include "dialogs/calc/condition_text.h"
#include "dialogs/calc/dependents_dialog.h"
#include "platform/library_manager.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

int programMain(int argc, char** argv, const EditionSetup& setup) {
  (void)argc;
  (void)argv;
  const std::string name = toLowerAscii(editionNames().product);
  // Every setting is read from and written to the settings folder: a
  // program that cannot use it stops before it starts.
  if (std::string problem = settingsFolderProblem(); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    return 1;
  }
  CKesDoc& doc = theApp().doc();
  if (!doc.CreateReportObjects()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), std::string(resourceString(619)).c_str());
    return 1;
  }
  doc.composite()->m_dependents = DependentsDialog::Sink();
  doc.composite()->m_pfnConditionText = FormatConditionText;
  if (setup) setup(doc);
  // Without a window yet, start-up messages go to the terminal.
  doc.m_startupMessage = [name](uint32_t id, bool warning) {
    std::fprintf(stderr, "%s: %s%s\n", name.c_str(), warning ? "warning: " : "",
                 std::string(resourceString(id)).c_str());
  };
  if (!doc.LoadSettings()) return 1;
  std::printf("%s: %s edition started, settings in %s\n", name.c_str(), isXbase() ? "Xbase" : "SQL",
              libraryManager().iniPath().c_str());
  doc.ShutdownDocument();
  return 0;
}

}  // namespace kes
