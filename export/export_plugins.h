/*
** Export plug-ins: shared libraries that work on the report through the
** document's thirteen export callbacks. A plug-in is started through its
** entry "KESEXP_InteractiveEntry"; the spreadsheet add-in commands start
** the pivot-table and chart add-ins, which drive a spreadsheet program
** and are not supplied with the system.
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

// The entry every plug-in exports: command slot, window, instance, the
// callback table, the number of callbacks and the slot's data.
inline constexpr char kExportPluginEntry[] = "KESEXP_InteractiveEntry";
using ExportPluginEntry = int (*)(int slot, void* window, void* instance, const void* callbacks, int count,
                                  const void* data);

// The library name of a plug-in line: the text after a tab when there is
// one, leading blanks removed.
std::string ExportPluginName(std::string_view pluginLine);
// The library file of a plug-in name ("kesxtab.dll" is found as
// "libkesxtab.so"): empty for a name with a folder part or one found in
// none of the plug-in folders.
std::string LocateExportPlugin(const std::string& name);

// Loads the plug-in a line names and calls its entry: the library, which
// the caller frees, or null after 1120 and 1121 when it cannot be
// loaded. A library without the entry shows 1124 and is returned.
ModuleHandle RunExportPlugin(CKesDoc& doc, int slot, QWidget* window, std::string_view pluginLine, const void* data);

// The Excel Chart (32827) and Excel Pivot Table (32828) commands: both
// add-ins registered as export commands, pivot table first, then the
// slot the command's own registration answered started. 1 when the
// plug-in ran its command.
int RunSpreadsheetAddIn(CKesDoc& doc, uint32_t command);
inline constexpr uint32_t kCmdExportChart = 32827, kCmdExportPivot = 32828;

}  // namespace kes
