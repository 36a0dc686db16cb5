// The commands that start an export: Export (the sheet, then the run,
// asking before a file is replaced), View Result Set (the fields a run
// needs as a temporary DBF, shown by the result-set browser) and the run
// step of the export commands (no sheet, asking before replacing).
#include <unistd.h>

#include <cstdlib>

#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "export/dbf_names_dialog.h"
#include "export/export_plugins.h"
#include "export/export_run.h"
#include "export/export_sheet.h"

namespace kes {

namespace {

constexpr uint32_t kCmdExport = 30060;
constexpr uint32_t kCmdViewResultSet = 32787;

// A new empty file "QVT..." in the system's temporary folder; empty when
// none can be made.
std::string makeResultSetFile() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/QVTXXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

void viewResultSet(CKesDoc& doc, CKesExport& e) {
  const uint8_t type = e.m_exportType;
  const bool runActive = doc.m_bRunActive;
  const bool mail = doc.m_bMailExport;
  const std::string savedName = e.FileOfType(kExportTypeResultSet);
  doc.m_bRunActive = false;
  const std::string name = makeResultSetFile();
  if (name.empty()) return;
  doc.TerminateHelperProcess();
  e.m_exportType = kExportTypeResultSet;
  e.FileOfType(kExportTypeResultSet) = name;
  doc.m_bMailExport = false;
  const int exported = e.Export(0, 0);
  doc.m_bRunActive = runActive;
  doc.m_bMailExport = mail;
  e.m_exportType = type;
  e.FileOfType(kExportTypeResultSet) = savedName;
  if (exported) doc.StartResultBrowser(name);
}

}  // namespace

void InstallExportRun(CKesDoc& doc,
                      std::function<ModuleHandle(const std::string& path, int requiredVersion)> loadDriver) {
  CKesExport* e = doc.exportSettings();
  if (!e) return;
  e->m_loadDriver = std::move(loadDriver);
  e->m_prepareMailTexts = [](CKesExport& x) { x.PrepareMailTexts(); };
  e->m_dbfNamesDialog = RunDbfNamesDialog;
  // The run step of export commands answers 0 for a file exported.
  e->m_runExport = [](CKesExport& x) { return x.Export(0, 1) ? 0 : 1; };
  e->m_exportCommand = [&doc, e](uint32_t command) {
    if (command == kCmdExport) e->Export(1, 1);
    if (command == kCmdViewResultSet) viewResultSet(doc, *e);
    if (command == kCmdExportChart || command == kCmdExportPivot) RunSpreadsheetAddIn(doc, command);
  };
  InstallExportSheet(doc);
}

}  // namespace kes
