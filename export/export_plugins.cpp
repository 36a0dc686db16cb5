#include "export/export_plugins.h"

#include "composite/composite.h"
#include "composite/export_commands.h"
#include "document/kes_doc.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t { kStrErrorLoadingDll = 1120, kStrErrorLoadingExportDll = 1121, kStrNoDesignerEntry = 1124 };

}  // namespace

std::string ExportPluginName(std::string_view pluginLine) {
  const size_t tab = pluginLine.find('\t');
  if (tab != std::string_view::npos) pluginLine.remove_prefix(tab + 1);
  while (!pluginLine.empty() && pluginLine.front() == ' ') pluginLine.remove_prefix(1);
  return std::string(pluginLine);
}

std::string LocateExportPlugin(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos)
    return {};
  const std::string file = nativeLibraryName(name);
  std::vector<std::string> folders = {libraryManager().programDirectory()};
  for (const std::string& f : systemFolders()) folders.push_back(f);
  for (const std::string& folder : folders) {
    const std::string found = findFileNoCase(folder, file);
    if (!found.empty() && !isDirectory(found)) return found;
  }
  return {};
}

ModuleHandle RunExportPlugin(CKesDoc& doc, int slot, QWidget* window, std::string_view pluginLine, const void* data) {
  const ExportCallbackTable* callbacks = doc.ExportCallbacks();
  const std::string path = LocateExportPlugin(ExportPluginName(pluginLine));
  ModuleHandle module = path.empty() ? nullptr : loadModule(path);
  KesDocMessages& msg = doc.messages();
  if (!module) {
    msg.ShowErrorFormat(resourceString(kStrErrorLoadingDll), std::string(pluginLine));
    msg.ShowError(resourceString(kStrErrorLoadingExportDll));
    return nullptr;
  }
  auto entry = reinterpret_cast<ExportPluginEntry>(moduleSymbol(module, kExportPluginEntry));
  if (!entry) {
    msg.ShowError(resourceString(kStrNoDesignerEntry));
    return module;
  }
  entry(slot, static_cast<void*>(window), nullptr, callbacks, kExportCallbackCount, data);
  return module;
}

int RunSpreadsheetAddIn(CKesDoc& doc, uint32_t command) {
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  // The order of registration gives an empty table the pivot table in
  // slot 0 and the chart in slot 1; a report's own commands may hold
  // those, so the slot each registration answered is the one started.
  const int pivot = c->AddExportCommand("Excel Pivot Table", " kesxtab.dll");
  const int chart = c->AddExportCommand("Excel Chart", " kesxchart.dll");
  const int slot = command == kCmdExportChart ? chart : pivot;
  const ExportCommand* e = slot >= 0 ? c->GetExportCommand(slot) : nullptr;
  if (!e) return 0;
  const std::vector<uint8_t> data = e->data;
  if (ModuleHandle module = RunExportPlugin(doc, slot, doc.dialogs().MainWindow(), e->source, data.data()))
    freeModule(module);
  return c->GetExportCommandRan() ? 1 : 0;
}

}  // namespace kes
