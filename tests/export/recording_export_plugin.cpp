/*
** A recording export plug-in for the export tests: its entry takes the
** numeric and date fields through the callbacks, chooses them all, makes
** its command a worksheet export into the target the test set and runs
** it, logging each step. Built twice: kesplugintest with the entry,
** kespluginnoentry without it.
**
** Named entries for the test: kesPluginLog() (the log so far),
** kesPluginReset(target) (empty log, the target file of the next run).
*/
#include <cstdint>
#include <string>

#include "output/export_callbacks.h"

using namespace kes;

namespace {
std::string g_pluginLog;
std::string g_pluginTarget;
}  // namespace

#define KES_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

KES_PLUGIN_EXPORT const char* kesPluginLog() { return g_pluginLog.c_str(); }
KES_PLUGIN_EXPORT void kesPluginReset(const char* target) {
  g_pluginLog.clear();
  g_pluginTarget = target ? target : "";
}

#ifndef KES_PLUGIN_NO_ENTRY
KES_PLUGIN_EXPORT int KESEXP_InteractiveEntry(int slot, void*, void*, const void* table, int count, const void*) {
  const auto* cb = static_cast<const ExportCallbackTable*>(table);
  g_pluginLog += "slot " + std::to_string(slot) + " of " + std::to_string(count) + "\n";
  cb->setFieldTypes(slot, int(kExpFieldNumeric | kExpFieldDate));
  cb->setRunFlags(slot, int(kExpRunType2 | kExpRunFieldSelection));
  char tableName[kPluginTableSize], name[kPluginNameSize], text[kPluginTextSize];
  int position = -1;
  for (int r = cb->firstField(tableName, name, text, &position); r == 0;
       r = cb->nextField(tableName, name, text, &position)) {
    g_pluginLog += std::string("field ") + name + "\n";
    cb->chooseField(slot, tableName, name, 0, 0, -1);
  }
  g_pluginLog += "unknown " + std::to_string(cb->chooseFieldAnew(slot, "T", "NOSUCH", 0, 0, -1)) + "\n";
  cb->setTarget(slot, g_pluginTarget.c_str());
  g_pluginLog += "run " + std::to_string(cb->run(slot)) + "\n";
  return 0;
}

// The unattended start: logs what it was given and answers a status.
KES_PLUGIN_EXPORT int KESEXP_RuntimeEntry(int slot, void*, void*, const void* table, int count, const char* name,
                                          int mode, int* status, const void*) {
  g_pluginLog += "runtime slot " + std::to_string(slot) + " of " + std::to_string(count) + " " + name + " mode " +
                 std::to_string(mode) + (table ? "" : " no callbacks") + "\n";
  if (status) *status = 7;
  return 5;
}
#endif
