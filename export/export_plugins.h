/*
** Export plug-ins: shared libraries that work on the report through the
** document's thirteen export callbacks. A plug-in is started through its
** entry "KESEXP_InteractiveEntry"; the spreadsheet add-in commands start
** the pivot-table and chart add-ins (libkesxtab and libkesxchart, built
** beside the programs), which write a workbook of the report's records
** and their totals.
**
** A plug-in is only ever loaded by a bare library name, from the
** program's folder or a system plug-in folder: a plug-in line may come from a
** stored report, and a report must not choose a library anywhere else.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/module.h"

class QWidget;

namespace kes {

class CKesDoc;

// The export types of the export commands: 100 + the command's slot.
inline constexpr int kFirstExportCommandType = 100;

// The entry every plug-in exports: command slot, window, instance, the
// callback table, the number of callbacks and the slot's data.
inline constexpr char kExportPluginEntry[] = "KESEXP_InteractiveEntry";
using ExportPluginEntry = int (*)(int slot, void* window, void* instance, const void* callbacks, int count,
                                  const void* data);

// The library name of a plug-in line: the text after a tab when there is
// one, leading blanks removed.
std::string ExportPluginName(std::string_view pluginLine);
// A plug-in name with the extension the loader gives a name without one
// ("kesxtab" is "kesxtab.dll").
std::string ExportPluginFile(const std::string& name);
// The library file of a plug-in name ("kesxtab.dll" and "kesxtab" are
// found as "libkesxtab.so"): empty for a name with a folder part or one
// found in none of the plug-in folders.
std::string LocateExportPlugin(const std::string& name);

// Loads the plug-in a line names and calls its entry: the library, which
// the caller frees, or null after 1120 and 1121 when it cannot be
// loaded. A library without the entry shows 1124 and is returned.
ModuleHandle RunExportPlugin(CKesDoc& doc, int slot, QWidget* window, std::string_view pluginLine, const void* data);

// The export commands of the main ini file: [Export] "Export1",
// "Export2" and on until a key is missing or empty. Each value is a name
// and a command text separated by the first comma; the name (under 64
// characters) takes a command slot, at most 30, and the command text
// keeps the blank after the comma. A value without a comma or with a name
// too long is skipped. The number of values read; *lastSlot the slot of
// the last command added (-1 for none).
int LoadExportCommandList(CKesDoc& doc, int* lastSlot);

// The unattended start of a named export command: the [Export] commands
// are loaded, the one of that name (letter case aside) is started through
// its plug-in's "KESEXP_RuntimeEntry" with the name, the mode and the
// status word; for mode 2 the output file named is deleted first. The
// plug-in's answer; -1 after 1122 (no such command) or 1125 (no library
// or entry). A command naming a program (".exe") has no entry to call.
inline constexpr char kExportPluginRuntimeEntry[] = "KESEXP_RuntimeEntry";
using ExportPluginRuntimeEntry = int (*)(int slot, void* window, void* instance, const void* callbacks, int count,
                                         const char* name, int mode, int* status, const void* data);
int RunExportCommandUnattended(CKesDoc& doc, std::string_view name, int mode, const std::string& outputFile,
                               const void* data, int* status);

// The add-ins' data (its lines: AddInDataLine of output/export_callbacks.h)
// as the report suggests it: the first group field for the rows, the
// field the first total sums, and the report's name with ".xls" beside
// the report.
std::string AddInSuggestions(CKesDoc& doc);

// Starts the plug-in of the export command in slot with the command's
// data (a spreadsheet add-in's command without data gets the report's
// suggestions), then frees it. 1 when the plug-in ran its command; 0
// after 1122 when the slot holds no command.
int StartExportCommand(CKesDoc& doc, int slot);

// The Excel Chart (32827) and Excel Pivot Table (32828) commands: both
// add-ins registered as export commands, pivot table first, then the
// slot the command's own registration answered started. 1 when the
// plug-in ran its command.
int RunSpreadsheetAddIn(CKesDoc& doc, uint32_t command);
inline constexpr uint32_t kCmdExportChart = 32827, kCmdExportPivot = 32828;

}  // namespace kes
