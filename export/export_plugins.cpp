#include "export/export_plugins.h"

#include <cstdio>

#include "composite/composite.h"
#include "composite/export_commands.h"
#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t {
  kStrErrorLoadingDll = 1120,
  kStrErrorLoadingExportDll = 1121,
  kStrUnknownExportCommand = 1122,
  kStrNoDesignerEntry = 1124,
  kStrNoRuntimeEntry = 1125,
};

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

int LoadExportCommandList(CKesDoc& doc, int* lastSlot) {
  *lastSlot = -1;
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  int read = 0;
  char value[1024];
  for (int i = 1;; ++i) {
    const std::string key = "Export" + std::to_string(i);
    if (getPrivateProfileString("Export", key.c_str(), "", value, sizeof value, libraryManager().iniPath()) == 0) break;
    ++read;
    const std::string_view line(value);
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) continue;
    const int slot = c->AddExportCommand(line.substr(0, comma), line.substr(comma + 1));
    if (slot >= 0) *lastSlot = slot;
  }
  return read;
}

int RunExportCommandUnattended(CKesDoc& doc, std::string_view name, int mode, const std::string& outputFile,
                               const void* data, int* status) {
  CKesComposite* c = doc.composite();
  KesDocMessages& msg = doc.messages();
  int last = -1;
  LoadExportCommandList(doc, &last);
  const ExportCommand* command = nullptr;
  int slot = -1;
  for (int i = 0; c && i < kExportSearchSlots && !command; ++i) {
    const ExportCommand* e = c->GetExportCommand(i);
    if (e && equalNoCaseAscii(e->name, name)) command = e, slot = i;
  }
  if (!command) {
    msg.ShowErrorFormat(resourceString(kStrUnknownExportCommand), std::string(name));
    return -1;
  }
  if (mode == 2 && !outputFile.empty()) std::remove(outputFile.c_str());
  const std::string library = ExportPluginName(command->source);
  // A program, not a library: its stand-in library is not supplied, and
  // no entry would be looked up in it.
  const bool program = library.size() > 4 && equalNoCaseAscii(std::string_view(library).substr(library.size() - 4), ".exe");
  const std::string path = program ? std::string() : LocateExportPlugin(library);
  ModuleHandle module = path.empty() ? nullptr : loadModule(path);
  auto entry = module ? reinterpret_cast<ExportPluginRuntimeEntry>(moduleSymbol(module, kExportPluginRuntimeEntry))
                      : nullptr;
  if (!entry) {
    if (module) freeModule(module);
    msg.ShowErrorFormat(resourceString(kStrNoRuntimeEntry), library);
    return -1;
  }
  const std::string commandName(command->name);
  const int answer = entry(slot, static_cast<void*>(doc.dialogs().MainWindow()), nullptr, doc.ExportCallbacks(),
                           kExportCallbackCount, commandName.c_str(), mode, status, data);
  freeModule(module);
  return answer;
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
