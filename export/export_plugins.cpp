/*
 * Finds export plug-in libraries, starts them on the report with the document's callback table and
 * unloads them. A plug-in line is reduced to a bare name, the name to a file in a plug-in folder,
 * and that file is loaded and its entry called. Commands live in slots of the composite: the ini
 * list and the add-in commands register there, and a start by slot or by name reads them back. The
 * interactive start judges success by the composite's run flag, the unattended one passes on the
 * plug-in's own answer.
 */
#include "export/export_plugins.h"

#include <cstdio>

#include "composite/composite.h"
#include "composite/export_commands.h"
#include "document/kes_doc.h"
#include "output/export_callbacks.h"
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
  // Only the first tab divides the line. "Chart", a tab and " kesxchart.dll" give "kesxchart.dll",
  // as does " kesxchart.dll" alone.
  if (tab != std::string_view::npos) pluginLine.remove_prefix(tab + 1);
  while (!pluginLine.empty() && pluginLine.front() == ' ') pluginLine.remove_prefix(1);
  return std::string(pluginLine);
}

// A dot anywhere counts as an extension: "my.tool" stays as it is, while "mytool" becomes
// "mytool.dll".
std::string ExportPluginFile(const std::string& name) {
  // The system's loader takes a name without an extension as a DLL's.
  return name.find('.') == std::string::npos ? name + ".dll" : name;
}

std::string LocateExportPlugin(const std::string& name) {
  // A folder part or ".." could lead the search out of the folders listed below, so such a name is
  // not looked up.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos)
    return {};
  const std::string file = nativeLibraryName(ExportPluginFile(name));
  // The program's folder comes first, so its library wins over one of the same name in a system
  // folder.
  std::vector<std::string> folders = {libraryManager().programDirectory()};
  for (const std::string& f : systemFolders()) folders.push_back(f);
  for (const std::string& folder : folders) {
    const std::string found = findFileNoCase(folder, file);
    // A directory that bears the library's name does not end the search; the next folder is tried.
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
    // Handed back still loaded, so the caller frees it just as after a completed call.
    return module;
  }
  // The entry's answer is dropped; StartExportCommand asks the composite whether the command ran.
  entry(slot, static_cast<void*>(window), nullptr, callbacks, kExportCallbackCount, data);
  return module;
}

int LoadExportCommandList(CKesDoc& doc, int* lastSlot) {
  *lastSlot = -1;
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  int read = 0;
  char value[1024];
  // A gap ends the list: with Export1 and Export3 set, only Export1 is read.
  for (int i = 1;; ++i) {
    const std::string key = "Export" + std::to_string(i);
    if (getPrivateProfileString("Export", key.c_str(), "", value, sizeof value, libraryManager().iniPath()) == 0) break;
    // Counted before the comma is looked for, so a skipped value still adds to the answer.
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
  // Empty slots are passed over and the first matching name wins. Without a composite the loop
  // does not run, and 1122 follows.
  for (int i = 0; c && i < kExportSearchSlots && !command; ++i) {
    const ExportCommand* e = c->GetExportCommand(i);
    if (e && equalNoCaseAscii(e->name, name)) command = e, slot = i;
  }
  if (!command) {
    msg.ShowErrorFormat(resourceString(kStrUnknownExportCommand), std::string(name));
    return -1;
  }
  // Comes before the library is looked up, so a start that ends in 1125 has already tried to
  // delete the older file.
  if (mode == 2 && !outputFile.empty()) std::remove(outputFile.c_str());
  const std::string library = ExportPluginName(command->source);
  // A program, not a library: its stand-in library is not supplied, and
  // no entry would be looked up in it.
  const bool program = library.size() > 4 && equalNoCaseAscii(std::string_view(library).substr(library.size() - 4), ".exe");
  // The empty path of a program leads to 1125 just as a library that was not found does.
  const std::string path = program ? std::string() : LocateExportPlugin(library);
  ModuleHandle module = path.empty() ? nullptr : loadModule(path);
  auto entry = module ? reinterpret_cast<ExportPluginRuntimeEntry>(moduleSymbol(module, kExportPluginRuntimeEntry))
                      : nullptr;
  if (!entry) {
    if (module) freeModule(module);
    msg.ShowErrorFormat(resourceString(kStrNoRuntimeEntry), library);
    return -1;
  }
  // This copy keeps the name's text alive until the entry returns.
  const std::string commandName(command->name);
  const int answer = entry(slot, static_cast<void*>(doc.dialogs().MainWindow()), nullptr, doc.ExportCallbacks(),
                           kExportCallbackCount, commandName.c_str(), mode, status, data);
  freeModule(module);
  return answer;
}

std::string AddInSuggestions(CKesDoc& doc) {
  CKesComposite* c = doc.composite();
  // Lines without a suggestion stay empty, so the others keep their positions.
  std::vector<std::string> lines(kAddInLines);
  if (c) {
    if (const FieldRecord* group = c->FieldByIndex(uint32_t(doc.m_groups[0].field))) lines[kAddInRows] = group->name;
    // The search ends at the first total that is no duplicate, even when its source field is not
    // found.
    for (const FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->isTotal() && !f->isDuplicate()) {
        if (const FieldRecord* source = c->FieldByIndex(uint32_t(f->linkedField))) lines[kAddInValues] = source->name;
        break;
      }
  }
  const std::string& path = doc.pathName();
  if (!path.empty()) {
    std::string target = path;
    const size_t slash = target.rfind('/'), dot = target.rfind('.');
    // A dot in a folder name is no extension: "/a.b/sales" becomes "/a.b/sales.xls", and
    // "/a/sales.kes" becomes "/a/sales.xls".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) target.resize(dot);
    lines[kAddInTarget] = target + ".xls";
  }
  std::string data;
  for (size_t i = 0; i < lines.size(); ++i) data += (i ? "\n" : "") + lines[i];
  return data;
}

int StartExportCommand(CKesDoc& doc, int slot) {
  CKesComposite* c = doc.composite();
  const ExportCommand* e = c ? c->GetExportCommand(slot) : nullptr;
  if (!e) {
    // The message shows the export type: slot 3 appears as 103.
    doc.messages().ShowErrorFormat(resourceString(kStrUnknownExportCommand), std::to_string(100 + slot));
    return 0;
  }
  // Registered again (the same slot): the run flag says whether this
  // start ran the command.
  c->AddExportCommand(e->name, e->source);
  // The plug-in gets a pointer into this copy, which must outlive the call below.
  const std::vector<uint8_t> data = e->data;
  // With the extension added, "kesxtab" and "kesxtab.dll" both count as the add-in.
  const std::string library = ExportPluginFile(ExportPluginName(e->source));
  const bool addIn = equalNoCaseAscii(library, "kesxtab.dll") || equalNoCaseAscii(library, "kesxchart.dll");
  const std::string suggested = data.empty() && addIn ? AddInSuggestions(doc) : std::string();
  const void* given = !data.empty() ? static_cast<const void*>(data.data())
                      : addIn        ? static_cast<const void*>(suggested.c_str())
                                     : nullptr;
  if (ModuleHandle module = RunExportPlugin(doc, slot, doc.dialogs().MainWindow(), e->source, given))
    freeModule(module);
  // A library that could not be loaded is told by the flag too.
  return c->GetExportCommandRan() ? 1 : 0;
}

int RunSpreadsheetAddIn(CKesDoc& doc, uint32_t command) {
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  // The order of registration gives an empty table the pivot table in
  // slot 0 and the chart in slot 1; a report's own commands may hold
  // those, so the slot each registration answered is the one started.
  const int pivot = c->AddExportCommand("Excel Pivot Table", " kesxtab.dll");
  const int chart = c->AddExportCommand("Excel Chart", " kesxchart.dll");
  // Any command other than the chart's starts the pivot table.
  const int slot = command == kCmdExportChart ? chart : pivot;
  return slot >= 0 ? StartExportCommand(doc, slot) : 0;
}

}  // namespace kes
